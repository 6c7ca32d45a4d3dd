// Small text steps that the archiver's passes share: URL forms, file-scheme prefixes and the rewriting of tags.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

/// Begins with "http:" or "https:", in any case.
bool isHttpUrl(std::string_view url);
/// Without one leading "file://" (so "file:///x" keeps its third slash and stays absolute), else without "file:".
std::string_view withoutFileScheme(std::string_view path);
/// Whether a URL names a page rather than a file: ".htm", ".asp", ".cfm", ".jsp" or ".php" after the host.
bool looksLikePage(std::string_view url);
/// The root ("http://host") and the base (the folder) of a document's URL.
struct BaseUrls {
    std::string root;
    std::string base;
};
BaseUrls baseUrlsOf(std::string_view url);

/// How the end of a tag is found: after the first '>' outside a quoted value, or for a link, when that makes the tag
/// longer than 900 bytes, after the first '>'.
enum class TagQuotes {
    values,
    valuesInShortTag,
};

/// Where the tag whose '<' stands at `lt` ends, just past its '>'. Empty when there is none.
std::optional<size_t> tagEnd(std::string_view html, size_t lt, TagQuotes quotes);

/// What a pass writes in place of one tag: the raw tag (`std::nullopt`), or other text (empty to drop it).
using TagRewrite = std::function<std::optional<std::string>(std::string_view tag)>;
/// Hands each tag that begins with the marker (in any case) to `rewrite`, and writes its answer in the tag's place. A
/// tag without an end stops the pass, keeping the rest of the text; that gives false.
bool rewriteTags(std::string& html, std::string_view marker, TagQuotes quotes, const TagRewrite& rewrite);

/// The trimmed value of name="..." in a cleaned tag, where the name follows a space; backslashes stay.
std::string attributeOf(std::string_view cleanedTag, std::string_view name);
/// Replaces the value of name="..." (or '...') in a cleaned tag; a tag without it stays as it is.
void replaceAttrValue(std::string& tag, std::string_view name, std::string_view value);

/// The URL without the login and password written into it, which have no place in a document.
std::string withoutUserInfo(std::string_view url);

/// A URL or path in the log, with "***" for a password it holds.
void logUrl(LogBase& log, std::string_view tag, std::string_view url);

/// Removes the leading UTF-8 byte order mark.
void dropUtf8Bom(std::string& text);

}  // namespace vantrel
