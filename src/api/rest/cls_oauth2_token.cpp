// OAuth2: the token requests (RFC 6749, sections 4.1.3 and 6), and the answers that give the tokens.
#include "api/net/cls_socket.h"
#include "api/rest/cls_oauth2.h"
#include "api/rest/cls_rest.h"
#include "api/rest/oauth2_flow.h"
#include "core/ascii.h"
#include "core/json_escape.h"
#include "core/log_base.h"
#include "core/logger.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "json/json_object.h"
#include "mime/mime_header.h"
#include "net/rest/host_words.h"
#include "net/url/url.h"

namespace vantrel {
namespace {

// Sends the two token requests, the exchange of an authorization code and the refresh, and stores
// the tokens from their answers. Both reach the server through connectToTokenEndpoint, over the
// socket lent in UseConnection or a connection that the ClsRest opens itself, and both hand the
// answer to takeTokens. Words in the endpoint's host choose between GET and POST, Basic and form
// credentials, and the treatment of scope. The exchange works for one Flow and drops its result
// once flow_ points to another; it reports through AuthFlowState and FailureInfo, while the
// refresh reports by its return value.
bool usesGet(std::string_view endpoint, LogBase& log) {
    return log.hasUncommonOption("EXCHANGE_CODE_FOR_TOKEN_USING_GET") ||
           hostWords::hasWord(endpoint, hostWords::kWishMerchant);
}

// Applies to the code exchange alone and adds to UseBasicAuth, which forces Basic for every host.
// The list differs from that of refreshesWithBasic: kEbay and kVideoReview stand in both, kXero
// only in the other. A host that needs Basic for both requests must be in both lists.
bool exchangesWithBasic(std::string_view endpoint) {
    for (const std::string_view domain : {hostWords::kFitbit, hostWords::kIntuit, hostWords::kGetGo, hostWords::kEbay,
                                          hostWords::kDatev, hostWords::kVideoReview}) {
        if (hostWords::hasWord(endpoint, domain)) return true;
    }
    return false;
}

// With UseBasicAuth off, an endpoint that matches only kXero sends its credentials as form
// parameters in the exchange and as Basic here, in the refresh.
bool refreshesWithBasic(std::string_view endpoint) {
    for (const std::string_view domain : {hostWords::kEbay, hostWords::kXero, hostWords::kVideoReview}) {
        if (hostWords::hasWord(endpoint, domain)) return true;
    }
    return false;
}

// True leaves the scope parameter out altogether; otherwise the exchange sends it with an empty
// value. The refresh doesn't ask this function, it has its own option, OAUTH2_REFRESH_NO_SCOPE.
bool exchangeSkipsScope(std::string_view endpoint, LogBase& log) {
    return hostWords::hasWordNoCase(endpoint, hostWords::kFileHostingApi) ||
           hostWords::hasWordNoCase(endpoint, hostWords::kIntuit) ||
           hostWords::hasWordNoCase(endpoint, hostWords::kDatev) || log.hasUncommonOption("NO_OAUTH2_SCOPE");
}

struct Tokens {
    std::string access;
    std::string refresh;
    std::string type;
};

// Gives nullopt for JSON that doesn't parse, for a content type that fits neither form, and for a
// missing or empty access token. In a value that is returned, refresh and type may still be empty,
// so callers must test them.
std::optional<Tokens> tokensOf(std::string_view responseHeader, std::string_view answer) {
    MimeHeader header(MimeControl{.raw = true});
    LogNull quiet;
    header.loadMimeHeaderText(responseHeader, quiet);
    const std::string contentType = lowerAscii(header.valueOf("Content-Type"));
    const std::string_view body = trimmed(answer);
    Tokens tokens;
    // A body that begins with a brace counts as JSON whatever its content type says:
    // {"access_token":"a"} sent as text/plain would otherwise be read as URL-encoded pairs.
    if (containsSubstring(contentType, "json") || body.starts_with('{')) {
        JsonObject json;
        if (!json.loadJson(body)) return std::nullopt;
        // One prefix serves all three lookups. {"data":{"access_token":"a","refresh_token":"r"}}
        // has no access_token at the top, so the paths become data.access_token and
        // data.refresh_token. When the top level has one, the data object is not consulted, even
        // for a missing refresh token.
        const std::string prefix = json.findAtPath("access_token") ? "" : "data.";
        tokens.access = json.stringOfPath(prefix + "access_token").value_or("");
        tokens.refresh = json.stringOfPath(prefix + "refresh_token").value_or("");
        tokens.type = json.stringOfPath(prefix + "token_type").value_or("");
    } else if (containsSubstring(contentType, "text/plain") ||
               containsSubstring(contentType, "application/x-www-form-urlencoded")) {
        _vnParamSet pairs;
        pairs.loadUrlEncoded(body, true);
        tokens.access = pairs.getParamValue("access_token").value_or("");
        tokens.refresh = pairs.getParamValue("refresh_token").value_or("");
        tokens.type = pairs.getParamValue("token_type").value_or("");
    }
    if (tokens.access.empty()) return std::nullopt;
    return tokens;
}

}  // namespace

// The answer is parsed completely before a member changes, which is what lets a failed call keep
// the earlier tokens. The exchange calls this with the object lock held, so the tokens and the
// state change together.
bool ClsOAuth2::takeTokens(std::string_view responseHeader, std::string_view body) {
    auto tokens = tokensOf(responseHeader, body);
    if (!tokens) return false;
    // A refresh answer that brings no new refresh token leaves the one there is.
    AccessToken = XBurnAfterUsing(tokens->access);
    if (!tokens->refresh.empty()) RefreshToken = XBurnAfterUsing(tokens->refresh);
    TokenType = tokens->type;
    secureClear(tokens->access);
    secureClear(tokens->refresh);
    return true;
}

std::string ClsOAuth2::tokenPath() const {
    const UrlObject url = VantrelUrl::crackUrl(TokenEndpoint);
    return url.path.empty() ? "/" : url.path;
}

bool ClsOAuth2::connectToTokenEndpoint(ClsRest& rest, LogBase& log) {
    // The query part stays out of the log, as it may carry parameters of the caller. Without a '?'
    // find gives npos, and substr then takes the whole string.
    log.LogData("tokenEndpoint", TokenEndpoint.substr(0, TokenEndpoint.find('?')));
    const UrlObject url = VantrelUrl::crackUrl(TokenEndpoint);
    const bool tls = beginsWithIgnoreCase(TokenEndpoint, "https");
    // A port in the URL wins; 0 stands for none and gives 443 for https and 80 otherwise. The
    // scheme is compared without regard to case, so "HTTPS" also gives TLS and 443.
    const int port = url.port != 0 ? url.port : tls ? 443 : 80;
    if (tokenSocket_) {
        ClsSocket& socket = *tokenSocket_;
        // A socket that is already connected is used as it is, with no comparison of its peer to
        // TokenEndpoint. Whoever lends a connected socket must have connected it to the right
        // server.
        if (socket.get_IsConnected()) {
            log.LogInfo("Using existing connection...");
        } else if (!socket.Connect(url.host, port, tls, static_cast<uint32_t>(socket.ConnectTimeoutMs))) {
            log.LogData("socketError", socket.get_LastErrorText());
            return false;
        }
        // Passing true lets the ClsRest reconnect through this same socket if the connection has
        // dropped by the time the request is sent.
        return rest.useConnection(socket, true, log);
    }
    if (rest.Connect(url.host, port, tls, true)) return true;
    log.LogData("connectError", rest.get_LastErrorText());
    return false;
}

void ClsOAuth2::exchangeCodeForToken(Flow& flow, std::string_view code) {
    // The comparison with flow_, made under the lock, keeps a superseded flow from writing its
    // failure into the state of its successor. With a rest object given, that object's error text
    // follows the reason.
    const auto fail = [&](std::string_view reason, ClsRest* rest) {
        CritSecExitor lock(objectLock());
        if (flow_.get() != &flow) return;
        FailureInfo += reason;
        if (rest) FailureInfo += rest->get_LastErrorText();
        AuthFlowState = kFailed;
    };
    const Ref<ClsRest> rest = makeRef<ClsRest>();
    rest->HeartbeatMs = 100;
    {
        // The request object is published before cancelRequested is tested. A cancel that came
        // earlier is seen by the test, and one that comes later can find the request in
        // flow.tokenRest.
        const std::lock_guard lock(flow.restMutex);
        flow.tokenRest = rest;
    }
    if (flow.cancelRequested) return fail("Application cancelled the OAuth2 authorization.", nullptr);

    // The settings are read under the lock; the request goes out without it.
    std::string endpoint, authEndpoint, clientId, redirectUri, resource;
    XBurnAfterUsing secret;
    bool basic = false;
    _vnParamSet extra;
    std::string options;
    {
        CritSecExitor lock(objectLock());
        endpoint = TokenEndpoint;
        authEndpoint = AuthorizationEndpoint;
        clientId = ClientId;
        secret = ClientSecret;
        basic = UseBasicAuth;
        resource = Resource;
        extra = tokenQueryParams_;
        redirectUri = !AppCallbackUrl.empty() ? AppCallbackUrl
                      : !redirectUri_.empty() ? redirectUri_
                                              : "http://localhost:" + std::to_string(ListenPort) + "/";
        options = get_UncommonOptions();
    }
    rest->put_UncommonOptions(options);
    if (!connectToTokenEndpoint(*rest, flow.log)) return fail("Connect to token endpoint failed.\r\n", rest.get());
    LogBase& log = rest->log();
    std::string trace;
    std::string answer;
    bool sent = false;
    // This host word gets a JSON body of four members. The verifier, the redirect URI, the extra
    // parameters and the trace belong to the other branch only.
    if (hostWords::hasWord(endpoint, hostWords::kWix)) {
        std::string body = "{";
        appendJsonMember(body, false, "grant_type", "authorization_code");
        appendJsonMember(body, true, "client_id", clientId);
        appendJsonMember(body, true, "client_secret", secret.getUtf8());
        appendJsonMember(body, true, "code", code);
        body += "}";
        rest->addHeaderInternal("Content-Type", "application/json", false);
        sent = rest->FullRequestString("POST", tokenPath(), body, answer);
        secureClear(body);
    } else {
        // Here traced decides whether the parameter is named in the trace at all, and shown
        // whether its value is. The code appears as "query param: code: ***", and client_secret
        // isn't mentioned.
        const auto add = [&](std::string_view name, std::string_view value, bool traced, bool shown) {
            rest->addQueryParamInternal(name, value, false);
            // The code and the verifier stay out of the trace: either would let its reader take the tokens.
            if (traced)
                trace += "query param: " + std::string(name) + ": " + (shown ? std::string(value) : "***") + "\r\n";
        };
        add("code", code, true, false);
        // The client authenticates in one way per request: with Basic, neither client_id nor
        // client_secret is added as a parameter.
        if (basic || exchangesWithBasic(endpoint)) {
            rest->SetAuthBasic(clientId, secret.getUtf8());
        } else {
            add("client_id", clientId, true, true);
            add("client_secret", secret.getUtf8(), false, false);
        }
        add("redirect_uri", redirectUri, true, true);
        if (!flow.codeVerifier.empty()) add("code_verifier", flow.codeVerifier, true, false);
        if (!exchangeSkipsScope(endpoint, log)) add("scope", "", false, false);
        // The match is on the authorization endpoint, not on the token endpoint that receives the
        // parameter. The option adds it for other servers.
        if (containsSubstringNoCase(authEndpoint, "google") || log.hasUncommonOption("OAUTH2_ACCESS_TYPE_OFFLINE")) {
            add("access_type", "offline", false, false);
        }
        add("grant_type", "authorization_code", true, true);
        if (!resource.empty()) add("resource", resource, false, false);
        for (const StringPair& param : extra.params()) add(param.key, param.value, false, false);
        sent = usesGet(endpoint, log) ? rest->FullRequestNoBody("GET", tokenPath(), answer)
                                      : rest->FullRequestFormUrlEncoded("POST", tokenPath(), answer);
    }
    const XBurnAfterUsing body(answer);
    secureClear(answer);
    {
        CritSecExitor lock(objectLock());
        // The lock was free during the request, so another flow may have taken over; this one's
        // trace must not end up in its FailureInfo. The trace goes in before sent is tested, so
        // that a failure text follows the parameters that led to it.
        if (flow_.get() != &flow) return;
        FailureInfo += trace;
    }
    if (!sent) return fail("HTTP POST to token endpoint failed.\r\n", rest.get());
    const int status = rest->get_ResponseStatusCode();
    CritSecExitor lock(objectLock());
    // Tested again because the lock was released after the trace was added. From here it is held
    // to the end, so the failures below set the members directly instead of going through fail.
    if (flow_.get() != &flow) return;
    // Stored before the status is examined, so the server's answer to a refused exchange can still
    // be read.
    AccessTokenResponse = body;
    if (status != 200 && status != 201) {
        FailureInfo +=
            "HTTP POST to token endpoint received unexpected response.\r\nNon-success response status code "
            "received.\r\nResponse status code: " +
            std::to_string(status) + "\r\n" + rest->get_ResponseStatusText() + "\r\nResponse Header:\r\n" +
            rest->get_ResponseHeader() + "\r\nResponse Body:\r\n" + body.getUtf8() + "\r\n";
        AuthFlowState = kFailed;
        return;
    }
    // The state is 3 only once the tokens are in place, and only when the answer held one.
    if (!takeTokens(rest->get_ResponseHeader(), body.getUtf8())) {
        FailureInfo += "The token endpoint answered without an access token.\r\n";
        AuthFlowState = kFailed;
        return;
    }
    AuthFlowState = kGranted;
}

// Nothing is connected here: the reference is kept until connectToTokenEndpoint needs it, for the
// exchange as well as for a refresh.
bool ClsOAuth2::UseConnection(ClsSocket& socket) {
    MethodFrame call(*this, "UseConnection");
    tokenSocket_ = Ref<ClsSocket>(&socket);
    return call.finish(true);
}

// An empty value removes the header. These headers go out with RefreshAccessToken only, not with
// the code exchange.
bool ClsOAuth2::SetRefreshHeader(Text name, Text value) {
    MethodFrame call(*this, "SetRefreshHeader");
    if (value.empty()) {
        refreshHeaders_.removeParam(name, true);
    } else {
        refreshHeaders_.addParam(name, value, true);
    }
    return call.finish(true);
}

// Runs in the calling thread and leaves AuthFlowState and FailureInfo alone. Success means that
// the answer held an access token, as takeTokens reports.
bool ClsOAuth2::RefreshAccessToken() {
    MethodFrame call(*this, "RefreshAccessToken");
    LogBase& log = call.log();
    const Ref<ClsRest> rest = makeRef<ClsRest>();
    rest->HeartbeatMs = 100;
    rest->put_UncommonOptions(get_UncommonOptions());
    if (!connectToTokenEndpoint(*rest, log)) return call.fail("Failed to connect to token endpoint.");
    for (const StringPair& header : refreshHeaders_.params()) rest->addHeaderInternal(header.key, header.value, false);
    if (log.verbose()) {
        log.LogData("client_id", ClientId);
        log.LogData("tokenEndpoint", TokenEndpoint.substr(0, TokenEndpoint.find('?')));
    }
    rest->addQueryParamInternal("refresh_token", RefreshToken.getUtf8(), false);
    if (!log.hasUncommonOption("OAUTH2_REFRESH_NO_SCOPE")) {
        // The configured Scope is sent only to a kEbay endpoint; others get the parameter with an
        // empty value.
        rest->addQueryParamInternal("scope", hostWords::hasWord(TokenEndpoint, hostWords::kEbay) ? Scope : "", false);
    }
    rest->addQueryParamInternal("grant_type", "refresh_token", false);
    if (UseBasicAuth || refreshesWithBasic(TokenEndpoint)) {
        rest->SetAuthBasic(ClientId, ClientSecret.getUtf8());
    } else {
        rest->addQueryParamInternal("client_id", ClientId, false);
        // A client without a secret sends no client_secret here, whereas the exchange adds the
        // parameter even when it is empty.
        if (!ClientSecret.getUtf8().empty())
            rest->addQueryParamInternal("client_secret", ClientSecret.getUtf8(), false);
    }
    std::string answer;
    bool sent = false;
    if (usesGet(TokenEndpoint, log)) {
        sent = rest->FullRequestNoBody("GET", tokenPath(), answer);
    } else {
        sent = rest->postForm("POST", tokenPath(), answer, call.progress(), log) == ClsRest::FormOutcome::Answered;
    }
    const XBurnAfterUsing body(answer);
    secureClear(answer);
    if (!sent) return call.fail("HTTP POST to token endpoint failed.");
    // Set before the tokens are looked for, so the answer stays readable when it brings none.
    AccessTokenResponse = body;
    // A failed refresh changes no token.
    return call.finish(takeTokens(rest->get_ResponseHeader(), body.getUtf8()));
}

}  // namespace vantrel
