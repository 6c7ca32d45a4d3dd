#include "archive/tar/tar_header.h"

#include <algorithm>
#include <numeric>

#include "core/base64.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_split.h"
#include "core/xml_escape.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

struct Field {
    std::string_view label;
    size_t offset, width;

    ByteView in(const TarBlock& block) const { return ByteView(block).subspan(offset, width); }
};

// POSIX.1-2017, pax, "ustar Interchange Format".
constexpr Field kName{"name", 0, 100}, kMode{"mode", 100, 8}, kUid{"uid", 108, 8}, kGid{"gid", 116, 8};
constexpr Field kSize{"size", 124, 12}, kMtime{"mtime", 136, 12}, kChecksum{"chksum", 148, 8};
constexpr Field kType{"typeflag", 156, 1}, kLinkname{"linkname", 157, 100}, kMagic{"magic", 257, 6};
constexpr Field kVersion{"version", 263, 2}, kUname{"uname", 265, 32}, kGname{"gname", 297, 32};
constexpr Field kDevMajor{"devmajor", 329, 8}, kDevMinor{"devminor", 337, 8}, kPrefix{"prefix", 345, 155};
constexpr Field kFields[] = {kName,     kMode,  kUid,     kGid,   kSize,  kMtime,    kChecksum, kType,
                             kLinkname, kMagic, kVersion, kUname, kGname, kDevMajor, kDevMinor, kPrefix};

constexpr std::string_view kUstarMagic = "ustar";
constexpr std::string_view kGnuMagic = "ustar ";
constexpr uint8_t kBase256Mark = 0x80;
// A date text has a year of four digits in every time zone.
constexpr int64_t kEarliestDate = -30'610'137'600;  // 2 January 1000
constexpr int64_t kLatestDate = 253'402'128'000;    // 30 December 9999

std::string_view upToZero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::string readText(const TarBlock& block, const Field& field) {
    return std::string(upToZero(asText(field.in(block))));
}

/// Big-endian two's complement below the mark bit. Stops before it would overflow.
int64_t readBase256(ByteView bytes) {
    if (bytes.empty()) return 0;
    int64_t value = (bytes[0] & 0x3F) - (bytes[0] & 0x40);
    for (const uint8_t byte : bytes.subspan(1)) {
        if (value > INT64_MAX >> 8 || value < INT64_MIN >> 8) break;
        value = value * 256 + byte;
    }
    return value;
}

std::optional<int64_t> readNumber(const TarBlock& block, const Field& field) {
    const ByteView bytes = field.in(block);
    const std::string_view text = asText(bytes);
    if (bytes[0] & kBase256Mark) return readBase256(bytes);
    if (field.offset == kUid.offset && text[0] == '+') return readBase256(decodeBase64(text));
    if (!vnIsOctalField(text.substr(0, field.width - 1))) return std::nullopt;
    return static_cast<int64_t>(vnParseOctal64(text));
}

void writeText(TarBlock& block, const Field& field, std::string_view text) {
    copyBytes(&block[field.offset], asBytes(text.substr(0, field.width)));
}

void writeNumber(TarBlock& block, const Field& field, uint64_t value) {
    const std::string octal = zeroPadded(value, field.width - 1, 8);
    if (octal.size() < field.width) return writeText(block, field, octal);
    storeBe64(&block[field.offset + field.width - sizeof value], value);
    block[field.offset] |= kBase256Mark;
}

void appendElement(std::string& out, std::string_view tag, std::string_view content, std::string_view attribute = {}) {
    out.append("\t\t<").append(tag).append(attribute).append(">").append(content);
    out.append("</").append(tag).append(">\r\n");
}

}  // namespace

std::optional<TarHeader> TarHeader::parse(const TarBlock& block, LogBase& log) {
    const auto size = readNumber(block, kSize), mode = readNumber(block, kMode), mtime = readNumber(block, kMtime);
    const auto uid = readNumber(block, kUid), gid = readNumber(block, kGid);
    if (size && *size < 0) return log.fail("Invalid size, header is likely garbage.");
    if (!size || !mode || !mtime || !uid || !gid || !readNumber(block, kChecksum)) return std::nullopt;

    const std::string magic = readText(block, kMagic);
    // Only the ustar format has a prefix. GNU headers keep times there and the offsets of a sparse file, and in older
    // headers the bytes after the link name are no field at all.
    TarHeader header{.name = readText(block, kName),
                     .prefix = magic == kUstarMagic ? readText(block, kPrefix) : "",
                     .linkname = readText(block, kLinkname),
                     .uname = readText(block, kUname),
                     .gname = readText(block, kGname),
                     .magic = magic,
                     .version = readText(block, kVersion),
                     .mode = *mode,
                     .uid = *uid,
                     .gid = *gid,
                     .mtime = *mtime,
                     .size = static_cast<uint64_t>(*size),
                     .typeflag = static_cast<char>(block[kType.offset])};
    header.filename = header.prefix.empty() ? header.name : header.prefix + '/' + header.name;
    if (log.verbose()) {
        log.LogData("filename", header.filename);
        log.LogDataLong("fileSize", header.size);
    }
    return header;
}

TarBlock TarHeader::toBlock() const {
    TarBlock block{};
    writeText(block, kName, name);
    writeNumber(block, kMode, static_cast<uint32_t>(mode));
    writeNumber(block, kUid, static_cast<uint32_t>(uid));
    writeNumber(block, kGid, static_cast<uint32_t>(gid));
    writeNumber(block, kSize, size);
    writeNumber(block, kMtime, static_cast<uint64_t>(std::max<int64_t>(mtime, 0)));
    writeText(block, kType, {&typeflag, 1});
    writeText(block, kMagic, magic);
    writeText(block, kVersion, version);
    writeText(block, kUname, uname.substr(0, kUname.width - 1));
    writeText(block, kGname, gname.substr(0, kGname.width - 1));
    writeText(block, kPrefix, prefix);
    if (magic != kGnuMagic) {
        writeNumber(block, kDevMajor, 0);
        writeNumber(block, kDevMinor, 0);
    }

    // The sum counts its own field as spaces, and the last of these stays.
    writeText(block, kChecksum, std::string(kChecksum.width, ' '));
    const uint32_t sum = std::accumulate(block.begin(), block.end(), uint32_t{0});
    writeText(block, kChecksum, zeroPadded(sum, kChecksum.width - 2, 8) + '\0');
    return block;
}

void TarHeader::setMagic(bool gnu) {
    magic = gnu ? kGnuMagic : kUstarMagic;
    version = gnu ? " " : "00";
}

bool TarHeader::isDirectory() const {
    return typeflag == kDirectory || filename.ends_with('/');
}

bool TarHeader::isExtension() const {
    return typeflag == kGnuLongName || typeflag == kGnuLongLinkName || typeflag == kPaxRecords;
}

bool TarHeader::isStandardKind() const {
    return typeflag == '\0' || (typeflag >= kFile && typeflag <= kContiguousFile);
}

bool TarHeader::hasData() const {
    if (!isStandardKind()) return true;
    return !isDirectory() && (typeflag == '\0' || typeflag == kFile || typeflag == kContiguousFile);
}

bool TarHeader::applyExtension(char type, std::string_view data, LogBase& log) {
    if (type == kPaxRecords) return applyPaxRecords(data, log) || log.fail("Failed to parse PAX extended header.");
    if (type == kGnuLongName) {
        if (log.verbose()) log.LogData("longFilename", upToZero(data));
        setLongName(data);
    } else {
        linkname = upToZero(data);
    }
    return true;
}

/// Each record is "<length> <keyword>=<value>\n", and the length counts all of that. Passing over a bad one could
/// lose the member's size, and its data would then be read as further members.
bool TarHeader::applyPaxRecords(std::string_view records, LogBase& log) {
    constexpr std::string_view kFiller("\n\0", 2);
    while (!(records = trimmedLeft(records, kFiller)).empty()) {
        const auto [length, digits] = vnParseUint(records);
        if (length <= digits || length > records.size() || records[length - 1] != '\n') return false;
        if (const auto record = splitAtChar(trimmedLeft(records.substr(digits, length - digits - 1), " "), '=')) {
            if (log.verbose()) {
                log.LogData("paxName", record->first);
                log.LogData("paxValue", record->second);
            }
            if (!applyPaxRecord(record->first, record->second)) return false;
        }
        records.remove_prefix(length);
    }
    return true;
}

void TarHeader::setLongName(std::string_view path) {
    filename = upToZero(path);
    name.clear();
    prefix.clear();
}

bool TarHeader::applyPaxRecord(std::string_view keyword, std::string_view value) {
    if (keyword == "size") {
        const std::optional<uint64_t> parsed = parseUnsigned(value);
        size = parsed.value_or(0);
        return parsed && size <= INT64_MAX;
    }
    if (keyword == "path") setLongName(value);
    if (keyword == "linkpath") linkname = value;
    if (keyword == "uname") uname = value;
    if (keyword == "gname") gname = value;
    if (keyword == "uid") uid = int64Value(value);
    if (keyword == "gid") gid = int64Value(value);
    if (keyword == "mtime") mtime = int64Value(value);
    if (keyword == "atime") atime = int64Value(value);
    return true;
}

void TarHeader::toXml(std::string& out, std::string_view extension, std::string_view charset) const {
    const auto appendText = [&](std::string_view tag, std::string_view bytes) {
        std::string text = textFromCharset(asBytes(upToZero(bytes)), charset);
        removeControlChars(text);
        xmlEntityEncode(text);
        appendElement(out, tag, text);
    };
    out += "\t<entry>\r\n";
    appendText("filename", filename);
    appendText("name", name);
    appendText("prefix", prefix);
    appendElement(out, "mode", std::to_string(mode), " octal=\"" + zeroPadded(static_cast<uint64_t>(mode), 1, 8) + '"');
    appendElement(out, "uid", std::to_string(uid));
    appendElement(out, "gid", std::to_string(gid));
    appendElement(out, "size", std::to_string(size));
    appendText("magic", magic);
    appendText("version", version);
    appendText("typeFlag", {&typeflag, 1});
    const int64_t shownTime = std::clamp(mtime, kEarliestDate, kLatestDate);
    const std::string date = formatRfc822Date(VantrelSysTime::fromUnixTime(shownTime).inLocalTime());
    appendElement(out, "mtime", date, " t=\"" + std::to_string(mtime) + '"');
    if (!linkname.empty()) appendText("linkname", linkname);
    if (!uname.empty()) appendText("uname", uname);
    if (!gname.empty()) appendText("gname", gname);
    if (!extension.empty() && typeflag == kGnuLongName) appendText("longFilename", extension);
    if (!extension.empty() && typeflag == kPaxRecords) appendText("extendedHeader", extension);
    out += "\t</entry>\r\n";
}

std::string TarHeader::rawHeaderToText(const TarBlock& block) {
    std::string text;
    for (const Field& field : kFields) {
        text.append(text.empty() ? "" : "\r\n").append(field.label).append(": ");
        encodeQuotedPrintable(field.in(block), text);
    }
    return text;
}

void TarHeader::logRawHeader(const TarBlock& block, LogBase& log) {
    const LogContextExitor context(log, "tarHeader");
    for (const Field& field : kFields) {
        if (field.offset <= kVersion.offset) LogDataQP(log, field.label, field.in(block));
    }
}

}  // namespace vantrel
