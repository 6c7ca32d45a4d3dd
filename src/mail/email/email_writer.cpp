#include "mail/email/email_writer.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_bodies.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/base64_forms.h"
#include "text/encoding/quoted_printable.h"
#include "text/html/html_charset.h"
#include "text/html/html_tags.h"

namespace vantrel {
namespace {

bool hasByte(ByteView bytes, uint8_t wanted) {
    for (const uint8_t byte : bytes) {
        if (byte == wanted) return true;
    }
    return false;
}

/// Appends to a text, or streams to a sink; the first failed write makes every later one fail.
class MimeOut {
public:
    explicit MimeOut(std::string& text) : text_(&text) {}
    MimeOut(_vnOutput& sink, LogBase& log) : sink_(&sink), log_(&log) {}

    bool write(std::string_view bytes) {
        if (text_) {
            text_->append(bytes);
            return true;
        }
        ok_ = ok_ && sink_->writeBytes(asBytes(bytes), *log_);
        return ok_;
    }
    bool streaming() const { return sink_ != nullptr; }

private:
    std::string* text_ = nullptr;
    _vnOutput* sink_ = nullptr;
    LogBase* log_ = nullptr;
    bool ok_ = true;
};

/// SMTP data: a line that begins with '.' gets another in front (RFC 5321, section 4.5.2).
std::string dotStuffed(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '.' && (i == 0 || bytes[i - 1] == '\n')) out += '.';
        out += bytes[i];
    }
    return out;
}

constexpr size_t kEncodeChunk = 57 * 1024;  // whole base64 lines

bool writeEncodedBody(MimeOut& out, std::string_view encoding, ByteView body, bool fixLineEnds,
                      const MimeAssembly& how) {
    if (equalsIgnoreCase(encoding, "base64")) {
        std::string lines;
        for (size_t at = 0; at < body.size(); at += kEncodeChunk) {
            lines.clear();
            encodeBase64Lines(body.subspan(at, std::min(kEncodeChunk, body.size() - at)), lines);
            if (!out.write(lines)) return false;
        }
        return true;
    }
    if (equalsIgnoreCase(encoding, "quoted-printable")) {
        std::string encoded;
        encodeQuotedPrintable(body, encoded);
        return out.write(encoded);
    }
    std::string_view text = asText(body);
    std::string normalised;
    if (fixLineEnds && hasBareLineEnd(text)) {
        normalised = text;
        toCRLF(normalised);
        text = normalised;
    }
    if (how.dotStuffing && out.streaming()) return out.write(dotStuffed(text));
    return out.write(text);
}

bool isBare8bitTextLeaf(const Email2& node) {
    const std::string& type = node.getContentType();
    return !equalsIgnoreCase(node.getDisposition(), "attachment") && node.getNumParts() == 0 &&
           (type.empty() || containsSubstringNoCase(type, "text/")) &&
           (node.getCharsetCodePage() == 0 || type.empty()) && !is7bit(node.body().text()) &&
           !hasByte(node.body().view(), 0);
}

/// The HTML declares the charset that its bytes are written in.
void processHtmlMeta(std::string& html, std::string_view charset, LogBase& log) {
    LogContextExitor context(log, "processHtmlMeta", log.verbose());
    _vnHtmlHelp::ensureHtmlHeadBody(html);
    if (equalsIgnoreCase(_vnHtmlHelp::getCharset(html), charset)) return;
    _vnHtmlHelp::removeCharsetMetaTags(html);
    (void)_vnHtmlHelp::addCharsetMetaTag(html, charset, log);
}

bool isKnownEncoding(std::string_view encoding) {
    return equalsIgnoreCase(encoding, "quoted-printable") || equalsIgnoreCase(encoding, "base64");
}

/// The text in the e-mail's charset; UTF-8, with the Content-Type saying so, where that cannot hold it.
DataBuffer textBodyToWrite(Email2& node, LogBase& log) {
    const int codePage = node.getCharsetCodePage();
    if (log.verbose()) log.LogDataLong("cp", codePage);
    const std::string_view utf8 = node.body().text();
    if (codePage == 0 || codePage == kCodePageUtf8) return node.body();
    DataBuffer converted;
    // An 8-bit body under us-ascii cannot be written as us-ascii; it goes out as UTF-8 like any other that does not
    // fit.
    const bool fits = codePage == kCodePageAscii ? is7bit(utf8) && getConvertedCp(utf8, codePage, converted)
                                                 : getConvertedCp(utf8, codePage, converted);
    if (!fits) {
        _vnCharset utf8Charset;
        utf8Charset.setByCodePage(kCodePageUtf8);
        node.rawHeader().replaceOrAddField(
            "Content-Type",
            node.contentType().emitContentType(utf8Charset, {.defaultUsAscii = true, .onlyForText = true}), log);
        // The encoding chosen for us-ascii ("7bit") cannot carry the 8-bit UTF-8 bytes.
        if (!is7bit(utf8) && !isKnownEncoding(node.getTransferEncoding())) {
            node.setTransferEncoding("quoted-printable", log);
        }
        return node.body();
    }
    if (beginsWithIgnoreCase(node.getContentType(), "text/html") && codePage != kCodePageUtf16Le &&
        codePage != kCodePageUtf16Be) {
        std::string html(utf8);
        processHtmlMeta(html, node.getCharsetName(), log);
        converted.clear();
        if (!getConvertedCp(html, codePage, converted)) return node.body();
    }
    return converted;
}

/// The fields of the top part of a protected entity: those that describe the content.
std::string contentFieldsOf(const Email2& node, LogBase& log) {
    MimeHeader fields;
    for (const MimeField& field : node.header().fields()) {
        if (equalsIgnoreCase(field.name(), "Content-Type") ||
            equalsIgnoreCase(field.name(), "Content-Transfer-Encoding") ||
            equalsIgnoreCase(field.name(), "Content-Disposition")) {
            fields.appendMimeField(field);
        }
    }
    std::string header;
    fields.getMimeHeader(header, node.getCharsetCodePage(), log);
    return header;
}

bool assemble(Email2& node, MimeOut& out, const MimeAssembly& how, LogBase& log, int depth) {
    LogContextExitor context(log, "assembleMimeBody", log.verbose());
    if (node.rawEntity) {
        // An entity that was signed goes out exactly as it was signed.
        const std::string_view text = node.body().text();
        return how.dotStuffing && out.streaming() ? out.write(dotStuffed(text)) : out.write(text);
    }
    if (log.verbose()) {
        log.LogData("contentType", node.getContentType());
        log.LogData("contentTransferEncoding", node.getTransferEncoding());
    }
    const bool isAttachment = isEmailAttachment(node, false, log);
    if (!how.protectedEntity && isBare8bitTextLeaf(node)) {
        if (node.getContentType().empty()) node.setContentType("text/plain", {}, {}, {}, 0, {}, {}, log);
        if (node.getTransferEncoding().empty()) node.setTransferEncoding("quoted-printable", log);
    }
    if (node.getContentType() == "multipart/alternative") node.removeHeaderField("Content-Transfer-Encoding");
    node.rewriteContentTypeHeader(log);

    const bool isTextLeaf = node.getNumParts() == 0 && !isAttachment && node.isTextType();
    const DataBuffer textBody = isTextLeaf ? textBodyToWrite(node, log) : DataBuffer();

    std::string header;
    if (how.protectedEntity && depth == 0) {
        header = contentFieldsOf(node, log);
    } else {
        node.header().getMimeHeader(header, node.getCharsetCodePage(), log, how.dropPrefix);
    }
    header += "\r\n\r\n";
    if (!out.write(header)) return false;

    if (node.getNumParts() != 0) {
        const std::string& boundary = node.contentType().boundary;
        for (const Email2Ptr& child : node.parts()) {
            if (!out.write("--" + boundary + "\r\n")) {
                if (log.verbose()) log.LogError("Failed to write boundary to output.");
                return false;
            }
            if (!assemble(*child, out, how, log, depth + 1) || !out.write("\r\n")) return false;
        }
        return out.write("--" + boundary + "--\r\n");
    }
    const ByteView body = isTextLeaf ? textBody.view() : node.body().view();
    return writeEncodedBody(out, node.getTransferEncoding(), body, isTextLeaf, how);
}

}  // namespace

void setEncodingByCodePage(Email2& node, int codePage, LogBase& log) {
    std::string_view encoding = "quoted-printable";
    if (codePage == kCodePageAscii) {
        encoding = "7bit";
    } else if ((codePage >= 50220 && codePage <= 54936) || (codePage >= 932 && codePage <= 950)) {
        encoding = "base64";
    }
    node.setTransferEncoding(encoding, log);
}

void prepareTransferEncodings(Email2& node, LogBase& log) {
    if (node.rawEntity) return;
    const std::string& encoding = node.getTransferEncoding();
    if (!isKnownEncoding(encoding)) {
        const int codePage = node.getCharsetCodePage();
        const auto byCodePage = [&]() {
            if (codePage == 0) {
                node.setTransferEncoding("quoted-printable", log);
            } else {
                setEncodingByCodePage(node, codePage, log);
            }
        };
        const std::string& type = node.getContentType();
        if (equalsIgnoreCase(type, "text/html")) {
            if (codePage != kCodePageAscii) byCodePage();
        } else if (type.empty() || beginsWithIgnoreCase(type, "text/")) {
            if (equalsIgnoreCase(encoding, "8bit") || equalsIgnoreCase(encoding, "binary") ||
                !is7bit(node.body().text())) {
                byCodePage();
            }
        } else if (equalsIgnoreCase(encoding, "binary")) {
            node.setTransferEncoding("base64", log);
        }
    }
    for (const Email2Ptr& part : node.parts()) prepareTransferEncodings(*part, log);
}

bool assembleMimeBody(Email2& node, std::string& out, const MimeAssembly& how, LogBase& log) {
    MimeOut writer(out);
    return assemble(node, writer, how, log, 0);
}

bool assembleMimeBody(Email2& node, _vnOutput& sink, const MimeAssembly& how, LogBase& log) {
    MimeOut writer(sink, log);
    return assemble(node, writer, how, log, 0);
}

void getBodyForXml(const Email2& node, std::string& out) {
    out.clear();
    const ByteView body = node.body().view();
    const std::string& encoding = node.getTransferEncoding();
    if (equalsIgnoreCase(encoding, "quoted-printable")) {
        encodeQuotedPrintable(body, out);
    } else if (equalsIgnoreCase(encoding, "base64") || hasByte(body, 0)) {
        encodeBase64Lines(body, out);
    } else {
        out.append(asText(body));
    }
}

}  // namespace vantrel
