// The three ways a page reaches the archiver: by URL, as HTML text and as a local file. Each prepares the state of
// one conversion, gets the page's text and settles its charset.
#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "fs/paths.h"
#include "net/http/cls_http_base.h"
#include "platform/clock.h"
#include "text/charset/text_conversion.h"
#include "text/html/html_charset.h"
#include "web/mht/mhtml.h"
#include "web/mht/mhtml_text.h"

namespace vantrel {
namespace {

constexpr size_t kLongestPageUrl = 999;
constexpr std::string_view kMetaRefresh = "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0.1\">";
// The same 0.1 seconds that the tag above asks for, in milliseconds.
constexpr int kMetaRefreshWaitMs = 100;
constexpr int kCodePageUtf16LE = 1200;
constexpr int kCodePageUtf16BE = 1201;

/// Leaves the cache alone for the page itself, and puts the switches back at the end of the scope.
class CacheSwitchesOff {
public:
    // The old values are saved by the initialisers, before the body switches both off.
    explicit CacheSwitchesOff(CacheControl& rules)
        : rules_(rules), update_(rules.updateCache), fetch_(rules.fetchFromCache) {
        rules.updateCache = rules.fetchFromCache = false;
    }
    // A copy would put the switches back a second time, at the end of its own life.
    CacheSwitchesOff(const CacheSwitchesOff&) = delete;
    ~CacheSwitchesOff() {
        rules_.updateCache = update_;
        rules_.fetchFromCache = fetch_;
    }

private:
    CacheControl& rules_;
    bool update_;
    bool fetch_;
};

/// A UTF-16 file becomes UTF-8 text that says so.
bool convertUtf16File(std::string& html, LogBase& log) {
    // 0 means that no byte order mark was found; the text is then left as it is and counts as
    // success. A mark with nothing after it is not converted either.
    int codePage = 0;
    if (html.size() > 2 && html.starts_with("\xFE\xFF")) codePage = kCodePageUtf16BE;
    if (html.size() > 2 && html.starts_with("\xFF\xFE")) codePage = kCodePageUtf16LE;
    if (codePage == 0) return true;
    std::string text;
    // The decoded text goes into a separate string, so `html` is unchanged on failure. The two
    // bytes of the mark are not passed on.
    if (!setFromDbCodePage(text, codePage, asBytes(std::string_view(html).substr(2)), log)) return false;
    html = std::move(text);
    // The old declaration no longer fits the text. It must go before the new one is added, or the
    // new one would be removed as well.
    _vnHtmlHelp::removeCharsetMetaTags(html);
    (void)_vnHtmlHelp::addCharsetMetaTag(html, "utf-8", log);
    return true;
}

}  // namespace

bool Mhtml::convertHttpGetUtf8(std::string_view url, std::string& out, bool forMht, ProgressMonitor& progress,
                               LogBase& log) {
    LogContextExitor context(log, "convertHttpGetUtf8");
    // Has to come before pageUrl_ and the base URLs are set, because it clears them.
    beginConversion();
    logUrl(log, "mht_get_url", url);
    // A longer URL is cut off at this length, and the cut URL is the one requested.
    std::string pageUrl(url.substr(0, kLongestPageUrl));
    chopAtFirstChar(pageUrl, '#');
    localDocument_ = false;
    pageUrl_ = pageUrl;
    setBaseUrls(pageUrl, log);

    DataBuffer body;
    std::string responseCharset;
    {
        // The block ends before convertHtml1, so the page's resources are fetched with the
        // caller's cache settings again. An early return restores them too.
        CacheSwitchesOff noCache(http_.control.cache.rules);
        if (!getWebPageUtf8(pageUrl, body, responseCharset, progress, log)) return false;
        // The page is asked for once more at most; the second answer is used even if it holds the
        // tag again.
        if (containsSubstring(body.text(), kMetaRefresh)) {
            sleepMs(kMetaRefreshWaitMs);
            body.clear();
            log.LogInfo("Getting web page from META refresh...");
            if (!getWebPageUtf8(pageUrl, body, responseCharset, progress, log)) return false;
        }
    }
    if (!responseCharset.empty()) charset_.setByName(responseCharset);
    std::string html(body.text());
    if (html.size() > 3) dropUtf8Bom(html);

    if (!responseCharset.empty()) {
        const std::string declared = _vnHtmlHelp::getCharset(html);
        const _vnCharset declaredCharset(declared);
        // Converts only if both charsets are known and differ. With iso-8859-1 (28591) in the
        // response and windows-1252 (1252) in the page, the text goes from 28591 to 1252 and
        // charset_ follows the page.
        if (!declared.empty() && charset_.getCodePage() != 0 && declaredCharset.getCodePage() != 0 &&
            declaredCharset.getCodePage() != charset_.getCodePage()) {
            log.LogInfo("Charset in HTML does not match charset in HTTP response.");
            log.LogDataLong("ConvertFromCodePage", charset_.getCodePage());
            log.LogDataLong("ConvertToCodePage", declaredCharset.getCodePage());
            // Work on a copy keeps text and charset_ matched if the conversion fails.
            std::string converted = html;
            if (convertEncoding(converted, charset_.getCodePage(), declaredCharset.getCodePage(), log)) {
                html = std::move(converted);
                charset_ = declaredCharset;
            }
        }
    }
    return convertHtml1(std::move(html), forMht, out, {}, progress, log);
}

bool Mhtml::convertHtml(std::string_view baseUrl, std::string_view html, bool forMht, std::string& out,
                        ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "convertHtml");
    beginConversion();
    current().baseUrl = baseUrl;
    fromHtmlText_ = true;
    // Text from the caller is the caller's own document; it may name the caller's files unless it has a web base.
    localDocument_ = !isHttpUrl(baseUrl);
    const std::string_view baseDir = isHttpUrl(baseUrl) ? std::string_view() : baseUrl;
    return convertHtml1(std::string(html), forMht, out, baseDir, progress, log);
}

bool Mhtml::convertFileUtf8(std::string_view path, std::string_view baseUrl, bool forMht, std::string& out,
                            ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "convertFileUtf8");
    LogContextExitor body(log, "convertFileUtf8_2");
    beginConversion();
    log.LogData("filename", path);
    localDocument_ = true;
    std::string dir(trimmed(path));
    replaceChar(dir, '\\', '/');
    // "C:\docs\a.html" becomes "C:/docs", a bare "a.html" gives "./", and "/a.html" leaves
    // nothing, which the next line turns into the root.
    if (!chopAtLastChar(dir, '/')) dir = "./";
    if (dir.empty()) dir = "/";
    current().baseUrl = baseUrl;
    log.LogData("baseDir", dir);
    logUrl(log, "baseUrl", baseUrl);

    DataBuffer file;
    if (!loadFileUtf8(path, file, log)) return false;
    std::string html(file.text());
    file.clear();
    if (html.size() > 3) dropUtf8Bom(html);
    if (!convertUtf16File(html, log)) return false;
    // Must follow the UTF-16 step, since plain letters in UTF-16 contain zero bytes that are part
    // of the encoding.
    replaceChar(html, '\0', ' ');
    dir = std::string(withoutFileScheme(dir));
    // The page is open already: an include that comes back to it stops there.
    std::string name(trimmed(path));
    replaceChar(name, '\\', '/');
    // For a name without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is
    // used.
    openIncludes_.push_back(canonicalizePath(joinPath(dir, name.substr(name.rfind('/') + 1))));
    // Includes are resolved before the conversion, so that the included text goes through the same
    // passes as the page's own.
    processIncludes(html, dir, log);
    openIncludes_.clear();
    return convertHtml1(std::move(html), forMht, out, dir, progress, log);
}

// Each entry point calls this before it sets any state. localDocument_ is not reset here, so each
// of them has to set it.
void Mhtml::beginConversion() {
    charset_.clear();
    pageUrl_.clear();
    fromHtmlText_ = false;
    currentDir_.clear();
    openIncludes_.clear();
    resetContexts();
}

}  // namespace vantrel
