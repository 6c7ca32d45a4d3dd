#include "api/web/cls_mht.h"

#include "core/ascii.h"
#include "core/string_edit.h"
#include "web/mht/mhtml_text.h"

namespace vantrel {

ClsMht::ClsMht() {
    // TLS to a server named "localhost" still says whom it wants.
    put_UncommonOptions("TlsAllowSniLocalhost");
}

void ClsMht::put_BaseUrl(Text url) {
    std::string value(trimmed(url));
    chopAtFirstChar(value, '#');
    chopAtFirstChar(value, '?');
    baseUrl_ = std::move(value);
}

void ClsMht::put_Proxy(Text proxy) {
    proxy_ = proxy;
    setProxyHostPort(proxy);
}

void ClsMht::put_NtlmAuth(bool on) {
    if (on) {
        control.authMethod = HttpAuthMethod::ntlm;
    } else if (control.authMethod == HttpAuthMethod::ntlm) {
        control.authMethod = HttpAuthMethod::unset;
    }
}

void ClsMht::AddCustomHeader(Text name, Text value) {
    MethodFrame call(*this, "AddCustomHeader");
    // These two are the request's own business.
    if (equalsIgnoreCase(name, "Content-Length") || equalsIgnoreCase(name, "Authorization")) return;
    engine.addCustomHeader(name, value);
}

void ClsMht::RestoreDefaults() {
    engine.PreferMHTScripts = true;
    engine.EmbedImages = true;
    engine.NoScripts = false;
    engine.EmbedLocalOnly = false;
    engine.removeScripts = false;
    externalStyleSheets.clear();
    excludeImagePatterns.clear();
}

void ClsMht::passListsToEngine() {
    engine.externalStyleSheets = externalStyleSheets;
    engine.excludePatterns = excludeImagePatterns;
}

void ClsMht::propSettings(LogBase& log) const {
    LogContextExitor context(log, "propSettings");
    log.LogDataBool("EmbedLocalOnly", engine.EmbedLocalOnly);
    log.LogDataBool("EmbedImages", engine.EmbedImages);
    log.LogDataBool("UseCids", engine.UseCids);
    log.LogDataBool("UseFilename", engine.UseFilename);
    log.LogDataBool("UseInline", engine.UseInline);
    log.LogDataBool("NoScripts", engine.NoScripts);
    logUrl(log, "BaseUrl", baseUrl_);
    if (!control.login.empty()) log.LogData("WebSiteLogin", control.login);
}

}  // namespace vantrel
