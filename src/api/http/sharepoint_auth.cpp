#include "api/http/sharepoint_auth.h"

#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "json/json_object.h"
#include "net/http/header_text.h"
#include "net/http/known_hosts.h"
#include "net/url/url.h"
#include "xml/tree_node.h"
#include "xml/tree_search.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"
#include "xml/xml_path.h"

namespace vantrel {
namespace {

using Text = std::string_view;

constexpr Text kAcceptsIdcrl = "X-IDCRL_ACCEPTED";

std::string identityUrl(Text path) {
    return "https://" + std::string(kMicrosoftLoginHost).append(path);
}

/// A WS-Trust RequestSecurityToken.
std::string buildRstXml(Text username, Text password, Text siteUrl, Text tokenService) {
    const XmlHandle root("s:Envelope");
    const auto set = [&](Text path, Text content) { updateChildContentUtf8(*root, path, content); };
    const auto mark = [&](Text path, Text name, Text value) { addAttributeAtPath(*root, path, true, name, value); };
    root->addAttribute("xmlns:s", "http://www.w3.org/2003/05/soap-envelope");
    root->addAttribute("xmlns:a", "http://www.w3.org/2005/08/addressing");
    root->addAttribute("xmlns:u", "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");

    set("s:Header|a:Action", "http://schemas.xmlsoap.org/ws/2005/02/trust/RST/Issue");
    set("s:Header|a:ReplyTo|a:Address", "http://www.w3.org/2005/08/addressing/anonymous");
    set("s:Header|a:To", tokenService);
    for (const Text path : {"s:Header|a:Action", "s:Header|a:To", "s:Header|o:Security"}) {
        mark(path, "s:mustUnderstand", "1");
    }
    mark("s:Header|o:Security", "xmlns:o",
         "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
    set("s:Header|o:Security|o:UsernameToken|o:Username", username);
    set("s:Header|o:Security|o:UsernameToken|o:Password", password);

    const std::string request = "s:Body|t:RequestSecurityToken";
    mark(request, "xmlns:t", "http://schemas.xmlsoap.org/ws/2005/02/trust");
    mark(request + "|wsp:AppliesTo", "xmlns:wsp", "http://schemas.xmlsoap.org/ws/2004/09/policy");
    set(request + "|wsp:AppliesTo|a:EndpointReference|a:Address", siteUrl);
    set(request + "|t:KeyType", "http://schemas.xmlsoap.org/ws/2005/05/identity/NoProofKey");
    set(request + "|t:RequestType", "http://schemas.xmlsoap.org/ws/2005/02/trust/Issue");
    set(request + "|t:TokenType", "urn:oasis:names:tc:SAML:1.0:assertion");
    return getXmlUtf8(*root);
}

/// Each step keeps what it learns for the next.
class SharePointAuth {
public:
    SharePointAuth(ClsHttp& caller, Text siteUrl, ClsHttp::Call call)
        : caller_(caller), siteUrl_(siteUrl), call_(call), log_(call.log) {
        inner_->setRequestHeader(kAcceptsIdcrl, "t");
    }

    bool getWwwAuthenticateEndpoint() {
        LogContextExitor context(log_, "getWwwAuthenticateEndpoint");
        const auto response = inner_->quickRequest("GET", siteUrl_, call_);
        if (!hasStatus(*inner_, response, httpStatus::kUnauthorized)) return false;
        log_.LogDataLong("responseStatus", httpStatus::kUnauthorized);
        inner_->logResponseHeader("xResponseHeader", log_);
        log_.LogData("xResponseBody", response->getBodyText(log_));

        MimeHeader& fields = response->result.responseHeader.fields;
        fields.collapseMultiple("WWW-Authenticate", log_);
        const auto challenge = fields.getField("WWW-Authenticate");
        if (!challenge) return refuse(*inner_, *response, "Expected a WWW-Authenticate header.");
        log_.LogData("WWW_Authenticate", *challenge);
        const auto endpoint = getBetween3(*challenge, "EndPoint=", "\"", "\"");
        if (!endpoint) return refuse(*inner_, *response, "Expected an EndPoint in the WWW-Authenticate header.");
        // It is appended to the site's URL, and must not turn that into the URL of another host.
        endpoint_ = endpoint->empty() || endpoint->starts_with('/') ? "" : "/";
        endpoint_ += *endpoint;
        log_.LogData("wwwAuthEndpoint", endpoint_);
        return true;
    }

    bool getUserRealm(Text username) {
        LogContextExitor context(log_, "getUserRealm");
        _vnHttpRequest form;
        form.charset = "utf-8";
        form.addParam("login", username);
        form.addParam("handler", "1");
        const auto response = inner_->postUrlEncodedUtf8(identityUrl("/GetUserRealm.srf"), form, call_);
        if (!hasStatus(*inner_, response, httpStatus::kOk)) return false;
        const std::string json = response->getBodyText(log_);
        log_.LogData("userRealmJson", json);
        realm_.loadJson(json);
        return true;
    }

    bool getBinarySecurityToken(Text username, Text password) {
        LogContextExitor context(log_, "getBinarySecurityToken");
        inner_->control.cookies.cookieDir = "memory";
        const bool federated = realm_.stringOfPath("NameSpaceType") == "Federated";
        const std::string authUrl = federated ? realm_.stringOfPath("AuthURL").value_or("") : "";
        std::string service = identityUrl("/extSTS.srf");
        if (!authUrl.empty()) {
            UrlObject url;
            if (!url.urlObject_loadUrl(authUrl, log_)) return false;
            service = "https://" + url.bracketedHost() + "/adfs/services/trust/13/usernamemixed";
            log_.LogInfo("Using Federated AuthURL...");
            log_.LogData("AuthURL", service);
        }

        std::string envelope = buildRstXml(username, password, siteUrl_, service);
        const Text contentType = federated ? "application/soap+xml; charset=utf-8" : "application/xml";
        const auto response = inner_->postBody(service, envelope, contentType, call_);
        secureClear(envelope);
        if (!hasStatus(*inner_, response, httpStatus::kOk)) return false;
        LogNull keepsTokenSecret;
        tokenResponse_.takeUtf8Sb(response->getBodyText(keepsTokenSecret));
        log_.LogData("SoapXmlBinarySecToken", "***");
        return true;
    }

    bool getSpOidCrlCookie() {
        LogContextExitor context(log_, "getSpOidCrlCookie");
        const auto token = extractBinarySecurityToken();
        if (!token) return false;
        if (token->empty()) return log_.fail("Token is empty.");
        HttpControl& control = caller_.control;
        control.sendCookies = control.saveCookies = true;
        if (trimmed(control.cookies.cookieDir).empty()) control.cookies.cookieDir = "memory";

        caller_.setRequestHeader("Authorization", "BPOSIDCRL " + *token);
        caller_.setRequestHeader(kAcceptsIdcrl, "t");
        const auto response = caller_.quickRequest("GET", std::string(trimmedRight(siteUrl_, "/")) + endpoint_, call_);
        caller_.setRequestHeader(kAcceptsIdcrl, "");
        caller_.setRequestHeader("Authorization", "");
        return hasStatus(caller_, response, httpStatus::kOk);
    }

private:
    std::optional<std::string> extractBinarySecurityToken() {
        LogContextExitor context(log_, "extractBinarySecurityToken");
        const XmlHandle root = parseXmlSb(tokenResponse_);
        const TreeNode* element = root ? searchForTag(*root, nullptr, "wsse:BinarySecurityToken") : nullptr;
        if (!element) return log_.fail("Could not find wsse:BinarySecurityToken in SOAP XML.");
        return element->getContent();
    }

    bool hasStatus(const ClsHttp& client, const ClsHttp::Response& response, int expected) {
        return response &&
               (response->get_StatusCode() == expected ||
                refuse(client, *response, "Expected " + std::to_string(expected) + " response status code."));
    }

    bool refuse(const ClsHttp& client, const ClsHttpResponse& response, Text reason) {
        log_.LogError(reason);
        LogContextExitor context(log_, "httpResponse");
        log_.LogDataLong("responseStatusCode", response.get_StatusCode());
        client.logResponseHeader("responseHeader", log_);
        log_.LogData("responseBody", response.getBodyText(log_));
        return false;
    }

    ClsHttp& caller_;
    Text siteUrl_;
    ClsHttp::Call call_;
    LogBase& log_;
    /// Makes all requests but the last, so that the caller's fields and cookies stay out of them.
    Ref<ClsHttp> inner_ = caller_.sideClient();
    std::string endpoint_;
    JsonObject realm_;
    XBurnAfterUsing tokenResponse_;
};

}  // namespace

bool sharepointAuth(ClsHttp& http, Text siteUrl, Text username, Text password, ClsHttp::Call call) {
    LogContextExitor context(call.log, "sharepointAuth");
    call.log.LogData("siteUrl", maskedUrl(siteUrl));
    call.log.LogData("username", username);
    SharePointAuth login(http, siteUrl, call);
    return login.getWwwAuthenticateEndpoint() && login.getUserRealm(username) &&
           login.getBinarySecurityToken(username, password) && login.getSpOidCrlCookie();
}

}  // namespace vantrel
