// AuthAzureAD: an access token by the client-credentials grant, and the token answers of both token sources.
#include "api/rest/cls_auth_azure_ad.h"

#include "api/net/cls_socket.h"
#include "api/rest/cls_rest.h"
#include "api/rest/token_answer.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "json/json_object.h"
#include "net/rest/host_words.h"
#include "platform/clock.h"

namespace vantrel {

// Fetches an access token by posting the client id, the secret and the resource as a form to the
// tenant's token endpoint, and reads token answers. ObtainAccessToken drops the old token, checks
// the settings, sends the form over the caller's socket through a temporary Rest object, and sets
// Valid last, so a failure at any step leaves the object without a token. accessTokenOf accepts an
// answer only when access_token is a JSON string. get_NumSecondsRemaining works from the issue
// time and lifetime that a successful call stored.
std::optional<std::string> accessTokenOf(std::string_view answer, LogBase& log) {
    JsonObject json;
    if (!json.loadJson(answer) || json.typeOfPath("access_token") != JsonType::String) {
        return log.fail("access_token not found.");
    }
    return json.stringOfPath("access_token");
}

bool ClsAuthAzureAD::checkSettings(LogBase& log) const {
    bool complete = true;
    // Logs a missing setting and carries on, so one call reports them all instead of stopping at
    // the first.
    const auto need = [&](bool present, std::string_view message) {
        if (!present) log.LogError(message);
        complete = complete && present;
    };
    need(!ClientId.empty(), "Missing client id.");
    need(!ClientSecret.getUtf8().empty(), "Missing client secret.");
    need(!Resource.empty(), "Resource property is empty.");
    need(!TenantId.empty(), "Missing tenant ID.");
    return complete || log.fail("Missing one or more required property settings.");
}

bool ClsAuthAzureAD::ObtainAccessToken(ClsSocket& connection) {
    MethodFrame call(*this, "ObtainAccessToken");
    LogBase& log = call.log();
    // The old token goes before the settings are checked, so a failed call cannot leave it looking
    // current.
    Valid = false;
    issueTime_ = 0;
    lifetimeSeconds_ = 0;
    AccessToken = XBurnAfterUsing();
    if (!checkSettings(log)) return call.finish(false);
    if (log.verbose()) {
        log.LogData("tenantId", TenantId);
        log.LogData("clientId", ClientId);
        log.LogData("resource", Resource);
    }
    const Ref<ClsRest> rest = makeRef<ClsRest>();
    if (!rest->useConnection(connection, false, log)) return call.fail("Unable to use the connection.");
    rest->addQueryParamInternal("client_id", ClientId, false);
    rest->addQueryParamInternal("client_secret", ClientSecret.getUtf8(), false);
    rest->addQueryParamInternal("resource", Resource, false);
    rest->addQueryParamInternal("grant_type", "client_credentials", false);
    rest->put_Host(hostWords::kAzureAdLogin);
    std::string answer;
    // Taken before the request is sent, so time lost on the network makes the token seem to expire
    // early rather than late.
    const int64_t sentAt = unixTimeMs() / 1000;
    const auto outcome = rest->postForm("POST", "/" + TenantId + "/oauth2/token", answer, call.progress(), log);
    if (outcome == ClsRest::FormOutcome::NotSent)
        return call.fail("Failed to send HTTP request to get Azure AD access token.");
    if (outcome == ClsRest::FormOutcome::NoAnswer) {
        return call.fail("Failed to get the HTTP response for the Azure AD access token.");
    }
    const XBurnAfterUsing wiped(answer);
    // The plain answer holds the token, so it is cleared before the status check, whose early
    // return would otherwise skip this.
    secureClear(answer);
    log.LogDataLong("responseCode", rest->get_ResponseStatusCode());
    if (rest->get_ResponseStatusCode() != 200) return call.fail("non-success response status code.");
    const auto token = accessTokenOf(wiped.getUtf8(), log);
    if (!token) return call.finish(false);
    JsonObject json;
    json.loadJson(wiped.getUtf8());
    // The answer tells how long the token lasts.
    lifetimeSeconds_ = json.intOfPath("expires_in");
    // The lifetime may also come as a JSON string: "3599" gives 3599 here, while a missing member
    // leaves 0 and so no seconds remaining.
    if (lifetimeSeconds_ == 0 && json.typeOfPath("expires_in") == JsonType::String) {
        lifetimeSeconds_ = std::atoi(json.stringOfPath("expires_in").value_or("0").c_str());
    }
    AccessToken = XBurnAfterUsing(*token);
    issueTime_ = sentAt;
    Valid = true;
    return call.finish(true);
}

int ClsAuthAzureAD::get_NumSecondsRemaining() const {
    if (!Valid || issueTime_ == 0) return 0;
    const int64_t now = unixTimeMs() / 1000;
    // A clock set back to before the issue time counts as expired.
    if (now < issueTime_) return 0;
    // With a lifetime of 3600 and issue time 1000, the result at 1600 is 3000, and from 4600 on it
    // is 0.
    const int64_t rest = lifetimeSeconds_ - (now - issueTime_);
    return rest > 0 ? static_cast<int>(rest) : 0;
}

}  // namespace vantrel
