// The methods of Http that sign in to a service.
#include "api/http/cls_http.h"
#include "api/http/sharepoint_auth.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_hashtable.h"
#include "api/text/cls_secure_string.h"
#include "core/string_edit.h"
#include "jose/service_account_jwt.h"
#include "json/json_object.h"
#include "net/http/header_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kGoogleTokenEndpoint = "https://accounts.google.com/o/oauth2/token";

std::optional<ServiceAccountClaims> claimsFrom(const _vnHashMap& params, int secondsValid, LogBase& log) {
    const auto issuer = params.hashLookupString("iss");
    const auto scope = params.hashLookupString("scope");
    if (!issuer) log.LogError("Missing iss param");
    if (!scope) log.LogError("Missing scope param");
    if (!issuer || !scope) return log.fail("Missing required params");
    const std::string_view audience = params.hashLookupString("aud").value_or("");
    const ServiceAccountClaims claims{*issuer, *scope, params.hashLookupString("sub").value_or(""),
                                      audience.empty() ? kGoogleTokenEndpoint : audience, secondsValid};
    log.LogData("iss", claims.issuer);
    log.LogData("scope", claims.scope);
    log.LogData("sub", claims.subject);
    log.LogData("aud", maskedUrl(claims.audience));
    return claims;
}

}  // namespace

bool ClsHttp::G_SvcOauthAccessToken(Text issuer, Text scope, Text subject, int secondsValid, ClsCert& cert,
                                    std::string& token) {
    const auto claims = makeRef<ClsHashtable>();
    claims->AddStr("iss", issuer);
    claims->AddStr("scope", scope);
    claims->AddStr("sub", subject);
    return G_SvcOauthAccessToken2(*claims, secondsValid, cert, token);
}

bool ClsHttp::G_SvcOauthAccessToken2(ClsHashtable& claimParams, int secondsValid, ClsCert& cert, std::string& token) {
    MethodFrame call(*this, "G_SvcOauthAccessToken2");
    LogBase& log = call.log();
    const auto claims = claimsFrom(claimParams.map, secondsValid, log);
    const Ref<ClsPrivateKey> key = claims ? cert.exportPrivateKey(log) : nullptr;
    const auto assertion = key ? createServiceAccountJwt(*claims, key->key, log) : std::nullopt;
    if (!assertion) return call.finish(false);

    _vnHttpRequest request;
    request.addParam("grant_type", kJwtBearerGrant);
    request.addParam("assertion", *assertion);
    const Response response = postUrlEncodedUtf8(claims->audience, request, call);
    if (!response) return call.finish(false);

    JsonObject answer;
    LogNull keepsTokenSecret;
    answer.loadJson(response->getBodyText(keepsTokenSecret));
    if (answer.typeOfPath("access_token") != JsonType::String) return call.fail("access_token not found.");
    token = trimmed(answer.stringOfPath("access_token").value_or(""));
    return call.finish(!token.empty());
}

bool ClsHttp::SharePointOnlineAuth(Text siteUrl, Text username, ClsSecureString& password, ClsBase*) {
    MethodFrame call(*this, "SharePointOnlineAuth");
    return call.finish(sharepointAuth(*this, siteUrl, username, password.getSecStr(), call));
}

}  // namespace vantrel
