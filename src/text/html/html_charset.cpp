/*
 * Finds out which charset an HTML text declares and rewrites the text in another one. The
 * conversion picks a source charset, moves the text into an encoding in which ASCII markup can be
 * edited, swaps the declaring META tags for a new one, and only then goes to the target encoding.
 * The tag search works on bytes, so the edits have to happen between the two conversions.
 */
#include "text/html/html_charset.h"

#include "core/ascii.h"
#include "core/html_entities.h"
#include "core/log_base.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "text/charset/code_page_table.h"
#include "text/charset/encoding_convert.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"
#include "text/html/html_tags.h"

namespace vantrel::_vnHtmlHelp {
namespace {

constexpr size_t npos = std::string_view::npos;

bool isWide(int codePage) {
    return isUtf16(codePage) || isUtf32(codePage);
}

// Whether markup in ASCII can be put straight into a text in this code page.
bool writesMarkupAsAscii(int codePage) {
    // A code page without a table counts as ASCII compatible unless it is UTF-16, UTF-32 or UTF-7.
    const CodePageTable* table = CodePageTable::find(codePage);
    return table ? table->isAsciiCompatible() : !isWide(codePage) && codePage != kCodePageUtf7;
}

std::string contentTypeOf(const MetaTag& tag) {
    return tag.contentIf("http-equiv", "content-type");
}

// Nothing when the tag is about something else; empty for a content type without a charset.
std::optional<std::string> charsetOf(const MetaTag& tag) {
    // A charset attribute wins over a charset inside the content. The nullopt below sends
    // getCharset on to the next tag, whereas an empty string is handled there like a name.
    if (std::string charset = tag.attribute("charset"); !charset.empty()) return charset;
    const std::string contentType = contentTypeOf(tag);
    if (contentType.empty()) return std::nullopt;
    return std::string(getContentParameter(contentType, "charset=").value_or(""));
}

std::string_view charsetOfXmlDeclaration(std::string_view html) {
    constexpr std::string_view kKey = "encoding=\"";
    const size_t key = containsSubstringNoCase(html, "<?xml ") ? indexOfNoCase(html, kKey) : npos;
    // Starting at the key and not at the declaration keeps getBetween from returning the version:
    // version="1.0" encoding="utf-8" gives utf-8. A value in single quotes is not found.
    return key == npos ? "" : getBetween(html.substr(key), "\"", "\"").value_or("");
}

// The declared charset comes first, then the caller's default, then utf-8. The default is not
// checked for UTF-16 or UTF-32 as a declared name is, so the source may still be a wide encoding.
std::string chooseSourceCharset(std::string_view html, std::string_view defaultCharset, LogBase& log) {
    std::string declared = getCharset(html);
    if (!declared.empty()) {
        log.LogData("charsetIndicatedInHtml", declared);
        return declared;
    }
    if (defaultCharset.empty()) {
        log.LogInfo("Assuming the from charset is utf-8");
        return "utf-8";
    }
    log.LogData("defaultFromCharset", defaultCharset);
    return foldCharsetName(defaultCharset);
}

}  // namespace

std::string getCharset(std::string_view html, bool* utf16Seen) {
    // Lives as long as the method because html may become a view of it.
    std::string withoutZeros;
    if (containsChar(html, '\0')) {
        withoutZeros = html;
        replaceChar(withoutZeros, '\0', ' ');
        html = withoutZeros;
    }
    if (utf16Seen) *utf16Seen = false;
    // Also records the rejected name, and the search goes on. A tag that names utf-16 followed by
    // one that names iso-8859-1 gives the second name and sets the flag.
    const auto isCredible = [utf16Seen](std::string_view name) {
        const bool wide = isWide(charsetNameToCodePage(name));
        if (wide && utf16Seen) *utf16Seen = true;
        return !wide;
    };
    for (auto tag = findMetaTag(html); tag; tag = findMetaTag(html, tag->end)) {
        const auto name = charsetOf(*tag);
        if (name && isCredible(*name)) return foldCharsetName(*name);
    }
    const std::string_view name = charsetOfXmlDeclaration(html);
    return isCredible(name) ? foldCharsetName(name) : "";
}

void removeCharsetMetaTags(std::string& html) {
    std::string kept;
    size_t copied = 0;
    for (auto tag = findMetaTag(html); tag; tag = findMetaTag(html, tag->end)) {
        // A tag that is kept leaves `copied` alone, so it is copied along with the text around it
        // by a later append. The offsets stay valid because html is replaced only after the loop.
        if (contentTypeOf(*tag).empty() && tag->attribute("charset").empty()) continue;
        kept.append(html, copied, tag->start - copied);
        copied = tag->end;
    }
    html = std::move(kept.append(html, copied));
}

bool addCharsetMetaTag(std::string& html, std::string_view charset, LogBase& log) {
    LogContextExitor context(log, "addCharsetMetaTag", log.verbose());
    if (log.verbose()) log.LogData("charset", charset);
    ensureHtmlHeadBody(html);
    const size_t close = html.find('>', indexOfNoCase(html, "<head"));
    // Covers a missing head too, since a search that starts at npos finds nothing.
    if (close == npos) return false;

    html.insert(close + 1,
                R"(<META http-equiv="Content-Type" content="text/html;charset=)" + std::string(charset) + "\">");
    // A head written as <head/> would close before the new tag, so its slash goes. The insertion
    // came after this position and has not moved it.
    if (html[close - 1] == '/') html.erase(close - 1, 1);
    return true;
}

bool convertHtml(DataBuffer& html, std::string_view toCharset, std::string_view defaultFromCharset,
                 std::string& fromCharset, LogBase& log) {
    LogContextExitor context(log, "convertHtml");
    fromCharset = chooseSourceCharset(html.text(), defaultFromCharset, log);
    const int from = charsetNameToCodePage(fromCharset);
    const int to = charsetNameToCodePage(toCharset);
    // For a target such as UTF-16 the tags are edited in UTF-8 and the result is converted once
    // more; otherwise the second conversion has the same code page on both sides.
    const int edited = writesMarkupAsAscii(to) ? to : kCodePageUtf8;
    // Both steps are checked before any work, so html is untouched on failure. fromCharset has
    // been set by then.
    if (!checkCanConvert(from, edited, log) || !checkCanConvert(edited, to, log)) return false;

    const bool logsSteps = edited != to && log.verbose();
    std::string text(html.text());
    if (logsSteps && from != 0 && from != edited) log.LogInfo("First converting to utf-8...");
    convertEncoding(text, from, edited, log);
    removeCharsetMetaTags(text);
    addCharsetMetaTag(text, toCharset, log);
    if (logsSteps) {
        log.LogInfo("Converting HTML from utf-8...");
        log.LogInfo("Converting from utf-8 to final charset...");
    }
    convertEncoding(text, edited, to, log);
    html.assign(asBytes(text));
    return true;
}

void decodeNumericEntities(std::string_view utf8, DataBuffer& out, int codePage, LogBase& log) {
    constexpr size_t kMostDigits = 6;
    const EntityDecoding numericOnly{
        .names = EntityNames::None, .nbsp = NbspAs::Kept, .needsSemicolon = true, .maxDigits = kMostDigits};
    // Decoding comes before the conversion so that the new characters are converted as well:
    // &#8364; first becomes the bytes E2 82 AC and then whatever the code page has for the euro
    // sign.
    const std::string decoded = entityDecoded(utf8, numericOnly);
    if (codePage == kCodePageUtf8) {
        out.append(decoded);
        return;
    }
    EncodingConvert().EncConvert(kCodePageUtf8, codePage, asBytes(decoded), out, log);
}

}  // namespace vantrel::_vnHtmlHelp
