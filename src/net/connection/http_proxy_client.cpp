#include "net/connection/http_proxy_client.h"

#include <algorithm>

#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "mime/http_response_header.h"
#include "net/auth/ntlm.h"
#include "net/socket/ip_address.h"

namespace vantrel {
namespace {

constexpr int kOk = httpStatus::kOk;
constexpr int kAuthenticationRequired = httpStatus::kProxyAuthenticationRequired;

// These proxies remember an NTLM logon, but run TLS only on a connection that comes after it.
constexpr std::string_view kIsaServerMark = "ISA Server requires authorization";
constexpr std::string_view kWinGateMark = "WinGate Engine";

std::string masked(std::string_view header, std::string_view field) {
    std::string text(header);
    replaceBetween(text, field, "\r\n", " ****", false);
    return text;
}

/// The challenge of a Proxy-Authenticate field of that scheme: what follows its name, or nothing.
std::optional<std::string_view> challengeOf(const HttpResponseHeader& header, std::string_view scheme) {
    for (const MimeField& field : header.fields.fields()) {
        if (!field.nameEquals("Proxy-Authenticate")) continue;
        const std::string_view value = trimmed(field.value());
        const std::string_view name = firstWord(value);
        if (equalsIgnoreCase(name, scheme)) return trimmed(value.substr(name.size()));
    }
    return std::nullopt;
}

/// What a 407 answer offers.
struct Offer {
    bool basic = false;
    bool needsFreshConnection = false;
};

class TunnelOpener {
public:
    TunnelOpener(VantrelSocket& socket, const HttpTunnelRequest& request, _clsTcp& settings, SocketParams& params,
                 LogBase& log)
        : socket_(socket),
          request_(request),
          settings_(settings),
          params_(params),
          log_(log),
          proxy_(settings.getEffectiveProxy(request.tls, log)),
          method_(trimmed(settings.HttpProxyAuthMethod)) {}

    bool open();

private:
    bool checkRequest();
    bool connectWithRetry();
    bool finish(bool success);

    bool connectToProxy();
    std::string requestText(std::string_view basicCredentials, std::string_view ntlmMessage) const;
    bool sendRequest(std::string_view text);
    bool plainConnect();
    Offer readOffer();

    bool proxyConnectNtlm();
    std::optional<std::string> receiveChallenge();
    bool wantsReconnect() const { return request_.tls && needsFreshConnection_; }

    bool readHeader();
    int status() const { return parsed_.statusCode; }
    bool dropBody();
    bool dropChunkedBody();
    bool dropBytes(uint64_t count);
    const std::string& header() const { return params_.proxyResponseHeader; }

    VantrelSocket& socket_;
    const HttpTunnelRequest& request_;
    const _clsTcp& settings_;
    SocketParams& params_;
    LogBase& log_;
    HostAndPort proxy_;
    std::string method_;
    HttpResponseHeader parsed_;
    bool basicForbidden_ = false;
    bool needsFreshConnection_ = false;
};

bool TunnelOpener::checkRequest() {
    log_.LogData("proxyHostname", proxy_.host);
    log_.LogDataLong("proxyPort", proxy_.port);
    if (method_.empty()) {
        log_.LogInfo("No proxy authentication method specified.");
    } else {
        log_.LogData("proxyAuthMethod", method_);
    }
    if (!settings_.HttpProxyUsername.empty()) log_.LogData("proxyUsername", settings_.HttpProxyUsername);
    if (proxy_.port == 0 || proxy_.host.empty()) return log_.fail("No HTTP proxy hostname and/or port");
    if (request_.host.empty() || containsCharInRange(request_.host, 0, ' ') || containsChar(request_.host, '\x7F')) {
        return log_.fail("The hostname is empty, or has blanks or control characters.");
    }
    return isValidPort(request_.port) || log_.fail("A port must be from 0 to 65535.");
}

bool TunnelOpener::open() {
    if (!checkRequest()) return false;
    if (equalsIgnoreCase(method_, "ntlm") && !settings_.HttpProxyUsername.empty()) {
        const bool success = proxyConnectNtlm();
        log_.LogInfo(success ? "NTLM proxy connect success" : "NTLM proxy connect failed");
        if (!success || !wantsReconnect()) return success;
        basicForbidden_ = true;
    }
    return connectWithRetry();
}

bool TunnelOpener::finish(bool success) {
    log_.LogInfo(success ? "HTTP proxy connect success" : "HTTP proxy connect failed");
    return success;
}

bool TunnelOpener::connectWithRetry() {
    for (bool retried = false;; retried = true) {
        if (!plainConnect()) return false;
        const int code = status();
        if (code == kOk) return finish(true);
        if (code != kAuthenticationRequired) {
            log_.LogError("Non-success CONNECT response.");
            log_.LogData("firstResponseLine", firstLine(header()));
            return finish(false);
        }
        const Offer offer = readOffer();
        if (equalsIgnoreCase(method_, "ntlm") || !offer.basic) {
            log_.LogInfo("Re-trying with NTLM proxy authentication...");
            const bool success = proxyConnectNtlm();
            needsFreshConnection_ |= offer.needsFreshConnection;
            if (!success || !wantsReconnect() || retried) return finish(success);
            basicForbidden_ = true;
        } else {
            method_ = "Basic";
            if (retried) return finish(false);
            log_.LogInfo("Re-sending with Basic Authorization header...");
        }
    }
}

bool TunnelOpener::connectToProxy() {
    return socket_.connectSocket(proxy_.host, proxy_.port, settings_, params_, log_) ||
           log_.fail("Failed to connect to HTTP proxy server.");
}

std::string TunnelOpener::requestText(std::string_view basicCredentials, std::string_view ntlmMessage) const {
    std::string host(request_.host);
    if (containsChar(host, ':') && !host.starts_with('[')) host = '[' + host + ']';
    std::string text = "CONNECT " + host + ':' + std::to_string(request_.port) + " HTTP/1.1\r\n";
    text += "Connection: Keep-Alive\r\nProxy-Connection: Keep-Alive\r\n";
    if (!basicCredentials.empty()) text.append("Proxy-Authorization: Basic ").append(basicCredentials).append("\r\n");
    text += "Host: " + host + "\r\n";
    if (!ntlmMessage.empty()) text.append("Proxy-Authorization: NTLM ").append(trimmed(ntlmMessage)).append("\r\n");
    return text + "\r\n";
}

bool TunnelOpener::sendRequest(std::string_view text) {
    return socket_.sendBytes(asBytes(text), request_.timeoutMs, params_, log_) ||
           log_.fail("Failed to send CONNECT request.");
}

/// One request without NTLM on a new connection, and its whole answer.
bool TunnelOpener::plainConnect() {
    if (!connectToProxy()) return false;
    std::string credentials;
    if (!basicForbidden_ && equalsIgnoreCase(method_, "Basic") && !settings_.HttpProxyUsername.empty()) {
        credentials = toBase64(asBytes(settings_.HttpProxyUsername + ':' + settings_.HttpProxyPassword.getUtf8()));
    }
    const std::string request = requestText(credentials, {});
    log_.LogData("connectRequest", masked(request, "Proxy-Authorization:"));
    if (!sendRequest(request)) return false;
    if (!readHeader()) return log_.fail("Failed to read CONNECT response.");
    log_.LogDataTrimmed("connectResponseHeader", masked(header(), "Proxy-Authenticate:"));
    // A tunnel begins right after the header of a 2xx: no body, whatever the fields claim (RFC 9110, 9.3.6).
    if (!parsed_.isSuccess() && !dropBody()) return false;
    log_.LogData("firstLine", firstLine(header()));
    return true;
}

Offer TunnelOpener::readOffer() {
    params_.failConnect(connect_fail::kProxyAuthentication);
    log_.LogInfo("Proxy authentication is required.");
    log_.LogDataTrimmed("proxyResponseHeader", masked(header(), "Proxy-Authenticate:"));
    const Offer offer = {challengeOf(parsed_, "Basic").has_value(), containsSubstring(header(), kIsaServerMark)};
    if (offer.basic) log_.LogInfo("The server supports the Basic proxy authentication method.");
    if (challengeOf(parsed_, "NTLM")) {
        log_.LogInfo("The server supports the NTLM proxy authentication method.");
    }
    return offer;
}

bool TunnelOpener::proxyConnectNtlm() {
    LogContextExitor context(log_, "proxyConnectNtlm");
    NtlmEngine ntlm =
        NtlmEngine::forLogon(settings_.HttpProxyDomain, settings_.HttpProxyUsername, settings_.HttpProxyPassword);
    std::string message;
    if (!connectToProxy() || !ntlm.genType1Msg(message, log_)) return false;
    const std::string firstRequest = requestText({}, message);
    log_.LogData("ConnectRequest", firstRequest);
    log_.LogInfo("Sending CONNECT with NTLM Type1 message to proxy...");
    const std::optional<std::string> challenge = sendRequest(firstRequest) ? receiveChallenge() : std::nullopt;
    if (!challenge) return false;

    log_.LogData("NtlmChallenge", *challenge);
    if (!ntlm.genType3(*challenge, message, log_)) return log_.fail("Failed to generate NTLM Type 3 message.");
    log_.LogInfo("Sending CONNECT with NTLM Type3 message to proxy...");
    if (!sendRequest(requestText({}, message))) return false;
    if (!readHeader()) return log_.fail("Failed to read CONNECT response.");
    if (log_.verbose()) log_.LogData("type3ResponseHeader", header());
    if (!parsed_.isSuccess() && !dropBody()) return false;
    if (status() == kAuthenticationRequired) params_.failConnect(connect_fail::kProxyAuthentication);
    return status() == kOk;
}

std::optional<std::string> TunnelOpener::receiveChallenge() {
    log_.LogInfo("Receiving NTLM TYPE2 message from proxy...");
    if (!readHeader()) {
        log_.LogError("Failed to read CONNECT NTLM TYPE1 response.");
        log_.LogDataLong("numBytesReceived", header().size());
        log_.LogData("responseData", header());
        return std::nullopt;
    }
    needsFreshConnection_ = containsSubstring(header(), kWinGateMark) || containsSubstring(header(), kIsaServerMark);
    if (log_.verbose()) log_.LogData("type1ResponseHeader", header());
    if (!dropBody()) return std::nullopt;
    const std::optional<std::string_view> challenge = challengeOf(parsed_, "NTLM");
    if (!challenge || challenge->empty()) {
        params_.failConnect(connect_fail::kProxyAuthentication);
        log_.LogError("Error response from CONNECT request. (2)");
        log_.LogData("ConnectResponse", header());
        return std::nullopt;
    }
    return std::string(*challenge);
}

bool TunnelOpener::readHeader() {
    params_.proxyResponseHeader.clear();
    parsed_.clear();
    if (!socket_.readUntilEmptyLine(params_.proxyResponseHeader, request_.timeoutMs, params_, log_)) return false;
    // What is no HTTP answer keeps the status 0, which no caller takes for success.
    if (!parsed_.loadResponseHeader(header(), log_)) parsed_.statusCode = 0;
    return true;
}

bool TunnelOpener::dropBody() {
    if (!parsed_.isChunked()) return dropBytes(parsed_.contentLength.value_or(0));
    log_.LogInfo("Reading chunked HTTP proxy response...");
    const bool wasSuspended = std::exchange(params_.progress.percentSuspended, true);
    const bool success = dropChunkedBody();
    params_.progress.percentSuspended = wasSuspended;
    if (success) return true;
    socket_.closeSocketNow();
    return log_.fail("Failed to read chunked response.");
}

bool TunnelOpener::dropChunkedBody() {
    for (;;) {
        std::string line;
        if (!socket_.readCrlfLine(line, request_.timeoutMs, params_, log_)) {
            return log_.fail("Failed to get chunked HTTP proxy response (1)");
        }
        const uint32_t size = hexStrToUint32(line);
        if (size == 0) return socket_.readUntilEmptyLine(line, request_.timeoutMs, params_, log_);
        if (!dropBytes(size)) return log_.fail("Failed to get chunked HTTP proxy response (2)");
        if (!dropBytes(2)) return log_.fail("Failed to get chunked HTTP proxy response (3)");
    }
}

bool TunnelOpener::dropBytes(uint64_t count) {
    uint8_t dropped[4096];
    while (count > 0) {
        const size_t size = std::min<uint64_t>(count, sizeof dropped);
        if (!socket_.receiveExact({dropped, size}, request_.timeoutMs, params_, log_)) return false;
        count -= size;
    }
    return true;
}

}  // namespace

bool httpProxyConnect(VantrelSocket& socket, const HttpTunnelRequest& request, _clsTcp& settings, SocketParams& params,
                      LogBase& log) {
    LogContextExitor context(log, "httpProxyConnect");
    params.initFlags();
    return TunnelOpener(socket, request, settings, params, log).open();
}

}  // namespace vantrel
