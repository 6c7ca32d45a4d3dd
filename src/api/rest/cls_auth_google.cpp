// AuthGoogle: an access token for a service account, by a JWT that the account's key signs (RFC 7523).
#include "api/rest/cls_auth_google.h"

#include <algorithm>

#include "api/net/cls_socket.h"
#include "api/pki/cls_pfx.h"
#include "api/pubkey/cls_private_key.h"
#include "api/rest/cls_rest.h"
#include "api/rest/token_answer.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "jose/service_account_jwt.h"
#include "json/json_object.h"
#include "net/rest/host_words.h"
#include "net/url/url.h"
#include "platform/clock.h"

namespace vantrel {

// Gets an access token for a service account by signing a JWT with the account's private key and
// posting it to Google's token endpoint. authPrivateKey takes the key from the JSON key or else
// from the P12, and ObtainAccessToken checks the settings, has the assertion signed and sends it
// through a temporary Rest object over the caller's socket. Valid and the issue time are set at
// the very end, and get_NumSecondsRemaining depends on both.
ClsAuthGoogle::ClsAuthGoogle() = default;
ClsAuthGoogle::~ClsAuthGoogle() = default;

void ClsAuthGoogle::put_ExpireNumSeconds(int seconds) {
    // Out-of-range values are moved to the nearest bound: 0 becomes 1 and 7200 becomes 3600.
    expireSeconds_ = std::clamp(seconds, 1, 3600);
}

int ClsAuthGoogle::get_NumSecondsRemaining() const {
    if (!Valid || issueTime_ == 0) return 0;
    const int64_t now = unixTimeMs() / 1000;
    if (now < issueTime_) return 0;
    // Counts from the lifetime asked for, not from one in the answer: with 3600 seconds, 600
    // seconds after the issue time the result is 3000.
    const int64_t rest = expireSeconds_ - (now - issueTime_);
    return rest > 0 ? static_cast<int>(rest) : 0;
}

bool ClsAuthGoogle::SetP12(ClsPfx& pfx) {
    MethodFrame call(*this, "SetP12", MethodFrame::Header::VersionOnly);
    // Holds a reference to the caller's object, which therefore stays alive as long as it is set
    // here.
    p12_ = Ref<ClsPfx>(&pfx);
    return true;
}

Ref<ClsPfx> ClsAuthGoogle::GetP12() {
    MethodFrame call(*this, "GetP12", MethodFrame::Header::VersionOnly);
    return p12_;
}

Ref<ClsPrivateKey> ClsAuthGoogle::authPrivateKey(std::string& clientEmail, LogBase& log) {
    LogContextExitor context(log, "getAuthPrivateKey");
    clientEmail.clear();
    // The JSON key wins when both are set; the P12 is used only when the JSON key is empty.
    if (JsonKey.getUtf8().empty()) {
        if (!p12_) return log.fail("Neither the JSON nor P12 key was set.");
        LogContextExitor usingP12(log, "usingP12");
        // clientEmail stays empty on this path, so the caller falls back to EmailAddress.
        return p12_->GetPrivateKey(0);
    }
    LogContextExitor usingJson(log, "usingJsonKey");
    JsonObject json;
    if (!json.loadJson(JsonKey.getUtf8())) return log.fail("The JSON key is not JSON.");
    // A missing member becomes an empty string, which the check below turns into a failure.
    const XBurnAfterUsing pem(json.stringOfPath("private_key").value_or(""));
    clientEmail = json.stringOfPath("client_email").value_or("");
    if (pem.getUtf8().empty()) return log.fail("Did not find private_key in JSON key.");
    Ref<ClsPrivateKey> key = makeRef<ClsPrivateKey>();
    if (!key->key.loadPem(KeyWanted::Private, pem.getUtf8(), log)) return nullptr;
    return key;
}

bool ClsAuthGoogle::ObtainAccessToken(ClsSocket& connection) {
    MethodFrame call(*this, "ObtainAccessToken");
    LogBase& log = call.log();
    // Cleared before anything can fail, so an earlier token does not outlive a failed call.
    Valid = false;
    issueTime_ = 0;
    AccessToken = XBurnAfterUsing();
    std::string clientEmail;
    const Ref<ClsPrivateKey> key = authPrivateKey(clientEmail, log);
    if (!key) return call.finish(false);
    // A key of another kind is refused here, before a JWT is made or anything is sent.
    if (!key->key.isRsa()) return call.fail("Failed to use private key.");
    // The address in the JSON key goes before EmailAddress, since it names the account that the
    // key belongs to.
    const std::string issuer(trimmed(clientEmail.empty() ? EmailAddress : clientEmail));
    const std::string scope(trimmed(Scope));
    const std::string subject(trimmed(SubEmailAddress));
    // Both settings are tested before the call fails, so the log names each one that is missing.
    if (issuer.empty()) log.LogError("Missing client email address");
    if (scope.empty()) log.LogError("Missing scope");
    if (issuer.empty() || scope.empty()) return call.fail("Missing one or more required property settings.");
    if (log.verbose()) {
        log.LogData("iss", issuer);
        log.LogData("scope", scope);
        log.LogData("sub", subject);
        log.LogData("aud", hostWords::kGoogleTokenEndpoint);
    }
    // The claims are written by the JSON code, so a quote in a value cannot change them.
    const ServiceAccountClaims claims{issuer, scope, subject, hostWords::kGoogleTokenEndpoint, expireSeconds_, Iat};
    const auto assertion = createServiceAccountJwt(claims, key->key, log);
    if (!assertion) return call.finish(false);

    const Ref<ClsRest> rest = makeRef<ClsRest>();
    if (!rest->useConnection(connection, false, log)) return call.fail("Unable to use the connection.");
    rest->addQueryParamInternal("grant_type", kJwtBearerGrant, false);
    rest->addQueryParamInternal("assertion", *assertion, false);
    rest->put_Host(VantrelUrl::crackUrl(hostWords::kGoogleTokenEndpoint).host);
    std::string answer;
    // Taken before sending, so a slow answer shortens the remaining time instead of stretching it.
    const int64_t sentAt = unixTimeMs() / 1000;
    const auto outcome = rest->postForm("POST", hostWords::kGoogleTokenPath, answer, call.progress(), log);
    if (outcome == ClsRest::FormOutcome::NotSent) return call.fail("Failed to send HTTP request to get access token.");
    if (outcome == ClsRest::FormOutcome::NoAnswer)
        return call.fail("Failed to get the HTTP response for the access token.");
    const XBurnAfterUsing wiped(answer);
    // Cleared before the status check, so the early returns below leave no plain copy in this
    // string.
    secureClear(answer);
    log.LogDataLong("responseCode", rest->get_ResponseStatusCode());
    if (rest->get_ResponseStatusCode() != 200) return call.fail("non-success response status code.");
    auto token = accessTokenOf(wiped.getUtf8(), log);
    if (!token) return call.finish(false);
    while (token->ends_with('.')) token->pop_back();
    AccessToken = XBurnAfterUsing(*token);
    // The member now holds the token, so the local copy is wiped.
    secureClear(*token);
    issueTime_ = sentAt;
    Valid = true;
    return call.finish(true);
}

}  // namespace vantrel
