// The methods of Http that send nothing: stored cookies, parts of URLs and pages.
#include "api/http/cls_http.h"
#include "api/pubkey/cls_private_key.h"
#include "core/string_edit.h"
#include "core/utf.h"
#include "net/http/header_text.h"
#include "net/http/response_body.h"
#include "net/url/url.h"
#include "text/html/html_tags.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

std::optional<std::string> cookieFileName(const CookieMgr& cookies, std::string_view domain, LogBase& log) {
    log.LogData("domain", domain);
    log.LogData("cookieDir", cookies.cookieDir);
    auto name = CookieMgr::cookieFileNameForDomain(domain);
    if (name) {
        log.LogData("cookieFilename", *name);
    } else {
        log.LogError("Failed to get cookie filename.");
        log.LogData("BaseDomain", VantrelUrl::getBaseDomain(domain));
    }
    return name;
}

}  // namespace

bool ClsHttp::GetCookieXml(Text domain, std::string& xml) {
    MethodFrame call(*this, "GetCookieXml");
    const auto name = cookieFileName(control.cookies, domain, call.log());
    const auto document = name ? control.cookies.loadDocument(*name, call.log()) : std::nullopt;
    if (document) xml = repairedUtf8(std::string(withoutUtf8Bom(*document)));
    return call.finish(document.has_value());
}

bool ClsHttp::SetCookieXml(Text domain, Text xml) {
    MethodFrame call(*this, "SetCookieXml");
    const auto name = cookieFileName(control.cookies, domain, call.log());
    if (!name) return false;
    std::string document(control.cookies.inMemory() ? "" : kUtf8Bom);
    document += withoutUtf8Bom(xml);
    return call.finish(control.cookies.storeDocument(*name, std::move(document), call.log()));
}

bool ClsHttp::RenderGet(Text url, std::string& text) {
    MethodFrame call(*this, "RenderGet");
    beginRequest(call.log());
    ConnectFailReason = 0;
    auto request =
        renderQuickRequest({*this, lastResult, call.progress(), call.log()}, "GET", normalizeUrl(substitutedUrl(url)));
    if (request) text = repairedUtf8(std::move(*request));
    return call.finish(request.has_value());
}

bool ClsHttp::GetDomain(Text url, std::string& domain) {
    MethodFrame call(*this, "GetDomain");
    domain = VantrelUrl::getDomainFromUrl(trimmed(url));
    return !domain.empty();
}

std::string ClsHttp::GetUrlPath(Text url) {
    MethodFrame call(*this, "GetUrlPath");
    call.log().LogData("url", maskedUrl(url));
    return VantrelUrl::getPathFromUrl(normalizeUrl(url));
}

bool ClsHttp::ExtractMetaRefreshUrl(Text html, std::string& url) {
    MethodFrame call(*this, "ExtractMetaRefreshUrl");
    const auto found = _vnHtmlHelp::getMetaRefreshUrl(html);
    if (!found) return false;
    url = *found;
    call.log().LogData("url", maskedUrl(url));
    return true;
}

std::string ClsHttp::GenTimeStamp() {
    MethodFrame call(*this, "GenTimeStamp", MethodFrame::Header::VersionOnly);
    return generateCurrentGmtDateRFC822();
}

bool ClsHttp::SetAuthPrivateKey(Text publicKeyId, ClsPrivateKey& key) {
    MethodFrame call(*this, "SetAuthPrivateKey");
    control.authPublicKeyId = publicKeyId;
    control.authPrivateKey.secureClear();
    const auto der = key.key.toPrivKeyDer(KeyForm::Pkcs8, call.log());
    if (der) control.authPrivateKey.assign(*der);
    return call.finish(der.has_value());
}

}  // namespace vantrel
