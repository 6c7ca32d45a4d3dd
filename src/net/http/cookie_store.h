// Where cookies are kept between requests: one XML document for each registrable domain, in a directory or in memory.
#pragma once

#include <optional>
#include <span>

#include "core/string_map.h"
#include "net/http/cookie.h"

namespace vantrel {

class ProgressMonitor;

class CookieMgr {
public:
    /// A directory, or "memory". While it is empty, requests neither send nor save cookies.
    std::string cookieDir;

    /// "x_co_uk.xml" for any host below x.co.uk; nothing for an empty domain.
    static std::optional<std::string> cookieFileNameForDomain(std::string_view domain);

    /// The value of the Cookie field for a request; empty when no cookie is due.
    std::string getCookieHeader(std::string_view host, bool tls, std::string_view path, LogBase& log);
    /// Stores the cookies under the host, whatever domain they name. An expired cookie deletes the stored one.
    bool saveCookies(std::string_view host, std::span<const _vnCookie> cookies, ProgressMonitor& progress,
                     LogBase& log);

    // Whole documents, by the name that cookieFileNameForDomain gives.
    bool inMemory() const;
    std::optional<std::string> loadDocument(std::string_view fileName, LogBase& log) const;
    /// The text is not checked. A new file can be read by its owner alone.
    [[nodiscard]] bool storeDocument(std::string_view fileName, std::string text, LogBase& log);
    void clearMemory() { memory_.clear(); }

private:
    struct Document {
        std::string text;
        /// Parsed when first needed.
        std::optional<std::vector<_vnCookie>> cookies;
    };

    const std::vector<_vnCookie>* loadCookieJar(std::string_view host, Document& scratch, LogBase& log);
    std::string filePath(std::string_view fileName) const;

    StringMap<Document> memory_;
};

}  // namespace vantrel
