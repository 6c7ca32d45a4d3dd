/*
 * Turns bytes and files into parsed documents, and documents back into bytes and files. Reading
 * converts the bytes to UTF-8 before parsing. Writing emits UTF-8 text and tries to convert it
 * whole; only if that fails is the text rebuilt with character references and converted once more.
 * A file is written only after the conversion has succeeded.
 */
#include "xml/xml_bytes.h"

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/utf.h"
#include "text/charset/text_conversion.h"
#include "xml/xml_text.h"

namespace vantrel {
namespace {

enum class Place { kText, kCdata, kTag, kValue };

/// Where the first character of `rest` lies in emitted XML, given the place of the one before it.
Place placeOf(std::string_view rest, Place before) {
    // A delimiter already belongs to the place it leads to: an opening quote is kValue, the
    // closing one kTag, and the ">" of a tag kText.
    if (before == Place::kCdata) return rest.starts_with(kCdataEnd) ? Place::kText : before;
    if (before == Place::kValue) return rest.front() == '"' ? Place::kTag : before;
    if (before == Place::kTag && rest.front() == '"') return Place::kValue;
    if (before == Place::kTag) return rest.front() == '>' ? Place::kText : before;
    if (rest.front() != '<') return before;
    return rest.starts_with(kCdataStart) ? Place::kCdata : Place::kTag;
}

// Tries the conversion on this one character and discards the result; 7-bit characters skip the
// trial.
bool canEncode(std::string_view character, int codePage) {
    DataBuffer unused;
    return is7bit(character) || getConvertedCp(character, codePage, unused);
}

std::string withCharacterReferences(std::string_view xml, int codePage) {
    std::string text;
    Place place = Place::kText;
    for (size_t next = 0; next < xml.size();) {
        const size_t start = next;
        place = placeOf(xml.substr(start), place);
        const uint32_t code = nextCodePoint(xml, next);
        const std::string_view character = xml.substr(start, next - start);
        // A character in a tag is copied even if it cannot be encoded, since a name cannot hold a
        // reference. The second conversion in getXmlBytes then fails on it.
        if (place == Place::kTag || canEncode(character, codePage)) {
            text += character;
            continue;
        }
        // References are not recognised inside CDATA, so the section is closed around each one. A
        // section with a, U+20AC and b becomes a section with a, then &#8364;, then a section with
        // b.
        if (place == Place::kCdata) text += kCdataEnd;
        text.append("&#").append(std::to_string(code)).append(";");
        if (place == Place::kCdata) text += kCdataStart;
    }
    return text;
}

}  // namespace

bool looksLikeFileName(std::string_view text) {
    constexpr size_t kLongestName = 99;
    return text.size() <= kLongestName && text.find('<') == text.npos && endsWithIgnoreCase(text, ".xml");
}

XmlHandle parseXmlDb(DataBuffer bytes, LogBase& log, XmlParseOptions options) {
    if (!bytes.empty()) convertXmlToUtf8(bytes, log);
    return parseXmlSb(bytes.text(), options);
}

XmlHandle parseXmlFile(std::string_view path, LogBase& log, XmlParseOptions options) {
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, log)) return {};
    return parseXmlDb(std::move(bytes), log, options);
}

bool getXmlBytes(const TreeNode& top, DataBuffer& out, LogBase& log, XmlEmitOptions options) {
    TreeInfo& document = top.document();
    // This changes the document although `top` is const, and it ensures that there is an encoding
    // to dereference below.
    document.setDocEncodingIfAbsent("utf-8");
    const std::string text = getXmlUtf8(top, options);
    const std::string& encoding = *document.getDocEncoding();
    const size_t sizeBefore = out.size();
    const auto appendEncoded = [&](std::string_view xml) {
        const bool complete = getConvertedName(xml, encoding, document.emitBom, out);
        // Drops what a failed attempt appended, so the second attempt starts clean and the
        // caller's earlier bytes remain.
        if (!complete) out.truncate(sizeBefore);
        return complete;
    };
    if (appendEncoded(text) || appendEncoded(withCharacterReferences(text, _vnCharset(encoding).getCodePage()))) {
        return true;
    }
    log.LogData("encoding", encoding);
    return log.fail("A name in the document cannot be written in its encoding.");
}

bool saveXml(const TreeNode& top, std::string_view path, LogBase& log, XmlEmitOptions options) {
    DataBuffer bytes;
    return getXmlBytes(top, bytes, log, options) && writeFileUtf8(trimmed(path), bytes, log);
}

}  // namespace vantrel
