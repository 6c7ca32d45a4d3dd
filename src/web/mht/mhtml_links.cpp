// The passes that find what a document's tags refer to. References to resources become full URLs and are registered
// for embedding ("cid:" references when UseCids is on); references to other pages are only made absolute.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "text/html/html_tags.h"
#include "web/mht/mhtml.h"
#include "web/mht/mhtml_cleanup.h"
#include "web/mht/mhtml_text.h"

namespace vantrel {
namespace {

using Rewrite = std::optional<std::string>;

// No value leaves the tag exactly as the page wrote it, without the changes cleanTag made to the
// copy.
const Rewrite kRawTag = std::nullopt;
// A value that is empty replaces the tag with nothing. Confusing the two would delete tags meant
// to be kept.
const Rewrite kDropTag = std::string();

bool containsAnyNoCase(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (const std::string_view needle : needles) {
        if (indexOfNoCase(text, needle) != std::string_view::npos) return true;
    }
    return false;
}

bool endsWithImageExtension(std::string_view text) {
    // A bare ".gif" has four characters and names no file; at least one must stand before the
    // extension.
    if (text.size() < 5) return false;
    for (const std::string_view extension : {".gif", ".jpg", ".bmp", ".png"}) {
        if (endsWithIgnoreCase(text, extension)) return true;
    }
    return false;
}

}  // namespace

// The resource is registered even when UseCids is off. The setting decides only what the page's
// text says, "cid:" or the full URL.
std::string Mhtml::replacementFor(std::string_view fullUrl) {
    const std::string cid = getCid(fullUrl);
    return UseCids ? "cid:" + cid : std::string(fullUrl);
}

// The frame's document is registered, but SRC gets its full URL whatever UseCids says. A tag whose
// SRC is a lone backslash is dropped.
void Mhtml::getFrameUrlsAndUpdate(std::string_view marker, std::string& html, LogBase& log) {
    LogContextExitor context(log, "getFrameUrlsAndUpdate");
    const bool closed = rewriteTags(html, marker, TagQuotes::values, [&](std::string_view raw) -> Rewrite {
        std::string tag = cleanTag(raw, log);
        const std::string reference = attributeOf(tag, "SRC");
        if (reference == "\\") return kDropTag;
        // A frame without a source stays when mhtMode is on and is dropped otherwise.
        if (reference.empty()) return mhtMode ? kRawTag : kDropTag;
        const std::string fullUrl = buildFullImageUrl(reference, log);
        logUrl(log, "frameUrl", fullUrl);
        (void)getCid(fullUrl);
        replaceAttrValue(tag, "SRC", fullUrl);
        return tag;
    });
    if (!closed) log.LogError("Unclosed FRAME or IFRAME tag!");
}

// Each image with a usable source is made absolute and then either registered or left alone. The
// caller must pass the marker in lower case, since it is compared exactly with "<img".
void Mhtml::getImageUrlsAndUpdate2(std::string_view marker, std::string& html, LogBase& log) {
    LogContextExitor context(log, "getImageUrlsAndUpdate2");
    // Comments go first, so that images inside them are neither registered nor fetched. They are
    // gone from the page afterwards too.
    removeComments(html);
    const bool isImg = marker == "<img";
    (void)rewriteTags(html, marker, TagQuotes::values, [&](std::string_view raw) -> Rewrite {
        std::string tag = cleanTag(raw, log);
        const std::string reference = attributeOf(tag, "SRC");
        if (reference == "\\") return kDropTag;
        // Only an "<img" without a source is dropped, and only outside mhtMode; other tags can do
        // without SRC.
        if (reference.empty()) return !isImg || mhtMode ? kRawTag : kDropTag;
        // A "data:" reference carries its own bytes, so there is nothing to fetch.
        if (beginsWithIgnoreCase(reference, "data:")) return kRawTag;
        const std::string fullUrl = buildFullImageUrl(reference, log);
        logUrl(log, "imageUrl", fullUrl);
        const bool embedded = shouldEmbedImage(fullUrl);
        log.LogDataBool("toBeEmbedded", embedded);
        // An image that is not embedded keeps the reference the page wrote, even a relative one.
        // The background pass differs: it writes the full URL.
        if (!embedded) return kRawTag;
        const std::string replacement = replacementFor(fullUrl);
        // replacementFor has already registered the URL, so getCid returns the same id here. For
        // an image met again the first entry stays.
        cidToUrl_.try_emplace("cid:" + getCid(fullUrl), fullUrl);
        replaceAttrValue(tag, "SRC", replacement);
        return tag;
    });
}

// Unlike the image passes this one does not ask shouldEmbedImage, so the image settings have no
// effect on what it registers.
void Mhtml::updateSrcRefs(std::string_view marker, std::string& html, LogBase& log) {
    LogContextExitor context(log, "updateSrcRefs");
    const bool isScript = marker == "<script";
    (void)rewriteTags(html, marker, TagQuotes::values, [&](std::string_view raw) -> Rewrite {
        std::string tag = cleanTag(raw, log);
        std::string reference = attributeOf(tag, "SRC");
        if (reference.empty()) return kRawTag;
        // "#" stands for the page itself; an empty reference resolves to the base.
        if (reference == "#") reference.clear();
        const std::string fullUrl = buildFullImageUrl(reference, log);
        logUrl(log, "srcUrl", fullUrl);
        // The fragments are sought anywhere in the URL, so "lib.js?v=2" passes, and ".htm" and
        // ".asp" cover ".html" and ".aspx". A script that matches none keeps its tag untouched and
        // is not registered.
        if (isScript && !containsAnyNoCase(fullUrl, {".js", ".cfm", ".htm", ".vbs", ".asp"})) return kRawTag;
        replaceAttrValue(tag, "SRC", replacementFor(fullUrl));
        return tag;
    });
}

// Links are made absolute but never registered: the pages they lead to stay outside the archive.
void Mhtml::updateLinks(std::string_view marker, std::string_view attribute, std::string& html, LogBase& log) {
    (void)rewriteTags(html, marker, TagQuotes::valuesInShortTag, [&](std::string_view raw) -> Rewrite {
        std::string tag = cleanTag(raw, log);
        std::string reference = attributeOf(tag, attribute);
        if (reference.empty() || beginsWithIgnoreCase(reference, "mailto:")) return kRawTag;
        if (beginsWithIgnoreCase(reference, "javascript:")) {
            if (scriptsKept()) return kRawTag;
            // When scripts are left out, "javascript:go()" becomes "#", which the next step
            // empties, so the link ends up at the document's base. The order of these two steps is
            // what makes that work.
            reference = "#";
        }
        if (reference == "#") reference.clear();
        replaceAttrValue(tag, attribute, buildFullUrl(reference, log));
        return tag;
    });
}

// Image names in rollover scripts are found as single-quoted strings inside the tag. In
// onmouseover="s('a.gif','x')" the text a.gif is replaced and x is copied unchanged.
void Mhtml::updateMouseOvers(std::string& html, LogBase& log) {
    LogContextExitor context(log, "updateMouseOvers");
    (void)rewriteTags(html, "<a", TagQuotes::values, [&](std::string_view raw) -> Rewrite {
        // Anchors without the handler are left out early, so quoted text in ordinary links is not
        // taken for an image.
        if (indexOfNoCase(raw, "onmouseover") == std::string_view::npos) return kRawTag;
        std::string out;
        // Marks how much of the raw tag is already in the output. Each round copies up to and
        // including the opening quote, then the string, then the closing quote.
        size_t copied = 0;
        for (size_t open = raw.find('\''); open != std::string_view::npos; open = raw.find('\'', copied)) {
            const size_t close = raw.find('\'', open + 1);
            // A quote without a partner ends the search; the rest of the tag is still copied after
            // the loop.
            if (close == std::string_view::npos) break;
            const std::string_view text = raw.substr(open + 1, close - open - 1);
            out.append(raw.substr(copied, open + 1 - copied));
            if (endsWithImageExtension(text)) {
                const std::string fullUrl = buildFullImageUrl(text, log);
                logUrl(log, "mouseOverUrl", fullUrl);
                out += replacementFor(fullUrl);
            } else {
                out.append(text);
            }
            out += '\'';
            copied = close + 1;
        }
        out.append(raw.substr(copied));
        return out;
    });
}

void Mhtml::updateTagBackgroundImage2(std::string_view marker, std::string& html, LogBase& log) {
    LogContextExitor context(log, "updateTagBackgroundImage2");
    (void)rewriteTags(html, marker, TagQuotes::values, [&](std::string_view raw) -> Rewrite {
        std::string tag = cleanTag(raw, log);
        const std::string reference = attributeOf(tag, "BACKGROUND");
        if (reference.empty()) return kRawTag;
        const std::string fullUrl = buildFullImageUrl(reference, log);
        logUrl(log, "bgUrl", fullUrl);
        // A background that looks like a page is no image, and the whole tag goes, not just the
        // attribute.
        if (looksLikePage(fullUrl)) return kDropTag;
        // When the image is not embedded its full URL is written, so it no longer depends on where
        // the page is opened.
        replaceAttrValue(tag, "BACKGROUND", shouldEmbedImage(fullUrl) ? replacementFor(fullUrl) : fullUrl);
        return tag;
    });
}

}  // namespace vantrel
