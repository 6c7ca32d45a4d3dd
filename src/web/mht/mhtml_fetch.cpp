// Every byte of an archive comes through here: pages and resources over HTTP, or local files. Also the base of the
// document being converted, against which its references are resolved.
#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "fs/paths.h"
#include "net/http/cls_http_base.h"
#include "net/http/requests.h"
#include "net/url/url.h"
#include "text/charset/text_conversion.h"
#include "web/mht/mhtml.h"
#include "web/mht/mhtml_text.h"

namespace vantrel {
namespace {

// setCurrentDirFromUrl cuts a path to this many bytes before it looks for the last slash.
constexpr size_t kLongestDirectory = 4096;
/// No page or resource worth archiving is larger; a server that sends a body without end is stopped here.
constexpr uint32_t kMaxResponseSize = 64 * 1024 * 1024;

/// A response whose header said success but whose body failed was cut short, or was larger than the bound.
void logBodyFailure(const HttpResult& result, LogBase& log) {
    // Without a success status the failure lies elsewhere, and a message about the body would
    // mislead.
    if (!result.responseHeader.isSuccess()) return;
    log.LogError("The response body did not arrive whole, or is larger than 64 MiB.");
    log.LogDataLong("maxResponseSize", kMaxResponseSize);
}

/// "&amp;" as the page wrote it, "/../" above the root, and spaces.
std::string cleanedResourceUrl(std::string_view url) {
    std::string out(url);
    replaceAllOccurances(out, "&amp;", "&");
    for (;;) {
        const std::string path = VantrelUrl::getPathFromUrl(out);
        if (!path.starts_with("/../")) break;
        // The path can report a "/../" that the URL's own text does not hold in that form. Nothing
        // would then change, and without this break the loop would not end.
        if (!replaceFirstOccurance(out, "/../", "/")) break;
    }
    replaceAllOccurances(out, " ", "%20");
    return out;
}

}  // namespace

// True means the exchange was completed, not that the server agreed: a 401 comes back as true, so
// callers must still look at the status in the result. The bound and the cache rule are changed on
// the shared http_ object for one request and then put back.
bool Mhtml::quickRequest(std::string_view url, DataBuffer& body, HttpResult& result, ProgressMonitor& progress,
                         LogBase& log) {
    LogContextExitor context(log, "quickRequest");
    ScopedVerbosity quiet(log, false);
    CacheControl& rules = http_.control.cache.rules;
    const bool updateCache = rules.updateCache;
    // The constructor turns cache updates off; a configured cache root turns them on for this one
    // request.
    if (!http_.control.cache.roots().empty()) rules.updateCache = true;
    uint32_t& maxSize = http_.control.maxResponseSize;
    const uint32_t callerMaxSize = maxSize;
    // Zero and anything above the bound become 64 MiB, while a smaller limit set by the caller
    // stays: 1 MiB remains 1 MiB.
    if (maxSize == 0 || maxSize > kMaxResponseSize) maxSize = kMaxResponseSize;
    const bool success = a_quickReq(HttpCall{http_, result, progress, log}, "GET", url, body);
    // Both settings must be restored before the result is looked at. An early return added above
    // this point would leave them changed for every later user of http_.
    maxSize = callerMaxSize;
    rules.updateCache = updateCache;
    if (!success) http_.pool.removeNonConnected();
    return success;
}

// The HTTP half of getImage. A response with an error status returns false even though its body
// may already have been stored in the buffer.
bool Mhtml::fetchMhtPart(std::string_view url, DataBuffer& body, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "fetchMhtPart");
    progress.progressInfo("DownloadingUrl", url);
    const std::string cleaned = cleanedResourceUrl(url);
    logUrl(log, "fetching_mht_url", cleaned);
    HttpResult result;
    LogNull quiet(log);
    // The request's own messages reach the log only when it is verbose, so a body failure is
    // reported separately to the real log.
    if (!quickRequest(cleaned, body, result, progress, log.verbose() ? log : quiet)) {
        logBodyFailure(result, log);
        return false;
    }
    // A result taken from the cache counts as success here, before any status is read.
    if (result.lastFromCache) return true;
    if (result.status() != 0) log.LogDataLong("HttpResponseCode", result.status());
    return result.responseHeader.isSuccess();
}

// An absolute path, or any path while no current directory is set, is used as it stands.
std::string Mhtml::localPath(std::string_view path) const {
    if (currentDir_.empty() || FileSys::isAbsolutePath(path)) return std::string(path);
    return joinPath(currentDir_, path);
}

// Failure is silent because getImage may try a second spelling of the same path; a miss on the
// first is no error yet.
bool Mhtml::loadLocalFile(std::string_view path, DataBuffer& body, LogBase& log) const {
    LogNull quiet(log);
    return loadFileUtf8(localPath(path), body, quiet);
}

// References are in the page's charset. Plain ASCII needs no conversion, and a reference that
// fails to convert goes on with its original bytes instead of being lost.
std::string Mhtml::inUtf8(std::string_view reference) const {
    const int codePage = charset_.getCodePage();
    if (codePage == 0 || codePage == kCodePageUtf8 || is7bit(reference)) return std::string(reference);
    std::string text;
    LogNull quiet;
    return bytesToText(codePage, asBytes(reference), text, quiet) ? text : std::string(reference);
}

// Handles both kinds of reference. outDir receives a directory only when a relative path was
// joined to baseDir; for HTTP and for absolute paths it is empty. handleStyleImports passes it on
// as the base for the imports nested in a sheet.
bool Mhtml::getImage(std::string_view pageUrl, DataBuffer& body, std::string_view baseDir, std::string& outDir,
                     ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "getImage");
    outDir.clear();
    const std::string utf8Url = inUtf8(pageUrl);
    // This view points into utf8Url, which must live as long as the view is used.
    const std::string_view url = utf8Url;
    if (isHttpUrl(url)) return fetchMhtPart(url, body, progress, log);

    // A page that came over the network never reaches the local files.
    if (!localDocument_ && !fromHtmlText_) {
        log.LogError("A document fetched over HTTP cannot include local files.");
        logUrl(log, "path", url);
        return false;
    }
    std::string path(withoutFileScheme(url));
    replaceAllOccurances(path, "&amp;", "&");

    const bool joined = !baseDir.empty() && !FileSys::isAbsolutePath(path);
    const char* const tags[2][2] = {{"loadingFile2", "loadingFile2a"}, {"loadingFile1", "loadingFile1a"}};
    if (joined) {
        logUrl(log, "filePath", path);
        // With baseDir "/site" and "css/a.css" the file is "/site/css/a.css", and outDir becomes
        // the directory part of that path.
        path = canonicalizePath(joinPath(baseDir, path));
        outDir = FileSys::removeFilenamePart(path);
    }
    logUrl(log, tags[joined][0], path);
    // The name is tried as written first, so a file whose name really holds "%20" is found. Only
    // then is "my%20logo.gif" tried as "my logo.gif"; no other escape is decoded here.
    if (loadLocalFile(path, body, log)) return true;
    if (!containsSubstring(path, "%20")) return false;
    replaceAllOccurances(path, "%20", " ");
    logUrl(log, tags[joined][1], path);
    return loadLocalFile(path, body, log);
}

// Fetches the page itself. It converts nothing: the charset from the response header is handed
// back beside the body. A redirect changes the base of the current document, so the page's context
// must be in place before the call.
bool Mhtml::getWebPageUtf8(std::string_view url, DataBuffer& body, std::string& charset, ProgressMonitor& progress,
                           LogBase& log) {
    LogContextExitor context(log, "getWebPageUtf8");
    progress.progressInfo("DownloadingUrl", url);
    charset.clear();
    HttpResult result;
    if (!quickRequest(url, body, result, progress, log)) {
        logBodyFailure(result, log);
        return false;
    }
    const HttpControl& control = http_.control;
    // One more attempt is made, and only if a login or NTLM is configured; a second 401 ends as a
    // failure at the status check below.
    if (result.status() == 401 && (control.authMethod == HttpAuthMethod::ntlm || !control.login.empty())) {
        log.LogInfo("Retrying after 401 response because application indicates authentication may be needed.");
        log.LogData("authMethod", control.authMethod == HttpAuthMethod::ntlm ? "ntlm" : "");
        log.LogData("loginName", control.login);
        log.LogInfo(
            "Must retry because some HTTP servers won't authenticate on 1st try when the Authorization "
            "header is pre-set.");
        // Nothing of the 401 answer may remain in what the second attempt reports.
        body.clear();
        result = {};
        if (!quickRequest(url, body, result, progress, log)) {
            logBodyFailure(result, log);
            return false;
        }
    }
    charset = result.responseHeader.getCharset();
    if (result.status() != 0) log.LogDataLong("HttpResponseCode", result.status());
    if (!result.responseHeader.isSuccess()) return false;
    if (result.wasRedirected && !result.finalRedirectUrl.empty()) {
        log.LogInfo("Resetting root and base URLs because of redirection.");
        // Relative references belong to the address that finally answered, not to the one that was
        // asked for.
        setBaseUrls(result.finalRedirectUrl, log);
    }
    // A body that begins with a zero byte is cut to its first '<': three zero bytes before
    // "<html>" leave "<html>". With no '<' the body becomes empty, and the call still succeeds.
    if (!body.empty() && body.view()[0] == 0) {
        const std::string_view bytes = body.text();
        const size_t open = bytes.find('<');
        body = open == std::string_view::npos ? DataBuffer() : DataBuffer(asBytes(bytes.substr(open)));
    }
    return true;
}

// An HTTP address or a path without a slash leaves the current directory as it was.
void Mhtml::setCurrentDirFromUrl(std::string_view url, LogBase& log) {
    if (isHttpUrl(url)) return;
    std::string dir(withoutFileScheme(url));
    replaceChar(dir, '\\', '/');
    // The cut comes before the chop at the last slash, so a name cut in half is removed and the
    // result ends at a whole directory.
    if (dir.size() > kLongestDirectory) dir.resize(kLongestDirectory);
    if (!chopAtLastChar(dir, '/')) return;
    logUrl(log, "SetDir6", dir);
    // A relative directory is joined to the present one, so successive calls build on each other;
    // an absolute one replaces it.
    currentDir_ = localPath(dir);
}

void Mhtml::setBaseUrls(std::string_view url, LogBase& log) {
    BaseUrls urls = baseUrlsOf(url);
    logUrl(log, "root_url", urls.root);
    logUrl(log, "base_url", urls.base);
    MhtmlContext& context = current();
    context.rootUrl = std::move(urls.root);
    context.baseUrl = std::move(urls.base);
}

// The order of the cases matters: references that are already complete leave first, then "//host"
// forms, then those joined to an HTTP base, and last those joined to a local one.
std::string Mhtml::buildFullUrl(std::string_view reference, LogBase& log) {
    LogContextExitor context(log, "buildFullUrl", log.verbose());
    // References already rewritten to "cid:" and jumps within the page must stay as they are.
    if (beginsWithIgnoreCase(reference, "cid:") || reference.starts_with('#')) return std::string(reference);
    const MhtmlContext& document = current();
    std::string_view base = document.baseUrl;
    if (reference.starts_with('/') && !document.rootUrl.empty()) base = document.rootUrl;
    if (isHttpUrl(reference) || beginsWithIgnoreCase(reference, "file:") || containsSubstring(reference, ":/") ||
        containsSubstring(reference, ":\\")) {
        return std::string(reference);
    }
    // HTML given as text without a base offers nothing to resolve against.
    if (fromHtmlText_ && base.empty()) return std::string(reference);
    // On an https page "//host/x" stays on https: fetching it over plain HTTP would let the path change the archive.
    if (std::optional<std::string> url = VantrelUrl::resolveNetworkPath(base, reference)) return *url;
    if (beginsWithIgnoreCase(base, "http")) {
        std::string folder(base);
        if (!folder.ends_with('/')) folder += '/';
        return VantrelUrl::buildAbsoluteUrl(folder, reference);
    }
    // A local document: on this system a path from the root is a whole path already.
    if (reference.starts_with('/')) return std::string(reference);
    std::string out(base);
    if (!out.empty() && !out.ends_with('/')) out += '/';
    out += out.empty() ? reference : trimmedLeft(reference, "/");
    return out;
}

std::string Mhtml::buildFullImageUrl(std::string_view reference, LogBase& log) {
    LogContextExitor context(log, "buildFullImageUrl", log.verbose());
    const std::string& base = current().baseUrl;
    if (!localDocument_ || (!base.empty() && beginsWithIgnoreCase(base, "file:///"))) {
        return buildFullUrl(reference, log);
    }
    std::string path(reference);
    // This must come before the backslashes are turned, or "img\/a.gif" would become "img//a.gif".
    replaceAllOccurances(path, "\\/", "/");
    replaceChar(path, '\\', '/');
    if (path.size() > 1 && path[1] == ':') path.insert(0, "file://");
    return path;
}

// The outcome is dropped on purpose: a debug file that cannot be written does not disturb the
// conversion.
void Mhtml::writeDebugFile(std::string_view path, std::string_view text) const {
    LogNull quiet;
    (void)writeFileUtf8(localPath(path), asBytes(text), quiet);
}

}  // namespace vantrel
