// One document through all passes in order, then its HTML part and a part for each registered resource, frames
// converted as documents of their own; the whole wrapped in a multipart/related message.
#include <unordered_set>

#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "mime/media_types.h"
#include "mime/mime_message.h"
#include "mime/mime_writer.h"
#include "platform/clock.h"
#include "text/html/html_charset.h"
#include "text/html/html_tags.h"
#include "text/time/date_text.h"
#include "web/mht/mhtml_cleanup.h"
#include "web/mht/mhtml_document.h"
#include "web/mht/mhtml_parts.h"
#include "web/mht/mhtml_text.h"

namespace vantrel {
namespace {

/// "CID-" and a UUID, and the "cid:" reference to it.
constexpr size_t kCidLength = 40;
constexpr std::string_view kCidReferencePrefix = "cid:CID-";
// The 4 counts the characters of "cid:", so a whole reference is 4 + 40 = 44 characters long.
constexpr size_t kCidReferenceLength = 4 + kCidLength;

// The result starts at the last dot and keeps whatever follows it: "a/app.js?v=2" gives ".js?v=2".
// That is why chooseEncoding compares only the first three characters for most kinds. A URL
// without a dot gives an empty view.
std::string_view extensionOf(std::string_view url) {
    const size_t dot = url.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : url.substr(dot);
}

// The defaults describe a binary part, so `return {}` in chooseEncoding means base64 with neither
// conversion nor a charset.
struct PartEncoding {
    std::string_view transferEncoding = "base64";
    bool isHtml = false;
    bool isCss = false;
};

// The order of the tests matters: script and style sheet extensions win over what the content
// looks like, and the content wins over extensions that merely suggest a page.
PartEncoding chooseEncoding(std::string_view url, const ContentData& content) {
    const std::string_view extension = extensionOf(url);
    const std::string_view three = extension.substr(0, 3);
    if (extension.empty()) return {};
    if (equalsIgnoreCase(three, ".js")) return {"quoted-printable"};
    if (equalsIgnoreCase(extension, ".css")) return {"quoted-printable", false, true};
    // This stands before the page extensions so that an image delivered by an ".aspx" address
    // stays binary and is not converted as a frame.
    if (content.isImage || content.isPdf) return {};
    if (equalsIgnoreCase(three, ".ht") || equalsIgnoreCase(three, ".as") || equalsIgnoreCase(three, ".cf") ||
        equalsIgnoreCase(content.contentType, "text/html")) {
        // The flag sends the data through convertFrame, where it becomes a document with resources
        // of its own.
        return {"quoted-printable", true};
    }
    return {};
}

/// Sets text bytes in a charset as a part's body.
void setTextBody(MimeMessage2& part, std::string_view text, int codePage, LogBase& log) {
    part.setCharset(codePage, log);
    // Code page 0 stands for an unknown charset; the bytes are then set as a body that is not
    // marked as text.
    part.setBinaryBody(DataBuffer(asBytes(text)), {.isText = codePage != 0, .codePage = codePage});
}

}  // namespace

// White space before the declaration is ignored. An XHTML page with an XML declaration and an HTML
// doctype still counts as HTML.
bool isXmlWithoutDoctype(std::string_view html) {
    return trimmedLeft(html).starts_with("<?xml ") && !containsSubstring(html, "<!DOCTYPE html");
}

// The three entry points end here after they have set charset_, the base URL and localDocument_.
// The finished message is appended to `out`, which is not cleared first. `html` is taken by value
// because the passes rewrite it.
bool Mhtml::convertHtml1(std::string html, bool forMht, std::string& out, std::string_view baseDir,
                         ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "convertHtml1");
    if (std::string baseHref = _vnHtmlHelp::getBaseHref(html); !baseHref.empty()) {
        // A base written relative to the page is taken where the page is.
        if (!isHttpUrl(baseHref) && isHttpUrl(current().baseUrl)) {
            baseHref = buildFullUrl(baseHref, log);
        }
        current().baseUrl = baseHref;
        // A web base takes away the standing of a local document that the entry point may have
        // given; nothing here grants it.
        if (baseHref.starts_with("http") || baseHref.starts_with("HTTP")) localDocument_ = false;
    }
    // These three are shared by the page and its frames. They are cleared here and not in
    // convertHtml2, which runs again for each frame and would lose what is already embedded.
    seenUrls_.clear();
    cidToUrl_.clear();
    frameCounter_ = 0;
    if (!DebugHtmlBefore.empty()) writeDebugFile(DebugHtmlBefore, html);

    MimeMessage2 root;
    root.newMultipart("multipart/related", log);
    // `html` goes in by reference and comes back converted, so the type chosen below is judged
    // from the converted text.
    const bool success = convertHtml2(html, false, root, baseDir, 0, progress, log);
    seenUrls_.clear();

    // The general writer leaves the type attribute out of multipart types; a web archive names its root's type.
    _vnContentType rootType = root.contentType();
    rootType.otherParams.addParam("type", isXmlWithoutDoctype(html) ? "text/xml" : "text/html", false);
    root.setContentTypeAll(std::move(rootType), log);
    root.setHeaderField("MIME-Version", "1.0", log);
    if (unsent) root.setHeaderField("X-Unsent", "1", log);
    if (forMht) {
        root.header().removeField("Date");
    } else {
        root.setHeaderField("Date", generateCurrentDateRFC822(), log);
    }
    // The page added its own part first, so a single part means no resource was embedded. The
    // multipart wrapper is then dropped: the part's type replaces multipart/related together with
    // its type attribute, and the part's body becomes the message's.
    if (root.parts.size() == 1) {
        const MimePartPtr only = root.removePart(0);
        root.setHeaderField("Content-Type", only->header().valueOf("Content-Type"), log);
        root.setHeaderField("Content-Transfer-Encoding", only->header().valueOf("Content-Transfer-Encoding"), log);
        root.body = std::move(only->body);
    }
    out += getMimeText(root, log);
    resetContexts();
    cidToUrl_.clear();
    return success;
}

// Runs for the page and, by way of addResourceParts and convertFrame, again for each frame. A
// frame makes no HTML part here: its converted text goes back through `html` for the caller to
// store, while its resources join the same `root` as the page's.
bool Mhtml::convertHtml2(std::string& html, bool isFrame, MimeMessage2& root, std::string_view baseDir, int depth,
                         ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "convertHtml2");
    normaliseTagNames(html);
    // Decided anew for each document, before cleanDocument reads it. With NoScripts and
    // PreferMHTScripts both off, a page holding "<noscript>" loses its scripts and shows the
    // noscript content instead.
    removeScripts = NoScripts || (!PreferMHTScripts && containsSubstring(html, "<noscript>"));
    if (!mhtMode) ensureDoctype(html);

    Document doc(std::move(html));
    cleanDocument(doc, baseDir, progress, log);
    const std::string metaCharset = _vnHtmlHelp::getCharset(doc.html);
    log.LogData("htmlCharset", metaCharset);
    int bodyCodePage = charset_.getCodePage();
    // Called while scripts and styles are parked, so the "</title>" it looks for is not one inside
    // a script. It may change both the text and the code page, hence its place before the body is
    // set.
    const MimePartPtr htmlPart = isFrame ? nullptr : makeHtmlPart(doc.html, metaCharset, bodyCodePage, log);
    rewriteReferences(doc, baseDir, progress, log);
    // The blocks must be back before addResourceParts, which searches the text for references and
    // would miss those that stand in styles.
    restoreParked(doc);
    html = std::move(doc.html);

    if (!isFrame) {
        if (!DebugHtmlAfter.empty()) writeDebugFile(DebugHtmlAfter, html);
        setTextBody(*htmlPart, html, bodyCodePage, log);
        htmlPart->setContentTransferEncoding("quoted-printable", log);
        // A login given in the page's URL stays out of the archive.
        if (!pageUrl_.empty()) htmlPart->setHeaderField("Content-Location", withoutUserInfo(pageUrl_), log);
        // Added before the resources because readers of multipart/related take the first part as
        // the root unless told otherwise.
        root.addPart(htmlPart, log);
    }
    addResourceParts(html, root, baseDir, depth, progress, log);

    // A frame's text goes into its part after this, so its references are mended as the page's are.
    if (replaceUnembeddedCids(html) != 0 && !isFrame) setTextBody(*htmlPart, html, bodyCodePage, log);
    // A resource that can't be fetched is logged and left out; it does not fail the document.
    return true;
}

// Parking comes first, so that the removals further down do not touch text inside scripts and
// styles that merely looks like a comment or a tag. Extra style sheets go in before extractStyles,
// to be parked with the page's own.
void Mhtml::cleanDocument(Document& doc, std::string_view baseDir, ProgressMonitor& progress, LogBase& log) {
    addExtraStyleSheets(doc.html, baseDir, progress, log);
    extractStyles(doc, true, baseDir, progress, log);
    // Has to precede extractScripts, after which the script tags are no longer in the text.
    if (scriptsKept()) updateSrcRefs("<script", doc.html, log);
    extractScripts(doc, log);
    if (!mhtMode) {
        log.LogInfo("Removing IFRAME tags..");
        removeIframes(doc.html, log);
        log.LogInfo("Removing HTML comments..");
        removeComments(doc.html);
        log.LogInfo("Removing NOSCRIPT tags..");
        removeNoscriptTags(doc.html);
    } else if (removeScripts) {
        // With the scripts gone, dropping only the tags lets their fallback content show.
        log.LogInfo("Removing NOSCRIPT tags..");
        removeNoscriptTags(doc.html);
    }
}

// `bodyCodePage` goes in as the code page of charset_ and comes out as the one for the body. If it
// is 0, the page's own declaration supplies it, and without one it stays 0. If it is known, it is
// kept, and a page that declares nothing gets a META after its title naming that charset.
MimePartPtr Mhtml::makeHtmlPart(std::string& html, std::string_view metaCharset, int& bodyCodePage, LogBase& log) {
    auto htmlPart = std::make_shared<MimeMessage2>();
    htmlPart->setContentType(isXmlWithoutDoctype(html) ? "text/xml" : "text/html", log);
    if (bodyCodePage == 0) {
        if (!metaCharset.empty()) {
            bodyCodePage = _vnCharset(metaCharset).getCodePage();
            log.LogDataLong("codePage2", bodyCodePage);
        }
    } else {
        log.LogDataLong("CodePage1", bodyCodePage);
        if (metaCharset.empty()) {
            replaceFirstOccurance(html, "</title>",
                                  "</title><META http-equiv=\"Content-Type\" content=\"text/html;charset=" +
                                      std::string(charset_.getName()) + "\">");
        }
    }
    return htmlPart;
}

void Mhtml::rewriteReferences(Document& doc, std::string_view baseDir, ProgressMonitor& progress, LogBase& log) {
    // The space at the end of the marker keeps "<frameset" from matching.
    getFrameUrlsAndUpdate("<frame ", doc.html, log);
    // Outside mhtMode cleanDocument has already taken the iframes out.
    if (mhtMode) getFrameUrlsAndUpdate("<iframe ", doc.html, log);
    getImageUrlsAndUpdate2("<img", doc.html, log);
    getImageUrlsAndUpdate2("<v:", doc.html, log);
    updateSrcRefs("<input", doc.html, log);
    {
        LogContextExitor links(log, "makeAbsoluteUrls");
        // The anchor markers include the white space after the "a", so that "<abbr" or "<area" is
        // not taken for a link. Only the first entry spells out std::pair; the others get their
        // type from it.
        for (const auto& [marker, attribute] : {std::pair{"<area", "HREF"},
                                                {"<a ", "HREF"},
                                                {"<a\r", "HREF"},
                                                {"<a\n", "HREF"},
                                                {"<a\t", "HREF"},
                                                {"<embed", "SRC"},
                                                {"<form", "ACTION"}}) {
            updateLinks(marker, attribute, doc.html, log);
        }
    }
    if (scriptsKept()) updateMouseOvers(doc.html, log);
    updateLinkHrefs(doc.html, baseDir, progress, log);
    // Scripts that stay parked are not scanned; this concerns the attributes in the remaining
    // markup.
    if (!scriptsKept()) removeEventAttributes(doc.html);
    {
        LogContextExitor backgrounds(log, "updateTagBackgroundImages");
        for (const std::string_view marker : {"<body", "<table", "<td"}) {
            updateTagBackgroundImage2(marker, doc.html, log);
        }
    }
}

// One pass over the text, however many references are left.
size_t Mhtml::replaceUnembeddedCids(std::string& html) const {
    // The result counts the replacements; convertHtml2 sets the body a second time only if it is
    // not 0.
    if (cidToUrl_.empty()) return 0;
    std::string out;
    size_t copied = 0;
    size_t replaced = 0;
    for (size_t at = html.find(kCidReferencePrefix); at != std::string::npos;
         at = html.find(kCidReferencePrefix, at + 1)) {
        // Near the end of the text the piece is shorter than 44 characters and simply finds no
        // entry.
        const auto found = cidToUrl_.find(html.substr(at, kCidReferenceLength));
        if (found == cidToUrl_.end()) continue;
        if (replaced++ == 0) out.reserve(html.size());
        out.append(html, copied, at - copied).append(found->second);
        copied = at + kCidReferenceLength;
        // The loop adds 1 again, so the search goes on right after the reference. One found at 5
        // sets `copied` to 5 + 44 = 49 and `at` to 48, and the next search starts at 49.
        // Replacement text is never searched itself.
        at = copied - 1;
    }
    if (replaced == 0) return 0;
    out.append(html, copied);
    html = std::move(out);
    return replaced;
}

namespace {

// The ids are collected without "cid:" because resource.cid is stored without it. Gathering them
// once saves a search through the whole text for each resource.
std::unordered_set<std::string> cidsReferenced(std::string_view html) {
    std::unordered_set<std::string> cids;
    for (size_t at = html.find("CID-"); at != std::string_view::npos; at = html.find("CID-", at + 1)) {
        cids.emplace(html.substr(at, kCidLength));
    }
    return cids;
}

}  // namespace

// Turns the document's registered resources into parts of `root`. A resource that is skipped or
// can't be fetched keeps its entry in cidToUrl_, from which replaceUnembeddedCids mends the
// references afterwards.
void Mhtml::addResourceParts(std::string& html, MimeMessage2& root, std::string_view baseDir, int depth,
                             ProgressMonitor& progress, LogBase& log) {
    // Contexts stay where they are while frames push their own, and a document's list only grows.
    const MhtmlContext& document = current();
    const size_t count = document.resources.size();
    const bool hasFrameset = indexOfNoCase(html, "<frameset") != std::string::npos;
    const std::unordered_set<std::string> referenced =
        UseCids ? cidsReferenced(html) : std::unordered_set<std::string>();
    for (size_t i = 0; i < count; ++i) {
        // A copy, so that it stays usable while a frame is converted further down in this turn of
        // the loop.
        const MhtmlContext::Resource resource = document.resources[i];
        if (resource.url.empty() || alreadyEmbedded(resource)) continue;
        const uint64_t started = tickCountMs();
        LogContextExitor context(log, "externalContent");
        logUrl(log, "contentLocation", resource.url);
        log.LogData("contentCID", resource.cid);
        // Framesets and addresses that look like pages are exempt from the reference test. Without
        // UseCids the set is empty and must not be consulted, which the first condition ensures.
        if (UseCids && !referenced.contains(resource.cid) && !hasFrameset && !looksLikePage(resource.url)) {
            log.LogInfo("Skipping content because it is not referenced in the HTML.");
            continue;
        }
        if (isExcludedImage(resource.url)) {
            log.LogInfo("Skipping because explicitly excluded.");
            continue;
        }
        DataBuffer data;
        std::string fetchedDir;
        if (!getImage(resource.url, data, baseDir, fetchedDir, progress, log)) {
            log.LogError("Failed to download or include external content.");
            continue;
        }
        // The data is here, so references to this cid are no longer to be replaced.
        cidToUrl_.erase("cid:" + resource.cid);
        // Noted before the frame is converted: a frame that leads back to this URL finds it in
        // alreadyEmbedded, which ends the circle.
        seenUrls_.emplace(resource.url, resource.cid);
        const ContentData content = examineContentData(data.view(), resource.url, scriptsKept(), log);
        if (content.isScript) continue;
        const PartEncoding encoding = chooseEncoding(resource.url, content);
        const MimePartPtr part = resourcePart(resource, content, encoding.transferEncoding, log);
        if (encoding.isHtml) {
            if (!convertFrame(resource.url, data.text(), *part, root, fetchedDir, depth + 1, progress, log)) continue;
        } else if (encoding.isCss) {
            setTextBody(*part, data.text(), kCodePageLatin1, log);
        } else {
            // The data is moved away; nothing after this in the loop may read it.
            part->setBinaryBody(std::move(data));
        }
        part->setContentTransferEncoding(encoding.transferEncoding, log);
        log.LogInfo("Successfully added content (2)");
        log.LogData("content_type", content.contentType);
        // A frame's part is added only after its conversion, so the resources found inside it
        // stand before it in `root`.
        root.addPart(part, log);
        log.LogDataLong("contentPartTime", tickCountMs() - started);
    }
}

// Besides answering, this redirects references. If a frame embedded the URL as cid A and this
// document registered it as cid B, "cid:B" is mapped to "cid:A", and replaceUnembeddedCids
// rewrites the text accordingly.
bool Mhtml::alreadyEmbedded(const MhtmlContext::Resource& resource) {
    const auto seen = seenUrls_.find(resource.url);
    if (seen == seenUrls_.end()) return false;
    // Embedded by a frame, perhaps: this document's references go to that part.
    if (UseCids && !seen->second.empty() && seen->second != resource.cid) {
        cidToUrl_["cid:" + resource.cid] = "cid:" + seen->second;
    }
    return true;
}

// Fills in the headers only; addResourceParts sets the body according to the encoding.
MimePartPtr Mhtml::resourcePart(const MhtmlContext::Resource& resource, const ContentData& content,
                                std::string_view transferEncoding, LogBase& log) const {
    auto part = std::make_shared<MimeMessage2>();
    part->setContentType(content.contentType, log);
    const std::string name = inUtf8(generateMimeNameAttr(content.contentType, resource.url));
    part->setContentTypeAttribute(&_vnContentType::name, name, log);
    // With UseInline alone the disposition is set with an empty file name.
    if (UseInline || UseFilename) part->setDispositionAndFilename("inline", UseFilename ? name : "", log);
    part->setContentTransferEncoding(transferEncoding, log);
    if (UseCids) {
        const std::string& cid = resource.cid;
        // The header needs angle brackets and the reference has none: "cid:X" in the text finds
        // the part with "<X>".
        part->setHeaderField("Content-ID", cid.starts_with('<') ? cid : "<" + cid + ">", log);
    } else {
        part->setHeaderField("Content-Location", inUtf8(resource.url), log);
    }
    return part;
}

bool Mhtml::convertFrame(std::string_view url, std::string_view fetched, MimeMessage2& part, MimeMessage2& root,
                         std::string_view fetchedDir, int depth, ProgressMonitor& progress, LogBase& log) {
    // Limits the recursion through convertHtml2 and addResourceParts. The page has depth 0 and its
    // frames depth 1, so the deepest frame converted has depth kMaxFrameDepth - 1.
    if (depth >= kMaxFrameDepth) {
        log.LogError("Frames are nested too deeply; this one is left out.");
        return false;
    }
    LogContextExitor context(log, "htmlSubPart");
    // Kept in a local variable because nested frames advance the counter before the second debug
    // file is written, and both files should carry the same number.
    const int number = ++frameCounter_;
    std::string text(fetched);
    // Read from the text as fetched, before the passes can alter the declaration.
    const int declaredCodePage = _vnCharset(_vnHtmlHelp::getCharset(text)).getCodePage();
    if (!DebugHtmlAfter.empty()) writeDebugFile("beforeFrame_" + std::to_string(number) + ".html", text);
    // The frame gets a context of its own for its base URL and resources, so the calls that set
    // them must follow this one. It has to be popped before addResourceParts goes on with the
    // outer document.
    pushContext();
    setCurrentDirFromUrl(url, log);
    setBaseUrls(url, log);
    fromHtmlText_ = false;
    localDocument_ = !beginsWithIgnoreCase(url, "http");
    (void)convertHtml2(text, true, root, fetchedDir, depth, progress, log);
    // Only now does `text` hold the converted frame. Its own declaration wins over charset_, which
    // is the fallback.
    setTextBody(part, text, declaredCodePage != 0 ? declaredCodePage : charset_.getCodePage(), log);
    popContext();
    if (!DebugHtmlAfter.empty()) writeDebugFile("afterFrame_" + std::to_string(number) + ".html", text);
    return true;
}

}  // namespace vantrel
