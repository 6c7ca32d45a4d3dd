/*
 * Unpacks an MHTML document into an HTML file and one file per related part. Text or a file is
 * parsed into a MIME tree, the folders are made, and one `UnpackRun` does the rest: it finds the
 * HTML part and the container of its related parts, evens out the page's text, indexes its
 * references, and then names, claims and writes the parts in turn. The page is rewritten and saved
 * last, once the parts have their paths. In the direct mode, with reference rewriting off, parts
 * go to the path in their Content-Location and the HTML is left as it came.
 */
#include "mail/email/mhtml_unpack.h"
#include "mail/email/mhtml_references.h"

#include <atomic>
#include <unordered_set>

#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "fs/dir_auto_create.h"
#include "fs/paths.h"
#include "fs/untrusted_name.h"
#include "mime/mime_message.h"
#include "mime/mime_parser.h"
#include "net/url/url.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/url_coding.h"
#include "text/html/html_charset.h"

namespace vantrel {
namespace {

constexpr int kCodePageUtf7 = 65000;
constexpr int kCodePageUtf8 = 65001;

/// Numbers the generated part names of the whole process.
std::atomic<uint64_t> generatedNameCounter{1};

bool isCurrentDir(std::string_view dir) {
    return dir.empty() || dir == ".";
}

std::string slashed(std::string_view path) {
    std::string out(path);
    replaceChar(out, '\\', '/');
    return out;
}

std::string withTrailingSlash(std::string_view dir) {
    std::string out(dir);
    if (!out.ends_with('/')) out += '/';
    return out;
}

// Drops the fragment first and then the query: "a.png?v=2#top" becomes "a.png?v=2" and then
// "a.png". A location with neither is returned whole.
std::string_view cutAtQueryOrFragment(std::string_view location) {
    location = location.substr(0, location.find('#'));
    return location.substr(0, location.find('?'));
}

std::string headerText(const MimeMessage2& part, std::string_view name, LogBase& log) {
    return std::string(trimmed(part.getHeaderField(name, log).value_or("")));
}

/// The related part and the HTML part of a parsed document.
struct HtmlParts {
    MimeMessage2* related = nullptr;
    MimeMessage2* html = nullptr;
};

// Starts from the root as the related container and narrows it. A mixed or alternative root gives
// way to a multipart/related first child, or else to one that the deeper search finds; if there is
// none, the root stays.
HtmlParts findMpRelatedPart(MimeMessage2& root, LogBase& log) {
    HtmlParts found{&root, nullptr};
    if (equalsIgnoreCase(root.getContentType(), "multipart/mixed") ||
        equalsIgnoreCase(root.getContentType(), "multipart/alternative")) {
        MimeMessage2* first = root.getPart(0);
        if (first && equalsIgnoreCase(first->getContentType(), "multipart/related")) {
            found.related = first;
        } else if (MimeMessage2* related = root.findMultipartRelated()) {
            found.related = related;
        } else if (log.verbose()) {
            log.LogInfo("Assuming multipart/related part is topmost MIME part.");
        }
    }
    // Looked up before the move to a deeper container, so an HTML part that stands outside the
    // inner multipart/related is still found.
    found.html = found.related->findHtmlPart();
    if (MimeMessage2* deeper = found.related->findMultipartRelated()) {
        log.LogInfo("Found multipart/related under higher-level multipart/related.");
        found.related = deeper;
    }
    if (found.html) return found;
    if (log.verbose()) log.LogInfo("Assuming HTML is the 1st part...");
    // Without an HTML part in the container the search starts over at the root: its first part if
    // that is text/html, else a text/html part found by type, whose parent becomes the related
    // container, else the first part whatever its type. A root without parts is itself the HTML.
    MimeMessage2* first = root.getPart(0);
    if (!first) {
        found.html = &root;
        return found;
    }
    MimeMessage2* parent = nullptr;
    if (!equalsIgnoreCase(first->getContentType(), "text/html")) {
        if (MimeMessage2* html = root.findPartByContentType("text/html", &parent)) {
            found.html = html;
            found.related = parent;
            return found;
        }
    }
    found.html = first;
    return found;
}

// Gives the folder that the page stands in: "x/dir/page.htm" gives "x/dir/". A location without a
// '/' is kept whole, and a missing one gives an empty string, which turns the matching against the
// base off.
std::string getHtmlContentLocation(const MimeMessage2& htmlPart, LogBase& log) {
    const std::string location = headerText(htmlPart, "Content-Location", log);
    if (location.empty()) return {};
    log.LogData("htmlContentLocation", location);
    std::string base = location;
    if (const size_t slash = location.rfind('/'); slash != std::string::npos) {
        std::string dir = location.substr(0, slash + 1);
        if (equalsIgnoreCase(dir, "file://")) {
            const size_t backslash = location.rfind('\\');
            if (backslash != std::string::npos && backslash > slash) dir = location.substr(0, backslash + 1);
        }
        // Nothing but the scheme stands before the last slash, so the location has no folder to
        // cut to and is itself taken as one, with a '/' added.
        if (dir.ends_with("//")) {
            base = location + "/";
            log.LogData("htmlOriginalDir2", base);
        } else {
            base = dir;
            log.LogData("htmlOriginalDir1", base);
        }
    }
    if (beginsWithIgnoreCase(base, "file://") && !beginsWithIgnoreCase(base, "file:///")) {
        base.replace(0, 7, "file:///");
    }
    return base;
}

/// The page may name its own folder in another spelling than its Content-Location; one spelling is kept.
std::string checkFixHtmlContentLocations(std::string& html, std::string location) {
    if (location.empty()) return location;
    std::string canonical = urlDecodeSb(location);
    replaceAllOccurances(canonical, " ", "%20");
    replaceChar(canonical, '\\', '/');
    // Looks for whatever `location` holds at the time of the call, so the three calls below try
    // the folder as given, then with '/' and then with "%20" as well.
    const auto fix = [&] {
        if (location != canonical && containsSubstring(html, location)) {
            replaceAllOccurances(html, location, canonical);
        }
    };
    fix();
    replaceChar(location, '\\', '/');
    fix();
    replaceAllOccurances(location, " ", "%20");
    fix();
    return location;
}

/// Makes the page's bytes those of the charset that its META tags declare, which it is written in.
void convertHtmlCharset(std::string& html, const MimeMessage2& htmlPart, LogBase& log) {
    log.LogDataLong("htmlCodePage", htmlPart.getCharsetCodePage());
    bool utf16Seen = false;
    std::string charset = _vnHtmlHelp::getCharset(html, &utf16Seen);
    // With no charset returned but `utf16Seen` set, the old tags go first, so that the utf-8 tag
    // added below does not stand beside them.
    if (charset.empty() && utf16Seen) _vnHtmlHelp::removeCharsetMetaTags(html);
    log.LogData("htmlCharset", charset);
    if (charset.empty()) {
        (void)_vnHtmlHelp::addCharsetMetaTag(html, "utf-8", log);
        charset = "utf-8";
    }
    if (charset == "utf-8") return;
    const int codePage = _vnCharset(charset).getCodePage();
    log.LogDataLong("toCodePage", codePage);
    // The text is not converted to UTF-7; the charset's name is changed in the page instead,
    // wherever it occurs in lower case.
    if (codePage == kCodePageUtf7) {
        replaceAllOccurances(html, "utf-7", "utf-8");
        return;
    }
    // A body without a charset is held as it came, so it is in the declared charset already.
    if (codePage == 0 || codePage == kCodePageUtf8 || htmlPart.getCharsetCodePage() == 0) return;
    log.LogInfo("Converting from utf-8 to toCodePage...");
    // Works on a copy, so a failed conversion leaves the page as it was.
    std::string converted = html;
    if (convertEncoding(converted, kCodePageUtf8, codePage, log)) html = std::move(converted);
}

// `MhtmlReferences` matches an attribute name, '=' and quote with nothing between them, so a space
// on one side of '=' is taken out here, before the page is indexed.
void normaliseAttributeSpacing(std::string& html) {
    for (const auto& [from, to] : {std::pair{"src =\"", "src=\""},
                                   {"href =\"", "href=\""},
                                   {"background =\"", "background=\""},
                                   {"src= \"", "src=\""},
                                   {"href= \"", "href=\""},
                                   {"background= \"", "background=\""}}) {
        replaceAllOccurancesNoCase(html, from, to);
    }
}

/// '&' as "&amp;" and spaces as '+', as a page may have written the location; empty when nothing would change.
std::string entityForm(std::string_view location) {
    if (!containsAnyOf(location, "& ") || indexOfNoCase(location, "&amp;") != std::string_view::npos) return {};
    std::string out;
    // "a b&c.png" gives "a+b&amp;c.png".
    for (const char c : location) {
        if (c == '&') {
            out += "&amp;";
        } else {
            out += c == ' ' ? '+' : c;
        }
    }
    return out;
}

}  // namespace

// Outside http and https this is the bare file name: what follows the last '/', and then the last
// backslash within that. Without a '/' the result is empty, even if there are backslashes.
std::string MhtmlUnpack::getRelativeLocation(std::string_view location) {
    if (!beginsWithIgnoreCase(location, "http:") && !beginsWithIgnoreCase(location, "https:")) {
        const size_t slash = location.rfind('/');
        if (slash == std::string_view::npos) return {};
        std::string name(location.substr(slash + 1));
        if (const size_t backslash = name.rfind('\\'); backslash != std::string::npos) name.erase(0, backslash + 1);
        return name;
    }
    return VantrelUrl::getPathFromUrl(location);
}

// Cuts in three steps: the head goes, then everything up to the end of the opening body tag, then
// everything from the closing body tag on. Taking the head out first keeps a "<body" inside a
// script there from being taken for the tag.
void MhtmlUnpack::keepBodyOnly(std::string& html) {
    const size_t head = indexOfNoCase(html, "<head");
    const size_t headEnd = indexOfNoCase(html, "</head>");
    if (head != std::string::npos && headEnd != std::string::npos && head != 0 && headEnd + 7 > head) {
        html.erase(head, headEnd + 7 - head);
    }
    if (const size_t body = indexOfNoCase(html, "<body"); body != std::string::npos) {
        const size_t gt = html.find('>', body);
        if (gt != std::string::npos) html.erase(0, gt + 1);
    }
    if (const size_t end = indexOfNoCase(html, "</body"); end != std::string::npos) html.erase(end);
}

namespace {

/// One run of the unpacker over a parsed tree.
class UnpackRun {
public:
    // Keeps references, so the settings and the log must outlive it. Used names and the base
    // location stay in the object, so each document gets a new one.
    UnpackRun(const MhtmlUnpack& settings, LogBase& log) : settings_(settings), log_(log) {}

    bool run(MimeMessage2& root, DataBuffer* htmlOut);

private:
    struct PartPaths {
        std::string file;       ///< relative to the unpack folder
        std::string reference;  ///< as the HTML names it
        /// What came from the document: the name below the parts folder, or in the direct mode the path below the
        /// unpack folder.
        std::string untrusted;
    };

    // In this mode parts get flat, unique file names and the page is rewritten to them; otherwise
    // each part's own Content-Location is its path.
    bool normalMode() const { return settings_.rewriteReferences; }
    std::string unpackDir() const { return settings_.unpackDir.empty() ? std::string(".") : settings_.unpackDir; }
    std::string partsFolder() const {
        return normalMode() && !isCurrentDir(settings_.partsSubdir)
                   ? withTrailingSlash(slashed(unpackDir())) + slashed(trimmedLeft(settings_.partsSubdir, "/\\"))
                   : unpackDir();
    }

    std::optional<PartPaths> buildPartPath(const MimeMessage2& part);
    std::optional<PartPaths> directPartPath(const MimeMessage2& part);
    std::string getContentFilename(const MimeMessage2& part);
    std::string uniqueName(std::string name);
    std::string absoluteUnder(std::string_view relative) const;
    size_t doHtmlReplacements(MhtmlReferences& references, const MimeMessage2& part, size_t index,
                              const std::string& reference);
    /// A folder that cannot be made for a part ends the run.
    enum class PartWrite { written, failed, stopped };
    PartWrite writePart(const MimeMessage2& part, const PartPaths& paths);

    const MhtmlUnpack& settings_;
    LogBase& log_;
    std::string baseLocation_;
    std::unordered_set<std::string> usedNames_;
    int suffixCounter_ = 1;
};

bool UnpackRun::run(MimeMessage2& root, DataBuffer* htmlOut) {
    const HtmlParts found = findMpRelatedPart(root, log_);
    if (!found.related || !found.html) {
        if (!found.related) log_.LogError("Unable to find multipart/related MIME enclosure.");
        log_.LogError("Unable to find HTML MIME body.");
        return false;
    }
    log_.LogDataLong("numRelatedParts", found.related->parts.size());
    if (normalMode()) baseLocation_ = getHtmlContentLocation(*found.html, log_);
    std::string html(found.html->body.text());
    log_.LogDataLong("htmlSize", html.size());
    if (normalMode()) {
        baseLocation_ = checkFixHtmlContentLocations(html, baseLocation_);
        convertHtmlCharset(html, *found.html, log_);
        normaliseAttributeSpacing(html);
    }

    // Indexed after the last edit that precedes the rewrite, since the keys must match the text
    // given to `rewrite`.
    MhtmlReferences references(html);
    bool success = true;
    for (size_t i = 0; i < found.related->parts.size(); ++i) {
        const MimeMessage2& part = *found.related->parts[i];
        // The page itself is written last, and a multipart/alternative is a container, not a file.
        if (&part == found.html || part.getContentType() == "multipart/alternative") continue;
        LogContextExitor context(log_, "part_" + std::to_string(i));
        const std::optional<PartPaths> paths = buildPartPath(part);
        // A part that gets no path is skipped and makes the result false, but the others are still
        // tried.
        if (!paths || paths->file.empty()) {
            log_.LogError("content location is empty.");
            success = false;
            continue;
        }
        if (normalMode() && doHtmlReplacements(references, part, i, paths->reference) == 0) {
            log_.LogData("nothingReplacedFor", paths->reference);
        }
        const PartWrite written = writePart(part, *paths);
        // Leaves before the page is written, while a single failed part just makes the result
        // false.
        if (written == PartWrite::stopped) return false;
        if (written == PartWrite::failed) {
            log_.LogError("Failed to write part file.");
            success = false;
        }
    }

    if (normalMode()) {
        // Comes before the changes to line ends and the cut to the body, as these alter the text
        // that was indexed.
        html = references.rewrite(html);
        toCRLF(html);
        if (!settings_.keepFullHtml) MhtmlUnpack::keepBodyOnly(html);
    }
    if (settings_.writeHtmlFile) {
        const std::string path = FileSys::resolvePath(unpackDir(), settings_.htmlFilename);
        log_.LogData("writingHtmlFile", path);
        if (!DirAutoCreate::ensureFile(path, log_) || !writeFileUtf8(path, asBytes(html), log_)) {
            log_.LogError("Failed to write HTML output file.");
            return false;
        }
    }
    // Reached also when some parts failed, so the caller may get the page together with a false
    // result.
    if (htmlOut) htmlOut->append(html);
    log_.LogDataBool("success", success);
    return success;
}

// All three paths are the same here, because the page is not rewritten and its references must
// find the parts where they already point.
std::optional<UnpackRun::PartPaths> UnpackRun::directPartPath(const MimeMessage2& part) {
    const std::string location = headerText(part, "Content-Location", log_);
    if (beginsWithIgnoreCase(location, "http://") || beginsWithIgnoreCase(location, "https://") ||
        beginsWithIgnoreCase(location, "file:/")) {
        log_.LogError("Cannot unpack in this mode when Content-Location contains URLs.");
        return std::nullopt;
    }
    if (location.empty()) return std::nullopt;
    log_.LogData("content-location", location);
    // "/img\a.png?v=2" becomes "/img/a.png" here, and the next step makes it relative.
    std::string path = slashed(cutAtQueryOrFragment(location));
    path = std::string(trimmedLeft(path, "/"));
    replaceAnyOf(path, "*?", '_');
    return PartPaths{path, path, path};
}

// Takes the first that is not empty: the name in Content-Type, the last piece of Content-Location,
// the file name that the part reports, and last a generated name. A name of blanks counts as none
// by the final test.
std::string UnpackRun::getContentFilename(const MimeMessage2& part) {
    std::string name = part.contentType().name;
    if (!name.empty()) log_.LogData("content-name", name);
    if (name.empty()) {
        const std::string location = headerText(part, "Content-Location", log_);
        if (!location.empty()) {
            log_.LogData("content-location", location);
            const std::string_view cut = cutAtQueryOrFragment(location);
            name = cut.substr(cut.rfind('/') == std::string_view::npos ? 0 : cut.rfind('/') + 1);
            log_.LogData("content-location2", name);
        }
    }
    if (name.empty()) {
        name = part.getFilename();
        if (!name.empty()) log_.LogData("disp-filename", name);
    }
    name = std::string(trimmed(name));
    if (name.empty()) {
        const std::string& type = part.getContentType();
        const size_t slash = type.find('/');
        // An image/png part with the counter at 7 becomes "vnContent_7.png"; a type without '/'
        // gets "dat". The atomic counter keeps the numbers distinct between runs on different
        // threads.
        name = "vnContent_" + std::to_string(generatedNameCounter.fetch_add(1)) + "." +
               (slash == std::string::npos ? std::string("dat") : type.substr(slash + 1));
        log_.LogData("generated-name", name);
    }
    return name;
}

// The suffix goes before the first dot: a second "a.tar.gz" becomes "a_1.tar.gz" when the counter
// is at 1. Each result is tested again, so if "a_1.png" is taken too, "a.png" goes on to
// "a_1_2.png".
std::string UnpackRun::uniqueName(std::string name) {
    while (usedNames_.contains(name)) {
        const std::string suffix = "_" + std::to_string(suffixCounter_++);
        const size_t dot = name.find('.');
        name = dot == std::string::npos ? name + suffix : name.substr(0, dot) + suffix + name.substr(dot);
    }
    usedNames_.insert(name);
    return name;
}

// A path that the caller gave as absolute (a folder on a web server, say) stays as it is; one made absolute here is
// a file URL.
std::string UnpackRun::absoluteUnder(std::string_view relative) const {
    if (FileSys::isAbsolutePath(relative)) return slashed(relative);
    std::string path = slashed(getFullPathname(FileSys::resolvePath(unpackDir(), relative)));
    // A drive path "C:/out/a.png" needs three slashes added, while "/out/a.png" brings the third
    // itself.
    path.insert(0, path.size() > 1 && path[1] == ':' ? "file:///" : "file://");
    return path;
}

std::optional<UnpackRun::PartPaths> UnpackRun::buildPartPath(const MimeMessage2& part) {
    if (!normalMode()) return directPartPath(part);
    std::string name = getContentFilename(part);
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    if (name == "." || name == "..") name = "_";
    log_.LogData("filenameNoPath", name);
    name = uniqueName(std::move(name));

    // With `partsUrlPath` "img", `partsSubdir` "parts", prefix "p_" and name "a.png", the
    // reference is "img/p_a.png", the file "parts/p_a.png" and the untrusted name "p_a.png", which
    // `writePart` joins to the parts folder.
    PartPaths paths;
    if (!isCurrentDir(settings_.partsUrlPath)) paths.reference = withTrailingSlash(settings_.partsUrlPath);
    if (!isCurrentDir(settings_.partsSubdir)) paths.file = withTrailingSlash(settings_.partsSubdir);
    paths.untrusted = settings_.filenamePrefix + name;
    replaceChar(paths.untrusted, '\\', '/');
    replaceAnyOf(paths.untrusted, "*?", '_');
    for (std::string* path : {&paths.reference, &paths.file}) {
        *path += settings_.filenamePrefix + name;
        // A folder given as "parts\" has become "parts\/" by now; this step keeps it from turning
        // into "parts//".
        replaceAllOccurances(*path, "\\/", "/");
        replaceChar(*path, '\\', '/');
    }
    if (!settings_.relPartUrlPaths && !beginsWithIgnoreCase(paths.reference, "http://") &&
        !beginsWithIgnoreCase(paths.reference, "https://")) {
        paths.reference = absoluteUnder(paths.reference);
    }
    // The reference and the file name get the same replacement, so that the page names the file as
    // it is written.
    replaceAnyOf(paths.reference, "*?", '_');
    replaceAnyOf(paths.file, "*?", '_');
    log_.LogData("partPath", paths.file);
    log_.LogData("htmlPartPath", paths.reference);
    return paths;
}

size_t UnpackRun::doHtmlReplacements(MhtmlReferences& references, const MimeMessage2& part, size_t index,
                                     const std::string& reference) {
    std::string cid = part.getContentId();
    replaceAnyOf(cid, "<>", ' ');
    cid = std::string(trimmed(cid));
    const std::string location = urlDecodeSb(headerText(part, "Content-Location", log_));
    std::string shortForm = MhtmlUnpack::getRelativeLocation(location);
    // The same text would claim the same keys again, to no effect.
    if (shortForm == location) shortForm.clear();
    log_.LogData("CID", cid);
    log_.LogData("contentLocation", location);
    log_.LogData("contentLocation2", shortForm);

    const auto claimLocation = [&](std::string_view form) { return references.claimLocation(form, index, reference); };
    size_t count = cid.empty() ? 0 : references.claimContentId(cid, index, reference);
    std::string relative;
    if (!location.empty()) {
        // With the base "x/dir/", the location "x/dir/img/a.png" is claimed as "img/a.png" too. A
        // location equal to the base leaves nothing to claim.
        if (!baseLocation_.empty() && location.starts_with(baseLocation_)) {
            relative = location.substr(baseLocation_.size());
            if (!relative.empty()) count += claimLocation(relative);
        }
        count += claimLocation(location);
    }
    if (!shortForm.empty()) count += claimLocation(shortForm);
    if (count != 0) return count;

    // Nothing named the part as it names itself: try the forms a page may have written.
    const std::string& name = part.contentType().name;
    if (!name.empty()) count += references.claimSrc(name, index, reference);
    // From here each form is tried only while nothing has matched, so a looser spelling does not
    // take references once a closer one has.
    if (count == 0 && !relative.empty()) {
        if (const std::string form = entityForm(relative); !form.empty()) count += claimLocation(form);
    }
    size_t fromLocation = 0;
    if (count == 0) {
        if (const std::string form = entityForm(location); !form.empty()) {
            fromLocation = claimLocation(form);
            count += fromLocation;
        }
    }
    if (count == 0 && fromLocation == 0) {
        if (const std::string form = entityForm(shortForm); !form.empty()) count += claimLocation(form);
    }
    return count;
}

UnpackRun::PartWrite UnpackRun::writePart(const MimeMessage2& part, const PartPaths& paths) {
    // The name came from the document: it stays inside the folder whatever it says.
    const std::optional<std::string> path =
        joinUntrustedName(normalMode() ? partsFolder() : unpackDir(), paths.untrusted, log_);
    // A refused name costs this part alone; the run goes on with the next.
    if (!path) return PartWrite::failed;
    log_.LogData("writingPartFile", *path);
    if (!DirAutoCreate::ensureFile(*path, log_)) return PartWrite::stopped;
    return writeFileUtf8(*path, part.getBodyInCharset().view(), log_) ? PartWrite::written : PartWrite::failed;
}

}  // namespace

bool MhtmlUnpack::unpackMime(std::string& mimeText, DataBuffer* htmlOut, LogBase& log) {
    LogContextExitor context(log, "unpackMime");
    if (mimeText.empty()) {
        log.LogError("MHT is empty.");
        return false;
    }
    MimeMessage2 root;
    (void)loadMimeComplete(root, mimeText, {}, log);
    // The caller's string is used up: it is emptied once the tree is built, before the parts are
    // written.
    mimeText.clear();
    mimeText.shrink_to_fit();
    return unpackTree(root, htmlOut, log);
}

bool MhtmlUnpack::unpackTree(MimeMessage2& root, DataBuffer* htmlOut, LogBase& log) {
    // An empty folder setting means the current folder, which needs no making.
    if (!unpackDir.empty() && !DirAutoCreate::ensureDir(unpackDir, log)) {
        log.LogError("Unpack directory does not exist.");
        return false;
    }
    // Made before the parts are looked at, so the folder appears even when the document has none.
    if (rewriteReferences && !isCurrentDir(partsSubdir)) {
        const std::string partsDir =
            withTrailingSlash(slashed(unpackDir.empty() ? "." : unpackDir)) + slashed(trimmedLeft(partsSubdir, "/\\"));
        log.LogData("creatingPartsDir", partsDir);
        if (!DirAutoCreate::ensureDir(partsDir, log)) return false;
    }
    UnpackRun run(*this, log);
    return run.run(root, htmlOut);
}

bool MhtmlUnpack::unpackMhtFile(std::string_view path, LogBase& log) {
    DataBuffer data;
    if (!loadFileUtf8(path, data, log)) return false;
    std::string text(data.text());
    // NUL bytes become spaces on this path alone; text given straight to `unpackMime` is parsed as
    // it is.
    replaceChar(text, '\0', ' ');
    return unpackMime(text, nullptr, log);
}

}  // namespace vantrel
