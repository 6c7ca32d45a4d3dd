/*
 * Reads tags, attributes, META data and the title straight from HTML text by searching, and makes
 * small repairs to it. Attribute lookups expect a name, '=' and a quote with nothing between them;
 * META tags are therefore rewritten into that form by the tag cleaner before their values are
 * read. The META readers share one loop, which continues each search at the end of the previous
 * tag. The repairs edit the caller's string in place.
 */
#include "text/html/html_tags.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"

namespace vantrel::_vnHtmlHelp {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kQuotes = "\"'";

// Consumes `rest_` from the front and builds the result in `tag`. The helpers at the end of the
// class do all the consuming, so no character is read twice. An object serves for one call of
// clean().
class TagCleaner {
public:
    // The numbers appear in the log.
    enum class Ending { noTag = 1, afterName, cutShort, afterValue, tooManyAttributes, afterBareAttribute };

    explicit TagCleaner(std::string_view text) : rest_(text) {}

    Ending clean() {
        takeUpTo("<");
        if (!skip('<')) return Ending::noTag;
        skipWhitespace();
        // The name runs to the next white space, so "<br>" is taken with its '>' and leaves
        // nothing for close() to find. copyAttributes() then ends with cutShort and sees that the
        // '>' is already there.
        tag.append("<").append(takeUpTo(kWhitespace));
        if (close()) return Ending::afterName;

        const Ending ending = copyAttributes();
        if (ending == Ending::afterBareAttribute) return ending;
        std::erase(tag, '\r');
        replaceChar(tag, '\n', ' ');
        return ending;
    }

    std::string tag;

private:
    static constexpr int kMostValues = 101;

    Ending copyAttributes() {
        // Only attributes with a value count toward the limit. A bare one always consumes at least
        // one character, so the loop still ends.
        for (int values = 0; values < kMostValues;) {
            rest_ = trimmedLeft(rest_, kQuotes);
            const std::string_view name = takeUpTo(" \t\r\n>=");
            skipWhitespace();
            const char next = rest_.empty() ? '\0' : rest_[0];
            // After a name there must be '=', '>' or the first letter of another attribute.
            // Otherwise the name is dropped and the tag ends here: <a href="x" 1 2> becomes <a
            // href="x">. The end of the text arrives as a zero character and is treated the same
            // way, which closes an unfinished tag.
            if (next != '=' && next != '>' && !isAlpha(next)) {
                trim2(tag);
                if (!tag.ends_with('>')) tag += '>';
                return Ending::cutShort;
            }
            tag.append(" ").append(name);
            if (skip('=')) {
                copyValue();
                ++values;
            }
            if (close()) return next == '=' ? Ending::afterValue : Ending::afterBareAttribute;
        }
        return Ending::tooManyAttributes;
    }

    // Markup inside a script's string has a backslash before each quote.
    void copyValue() {
        skipWhitespace();
        skip('\\');
        std::string value;
        char quote = '"';
        if (!rest_.empty() && containsChar(kQuotes, rest_[0])) {
            quote = rest_[0];
            size_t end = rest_.find(quote, 1);
            while (end != npos && rest_[end - 1] == '\\') end = rest_.find(quote, end + 1);
            // The opening quote is still in `rest_`, so it is taken and then cut off. With
            // title="a\"b" the escaped quote does not end the value, which is written as a&quot;b.
            // Without a closing quote the value is all that is left.
            value = take(end).substr(1);
            replaceAllOccurances(value, "\\\"", "&quot;");
        } else {
            value = takeUpTo("\r\n >");
            // A value with a double quote in it needs the other kind around it: width=5" becomes
            // width='5"'.
            if (containsChar(value, '"')) quote = '\'';
        }
        skip(quote);
        if (value.ends_with('\\')) value.pop_back();
        tag.append("=").append(1, quote).append(value).append(1, quote);
    }

    bool close() {
        skipWhitespace();
        if (!skip('>')) return false;
        tag += '>';
        return true;
    }

    // A length beyond the end, npos included, takes everything. takeUpTo() relies on this when
    // none of its endings occurs.
    std::string_view take(size_t length) {
        const std::string_view taken = rest_.substr(0, length);
        rest_.remove_prefix(taken.size());
        return taken;
    }
    std::string_view takeUpTo(std::string_view endings) { return take(rest_.find_first_of(endings)); }
    bool skip(char c) { return !take(rest_.starts_with(c) ? 1 : 0).empty(); }
    void skipWhitespace() { rest_ = trimmedLeft(rest_); }

    // A view of the caller's text, which must outlive the cleaner.
    std::string_view rest_;
};

std::string_view quotedValueAfter(std::string_view tagText, const std::string& name) {
    // Double quotes are tried over the whole text first, so they win even when a single-quoted
    // match stands earlier. An opening quote without a closing one gives an empty value and ends
    // the search.
    for (const char quote : kQuotes) {
        const size_t at = indexOfNoCase(tagText, name + '=' + quote);
        if (at == npos) continue;
        const size_t start = at + name.size() + 2;
        const size_t end = tagText.find(quote, start);
        return end == npos ? "" : trimmed(tagText.substr(start, end - start));
    }
    return {};
}

// Writes the first tag spelled in capitals in lower case, then replaces the first in lower case.
void replaceTag(std::string& html, std::string_view tag, std::string_view replacement) {
    replaceFirstOccurance(html, upperAscii(tag), tag);
    replaceFirstOccurance(html, tag, replacement);
}

// Where the text goes on after the tag that begins at `start`.
size_t endOfTag(std::string_view html, size_t start) {
    char openQuote = 0;
    for (size_t at = start + 1; at < html.size(); ++at) {
        const char c = html[at];
        if (c == '\\') {
            ++at;
        } else if (openQuote != 0) {
            if (c == openQuote) openQuote = 0;
        } else if (c == '>') {
            return at + 1;
        } else if (containsChar(kQuotes, c)) {
            openQuote = c;
        }
    }
    return html.size();
}

}  // namespace

std::string cleanHtmlTag(std::string_view tagText, LogBase* log) {
    if (log) log->LogData("cleaning_tag", tagText);
    TagCleaner cleaner(tagText);
    const auto ending = static_cast<int>(cleaner.clean());
    if (log) log->LogData("clean_tag_" + std::to_string(ending), cleaner.tag);
    // A member of a local object is not moved implicitly, so without std::move the string would be
    // copied.
    return std::move(cleaner.tag);
}

std::string getAttributeValue(std::string_view tagText, std::string_view name) {
    std::string value(quotedValueAfter(tagText, std::string(name)));
    replaceChar(value, '\\', '/');
    return value;
}

std::string getSpacedAttributeValue(std::string_view tagText, std::string_view name) {
    return std::string(quotedValueAfter(tagText, std::string(" ").append(name)));
}

std::string MetaTag::contentIf(std::string_view attributeName, std::string_view value) const {
    return equalsIgnoreCase(attribute(attributeName), value) ? attribute("content") : "";
}

std::optional<MetaTag> findMetaTag(std::string_view html, size_t start) {
    start = indexOfNoCase(html, "<meta", start);
    if (start == npos) return std::nullopt;
    const size_t close = std::min(findDelimiter(html, '>', {.quotes = true}, start), html.size());
    // The slice leaves out the '>' and one is added back, so a tag that the text breaks off gets
    // one too. `end` is always beyond `start`, which lets callers loop with it.
    return MetaTag{start, std::min(close + 1, html.size()),
                   cleanHtmlTag(std::string(html.substr(start, close - start)) + '>')};
}

std::optional<std::string_view> getContentParameter(std::string_view content, std::string_view key) {
    const size_t at = indexOfNoCase(content, key);
    if (at == npos) return std::nullopt;
    const std::string_view rest = content.substr(at + key.size());
    // The endings are tried in this order and not by position: from "a b;c" the semicolon yields
    // "a b", although the space comes earlier.
    for (const char ending : {'"', ';', ' '}) {
        if (containsChar(rest, ending)) return rest.substr(0, rest.find(ending));
    }
    return rest;
}

std::string getMetaContent(std::string_view html, std::string_view name) {
    for (auto tag = findMetaTag(html); tag; tag = findMetaTag(html, tag->end)) {
        for (const std::string_view attribute : {"name", "http-equiv"}) {
            // A tag that matches but has empty content does not stop the search.
            if (std::string content = tag->contentIf(attribute, name); !content.empty()) return content;
        }
    }
    return {};
}

std::string getMetaDescription(std::string_view html) {
    return getMetaContent(html, "description");
}

std::string getMetaKeywords(std::string_view html) {
    return getMetaContent(html, "keywords");
}

std::optional<std::string> getMetaRefreshUrl(std::string_view html) {
    for (auto tag = findMetaTag(html); tag; tag = findMetaTag(html, tag->end)) {
        const std::string content = tag->contentIf("http-equiv", "refresh");
        // The first refresh tag with content decides. If it has only a delay, as in content="5",
        // the result is nullopt and later tags are not read.
        if (!content.empty()) return std::optional<std::string>(getContentParameter(content, "url="));
    }
    return std::nullopt;
}

std::string_view getTitle(std::string_view html) {
    size_t tag = indexOfNoCase(html, "<title>");
    // The exact tag is preferred; this second search admits one with attributes. The result is a
    // view into html and lives no longer than that text.
    if (tag == npos) tag = indexOfNoCase(html, "<title");
    const size_t tagEnd = html.find('>', tag);
    const size_t end = tagEnd == npos ? npos : indexOfNoCase(html, "</title>", tagEnd);
    return end == npos ? "" : trimmed(html.substr(tagEnd + 1, end - tagEnd - 1));
}

std::string getBaseHref(std::string_view html) {
    const size_t start = indexOfNoCase(html, "<base ");
    // Without a '>' the length is huge and substr cuts it to the rest of the text.
    return start == npos ? "" : getAttributeValue(html.substr(start, html.find('>', start) - start), "href");
}

// Each step relies on the tags that earlier ones put in: the body goes after </head>, and </body>
// goes before </html>. "Hi" grows to <html>Hi</html>, then <html><head></head>Hi</html>, and ends
// as <html><head></head><body>Hi</body></html>.
bool ensureHtmlHeadBody(std::string& html) {
    bool incomplete = false;
    const auto lacks = [&](std::string_view tag) {
        const bool missing = !containsSubstringNoCase(html, tag);
        incomplete |= missing;
        return missing;
    };
    if (lacks("<html")) html.insert(0, "<html>");
    if (lacks("</html>")) html += "</html>";
    if (lacks("<head")) {
        replaceTag(html, "<html>", "<html><head>");
        if (containsSubstringNoCase(html, "<body")) {
            replaceTag(html, "<body", "</head><body");
        } else {
            replaceFirstOccurance(html, "<head>", "<head></head>");
        }
    }
    if (lacks("<body")) replaceTag(html, "</head>", "</head><body>");
    if (lacks("</body>")) replaceTag(html, "</html>", "</body></html>");
    return incomplete;
}

// Only the tags go; the text between them stays, script code included. Nothing takes a tag's
// place, so a<br>b becomes ab. When no '<' is left, endOfTag gets the size of the text and returns
// it, which ends the loop.
void stripTags(std::string& html) {
    std::string text;
    for (size_t at = 0; at < html.size();) {
        const size_t tag = std::min(html.find('<', at), html.size());
        text.append(html, at, tag - at);
        at = endOfTag(html, tag);
    }
    html = std::move(text);
}

}  // namespace vantrel::_vnHtmlHelp
