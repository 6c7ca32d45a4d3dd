#include "mime/mime_writer.h"

#include "core/log_base.h"
#include "core/name_list.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr size_t kBytesSniffed = 4096;
constexpr size_t kIndentWidth = 4;

// Enough for most trees, so that a large text is not moved while it grows.
size_t estimatedSize(const MimeMessage2& part) {
    constexpr size_t kDelimiterAllowance = 200;
    const size_t bodySize =
        part.hasEncoding("base64") ? computeBase64EncodedSize(part.body.size(), kMimeLineLength) : part.body.size();
    size_t size = part.header().getEstimatedSize() + bodySize + kDelimiterAllowance;
    for (const MimePartPtr& child : part.parts) size += estimatedSize(*child);
    return size;
}

bool suitsQuotedPrintable(const MimeMessage2& part) {
    const std::string name = lowerAscii(part.getFilename());
    return part.isText() || name.ends_with(".txt") || name.ends_with(".xml") || containsSubstring(name, ".htm") ||
           is7bit(part.body.text().substr(0, kBytesSniffed));
}

void appendStructure(const MimeMessage2& part, bool asXml, size_t indent, std::string& out) {
    std::string name = part.getContentType();
    if (asXml) replaceChar(name, '/', '-');
    out.append(indent, ' ').append(asXml ? '<' + name + (part.parts.empty() ? " />" : ">") : name).append(kCrLf);
    for (const MimePartPtr& child : part.parts) appendStructure(*child, asXml, indent + kIndentWidth, out);
    if (asXml && !part.parts.empty()) out.append(indent, ' ').append("</" + name + '>').append(kCrLf);
}

}  // namespace

std::string getMimeText(const MimeMessage2& part, LogBase& log) {
    std::string out;
    out.reserve(estimatedSize(part));
    getMimeHeaderText(part, out, log);
    out += kEmptyLine;
    getMimeBodyWithPreamble(part, out, log);
    return out;
}

void getMimeHeaderText(const MimeMessage2& part, std::string& out, LogBase& log) {
    part.header().getMimeHeader(out, part.getCharsetCodePage(), log);
}

void getMimeBodyWithPreamble(const MimeMessage2& part, std::string& out, LogBase& log) {
    if (part.addPreamble && !part.parts.empty()) out.append(kMultipartPreamble).append(kEmptyLine);
    serializeBody(part, out, log);
}

void serializeBody(const MimeMessage2& part, std::string& out, LogBase& log) {
    if (part.parts.empty()) return getMimeBodyEncoded2(part, out);
    const std::string delimiter = "--" + part.contentType().boundary;
    for (const MimePartPtr& child : part.parts) {
        out.append(delimiter).append(kCrLf);
        if (!child->rawBytes.empty() && part.isSmimeMultipartSigned()) {
            out += child->rawBytes.text();
        } else {
            getMimeHeaderText(*child, out, log);
            out += kEmptyLine;
            serializeBody(*child, out, log);
        }
        out += kCrLf;
    }
    out.append(delimiter).append("--").append(kCrLf);
}

void getMimeBodyEncoded2(const MimeMessage2& part, std::string& out) {
    if (part.getCharsetCodePage() == 0 || part.getCharsetCodePage() == kCodePageUtf8) {
        appendTransferEncoded(part.body, part.getEncoding(), out);
    } else {
        appendTransferEncoded(part.getBodyInCharset(), part.getEncoding(), out);
    }
}

void appendTransferEncoded(ByteView bytes, std::string_view encoding, std::string& out) {
    if (equalsIgnoreCase(encoding, "base64")) {
        encodeBase64Lines(bytes, out);
    } else if (equalsIgnoreCase(encoding, "quoted-printable")) {
        encodeQuotedPrintable(bytes, out);
    } else {
        out += asText(bytes);
    }
}

std::string mimeBytesToText(std::string bytes, const MimeMessage2& part, LogBase& log) {
    const int codePage = part.findCodePageOf8bitText();
    if (codePage != 0 && log.verbose()) {
        log.LogInfo("This is 8bit MIME.");
        if (codePage == kCodePageUtf8) log.LogInfo("Interpreting character data as utf-8.");
        if (codePage != kCodePageUtf8) log.LogData("totalMimeCharset", codePageToCharsetName(codePage));
    }
    if (codePage != 0 && codePage != kCodePageUtf8) {
        convertEncoding(bytes, codePage == kCodePageAscii ? kCodePageLatin1 : codePage, kCodePageUtf8, log);
    }
    return isWellFormedUtf8(bytes) ? std::move(bytes) : utf32ToUtf8(utf8ToUtf32(bytes));
}

void chooseTransferEncodings(MimeMessage2& part, LogBase& log) {
    for (const MimePartPtr& child : part.parts) chooseTransferEncodings(*child, log);
    const bool isUnencodedFile =
        part.getEncoding().empty() && (part.isAttachment() || part.getDisposition() == "form-data");
    if (part.parts.empty() && (part.hasEncoding("8bit") || part.hasEncoding("binary") || isUnencodedFile)) {
        part.setContentTransferEncoding(suitsQuotedPrintable(part) ? "quoted-printable" : "base64", log);
    }
}

BinaryAsBase64::BinaryAsBase64(MimeMessage2& root, LogBase& log) : log_(log) {
    markBinaryAsBase64(root);
}

BinaryAsBase64::~BinaryAsBase64() {
    for (const auto& [part, formerEncoding] : switched_) part->setContentTransferEncoding(formerEncoding, log_);
}

void BinaryAsBase64::markBinaryAsBase64(MimeMessage2& part) {
    if (part.isText() ||
        equalsAnyIgnoreCase(part.getContentType(), {"message/rfc822", "application/xml", "application/json"})) {
        return;
    }
    for (const MimePartPtr& child : part.parts) markBinaryAsBase64(*child);
    if (!part.parts.empty() || part.isMultipart() || !(part.getEncoding().empty() || part.hasEncoding("binary")))
        return;
    if (is7bit(part.body.text()) && !containsChar(part.body.text(), '\0')) return;
    switched_.push_back({&part, part.getEncoding()});
    part.setContentTransferEncoding("base64", log_);
}

std::string getStructure(const MimeMessage2& part, bool asXml) {
    std::string out;
    appendStructure(part, asXml, 0, out);
    return out;
}

}  // namespace vantrel
