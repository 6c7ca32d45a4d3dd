// OAuth2: the authorization-code flow of a desktop application (RFC 6749, RFC 7636), with a listener on loopback
// that receives the browser's redirect, and the token requests.
#pragma once

#include <atomic>

#include "core/param_set.h"
#include "core/xstring.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsRest;
class ClsSocket;
class ProgressMonitor;

class ClsOAuth2 final : public ClsBase {
public:
    using Text = std::string_view;

    enum State { kIdle = 0, kListening = 1, kRedirected = 2, kGranted = 3, kDenied = 4, kFailed = 5 };

    ClsOAuth2();
    ~ClsOAuth2() override;

    std::atomic<int> AuthFlowState = kIdle;
    bool IncludeNonce = false;
    std::string ResponseType = "code";
    std::string ResponseMode;
    bool CodeChallenge = false;
    std::string Scope;
    std::string ClientId;
    XBurnAfterUsing ClientSecret;
    std::string AuthorizationEndpoint;
    std::string TokenEndpoint;
    std::string FailureInfo;
    XBurnAfterUsing AccessTokenResponse;
    std::string CodeChallengeMethod = "S256";
    std::string RedirectAllowHtml;
    std::string RedirectDenyHtml;
    XBurnAfterUsing AccessToken;
    std::string TokenType;
    XBurnAfterUsing RefreshToken;
    std::string Resource;
    std::string AppCallbackUrl;
    bool UseBasicAuth = false;
    int ListenPort = 0;
    int ListenPortRangeEnd = 0;
    std::string LocalHost = "localhost";

    int get_NonceLength() const { return nonceLength_; }
    /// Kept within 1 to 512; below 1 gives 4.
    void put_NonceLength(int length);

    bool StartAuth(std::string& url);
    bool Monitor();
    bool Cancel();
    bool GetRedirectRequestParam(Text name, std::string& value);
    bool AddAuthQueryParam(Text name, Text value);
    bool AddTokenQueryParam(Text name, Text value);
    bool UseConnection(ClsSocket& socket);
    bool SetRefreshHeader(Text name, Text value);
    bool RefreshAccessToken();

private:
    struct Flow;

    void stopRunningFlow(LogBase& log);
    bool bindListener(const Ref<ClsSocket>& listener, LogBase& log);
    std::string authorizationUrl(std::string_view state, std::string_view challenge, LogBase& log);
    static void runListener(Ref<ClsOAuth2> self, Ref<ClsSocket> listener, std::string state);
    void listen(ClsSocket& listener, std::string_view state, ProgressMonitor& progress);
    void failFlow(std::string_view reason);
    void exchangeCodeForToken(ProgressMonitor& progress);

    bool connectToTokenEndpoint(ClsRest& rest, ProgressMonitor& progress, LogBase& log);
    std::string tokenPath() const;
    bool setClientCredentials(ClsRest& rest, bool basic, bool withEmptySecret, LogBase& log);
    /// Takes the tokens of a good answer; false when it holds no access token.
    bool takeTokens(std::string_view responseHeader);

    int nonceLength_ = 4;
    _vnParamSet authQueryParams_;
    _vnParamSet tokenQueryParams_;
    _vnParamSet refreshHeaders_;
    _vnParamSet redirectParams_;
    std::atomic<bool> cancelRequested_ = false;
    Ref<ClsSocket> tokenSocket_;
    XBurnAfterUsing codeVerifier_;
    std::string redirectUri_;
};

}  // namespace vantrel
