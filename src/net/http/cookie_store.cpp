#include "net/http/cookie_store.h"

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_split.h"
#include "fs/file_sys.h"
#include "fs/private_file.h"
#include "net/url/url.h"
#include "xml/tree_node.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

// A cookie's name is the tag of an element. Five characters have escapes of their own; any other that a tag cannot
// hold is written as __Xhh__.
struct NameEscape {
    char character;
    std::string_view text;
};
constexpr NameEscape kNameEscapes[] = {
    {'*', "__ASTERISK__"}, {'|', "__VERTBAR__"}, {'%', "__PCT__"}, {'[', "__LBRACK__"}, {']', "__RBRACK__"},
};
constexpr size_t kHexEscapeSize = 7;

std::optional<NameEscape> leadingEscape(std::string_view tag) {
    for (const NameEscape& escape : kNameEscapes) {
        if (tag.starts_with(escape.text)) return escape;
    }
    const std::string_view text = tag.substr(0, kHexEscapeSize);
    if (text.size() < kHexEscapeSize || !text.starts_with("__X") || !text.ends_with("__")) return std::nullopt;
    const auto value = parseUnsigned(text.substr(3, 2), 16);
    if (!value) return std::nullopt;
    return NameEscape{static_cast<char>(*value), text};
}

void appendEscape(std::string& tag, char c) {
    for (const NameEscape& escape : kNameEscapes) {
        if (escape.character != c) continue;
        tag += escape.text;
        return;
    }
    tag += "__X";
    appendHexByte(tag, static_cast<uint8_t>(c));
    tag += "__";
}

std::string tagForName(std::string_view name) {
    std::string tag;
    for (size_t at = 0; at < name.size(); ++at) {
        const char c = name[at];
        const bool fits = isAlpha(c) || c == '_' || (at > 0 && (isDigit(c) || c == '-' || c == '.'));
        if (fits && !leadingEscape(name.substr(at))) {
            tag += c;
        } else {
            appendEscape(tag, c);
        }
    }
    return tag;
}

std::string nameForTag(std::string_view tag) {
    std::string name;
    while (!tag.empty()) {
        const auto escape = leadingEscape(tag);
        name += escape ? escape->character : tag.front();
        tag.remove_prefix(escape ? escape->text.size() : 1);
    }
    return name;
}

std::string_view attribute(const TreeNode& element, std::string_view name) {
    const std::string* value = element.getAttributeValueByName(name);
    return value ? std::string_view(*value) : std::string_view();
}

std::optional<_vnCookie> readCookie(const TreeNode& element) {
    const auto key = splitMax(attribute(element, "key"), 3, ',');
    const TreeNode* content = element.getFirstChild();
    if (!element.tagEquals("cookie") || !content || key.size() < 3 || key[0].empty() || key[2].empty()) {
        return std::nullopt;
    }
    _vnCookie cookie;
    cookie.domain = normalizeCookieDomain(key[0]);
    cookie.path = key[1];
    cookie.name = nameForTag(content->getTag());
    cookie.value = content->getContent();
    cookie.expires = attribute(element, "expire");
    cookie.secure = attribute(element, "secure") == "yes";
    return cookie;
}

std::vector<_vnCookie> readCookies(std::string_view document, LogBase& log) {
    std::vector<_vnCookie> cookies;
    const XmlHandle root = parseXmlSb(document);
    if (!root || root->children().empty()) {
        log.LogInfo("Cookie XML is empty");
        return cookies;
    }
    for (const TreeNode* element : root->children()) {
        if (auto cookie = readCookie(*element)) cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

void writeCookie(TreeNode& element, const _vnCookie& cookie) {
    const auto set = [&](std::string_view name, std::string_view value) {
        element.attributes().removeAttribute(name);
        if (!value.empty()) element.addAttribute(name, value);
    };
    set("v", std::to_string(cookie.version));
    set("expire", cookie.expires);
    set("priority", cookie.priority);
    set("maxAge", cookie.maxAge != 0 ? std::to_string(cookie.maxAge) : "");
    set("secure", cookie.secure ? "yes" : "");
    set("discard", cookie.discard ? "yes" : "");
    element.removeAllChildren();
    element.newChild(tagForName(cookie.name)).setContent(cookie.value);
}

/// Changes any number of cookies for the price of reading and writing their document once.
class DocumentEditor {
public:
    explicit DocumentEditor(std::string_view text) : root_(parseXmlSb(text)) {
        if (!root_ || !root_->tagEquals("cookies")) root_ = XmlHandle("cookies");
        for (TreeNode* element : root_->children()) {
            if (element->tagEquals("cookie")) byKey_.try_emplace(std::string(attribute(*element, "key")), element);
        }
    }

    void set(const std::string& key, const _vnCookie& cookie) {
        TreeNode*& element = byKey_[key];
        if (!element) {
            element = &root_->newChild("cookie");
            element->addAttribute("key", key);
        }
        writeCookie(*element, cookie);
        changed_ = true;
    }

    void remove(const std::string& key) {
        const auto found = byKey_.find(key);
        if (found == byKey_.end()) return;
        found->second->detachFromTree();
        byKey_.erase(found);
        changed_ = true;
    }

    bool changed() const { return changed_; }
    std::string text() const { return getXmlUtf8(*root_); }

private:
    XmlHandle root_;
    StringMap<TreeNode*> byKey_;
    bool changed_ = false;
};

void logExpired(const _vnCookie& cookie, LogBase& log) {
    LogContextExitor context(log, "expiredCookie");
    log.LogData("key", cookie.domain + ',' + cookie.path + ',' + cookie.name);
    log.LogData("path", cookie.path);
    log.LogData("expiration", cookie.expires);
}

void reportSaving(const _vnCookie& cookie, std::string_view cookieDir, ProgressMonitor& progress) {
    const XmlHandle report("SavingCookie");
    report->newChildWithContent("CookieDir", cookieDir);
    report->newChildWithContent("Name", cookie.name);
    report->newChildWithContent("Value", "***");
    report->newChildWithContent("Domain", cookie.domain);
    report->newChildWithContent("Path", cookie.path);
    report->newChildWithContent("Expire", cookie.expires);
    report->newChildWithContent("Priority", cookie.priority);
    progress.progressInfo("SavingCookie", getXmlUtf8(*report, {.omitDecl = true}));
}

}  // namespace

std::optional<std::string> CookieMgr::cookieFileNameForDomain(std::string_view domain) {
    std::string name = normalizeCookieDomain(domain);
    if (name.starts_with('.')) name.erase(0, 1);
    name = VantrelUrl::getBaseDomain(name);
    if (name.empty()) return std::nullopt;
    replaceAnyOf(name, ".:/\\", '_');
    return name + ".xml";
}

std::string CookieMgr::getCookieHeader(std::string_view host, bool tls, std::string_view path, LogBase& log) {
    Document scratch;
    const std::vector<_vnCookie>* jar = loadCookieJar(host, scratch, log);
    if (!jar || jar->empty()) {
        log.LogInfo("No cookie jar found.");
        return {};
    }
    const std::string domain = normalizeCookieDomain(host);
    std::string header;
    StringSeen written;
    for (const _vnCookie& cookie : *jar) {
        if ((cookie.secure && !tls) || !cookie.cookieMatches(domain, path)) continue;
        if (cookie.isExpired()) {
            logExpired(cookie, log);
        } else if (written.insert(cookie.name).second) {
            header.append(header.empty() ? "" : "; ").append(cookie.name).append("=").append(cookie.value);
        }
    }
    return header;
}

const std::vector<_vnCookie>* CookieMgr::loadCookieJar(std::string_view host, Document& scratch, LogBase& log) {
    LogContextExitor context(log, "loadCookieJar");
    const auto fileName = cookieFileNameForDomain(host);
    if (!fileName) return log.fail("Failed to get cookie filename.");
    Document* document = &scratch;
    if (inMemory()) {
        log.LogData("HashKey", *fileName);
        const auto found = memory_.find(*fileName);
        if (found == memory_.end()) {
            log.LogInfo("No cookies exist yet.");
            return nullptr;
        }
        document = &found->second;
    } else {
        auto text = loadDocument(*fileName, log);
        if (!text) return nullptr;
        scratch.text = std::move(*text);
    }
    if (!document->cookies) document->cookies = readCookies(document->text, log);
    return &*document->cookies;
}

bool CookieMgr::saveCookies(std::string_view host, std::span<const _vnCookie> cookies, ProgressMonitor& progress,
                            LogBase& log) {
    LogContextExitor context(log, "saveCookie");
    const std::string domain = normalizeCookieDomain(host);
    log.LogData("CookieDir", cookieDir);
    log.LogData("Domain", domain);
    const auto fileName = cookieFileNameForDomain(domain);
    if (!fileName) return log.fail(inMemory() ? "Failed to get cookie hashkey." : "Failed to get cookie filename.");

    DocumentEditor document(loadDocument(*fileName, log).value_or(""));
    for (const _vnCookie& cookie : cookies) {
        if (cookie.name.empty()) continue;
        if (progress.hasSink()) reportSaving(cookie, cookieDir, progress);
        const std::string key = domain + ',' + cookie.path + ',' + cookie.name;
        if (cookie.isExpired()) {
            log.LogInfo("Cookie is expired.  Not saving and will delete if already exists.");
            log.LogData("expiration", cookie.expires);
            document.remove(key);
        } else {
            document.set(key, cookie);
        }
    }
    return !document.changed() || storeDocument(*fileName, document.text(), log);
}

bool CookieMgr::inMemory() const {
    return cookieDir.empty() || equalsIgnoreCase(cookieDir, "memory");
}

std::string CookieMgr::filePath(std::string_view fileName) const {
    const bool endsInSeparator = cookieDir.ends_with('/') || cookieDir.ends_with('\\');
    return (cookieDir + (endsInSeparator ? "" : "/")).append(fileName);
}

std::optional<std::string> CookieMgr::loadDocument(std::string_view fileName, LogBase& log) const {
    if (inMemory()) {
        const auto found = memory_.find(fileName);
        return found != memory_.end() ? std::optional(found->second.text) : std::nullopt;
    }
    const std::string path = filePath(fileName);
    std::string text;
    if (!FileSys::fileExists(path)) {
        log.LogInfo("Cookie file does not yet exist. (this is not an error)");
    } else if (loadFromFile(text, path, log)) {
        return text;
    } else {
        log.LogError("Failed to load cookie jar XML.");
    }
    log.LogData("CookieFilename", path);
    return std::nullopt;
}

bool CookieMgr::storeDocument(std::string_view fileName, std::string text, LogBase& log) {
    if (inMemory()) {
        memory_.insert_or_assign(std::string(fileName), Document{std::move(text), std::nullopt});
        return true;
    }
    const std::string path = filePath(fileName);
    if (FileSys::writePrivateFile(path, {asBytes(text)}, log)) return true;
    log.LogError("Failed to save cookie jar XML");
    log.LogData("CookieFilename", path);
    return false;
}

}  // namespace vantrel
