// OAuth2: the authorization URL, and the thread that waits on loopback for the browser's redirect.
#include "api/rest/cls_oauth2.h"

#include <cstdlib>
#include <mutex>

#include "api/net/cls_socket.h"
#include "api/rest/cls_rest.h"
#include "api/rest/oauth2_flow.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/logger.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "core/url_encode.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "net/rest/host_words.h"
#include "net/rest/oauth2_pages.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

// Runs the browser part of OAuth2: it builds the authorization URL, listens on loopback for the
// redirect, and hands the returned code to the token exchange. StartAuth makes a Flow with its own
// listener, log, state and code verifier, and starts a detached thread on runFlow. That thread
// accepts one connection, lets answerRedirect check the request and send a page, and records the
// outcome in AuthFlowState. flow_ marks the current flow: a thread whose flow has been replaced
// must leave the results alone. The thread needs the object's lock to finish, so whoever waits for
// it must not hold that lock.
constexpr uint32_t kAcceptWaitMs = 500;
// One receive waits no longer than this, so a cancelled flow is noticed soon even when the browser
// is silent.
constexpr uint32_t kReceiveSliceMs = 100;
/// A browser sends its request at once; one that says nothing for this long is given up.
constexpr uint64_t kMostRequestSilenceMs = 60000;
// Tested before each receive; a request whose start line or header still has no end beyond this
// size ends the flow.
constexpr size_t kMostRequestHeader = 64 * 1024;
// A form body is read only when its length is from 1 to 19999.
constexpr int kMostFormBody = 19999;
constexpr int kStopWaitMs = 2000;

std::string randomBase64Url(size_t count) {
    return toBase64Url(VantrelRand::randomBytes(count));
}

/// The listener threads that run, and whether the process is ending. At exit the threads are told to stop and given
/// a moment, so that none is still at work while the library's own state is torn down.
std::atomic<int> runningListeners = 0;
// Read by the accept loop and the receive loop, which both treat it like a cancelled flow.
std::atomic<bool> processEnding = false;
constexpr int kExitWaitMs = 1500;

void stopListenersAtExit() {
    processEnding = true;
    // Waits in steps of 10 ms and goes on after about 1500 ms even if a thread still runs, so exit
    // is not held up for good.
    for (int waited = 0; runningListeners > 0 && waited < kExitWaitMs; waited += 10) sleepMs(10);
}

void registerExitStop() {
    // A local static is set up once, however many flows start, so the handler is registered a
    // single time. Exit handlers run in reverse order, so this one runs before the destructors of
    // statics that were built before the first flow.
    static const bool registered = std::atexit(stopListenersAtExit) == 0;
    (void)registered;
}

/// The parameters of the browser's request to the redirect address: the form body of a POST, read up to its length,
/// or else the query of the request target.
_vnParamSet redirectRequestParams(std::string_view startLine, std::string_view header, DataBuffer& received,
                                  Socket2& connection, SocketParams& params, LogBase& log) {
    _vnParamSet found;
    if (startLine.starts_with("POST")) {
        size_t at = header.find("Content-Length");
        if (at == header.npos) at = header.find("content-length");
        // Without a length the set stays empty, and with no code in it answerRedirect treats the
        // request as a refusal.
        if (at == header.npos) {
            log.LogInfo("No Content-Length header found.");
        } else {
            // 14 is the length of "Content-Length"; the loop then skips the colon and spaces, so
            // from ": 27" the digits 27 are read.
            at += 14;
            while (at < header.size() && (header[at] == ':' || header[at] == ' ')) ++at;
            const int length = intValue(leadingDigits(header.substr(at)));
            log.LogDataLong("ContentLength", length);
            if (length >= 1 && length <= kMostFormBody) {
                // received may already hold part of the body that arrived with the header, so the
                // loop asks only for what is still missing.
                while (received.size() < static_cast<size_t>(length)) {
                    params.initFlags();
                    const size_t before = received.size();
                    if (!connection.rumReceiveBytesOrBuffered(received, {4096, 5000}, params, log) ||
                        received.size() == before) {
                        break;
                    }
                }
                // A body cut short is not parsed at all, since half a form could give a shortened
                // code or state.
                if (received.size() >= static_cast<size_t>(length)) {
                    found.loadUrlEncoded(asText(received.view().first(static_cast<size_t>(length))), false);
                }
            }
        }
    } else {
        // From "GET /?code=a&state=b HTTP/1.1" this leaves "/?code=a&state=b", and the part after
        // '?' is parsed.
        std::string target(trimmed(startLine.starts_with("GET ") ? startLine.substr(4) : startLine));
        chopAtSubstr(target, " HTTP/1.1");
        const size_t query = target.find('?');
        if (query != target.npos) found.loadUrlEncoded(std::string_view(target).substr(query + 1), false);
    }
    return found;
}

}  // namespace

ClsOAuth2::ClsOAuth2() {
    RedirectAllowHtml = std::string(oauth2Pages::kAllowHtml);
    RedirectDenyHtml = std::string(oauth2Pages::kDenyHtml);
}

ClsOAuth2::~ClsOAuth2() = default;

void ClsOAuth2::put_NonceLength(int length) {
    // Counts bytes, not characters. Below 1 gives 4, so 0 becomes 4, and 600 becomes 512.
    nonceLength_ = length < 1 ? 4 : std::min(length, 512);
}

// Cancels the current flow and waits for its thread to leave the active states. True means that
// there was a flow to cancel, not that its thread has ended, since the wait gives up after
// kStopWaitMs.
bool ClsOAuth2::stopRunningFlow(LogBase& log) {
    std::shared_ptr<Flow> running;
    {
        // The pointer is copied under the lock and the wait runs without it; holding the lock
        // while waiting would keep the thread from recording its end.
        CritSecExitor lock(objectLock());
        running = flow_;
    }
    const int state = AuthFlowState;
    if (!running || (state != kListening && state != kRedirected)) return false;
    running->cancel();
    const uint64_t start = tickCountMs();
    while ((AuthFlowState == kListening || AuthFlowState == kRedirected) && tickCountMs() - start < kStopWaitMs) {
        sleepMs(20);
    }
    log.LogDataLong("afterWaitAuthFlowState", AuthFlowState.load());
    return true;
}

bool ClsOAuth2::bindListener(ClsSocket& listener, LogBase& log) {
    // The redirect comes from a browser on this machine; nobody else may reach the listener.
    listener.put_ClientIpAddress("127.0.0.1");
    bool bound = false;
    // The range counts only when it starts above 0 and ends higher than it starts; 3017 to 3020 is
    // tried as a range, while 3017 with an end of 0 binds that one port.
    if (ListenPort > 0 && ListenPortRangeEnd > ListenPort) {
        const int port = listener.BindAndListenPortRange(ListenPort, ListenPortRangeEnd, 5);
        log.LogDataLong("boundPort", port);
        bound = port > 0;
        if (bound) log.LogInfo("Successfully bound to a port, continuing...");
    } else {
        bound = listener.BindAndListen(ListenPort, 5);
    }
    if (!bound) {
        // The listener is a local object of the flow, so its error text is copied here before it
        // is lost.
        log.LogData("listenerError", listener.get_LastErrorText());
        return log.fail("Failed.");
    }
    log.LogDataLong("listenPort", listener.ListenPort.load());
    log.LogData("appCallbackUrl", AppCallbackUrl);
    return true;
}

bool ClsOAuth2::StartAuth(std::string& url) {
    const int initialState = AuthFlowState;
    _vnLogger waitLog;
    // Comes before the method frame opens, because the old thread may need the object's lock to
    // finish. Its messages go to a separate logger, and the outcome is logged again below.
    const bool stopped = stopRunningFlow(waitLog);
    MethodFrame call(*this, "StartAuth");
    LogBase& log = call.log();
    url.clear();
    log.LogDataLong("initialAuthFlowState", initialState);
    if (stopped) {
        log.LogInfo("A listener background thread was already running.  Canceled it..");
        log.LogDataLong("afterWaitAuthFlowState", AuthFlowState.load());
    }
    AccessToken = XBurnAfterUsing();
    RefreshToken = XBurnAfterUsing();
    TokenType.clear();
    AccessTokenResponse = XBurnAfterUsing();
    FailureInfo.clear();
    // Cuts off an old flow that has not ended yet: failFlow and the end of runFlow compare their
    // flow with flow_ before they change anything.
    flow_ = nullptr;
    AuthFlowState = kIdle;

    auto flow = std::make_shared<Flow>();
    // The thread writes to the flow's own log, since it goes on working after this call has
    // returned.
    flow->log.setVerbose(log.verbose());
    flow->log.setDebugLogFilePath(get_DebugLogFilePath());
    // Fresh random text for each flow; answerRedirect accepts a code only when the redirect brings
    // this same value back.
    flow->state = randomBase64Url(32);
    std::string challenge;
    if (CodeChallenge) {
        // The verifier stays in the flow and the URL gets the challenge. With S256 that is the
        // SHA-256 hash of the verifier in Base64url form; with another method it is the verifier
        // itself.
        flow->codeVerifier = randomBase64Url(32);
        challenge = equalsIgnoreCase(CodeChallengeMethod, "S256")
                        ? toBase64Url(_vnHash::hashBytes(asBytes(flow->codeVerifier), HashId::Sha256))
                        : flow->codeVerifier;
    }
    flow->listener = makeRef<ClsSocket>();
    if (!bindListener(*flow->listener, log)) return call.finish(false);
    if (!AppCallbackUrl.empty()) {
        redirectUri_ = AppCallbackUrl;
    } else if (!LocalHost.empty() && !equalsIgnoreCase(LocalHost, "none")) {
        // The port comes from the listener and not from the ListenPort setting, because a range
        // may have bound a later port.
        redirectUri_ = "http://" + LocalHost + ":" + std::to_string(flow->listener->ListenPort) + "/";
    } else {
        redirectUri_.clear();
    }
    log.LogData("m_redirectUri", redirectUri_);

    url = authorizationUrl(flow->state, challenge, log);
    // Must be set before the thread starts: failFlow ignores a flow that is not flow_, so an early
    // failure would otherwise be lost.
    flow_ = flow;
    registerExitStop();
    // The state is 1 before the caller can look, and stays so until the thread has a connection.
    AuthFlowState = kListening;
    // The thread holds a reference to this object and a share of the flow, so both live until it
    // ends. The reference count check in runFlow relies on this one reference.
    if (!startDetachedThread([self = Ref(this), flow] { self->runFlow(flow); })) {
        // No thread will ever change the state, so it is set back here; Monitor would otherwise
        // wait without end.
        AuthFlowState = kIdle;
        flow_ = nullptr;
        url.clear();
        return call.fail("Failed to start accept thread");
    }
    return call.finish(true);
}

std::string ClsOAuth2::authorizationUrl(std::string_view state, std::string_view challenge, LogBase& log) {
    // The endpoint may carry a query of its own.
    std::string url = AuthorizationEndpoint;
    // An endpoint that already has "?tenant=a" goes on with '&', because a second '?' would not
    // start a new parameter.
    const char first = containsChar(url, '?') ? '&' : '?';
    // Google gives a refresh token for offline access, and the consent prompt makes it do so again
    // for a user who agreed before. ResponseType is not used on this branch.
    if (containsSubstringNoCase(AuthorizationEndpoint, "google")) {
        url += first + std::string("response_type=code&access_type=offline&prompt=consent");
    } else {
        // The default is written into the property itself, so the application sees it there
        // afterwards.
        if (ResponseType.empty()) ResponseType = "code";
        url += first + std::string("response_type=") + ResponseType;
    }
    if (!ResponseMode.empty()) url += "&response_mode=" + ResponseMode;
    if (!Scope.empty()) {
        url += "&scope=" + urlEncodeRfc3986Sb(Scope);
        log.LogData("scope", Scope);
    }
    // Wix uses its own names for the redirect address and the client id.
    const bool wix = hostWords::hasWord(AuthorizationEndpoint, hostWords::kWix);
    if (!redirectUri_.empty()) url += (wix ? "&redirectUrl=" : "&redirect_uri=") + urlEncodeRfc3986Sb(redirectUri_);
    url += (wix ? "&appId=" : "&client_id=") + urlEncodeRfc3986Sb(ClientId);
    log.LogData("clientId", ClientId);
    // The state is Base64url text, which needs no encoding in a query.
    url += "&state=" + std::string(state);
    // nonceLength_ counts bytes, so 4 gives 8 hex digits in the URL.
    if (IncludeNonce) url += "&nonce=" + toHex(VantrelRand::randomBytes(static_cast<size_t>(nonceLength_)));
    log.LogDataLong("codeChallenge", CodeChallenge ? 1 : 0);
    if (CodeChallenge) {
        url += "&code_challenge=" + std::string(challenge) + "&code_challenge_method=" + CodeChallengeMethod;
        log.LogData("codeChallengeMethod", CodeChallengeMethod);
    }
    // Added last and in the order of the list. The value is encoded, but the name goes in as
    // given, so the application must supply one that is fit for a URL.
    for (const StringPair& param : authQueryParams_.params())
        url += "&" + param.key + "=" + urlEncodeRfc3986Sb(param.value);
    // The URL carries the state, which only this flow's browser should know.
    if (log.verbose()) log.LogData("url", url.substr(0, url.find('?')));
    return url;
}

// Records why a flow failed. The reason always reaches the flow's own log, but the object changes
// only while this flow is the current one, so a replaced thread cannot mark its successor as
// failed.
void ClsOAuth2::failFlow(Flow& flow, std::string_view reason) {
    flow.log.LogError(reason);
    CritSecExitor lock(objectLock());
    if (flow_.get() != &flow) return;
    FailureInfo += reason;
    AuthFlowState = kFailed;
}

void ClsOAuth2::runFlow(const std::shared_ptr<Flow>& flowPtr) {
    ++runningListeners;
    // Counts down on every return path. It is declared ahead of the connection and the other
    // locals below, so they are destroyed before the thread stops being counted.
    const std::unique_ptr<std::atomic<int>, void (*)(std::atomic<int>*)> counted(
        &runningListeners, [](std::atomic<int>* count) { --*count; });
    Flow& flow = *flowPtr;
    LogBase& log = flow.log;
    log.LogInfo(
        ".. start of the OAuth2 background thread to wait for the redirect request from the browser on this "
        "localhost ..");
    // Each way out passes through here. The outcome must be set before, since clearing flow_ turns
    // a later failFlow into a no-op.
    const auto finish = [&] {
        if (flow.listener) flow.listener->Close(10);
        log.LogInfo(
            ".. exiting the OAuth2 background thread that waits for the redirect request from the browser on "
            "this localhost ..");
        CritSecExitor lock(objectLock());
        // A newer flow may have taken the place of this one, and its pointer must stay.
        if (flow_.get() == &flow) flow_ = nullptr;
    };
    Ref<ClsSocket> connection;
    // Each accept waits at most 500 ms, so a cancelled flow, the end of the process or a released
    // object is noticed about twice a second.
    while (!connection) {
        connection = flow.listener->AcceptNextConnection(kAcceptWaitMs);
        if (connection) break;
        const int reason = flow.listener->AcceptFailReason;
        if (flow.cancelRequested || processEnding) {
            log.LogInfo(".. application cancelled the OAuth2 authorization ..");
            failFlow(flow, "Application cancelled the OAuth2 authorization.");
            return finish();
        }
        // One reference is the thread's own, taken in StartAuth; when no other is left, nobody can
        // read the result any more.
        if (getRefCount() <= 1) {
            log.LogInfo(".. application reference is gone ..");
            failFlow(flow, "Application reference is gone.");
            return finish();
        }
        // Reasons 5 and 6 let the loop try again; with another reason the flow fails.
        if (reason != 5 && reason != 6) {
            log.LogInfo(".. failed to accept the connection from the localhost browser ..");
            log.LogDataLong("acceptFailReason", reason);
            failFlow(flow, "Socket accept failed, reason = " + std::to_string(reason));
            return finish();
        }
    }
    // One connection is enough, so the listener closes before the request is read and the port is
    // free early.
    flow.listener->Close(100);
    log.LogInfo(".. received the connection from the localhost browser ..");
    AuthFlowState = kRedirected;
    const Ref<Socket2> socket = connection->getConnectionAddRef();
    ProgressMonitor progress;
    SocketParams params(progress);
    std::string code;
    // A connection without a socket counts as not granted.
    const bool granted = socket && answerRedirect(flow, *socket, params, code);
    connection->Close(1);
    // answerRedirect returns false for a broken connection as well as for a refusal. The failed
    // state tells them apart, and without this test a read error would be recorded as denied.
    if (AuthFlowState == kFailed) return finish();
    if (granted) {
        log.LogInfo(".. the user granted authorization, exchanging the \"code\" for an access token ..");
        exchangeCodeForToken(flow, code);
        // The code can be exchanged for a token, so the local copy is wiped once it has been used.
        secureClear(code);
    } else {
        log.LogInfo(".. the user denied authorization ..");
        CritSecExitor lock(objectLock());
        if (flow_.get() == &flow) AuthFlowState = kDenied;
    }
    finish();
}

// Reads requests from the browser until one is not for the favicon, answers it with the allow or
// deny page, and returns true only when a code came with the right state. On false, runFlow looks
// at AuthFlowState to learn whether it was a refusal or a failure.
bool ClsOAuth2::answerRedirect(Flow& flow, Socket2& connection, SocketParams& params, std::string& code) {
    LogBase& log = flow.log;
    DataBuffer received;
    const auto receiveUntil = [&](std::string_view marker, size_t& end, std::string_view failure) {
        uint64_t silentSince = tickCountMs();
        for (;;) {
            // Looks before it receives, because one receive may have brought the start line and
            // the whole header together.
            const size_t at = asText(received.view()).find(marker);
            if (at != std::string_view::npos) {
                end = at + marker.size();
                return true;
            }
            if (received.size() > kMostRequestHeader || flow.cancelRequested || processEnding) break;
            params.initFlags();
            const size_t before = received.size();
            if (!connection.rumReceiveBytesOrBuffered(received, {4096, kReceiveSliceMs}, params, log)) {
                // A timeout alone lets the wait go on until nothing has come for 60 seconds;
                // another receive error ends it at once.
                if (!params.hasOnlyTimeout() || tickCountMs() - silentSince > kMostRequestSilenceMs) break;
            } else if (received.size() == before) {
                // A receive that succeeds without new bytes would otherwise repeat without end.
                break;
            } else {
                // The limit is on silence and not on the whole request, so a slow browser that
                // keeps sending is not cut off.
                silentSince = tickCountMs();
            }
        }
        failFlow(flow, std::string(failure) + "reason = " + std::to_string(params.connectionClosed ? 3 : 1));
        return false;
    };
    for (;;) {
        size_t lineEnd = 0;
        size_t headerEnd = 0;
        if (!receiveUntil("\r\n", lineEnd, "Socket read start line failed, ")) {
            log.LogInfo(".. failed to read the Start Line of the incoming HTTP request ..");
            return false;
        }
        if (!receiveUntil("\r\n\r\n", headerEnd, "Socket read request header failed, ")) {
            log.LogInfo(".. failed to read the Request Header of the incoming HTTP request ..");
            return false;
        }
        // lineEnd lies behind the line break, so 2 is taken off: "GET / HTTP/1.1" ends at 16 with
        // its break and gives 14 characters.
        const std::string startLine(asText(received.view().first(lineEnd - 2)));
        const std::string header(asText(received.view().subspan(lineEnd, headerEnd - lineEnd)));
        // What is left is the start of a form body or of the next request, and the code below
        // continues from it.
        received.removeHead(headerEnd);
        // The start line holds the code and the state, so neither goes into the log.
        log.LogData("receivedStartLine", startLine.substr(0, startLine.find('?')));
        // Browsers ask for this icon on their own. Taken for the redirect, it would have no code
        // and the flow would end as denied, so it is answered and the next request on the same
        // connection is read.
        if (startLine.starts_with("GET /favicon.ico")) {
            log.LogInfo(
                "Received a GET /favicon.ico, will respond with 200 response and will read the next incoming "
                "request..");
            log.LogInfo("sendingFavIconResponse");
            if (!connection.sendBytes(asBytes(oauth2Pages::faviconResponse()), 30000, params, log)) {
                log.LogInfo(".. failed to send the Response Header to the localhost browser ..");
                failFlow(flow, "Socket send response header failed, reason = 1");
                return false;
            }
            AuthFlowState = kRedirected;
            continue;
        }
        const _vnParamSet params2 = redirectRequestParams(startLine, header, received, connection, params, log);
        const auto stateValue = params2.getParamValue("state");
        const auto codeValue = params2.getParamValue("code");
        // Both values must be there and the state must equal that of this flow. A code with
        // another state gets the deny page and is never exchanged.
        const bool granted = codeValue.has_value() && stateValue.has_value() && *stateValue == flow.state;
        if (!codeValue) log.LogInfo(".. did not find the \"code\" query parameter in the Start Line ..");
        {
            CritSecExitor lock(objectLock());
            // Stored for a refusal too, so the application can read what the server sent in place
            // of a code through GetRedirectRequestParam.
            if (flow_.get() == &flow) redirectParams_ = params2;
        }
        std::string page;
        {
            // The page is copied under the lock and sent without it, so a slow browser does not
            // block the application's calls.
            CritSecExitor lock(objectLock());
            page = granted ? RedirectAllowHtml : RedirectDenyHtml;
        }
        // Content-Length counts the bytes of the page, and "Connection: close" fits runFlow, which
        // closes the connection after this one answer.
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
            std::to_string(page.size()) + "\r\n\r\n" + page;
        log.LogInfo("sendingResponseHeader");
        if (!connection.sendBytes(asBytes(answer), 30000, params, log)) {
            log.LogInfo(".. failed to send the Response Header to the localhost browser ..");
            failFlow(flow, "Socket send response header failed, reason = 1");
            return false;
        }
        // The code is handed over only after the page was sent; when sending fails, the flow fails
        // and no exchange takes place.
        if (granted) code = std::string(*codeValue);
        return granted;
    }
}

bool ClsOAuth2::GetRedirectRequestParam(Text name, std::string& value) {
    MethodFrame call(*this, "GetRedirectRequestParam");
    const auto found = redirectParams_.getParamValue(name);
    // value keeps its old content when the redirect had no such parameter.
    if (!found) return call.finish(false);
    value = std::string(*found);
    return call.finish(true);
}

bool ClsOAuth2::AddAuthQueryParam(Text name, Text value) {
    MethodFrame call(*this, "AddAuthQueryParam");
    // authorizationUrl reads this list while StartAuth runs, so parameters added later count only
    // for the next flow.
    authQueryParams_.addParam(name, value, false);
    return call.finish(true);
}

bool ClsOAuth2::AddTokenQueryParam(Text name, Text value) {
    MethodFrame call(*this, "AddTokenQueryParam");
    tokenQueryParams_.addParam(name, value, false);
    return call.finish(true);
}

// Waits until the flow has left its active states, and returns at once when none is active. True
// means that the waiting is over, not that access was granted: a denied or failed flow gives true
// as well, so the caller must look at AuthFlowState.
bool ClsOAuth2::Monitor() {
    {
        // The frame has a scope of its own, so that it is closed before the waiting starts.
        MethodFrame call(*this, "Monitor");
        call.log().LogDataLong("authFlowState", AuthFlowState.load());
    }
    // No lock while waiting: the thread needs it to finish.
    while (AuthFlowState == kListening || AuthFlowState == kRedirected) {
        // An abort ends only this wait; the flow goes on until it finishes or Cancel is called.
        if (log().abortRequested()) {
            CritSecExitor lock(objectLock());
            log().LogError("Aborted by application callback.");
            return false;
        }
        sleepMs(50);
    }
    CritSecExitor lock(objectLock());
    log().LogDataLong("finalAuthFlowState", AuthFlowState.load());
    return true;
}

// Asks the flow to stop and returns without waiting. The thread sees the request after its current
// accept or receive wait, and Monitor can be used to wait for that. With no flow running the call
// still succeeds.
bool ClsOAuth2::Cancel() {
    MethodFrame call(*this, "Cancel");
    call.log().LogDataLong("authFlowState", AuthFlowState.load());
    if (flow_) flow_->cancel();
    return call.finish(true);
}

}  // namespace vantrel
