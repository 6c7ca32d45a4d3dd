// Loading: the header, the cross-reference sections with their /Prev and /XRefStm chains, the file identifiers and
// the security handler.
#include "pdf/reader/pdf_document.h"

#include "core/byte_reader.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "pdf/objects/pdf_syntax.h"

namespace vantrel {
namespace {

// More sections than this in one chain are taken for a loop or an attack.
constexpr size_t kMaxSections = 501;
constexpr size_t kMaxXrefStreams = 51;
// The bytes at the end of the file searched for "startxref".
constexpr size_t kTailSearch = 64 * 1024 * 1024;

bool isLineWhite(uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

std::optional<size_t> findStartXref(ByteView bytes) {
    constexpr std::string_view kKeyword = "startxref";
    if (bytes.size() < kKeyword.size() + 2) return std::nullopt;
    const size_t lowest = bytes.size() > kTailSearch ? bytes.size() - kTailSearch : 1;
    for (size_t at = bytes.size() - kKeyword.size() - 1; at >= lowest; --at) {
        if (bytes[at] == 's' && asText(bytes.subspan(at, kKeyword.size())) == kKeyword && isLineWhite(bytes[at - 1]) &&
            isLineWhite(bytes[at + kKeyword.size()])) {
            return at;
        }
    }
    return std::nullopt;
}

uint64_t readBigEndian(ByteView bytes) {
    uint64_t value = 0;
    for (const uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

}  // namespace

void PdfDocument::reset() {
    *this = PdfDocument();
}

const PdfValue* PdfDocument::trailerValue(std::string_view key) const {
    for (const PdfValue& trailer : trailers_) {
        if (const PdfValue* value = trailer.find(key)) return value;
    }
    return nullptr;
}

bool PdfDocument::load(DataBuffer&& bytes, LogBase& log) {
    reset();
    bytes_ = std::move(bytes);
    bytes = DataBuffer();
    if (bytes_.empty()) return log.fail("Empty PDF");
    LogContextExitor context(log, "initialParse");
    if (!parseHeader(log)) return false;
    const std::optional<size_t> keyword = findStartXref(bytes_.view());
    if (!keyword)
        return pdfParseError(100, "The PDF has no startxref keyword; its cross-reference section cannot be found.",
                             log);
    PdfLexer in{bytes_.view(), *keyword + 9};
    in.skipWhiteAndComments();
    const std::optional<uint64_t> offset = in.readUnsigned();
    if (!offset) return pdfParseError(103, "No offset follows startxref.", log);
    if (*offset >= bytes_.size())
        return pdfParseError(104, "The startxref offset lies beyond the end of the file.", log);
    newestXrefOffset_ = *offset;
    if (!readXrefChain(*offset, log)) return false;
    if (const PdfValue* size = trailerValue("/Size")) {
        const std::optional<int64_t> claimed = size->asInteger();
        // A /Size far beyond the objects listed would only make new object numbers huge.
        if (claimed && *claimed > 0 && *claimed - 1 <= static_cast<int64_t>(highestNumber_) + 1000000) {
            highestNumber_ = std::max<uint32_t>(highestNumber_, static_cast<uint32_t>(*claimed - 1));
        }
    }
    return readFileIds(log) && initSecurity(log);
}

bool PdfDocument::parseHeader(LogBase& log) {
    if (bytes_.size() < 5 || bytes_.text().substr(0, 5) != "%PDF-") return log.fail("PDF does not begin with %PDF-");
    size_t end = 5;
    while (end < bytes_.size() && end < 16 && !isLineWhite(bytes_[end])) ++end;
    const std::string_view version = bytes_.text().substr(5, end - 5);
    const size_t dot = version.find('.');
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < version.size() && version[0] >= '0' &&
        version[0] <= '9' && version[dot + 1] >= '0' && version[dot + 1] <= '9') {
        major_ = version[0] - '0';
        minor_ = version[dot + 1] - '0';
    }
    log.LogDataLong("m_pdfMajorVersion", major_);
    log.LogDataLong("m_pdfMinorVersion", minor_);
    return true;
}

bool PdfDocument::readXrefChain(uint64_t offset, LogBase& log) {
    std::optional<uint64_t> next = offset;
    bool newest = true;
    while (next) {
        if (sectionsRead_.size() >= kMaxSections || !sectionsRead_.insert(*next).second) {
            log.LogInfo("The /Prev chain of cross-reference sections loops or is too long; it is read no further.");
            break;
        }
        std::optional<uint64_t> prev;
        std::optional<uint64_t> hidden;
        log.LogDataLong("xrefOffset", *next);
        if (!readXrefSection(*next, prev, hidden, log)) return false;
        if (xrefStreams_.size() > kMaxXrefStreams) {
            logPdfParseError(2859, log);
            return pdfParseError(200, "Too many cross-reference streams are chained by /Prev.", log);
        }
        if (newest) {
            if (trailers_.empty()) return log.fail("The newest cross-reference section has no trailer.");
            newest = false;
        }
        if (prev && *prev >= bytes_.size())
            return pdfParseError(108, "A /Prev offset lies beyond the end of the file.", log);
        next = prev;
    }
    if (trailers_.empty()) return log.fail("The PDF has no trailer.");
    return true;
}

// A table, with the hidden cross-reference stream of a hybrid file read first so that its entries are found before
// the table's placeholders for them; or a cross-reference stream.
bool PdfDocument::readXrefSection(uint64_t offset, std::optional<uint64_t>& prev, std::optional<uint64_t>& hidden,
                                  LogBase& log) {
    PdfLexer in{bytes_.view(), static_cast<size_t>(offset)};
    in.skipWhiteAndComments();
    const bool isTable = in.startsWith("xref");
    const size_t trailersBefore = trailers_.size();
    if (isTable) {
        std::map<uint32_t, std::vector<PdfXrefEntry>> streamEntries;
        // The table's entries go into a scratch index until the hidden stream has had its say.
        std::swap(xref_, streamEntries);
        const bool tableRead = readXrefTable(in.pos, log);
        std::swap(xref_, streamEntries);
        if (!tableRead) return false;
        const PdfValue& trailer = trailers_.back();
        if (const PdfValue* stm = trailer.find("/XRefStm"); stm && stm->asInteger() && *stm->asInteger() >= 0) {
            hidden = static_cast<uint64_t>(*stm->asInteger());
            if (*hidden < bytes_.size() && sectionsRead_.insert(*hidden).second) {
                PdfValue kept = std::move(trailers_.back());
                trailers_.pop_back();
                if (!readXrefStream(static_cast<size_t>(*hidden), log)) return false;
                trailers_.pop_back();  // the hidden stream's dictionary is no trailer of its own
                trailers_.push_back(std::move(kept));
            }
        }
        for (auto& [num, entries] : streamEntries) {
            for (const PdfXrefEntry& entry : entries) addEntry(num, entry);
        }
        if (newestXrefOffset_ == offset) xrefForm_ = XrefForm::Table;
    } else {
        if (!readXrefStream(in.pos, log)) return false;
        if (newestXrefOffset_ == offset) xrefForm_ = XrefForm::Stream;
    }
    if (trailers_.size() == trailersBefore) return log.fail("A cross-reference section has no trailer.");
    if (const PdfValue* value = trailers_.back().find("/Prev")) {
        const std::optional<int64_t> number = value->asInteger();
        if (!number || *number < 0) return log.fail("A trailer's /Prev is not an offset.");
        prev = static_cast<uint64_t>(*number);
    }
    return true;
}

bool PdfDocument::readXrefTable(size_t position, LogBase& log) {
    PdfLexer in{bytes_.view(), position + 4};
    for (;;) {
        in.skipWhiteAndComments();
        if (in.skipKeyword("trailer")) break;
        const std::optional<uint64_t> first = in.readUnsigned();
        in.skipWhiteAndComments();
        const std::optional<uint64_t> count = in.readUnsigned();
        if (!first || !count || *first + *count > UINT32_MAX) {
            return pdfParseError(202, "A cross-reference subsection header is unreadable.", log);
        }
        for (uint64_t i = 0; i < *count; ++i) {
            in.skipWhiteAndComments();
            const std::optional<uint64_t> offset = in.readUnsigned();
            in.skipWhiteAndComments();
            const std::optional<uint64_t> gen = in.readUnsigned();
            in.skipWhiteAndComments();
            const uint8_t type = in.peek();
            if (!offset || !gen || (type != 'n' && type != 'f')) {
                log.LogDataLong("objNum", *first + i);
                return pdfParseError(203, "A cross-reference table entry is unreadable.", log);
            }
            ++in.pos;
            PdfXrefEntry entry{static_cast<uint8_t>(type == 'n' ? 1 : 0), *offset,
                               static_cast<uint32_t>(std::min<uint64_t>(*gen, UINT16_MAX))};
            if (entry.type == 1 && *offset == 0) entry.type = 0;
            addEntry(static_cast<uint32_t>(*first + i), entry);
        }
    }
    in.skipWhiteAndComments();
    std::optional<PdfValue> trailer = parsePdfValue(in, log);
    if (!trailer || !trailer->isDict()) return pdfParseError(106, "The trailer dictionary does not parse.", log);
    trailers_.push_back(std::move(*trailer));
    return true;
}

bool PdfDocument::readXrefStream(size_t position, LogBase& log) {
    LogContextExitor context(log, "xrefStream");
    PdfLexer in{bytes_.view(), position};
    const std::optional<PdfObjectId> id = in.readObjectHeader();
    if (!id) {
        log.LogDataMax("pdf_data", asText(in.rest()), 32);
        return pdfParseError(2857, "Expected to find 2 decimal numbers at the above pdf_data.", log);
    }
    const PdfObjectPtr object = readObjectAt(*id, position, log);
    if (!object || !object->isStream) return pdfParseError(2843, "The cross-reference stream does not parse.", log);
    const PdfValue& dict = object->value;
    if (!dict.find("/Type") || !dict.find("/Type")->isName("/XRef"))
        return pdfParseError(2846, "The /Type of a cross-reference stream is not /XRef.", log);
    const PdfValue* w = dict.find("/W");
    const PdfValue* size = dict.find("/Size");
    if (!w || !w->isArray() || w->items.size() != 3 || !size || !size->asInteger()) {
        return pdfParseError(2847, "A cross-reference stream lacks /W or /Size.", log);
    }
    size_t widths[3];
    for (int i = 0; i < 3; ++i) {
        const std::optional<int64_t> width = w->items[i].asInteger();
        if (!width || *width < 0 || *width > 8)
            return log.fail("A /W width of a cross-reference stream is out of range.");
        widths[i] = static_cast<size_t>(*width);
    }
    const size_t rowSize = widths[0] + widths[1] + widths[2];
    if (rowSize == 0) return log.fail("A cross-reference stream has entries of no width.");
    xrefStreams_.insert(object->start);
    DataBuffer data;
    if (!inflate(rawStreamData(*object), dict, data, log))
        return pdfParseError(2854, "The cross-reference stream data cannot be decoded.", log);

    std::vector<int64_t> index;
    if (const PdfValue* pairs = dict.find("/Index"); pairs && pairs->isArray()) {
        for (const PdfValue& item : pairs->items) index.push_back(item.asInteger().value_or(-1));
    } else {
        index = {0, *size->asInteger()};
    }
    ByteReader rows(data.view());
    for (size_t pair = 0; pair + 1 < index.size(); pair += 2) {
        const int64_t first = index[pair];
        const int64_t count = index[pair + 1];
        if (first < 0 || count < 0 || first + count > UINT32_MAX)
            return log.fail("A cross-reference stream /Index is out of range.");
        for (int64_t i = 0; i < count && rows.remaining() >= rowSize; ++i) {
            const uint64_t type = widths[0] == 0 ? 1 : readBigEndian(rows.bytes(widths[0]));
            const uint64_t field = readBigEndian(rows.bytes(widths[1]));
            const uint64_t third = readBigEndian(rows.bytes(widths[2]));
            if (type > 2) {
                log.LogDataLong("entryType", type);
                return pdfParseError(9118, "A cross-reference stream entry has an unknown type.", log);
            }
            PdfXrefEntry entry{static_cast<uint8_t>(type), field,
                               static_cast<uint32_t>(std::min<uint64_t>(third, UINT32_MAX))};
            if (entry.type == 1) entry.index = std::min<uint32_t>(entry.index, UINT16_MAX);
            addEntry(static_cast<uint32_t>(first + i), entry);
        }
    }
    trailers_.push_back(dict);
    return true;
}

void PdfDocument::addEntry(uint32_t num, PdfXrefEntry entry) {
    xref_[num].push_back(entry);
    highestNumber_ = std::max(highestNumber_, num);
}

bool PdfDocument::readFileIds(LogBase& log) {
    LogContextExitor context(log, "initFileIds");
    const PdfValue* ids = trailerValue("/ID");
    if (!ids) {
        log.LogInfo("No /ID in trailer (OK if PDF verison is < 2.0 and the PDF is not encrypted).");
        return true;
    }
    if (!ids->isArray() || ids->items.empty() || ids->items[0].kind != PdfKind::String) {
        log.LogData("value", pdfValueText(*ids));
        return log.fail("trailer /ID contains unexpected value.");
    }
    fileId1_ = ids->items[0].text;
    log.LogDataHex("ID_1", asBytes(fileId1_));
    return true;
}

bool PdfDocument::initSecurity(LogBase& log) {
    const PdfValue* encrypt = trailerValue("/Encrypt");
    if (!encrypt) {
        log.LogInfo("No /Encrypt dictionary.  This PDF is not encrypted.");
        return true;
    }
    PdfValue dict;
    if (encrypt->isRef()) {
        encryptNum_ = encrypt->num;
        // The encryption dictionary's own strings are never encrypted.
        const PdfObjectPtr object = fetch({encrypt->num, encrypt->gen}, log);
        if (!object) return log.fail("Failed to initialize encryption params.");
        dict = object->value;
    } else {
        dict = *encrypt;
    }
    if (!security_.init(dict, fileId1_, log)) return log.fail("Failed to initialize encryption params.");
    // Objects read while the handler was not ready are read again with their strings decrypted.
    if (security_.keyValid()) {
        cache_.clear();
        objectStreams_.clear();
    }
    return true;
}

}  // namespace vantrel
