// Style sheets travel inside the archive: linked and added sheets and every @import become <style> blocks of the
// page, and the background images that style text names are registered like those of image tags.
#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "net/url/url.h"
#include "text/html/html_tags.h"
#include "web/mht/mhtml_cleanup.h"
#include "web/mht/mhtml_document.h"
#include "web/mht/mhtml_text.h"

namespace vantrel {
namespace {

/// Background references rewritten in one style text, at most.
constexpr int kMaxBackgroundRewrites = 120;

/// Style text names another host with "//host/path"; only a sheet from a local file takes that for a path.
std::string resolvedAgainst(std::string_view base, std::string_view reference) {
    if (isHttpUrl(base)) {
        // Trimming lets a reference with a leading blank still be recognised as "//host/path".
        if (std::optional<std::string> url = VantrelUrl::resolveNetworkPath(base, trimmed(reference))) return *url;
    }
    return VantrelUrl::buildAbsoluteUrl(base, reference);
}

// The result can equal the length of the text, so callers test it before they read a character.
size_t skipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && isWhitespace(text[at])) ++at;
    return at;
}

std::string lowerTrimmed(std::string_view text) {
    return lowerAscii(trimmed(text));
}

std::string_view withoutSingleQuotes(std::string_view text) {
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') return text.substr(1, text.size() - 2);
    return text;
}

// These forms add nothing to a path, so a sheet found there gets no directory of its own.
bool isNoDirectory(std::string_view dir) {
    return dir.empty() || dir == "." || dir == "/" || dir == "./" || dir == "\\" || dir == ".\\";
}

/// One @import statement: where it ends (past its ';') and what it names.
struct ImportStatement {
    size_t end;
    std::string location;
};

// The scan starts behind the seven characters of "@import". For @import url("a.css") screen; the
// location is a.css and the end lies behind the semicolon; the words between are not returned. An
// unfinished statement gives no value.
std::optional<ImportStatement> readImport(std::string_view css, size_t at) {
    size_t i = skipBlanks(css, at + 7);
    if (i < css.size() && beginsWithIgnoreCase(css.substr(i), "url(")) i = skipBlanks(css, i + 4);
    char quote = 0;
    for (const char candidate : {'"', '\''}) {
        if (i < css.size() && css[i] == candidate) {
            quote = candidate;
            ++i;
        }
    }
    if (i >= css.size()) return std::nullopt;
    const size_t locationEnd = css.find(quote ? quote : ';', i);
    if (locationEnd == std::string_view::npos) return std::nullopt;
    // Without quotes the text runs up to the semicolon, so "url(a.css);" leaves "a.css)" and the
    // closing bracket is taken off next.
    std::string location(css.substr(i, locationEnd - i));
    while (!location.empty() && location.back() == ')') location.pop_back();
    const size_t semicolon = css.find(';', at);
    if (semicolon == std::string_view::npos) return std::nullopt;
    return ImportStatement{semicolon + 1, std::move(location)};
}

std::string styleBlock(std::string_view css, std::string_view media, std::string_view scoped, std::string_view title) {
    std::string out = "\n<style type=\"text/css\"";
    for (const auto& [name, value] : {std::pair{"media", media}, {"scoped", scoped}, {"title", title}}) {
        if (value.empty()) continue;
        out.append(" ").append(name).append("=\"").append(value).append("\"");
    }
    out.append(">\n<!--\n").append(css).append("\n-->\n</style>\n");
    return out;
}

}  // namespace

// A style sheet link is replaced by the sheet itself, any other link only gets a full HREF. When
// the download fails the link stays, so the page still points to its sheet.
void Mhtml::updateLinkHrefs(std::string& html, std::string_view baseDir, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "updateLinkHrefs");
    (void)rewriteTags(html, "<link", TagQuotes::values, [&](std::string_view raw) -> std::optional<std::string> {
        std::string tag = cleanTag(raw, log);
        // Markup that came out of a script can hold escaped quotes: href="\"a.css\"" loses the
        // first pair here and the second in the next line, which leaves href="a.css".
        replaceAllOccurances(tag, "\"\\\"", "\"");
        replaceAllOccurances(tag, "\\\"\"", "\"");
        std::string kind = attributeOf(tag, "TYPE");
        // TYPE decides when it is present; REL is asked only when TYPE is empty.
        if (kind.empty()) kind = attributeOf(tag, "REL");
        std::string reference = attributeOf(tag, "HREF");
        if (!equalsIgnoreCase(kind, "text/css") && !equalsIgnoreCase(kind, "stylesheet")) {
            if (reference.empty()) return std::nullopt;
            if (reference == "#") reference.clear();
            replaceAttrValue(tag, "HREF", buildFullUrl(reference, log));
            return tag;
        }
        if (reference.empty()) {
            log.LogError("Cannot find href in link tag");
            logUrl(log, "link_tag", raw);
            return std::nullopt;
        }
        const std::string media = lowerTrimmed(attributeOf(tag, "MEDIA"));
        if (log.verbose()) log.LogData("mediaAttribute", media);
        // The archive is meant for the screen. A sheet for "print" alone is removed with its tag,
        // while one without a media attribute is taken.
        if (!media.empty() && !containsSubstring(media, "screen") && !containsSubstring(media, "all")) {
            if (log.verbose()) log.LogInfo("Skipping this link tag..");
            return std::string();
        }
        // For a local document the path stays as written, because getImage joins it to baseDir.
        // The view points into a temporary, so it must be copied within this statement.
        const std::string location(withoutSingleQuotes(localDocument_ ? reference : buildFullUrl(reference, log)));
        std::string block;
        if (!downloadStyle(location, block, baseDir, media, lowerTrimmed(attributeOf(tag, "SCOPED")),
                           lowerTrimmed(attributeOf(tag, "TITLE")), progress, log)) {
            log.LogError("Failed to download style sheet");
            logUrl(log, "style_sheet_url", location);
            return std::nullopt;
        }
        LogContextExitor added(log, "external_content");
        logUrl(log, "contentLocation1", location);
        log.LogInfo("Successfully added content (1)");
        return block;
    });
}

// Sheets appear before "</head>" in the order of the list. One that cannot be fetched is skipped
// and the others still follow; a page without a closing head tag gets none.
void Mhtml::addExtraStyleSheets(std::string& html, std::string_view baseDir, ProgressMonitor& progress, LogBase& log) {
    if (externalStyleSheets.empty()) return;
    LogContextExitor context(log, "addExtraStyleSheets");
    // The search in the loop respects case, so the upper-case form is brought to lower case first.
    replaceFirstOccurance(html, "</HEAD>", "</head>");
    for (const std::string& sheet : externalStyleSheets) {
        // The position is sought again each time because the previous insertion moved it.
        const size_t head = html.find("</head>");
        if (head == std::string::npos) return;
        std::string block;
        if (!downloadStyle(sheet, block, baseDir, {}, {}, {}, progress, log)) continue;
        html.insert(head, block + "\n");
    }
}

// Fetches one sheet and appends it to out as a finished style block with its imports inlined.
// styleBaseUrl_ is set here for the methods that resolve references in the sheet, and it keeps
// that value on return.
bool Mhtml::downloadStyle(std::string_view location, std::string& out, std::string_view baseDir, std::string_view media,
                          std::string_view scoped, std::string_view title, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "downloadStyle");
    if (location.empty()) return false;
    logUrl(log, "urlOrFilepath", location);
    std::string sheetDir;
    if (isHttpUrl(location)) {
        styleBaseUrl_ = location;
    } else {
        // An empty base tells those methods that the sheet is a local file.
        styleBaseUrl_.clear();
        std::string dir(location);
        if (chopAtLastChar(dir, '/') || chopAtLastChar(dir, '\\')) {
            if (!isNoDirectory(dir)) sheetDir = dir;
        }
    }
    DataBuffer body;
    std::string fetchedDir;
    if (!getImage(location, body, baseDir, fetchedDir, progress, log)) return false;

    Document sheet{std::string(body.text())};
    dropUtf8Bom(sheet.html);
    // Style elements found inside the sheet are handled on their own and go out as separate blocks
    // ahead of it.
    extractStyles(sheet, false, fetchedDir, progress, log);
    const std::vector<std::string> blocks = sheet.styles;
    sheet.restore(true);
    // Imports come before the background pass, so that the pass also sees the text they brought
    // in.
    handleStyleImports(0, sheet.html, fetchedDir, progress, log);
    updateStyleBgImages(sheet.html, sheetDir, log);
    for (const std::string& block : blocks) out += block;
    out += styleBlock(sheet.html, media, scoped, title);
    return true;
}

// Moves each style element out of the document into doc.styles and leaves a marker in its place.
// With isPage false the base set by downloadStyle stays in force.
void Mhtml::extractStyles(Document& doc, bool isPage, std::string_view baseDir, ProgressMonitor& progress,
                          LogBase& log) {
    LogContextExitor context(log, "extractStyles");
    if (isPage) {
        styleBaseUrl_.clear();
        // With a base directory the page's references are files, so the style base stays empty.
        if (baseDir.empty()) {
            styleBaseUrl_ = currentBaseUrl();
            if (!styleBaseUrl_.ends_with('/')) styleBaseUrl_ += '/';
        }
    }
    const std::string& html = doc.html;
    rewriteEachElement(doc.html, "<style", [&](size_t at, std::string& out) {
        const size_t close = indexOfNoCase(html, "</style>", at);
        if (close == std::string::npos) {
            const size_t gt = html.find('>', at);
            if (gt == std::string::npos) {
                log.LogError("Unclosed STYLE tag!");
                return gt;
            }
            // A style element that is never closed is not extracted: its opening tag is copied and
            // the scan goes on behind it.
            out.append(html, at, gt + 1 - at);
            return gt + 1;
        }
        // Eight is the length of "</style>"; the block holds both of its tags.
        std::string block = html.substr(at, close + 8 - at);
        handleStyleImports(0, block, baseDir, progress, log);
        updateStyleBgImages(block, baseDir, log);
        // The marker's number is the index the block is about to get, so it must be made before
        // the push.
        out += doc.styleMarker(doc.styles.size());
        doc.styles.push_back(std::move(block));
        return close + 8;
    });
}

// Replaces each @import by the text of the sheet it names and calls itself for imports inside that
// text. A statement that cannot be followed is erased, and the search then resumes at the same
// position, where the following text now stands.
void Mhtml::handleStyleImports(int depth, std::string& css, std::string_view baseDir, ProgressMonitor& progress,
                               LogBase& log) {
    LogContextExitor context(log, "handleStyleImports");
    for (size_t at = indexOfNoCase(css, "@import"); at != std::string::npos; at = indexOfNoCase(css, "@import", at)) {
        const std::optional<ImportStatement> statement = readImport(css, at);
        // An import without an end stops the pass; the text from there on stays as it is.
        if (!statement) return;
        const size_t length = statement->end - at;
        if (depth > kMaxImportDepth) {
            log.LogInfo("Dropping an import nested too deeply.");
            css.erase(at, length);
            continue;
        }
        const std::string fullUrl = styleBaseUrl_.empty() ? buildFullImageUrl(statement->location, log)
                                                          : resolvedAgainst(styleBaseUrl_, statement->location);
        logUrl(log, "StyleUrlQP", fullUrl);
        // A sheet that came over the network imports nothing from the local files.
        const bool local = isHttpUrl(styleBaseUrl_) && !isHttpUrl(fullUrl);
        DataBuffer body;
        std::string fetchedDir;
        // The order of the tests counts. A refused local file is not recorded, while any other URL
        // is recorded before it is fetched. Two imports that name each other therefore end at the
        // second meeting, and a sheet that failed once is not asked for again.
        if (local || !seenUrls_.emplace(fullUrl, std::string()).second ||
            !getImage(fullUrl, body, baseDir, fetchedDir, progress, log)) {
            css.erase(at, length);
            continue;
        }
        std::string imported(body.text());
        dropUtf8Bom(imported);
        if (indexOfNoCase(imported, "@import") != std::string::npos) {
            // Nested imports resolve against the sheet that holds them. The outer base must return
            // afterwards for the statements still to come in this text.
            const std::string outer = styleBaseUrl_;
            styleBaseUrl_ = isHttpUrl(fullUrl) ? fullUrl : std::string();
            handleStyleImports(depth + 1, imported, fetchedDir, progress, log);
            styleBaseUrl_ = outer;
        }
        imported += '\n';
        css.replace(at, length, imported);
        // The search goes on behind the inserted text. An unfinished import left inside it would
        // otherwise be found here and end the pass.
        at += imported.size();
    }
}

void Mhtml::updateStyleBgImages(std::string& css, std::string_view basePath, LogBase& log) {
    LogContextExitor context(log, "updateStyleBgImages_2");
    replaceAllOccurances(css, "BACKGROUND-IMAGE", "background-image");
    // Outside mhtMode only the spelling of the property name is unified.
    if (!mhtMode) return;
    replaceAllOccurances(css, "background: url(", "background:url(");
    // The longhand and shorthand passes share one count, so the limit holds for both together.
    int rewrites = 0;
    for (const bool shorthand : {false, true}) {
        size_t from = 0;
        while (rewrites < kMaxBackgroundRewrites && updateNextStyleBgImage(css, from, shorthand, basePath, log)) {
            ++rewrites;
        }
    }
}

// Handles one occurrence and moves from past it. True means go on, not that something was
// replaced: an occurrence left alone also returns true and counts towards the limit. False means
// none is left.
bool Mhtml::updateNextStyleBgImage(std::string& css, size_t& from, bool shorthand, std::string_view basePath,
                                   LogBase& log) {
    size_t at = indexOfNoCase(css, "background", from);
    if (shorthand) {
        // "background-color" and the other longhand names are passed over; a hyphen right after
        // the ten letters gives them away.
        while (at != std::string::npos && at + 10 < css.size() && css[at + 10] == '-') {
            at = indexOfNoCase(css, "background", at + 10);
        }
    } else {
        at = indexOfNoCase(css, "background-image", from);
    }
    if (at == std::string::npos) return false;
    size_t i = at + (shorthand ? 10 : 16);
    // Every later return relies on this step forward, or the caller would meet the same occurrence
    // again.
    from = i;
    if (shorthand) {
        i = skipBlanks(css, i);
        if (i < css.size() && css[i] == ':') {
            i = skipBlanks(css, i + 1);
            // Seven characters are a hash and six digits: in "background:#ffffff url(a.png)" the
            // scan lands on "url(".
            if (i < css.size() && css[i] == '#') i = skipBlanks(css, i + 7);
        }
    }
    // The steps above can run past the end of the text, and substr throws for a start beyond it.
    if (!beginsWithIgnoreCase(std::string_view(css).substr(std::min(i, css.size())), "url(")) {
        i = skipBlanks(css, i);
        if (i >= css.size() || css[i] != ':') return true;  // not a declaration: on to the next
        i = skipBlanks(css, i + 1);
    }
    if (!beginsWithIgnoreCase(std::string_view(css).substr(std::min(i, css.size())), "url(")) return true;
    const size_t open = i + 4;
    const size_t close = css.find(')', open);
    if (close == std::string::npos) return true;

    std::string reference = css.substr(open, close - open);
    removeCharOccurances(reference, '"');
    reference = std::string(withoutSingleQuotes(reference));
    // The bare reference is looked up again inside the brackets, so that only it is replaced and
    // its quotes stay. If removing quotes changed its inside, it is not found and the declaration
    // is left alone.
    const size_t refAt = reference.empty() ? std::string::npos : css.find(reference, open);
    if (refAt == std::string::npos || refAt >= close) {
        from = close + 1;
        return true;
    }
    const std::string replacement = styleImageUrl(reference, basePath, log);
    css.replace(refAt, reference.size(), replacement);
    // The position behind the bracket shifts by the change in length. In "url(a.gif)" the bracket
    // is at 9; a replacement of ten characters gives 10 - 5 + 10 = 15, just past the new bracket.
    from = close + 1 - reference.size() + replacement.size();
    return true;
}

// Returns the text to write for one background image and registers the image if it is to be
// embedded. A reference that is already "cid:" comes back unchanged, so style text may pass
// through more than once.
std::string Mhtml::styleImageUrl(std::string_view reference, std::string_view basePath, LogBase& log) {
    std::string fullUrl(reference);
    if (!styleBaseUrl_.empty()) {
        if (!beginsWithIgnoreCase(reference, "cid:")) {
            fullUrl = resolvedAgainst(styleBaseUrl_, reference);
            logUrl(log, "combinedBgUrl", fullUrl);
        }
    } else if (basePath.empty()) {
        // In this case only a path from the root is resolved; other relative references stay as
        // written.
        if (reference.starts_with('/')) fullUrl = resolvedAgainst(currentBaseUrl(), reference);
        logUrl(log, reference.starts_with('/') ? "combinedBgUrl_1" : "combinedBgUrl_2", fullUrl);
    } else if (!beginsWithIgnoreCase(reference, "cid:")) {
        logUrl(log, "combinedBgPath2", fullUrl);
    }
    // A sheet that came over the network names no local file for the archive.
    const bool local = isHttpUrl(styleBaseUrl_) && !isHttpUrl(fullUrl);
    // What is not embedded is still returned in resolved form, so the style text may change
    // without anything being registered.
    if (local || beginsWithIgnoreCase(fullUrl, "cid:") || !shouldEmbedImage(fullUrl)) return fullUrl;
    return replacementFor(fullUrl);
}

}  // namespace vantrel
