// OAuth2: the authorization-code flow of a desktop application (RFC 6749, RFC 7636), with a listener on loopback
// that receives the browser's redirect, and the token requests.
#pragma once

#include <atomic>
#include <memory>

#include "core/param_set.h"
#include "core/xstring.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsRest;
class ClsSocket;
class ProgressMonitor;
class Socket2;
struct SocketParams;

class ClsOAuth2 final : public ClsBase {
public:
    /// Its listener and token connection are closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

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

    bool stopRunningFlow(LogBase& log);
    bool bindListener(ClsSocket& listener, LogBase& log);
    std::string authorizationUrl(std::string_view state, std::string_view challenge, LogBase& log);
    void runFlow(const std::shared_ptr<Flow>& flow);
    bool answerRedirect(Flow& flow, Socket2& connection, SocketParams& params, std::string& code);
    void failFlow(Flow& flow, std::string_view reason);
    void exchangeCodeForToken(Flow& flow, std::string_view code);

    bool connectToTokenEndpoint(ClsRest& rest, LogBase& log);
    std::string tokenPath() const;
    /// Takes the tokens of a good answer; false, and no change, when it holds no access token.
    bool takeTokens(std::string_view responseHeader, std::string_view body);

    int nonceLength_ = 4;
    _vnParamSet authQueryParams_;
    _vnParamSet tokenQueryParams_;
    _vnParamSet refreshHeaders_;
    _vnParamSet redirectParams_;
    Ref<ClsSocket> tokenSocket_;
    std::string redirectUri_;
    std::shared_ptr<Flow> flow_;
};

}  // namespace vantrel
