// The web archiver: one page, given by URL, by file or as HTML text, together with the images, style sheets, frames
// and scripts it refers to, becomes one multipart/related MIME document, as a web archive (MHT) or as an e-mail (EML).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/charset/code_pages.h"

namespace vantrel {

class DataBuffer;
class LogBase;
class MimeMessage2;
class ProgressMonitor;
class _clsHttp;
struct ContentData;
struct HttpResult;

/// One document being converted: the page, or a frame inside it.
struct MhtmlContext {
    struct Resource {
        std::string url;
        std::string cid;
    };
    /// In order of first reference; `byUrl` finds them by their URL in lower case.
    std::vector<Resource> resources;
    std::unordered_map<std::string, size_t> byUrl;
    std::string baseUrl;
    /// "http://host": references that begin with "/" are resolved against it.
    std::string rootUrl;
    /// The engine's flags when this context was pushed; they come back when it is popped.
    bool savedLocalDocument = false;
    bool savedFromHtmlText = false;
};

/// The owner's HTTP settings (request options, connection pool, proxy and TLS) serve every fetch. The owner's lock
/// serialises all calls.
class Mhtml {
public:
    explicit Mhtml(_clsHttp& http);
    Mhtml(const Mhtml&) = delete;
    virtual ~Mhtml();

    // Settings
    bool PreferMHTScripts = true;
    /// False while an e-mail is made.
    bool mhtMode = true;
    /// Worked out at the start of each document.
    bool removeScripts = false;
    bool NoScripts = false;
    bool EmbedLocalOnly = false;
    bool EmbedImages = true;
    bool UseCids = false;
    bool UseInline = true;
    bool UseFilename = true;
    std::string DebugHtmlBefore;
    std::string DebugHtmlAfter;
    bool DebugTagCleaning = false;
    /// Adds "X-Unsent: 1" to every document made from now on.
    bool unsent = false;
    std::vector<std::string> externalStyleSheets;
    std::vector<std::string> excludePatterns;

    // The three ways in. Each appends the document's MIME text to `out`.
    [[nodiscard]] bool convertHttpGetUtf8(std::string_view url, std::string& out, bool forMht,
                                          ProgressMonitor& progress, LogBase& log);
    [[nodiscard]] bool convertHtml(std::string_view baseUrl, std::string_view html, bool forMht, std::string& out,
                                   ProgressMonitor& progress, LogBase& log);
    [[nodiscard]] bool convertFileUtf8(std::string_view path, std::string_view baseUrl, bool forMht, std::string& out,
                                       ProgressMonitor& progress, LogBase& log);

    // The request header set
    void addCustomHeader(std::string_view name, std::string_view value);
    void removeCustomHeader(std::string_view name);
    void clearCustomHeaders();
    void closeConnections(LogBase& log);

    // The resource registry
    /// "CID-" and a new random UUID.
    static std::string newCid();
    /// The identifier of a resource of the current document, registering it (and so embedding it) on first sight.
    std::string getCid(std::string_view url);
    [[nodiscard]] bool shouldEmbedImage(std::string_view url) const;
    [[nodiscard]] bool isExcludedImage(std::string_view url) const;

    // URLs of the current document
    void setBaseUrls(std::string_view url, LogBase& log);
    std::string buildFullUrl(std::string_view reference, LogBase& log);
    std::string buildFullImageUrl(std::string_view reference, LogBase& log);
    const std::string& currentBaseUrl() { return current().baseUrl; }
    const std::string& currentRootUrl() { return current().rootUrl; }

private:
    struct Document;

    /// Every way in starts from here.
    void beginConversion();

    // The context stack (mhtml_registry.cpp)
    MhtmlContext& current();
    void pushContext();
    void popContext();
    void resetContexts();

    // Fetching (mhtml_fetch.cpp)
    bool quickRequest(std::string_view url, DataBuffer& body, HttpResult& result, ProgressMonitor& progress,
                      LogBase& log);
    bool fetchMhtPart(std::string_view url, DataBuffer& body, ProgressMonitor& progress, LogBase& log);
    bool getImage(std::string_view url, DataBuffer& body, std::string_view baseDir, std::string& outDir,
                  ProgressMonitor& progress, LogBase& log);
    bool getWebPageUtf8(std::string_view url, DataBuffer& body, std::string& charset, ProgressMonitor& progress,
                        LogBase& log);
    void setCurrentDirFromUrl(std::string_view url, LogBase& log);
    /// A relative path is taken from the engine's own current directory.
    std::string localPath(std::string_view path) const;
    bool loadLocalFile(std::string_view path, DataBuffer& body, LogBase& log) const;
    /// A reference as the page's bytes wrote it, read in the page's charset.
    std::string inUtf8(std::string_view reference) const;
    void writeDebugFile(std::string_view path, std::string_view text) const;

    // The clean-up passes and tag helpers (mhtml_cleanup.cpp)
    bool scriptsKept() const { return mhtMode && !removeScripts; }
    void normaliseTagNames(std::string& html) const;
    void extractScripts(Document& doc, LogBase& log);
    void restoreParked(Document& doc);
    void removeIframes(std::string& html, LogBase& log) const;
    void processIncludes(std::string& html, std::string_view baseDir, LogBase& log);
    /// The text that one include directive stands for: its file, with that file's own includes; empty when it cannot
    /// be had (logged).
    std::string includedText(std::string_view directive, std::string_view baseDir, LogBase& log);
    std::string cleanTag(std::string_view tag, LogBase& log) const;

    // URL rewriting in tags (mhtml_links.cpp)
    std::string replacementFor(std::string_view fullUrl);
    void getFrameUrlsAndUpdate(std::string_view marker, std::string& html, LogBase& log);
    void getImageUrlsAndUpdate2(std::string_view marker, std::string& html, LogBase& log);
    void updateSrcRefs(std::string_view marker, std::string& html, LogBase& log);
    void updateLinks(std::string_view marker, std::string_view attribute, std::string& html, LogBase& log);
    void updateMouseOvers(std::string& html, LogBase& log);
    void updateTagBackgroundImage2(std::string_view marker, std::string& html, LogBase& log);

    // Style sheets (mhtml_styles.cpp)
    void updateLinkHrefs(std::string& html, std::string_view baseDir, ProgressMonitor& progress, LogBase& log);
    void addExtraStyleSheets(std::string& html, std::string_view baseDir, ProgressMonitor& progress, LogBase& log);
    bool downloadStyle(std::string_view location, std::string& out, std::string_view baseDir, std::string_view media,
                       std::string_view scoped, std::string_view title, ProgressMonitor& progress, LogBase& log);
    void extractStyles(Document& doc, bool isPage, std::string_view baseDir, ProgressMonitor& progress, LogBase& log);
    void handleStyleImports(int depth, std::string& css, std::string_view baseDir, ProgressMonitor& progress,
                            LogBase& log);
    void updateStyleBgImages(std::string& css, std::string_view basePath, LogBase& log);
    /// Handles the next declaration of one kind at or after `from`, and moves past it; false when there is none.
    bool updateNextStyleBgImage(std::string& css, size_t& from, bool shorthand, std::string_view basePath,
                                LogBase& log);
    std::string styleImageUrl(std::string_view reference, std::string_view basePath, LogBase& log);

    // The conversion and the MIME assembly (mhtml_convert.cpp)
    bool convertHtml1(std::string html, bool forMht, std::string& out, std::string_view baseDir,
                      ProgressMonitor& progress, LogBase& log);
    bool convertHtml2(std::string& html, bool isFrame, MimeMessage2& root, std::string_view baseDir, int depth,
                      ProgressMonitor& progress, LogBase& log);
    /// What the output form does not keep goes; scripts and styles are parked.
    void cleanDocument(Document& doc, std::string_view baseDir, ProgressMonitor& progress, LogBase& log);
    /// The page's own part, in the charset that its body is in; a page without a META charset gets one.
    std::shared_ptr<MimeMessage2> makeHtmlPart(std::string& html, std::string_view metaCharset, int& bodyCodePage,
                                               LogBase& log);
    /// Every reference of the document's tags and style text made full, and registered where it is a resource.
    void rewriteReferences(Document& doc, std::string_view baseDir, ProgressMonitor& progress, LogBase& log);
    void addResourceParts(std::string& html, MimeMessage2& root, std::string_view baseDir, int depth,
                          ProgressMonitor& progress, LogBase& log);
    /// True when the resource is in the archive already; its references then go to the part made.
    bool alreadyEmbedded(const MhtmlContext::Resource& resource);
    std::shared_ptr<MimeMessage2> resourcePart(const MhtmlContext::Resource& resource, const ContentData& content,
                                               std::string_view transferEncoding, LogBase& log) const;
    /// Converts a frame as a document of its own into `part`; false when frames nest too deeply.
    bool convertFrame(std::string_view url, std::string_view fetched, MimeMessage2& part, MimeMessage2& root,
                      std::string_view fetchedDir, int depth, ProgressMonitor& progress, LogBase& log);
    /// Points the references left to parts that were not made at the full URL, or at the part made elsewhere.
    size_t replaceUnembeddedCids(std::string& html) const;

    _clsHttp& http_;

    // One conversion
    std::string pageUrl_;
    _vnCharset charset_;
    bool localDocument_ = false;
    bool fromHtmlText_ = false;
    std::string styleBaseUrl_;
    /// URLs embedded (with the Content-ID of their part) or inlined (with none) in this conversion.
    std::unordered_map<std::string, std::string> seenUrls_;
    /// "cid:..." to the full URL, for image references not yet embedded.
    std::unordered_map<std::string, std::string> cidToUrl_;
    int frameCounter_ = 0;
    std::vector<std::unique_ptr<MhtmlContext>> contexts_;
    /// Files being expanded by the include pass, so that none includes itself.
    std::vector<std::string> openIncludes_;
    /// Empty for the process's own.
    std::string currentDir_;
};

/// Frames nest no deeper.
inline constexpr int kMaxFrameDepth = 32;
/// Style sheets import one another no deeper.
inline constexpr int kMaxImportDepth = 5;

}  // namespace vantrel
