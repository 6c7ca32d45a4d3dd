// The archiver's settings, its stack of documents and the registry that names every embedded resource.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "crypto/uuid.h"
#include "net/http/cls_http_base.h"
#include "web/mht/mhtml.h"

namespace vantrel {
namespace {

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:91.0) Gecko/20100101 Firefox/91.0";

/// Fields that stand once in the header set; any other name may be added again.
bool replacesOnAdd(std::string_view name) {
    return equalsIgnoreCase(name, "accept-language") || equalsIgnoreCase(name, "user-agent");
}

}  // namespace

// The defaults are written into the caller's HTTP object and stay there when the archiver is gone.
// User-Agent is overwritten, whatever it was before.
Mhtml::Mhtml(_clsHttp& http) : http_(http) {
    HttpControl& control = http_.control;
    LogNull quiet;
    control.defaultHeaders.replaceOrAddField("User-Agent", kUserAgent, quiet);
    for (const auto& [name, value] : {std::pair{"Accept-Language", "en-US,en;q=0.5"},
                                      {"Connection", "keep-alive"},
                                      {"Upgrade-Insecure-Requests", "1"}}) {
        // A field the caller has already set keeps its value.
        if (!control.defaultHeaders.hasField(name)) control.defaultHeaders.appendNewField(name, value, quiet);
    }
    control.cookies.cookieDir = "memory";
    control.sendCookies = true;
    control.saveCookies = true;
    control.allowGzip = true;
    control.maxUrlLen = 1024;
    control.readTimeoutMs = 60000;
    // quickRequest switches this on for single requests once a cache root is configured.
    control.cache.rules.updateCache = false;
    control.cache.rules.fetchFromCache = false;
    control.cache.rules.ignoreFarExpires = true;
    resetContexts();
}

Mhtml::~Mhtml() = default;

// Gives a document even when the stack is empty. Contexts are held by pointer, so a reference
// returned here survives a later push, but not the pop or reset that removes its context.
MhtmlContext& Mhtml::current() {
    if (contexts_.empty()) contexts_.push_back(std::make_unique<MhtmlContext>());
    return *contexts_.back();
}

// The new document starts with an empty registry and no base. The flags are saved but not changed;
// the caller sets them for the new document afterwards.
void Mhtml::pushContext() {
    auto context = std::make_unique<MhtmlContext>();
    context->savedLocalDocument = localDocument_;
    context->savedFromHtmlText = fromHtmlText_;
    contexts_.push_back(std::move(context));
}

// The flags come back from the context being left: they are those that were in force before it was pushed.
void Mhtml::popContext() {
    if (contexts_.empty()) return;
    // The flags must be read before pop_back destroys the context that holds them.
    localDocument_ = contexts_.back()->savedLocalDocument;
    fromHtmlText_ = contexts_.back()->savedFromHtmlText;
    contexts_.pop_back();
}

// Every document is forgotten together with its registered resources, and the saved flags are not
// brought back.
void Mhtml::resetContexts() {
    contexts_.clear();
    contexts_.push_back(std::make_unique<MhtmlContext>());
}

std::string Mhtml::newCid() {
    return "CID-" + generateRandomUuid();
}

// Returns the id of a resource and registers it on first sight, so asking twice is harmless. The
// lookup ignores case, while the record keeps the first spelling.
std::string Mhtml::getCid(std::string_view url) {
    // The length test keeps a single quote character from being taken for a pair.
    if (url.size() >= 2 && url.front() == '\'' && url.back() == '\'') url = url.substr(1, url.size() - 2);
    MhtmlContext& context = current();
    const std::string key = lowerAscii(url);
    if (const auto found = context.byUrl.find(key); found != context.byUrl.end()) {
        return context.resources[found->second].cid;
    }
    std::string cid = newCid();
    // The index is the size before the push, so this line must precede push_back. An index stays
    // valid when the vector grows; a pointer would not.
    context.byUrl.emplace(key, context.resources.size());
    context.resources.push_back({std::string(url), cid});
    return cid;
}

bool Mhtml::shouldEmbedImage(std::string_view url) const {
    if (!EmbedImages) return false;
    if (!EmbedLocalOnly) return true;
    // With EmbedLocalOnly set, anything reached over HTTP and an empty URL are refused.
    return !url.empty() && !beginsWithIgnoreCase(url, "http:") && !beginsWithIgnoreCase(url, "https:");
}

bool Mhtml::isExcludedImage(std::string_view url) const {
    for (const std::string& pattern : excludePatterns) {
        // A pattern also matches as plain text anywhere in the URL, so "banner" works without
        // wildcards.
        if (vnMatchesWildcard(url, pattern, false) || containsSubstring(url, pattern)) return true;
    }
    return false;
}

// A name that is blank after trimming is ignored. Adding the same name twice gives two fields,
// except for the two that are replaced.
void Mhtml::addCustomHeader(std::string_view name, std::string_view value) {
    name = trimmed(name);
    if (name.empty()) return;
    LogNull quiet;
    MimeHeader& header = http_.control.defaultHeaders;
    if (replacesOnAdd(name)) {
        header.replaceOrAddField(name, value, quiet);
    } else {
        header.appendNewField(name, value, quiet);
    }
}

void Mhtml::removeCustomHeader(std::string_view name) {
    http_.control.defaultHeaders.removeField(name, true);
}

// This also removes the defaults from the constructor, and they are not put back.
void Mhtml::clearCustomHeaders() {
    http_.control.defaultHeaders.clearFields();
}

void Mhtml::closeConnections(LogBase& log) {
    ProgressMonitor none;
    http_.pool.removeAllHttpConnections(false, none, log);
}

}  // namespace vantrel
