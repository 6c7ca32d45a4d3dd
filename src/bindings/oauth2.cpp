#include "api/net/cls_socket.h"
#include "api/rest/cls_oauth2.h"
#include "api/runtime/task_members.h"
#include "core/string_edit.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

constexpr std::string_view kEnds = " \t\r\n";

template <auto member>
std::string getText(ClsOAuth2& self) {
    return std::string(std::string_view(self.*member));
}

/// These settings lose blanks and line ends at both ends.
template <auto member>
void putTrimmed(ClsOAuth2& self, std::string_view value) {
    using Value = std::remove_cvref_t<decltype(self.*member)>;
    self.*member = Value(trimmed(value, kEnds));
}

template <auto member>
Member trimmedText(std::string_view name, std::string_view summary) {
    return property<getText<member>, putTrimmed<member>>(name, summary);
}

}  // namespace

const PythonType oauth2Type = type<ClsOAuth2>("OAuth2", "The authorization-code flow of OAuth 2.0, with a listener on this machine for the browser's redirect.", {
    logMembers(), optionMembers(), sleepMembers(), taskCallerMembers<ClsOAuth2>(),
}, {
    action<&ClsOAuth2::StartAuth>("StartAuth()", "Starts the listener and returns the URL to open in a browser.").withoutLock(),
    action<&ClsOAuth2::Monitor>("Monitor()", "Waits until the flow has ended.").withoutLock(),
    action<&ClsOAuth2::Cancel>("Cancel()", "Stops the flow."),
    action<&ClsOAuth2::GetRedirectRequestParam>("GetRedirectRequestParam(name)", "A parameter of the browser's redirect."),
    action<&ClsOAuth2::AddAuthQueryParam>("AddAuthQueryParam(name, value)", "A further parameter of the authorization URL."),
    action<&ClsOAuth2::AddTokenQueryParam>("AddTokenQueryParam(name, value)", "A further parameter of the code exchange."),
    action<&ClsOAuth2::UseConnection>("UseConnection(connection)", "Token requests go over this Socket.").withoutLock(),
    action<&ClsOAuth2::SetRefreshHeader>("SetRefreshHeader(name, value)", "A header field of RefreshAccessToken; an empty value removes it."),
    action<&ClsOAuth2::RefreshAccessToken>("RefreshAccessToken()", "Renews the access token with the refresh token."),
    trimmedText<&ClsOAuth2::AccessToken>("AccessToken", "The access token."),
    trimmedText<&ClsOAuth2::RefreshToken>("RefreshToken", "The refresh token."),
    trimmedText<&ClsOAuth2::TokenType>("TokenType", "The token type of the token answer."),
    readOnlyField<&ClsOAuth2::AccessTokenResponse>("AccessTokenResponse", "The body of the last token answer."),
    readOnlyField<&ClsOAuth2::FailureInfo>("FailureInfo", "Why the flow failed, and the steps of the code exchange."),
    readOnlyField<&ClsOAuth2::AuthFlowState>("AuthFlowState", "0 idle, 1 waiting for the browser, 2 redirected, 3 granted, 4 denied, 5 failed.").withoutLock(),
    trimmedText<&ClsOAuth2::AuthorizationEndpoint>("AuthorizationEndpoint", "The authorization endpoint."),
    trimmedText<&ClsOAuth2::TokenEndpoint>("TokenEndpoint", "The token endpoint."),
    trimmedText<&ClsOAuth2::ClientId>("ClientId", "The client id."),
    trimmedText<&ClsOAuth2::ClientSecret>("ClientSecret", "The client secret."),
    trimmedText<&ClsOAuth2::Scope>("Scope", "The scopes asked for."),
    field<&ClsOAuth2::Resource>("Resource", "The resource parameter of the code exchange."),
    field<&ClsOAuth2::ResponseType>("ResponseType", "The response_type; code by default."),
    field<&ClsOAuth2::ResponseMode>("ResponseMode", "The response_mode, sent when not empty."),
    field<&ClsOAuth2::CodeChallenge>("CodeChallenge", "Whether PKCE is used."),
    trimmedText<&ClsOAuth2::CodeChallengeMethod>("CodeChallengeMethod", "S256, or anything else for plain."),
    field<&ClsOAuth2::IncludeNonce>("IncludeNonce", "Whether the authorization URL has a random nonce."),
    property<&ClsOAuth2::get_NonceLength, &ClsOAuth2::put_NonceLength>("NonceLength", "The random bytes of the nonce, 1 to 512."),
    field<&ClsOAuth2::ListenPort>("ListenPort", "The local port to listen on; 0 for any."),
    field<&ClsOAuth2::ListenPortRangeEnd>("ListenPortRangeEnd", "The last port of a range to listen on."),
    trimmedText<&ClsOAuth2::LocalHost>("LocalHost", "The host of the redirect URI; empty or none for no redirect URI."),
    trimmedText<&ClsOAuth2::AppCallbackUrl>("AppCallbackUrl", "A redirect URI to use instead of the listener's."),
    field<&ClsOAuth2::RedirectAllowHtml>("RedirectAllowHtml", "The page shown to the browser on a grant."),
    field<&ClsOAuth2::RedirectDenyHtml>("RedirectDenyHtml", "The page shown to the browser on a denial."),
    field<&ClsOAuth2::UseBasicAuth>("UseBasicAuth", "Whether the client credentials go as Basic authentication."),
});

}  // namespace vantrel
