#include "net/connection/socks_proxy_server.h"

#include <algorithm>

#include "core/cp1252.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

using namespace socks;

constexpr uint8_t kLoginRejected = 0xFF;
constexpr uint8_t kGeneralFailure = 1;
constexpr uint8_t kHostUnreachable = 4;
constexpr uint8_t kConnectionRefused = 5;
constexpr uint8_t kCommandNotSupported = 7;

uint8_t statusForFailure(int connectFailReason) {
    constexpr int kForwardingRefused = 9;
    switch (connectFailReason) {
        case connect_fail::kRejected: return kConnectionRefused;
        case kForwardingRefused: return kCommandNotSupported;
        case connect_fail::kDnsFailed:
        case connect_fail::kDnsTimeout:
        case connect_fail::kTimeout: return kHostUnreachable;
        default: return kGeneralFailure;
    }
}

void logMethods(ByteView methods, LogBase& log) {
    constexpr std::string_view kNames[] = {"No authentication", "GSSAPI", "Username/Password"};
    LogContextExitor context(log, "ClientSupportedAuthMethods");
    for (const uint8_t method : methods) {
        if (method < std::size(kNames)) {
            log.LogInfo(kNames[method]);
        } else {
            log.LogDataLong("method", method);
        }
    }
}

}  // namespace

bool SocksProxyServer::socksServerInit() {
    LogBase& log = wire_.log;
    LogContextExitor context(log, "socksServerInit");
    uint8_t start[2];
    if (!wire_.receive(start, "Failed to receive first data bytes on SOCKS connection.")) return false;
    if (start[0] != kVersion4 && start[0] != kVersion5) {
        return log.fail("Invalid data on SOCKS4 connection (1st two bytes)");
    }
    version = start[0];
    log.LogInfo("Received SOCKS" + std::to_string(version) + " connect request");
    if (version == kVersion4) return receiveSocks4Request();

    const std::optional<uint8_t> method = selectMethod(start[1]);
    if (!method) return false;
    if (*method == kUsernamePassword) return receiveLogin();
    log.LogError("No SOCKS5 authentication necessary.");
    return receiveSocks5ConnectRequest();
}

bool SocksProxyServer::receiveSocks4Request() {
    LogBase& log = wire_.log;
    const std::optional<int> port = wire_.receivePort("Failed to receive destination port on SOCKS4 connection.");
    if (!port) return false;
    log.LogDataLong("destPort", *port);
    Ipv4Address address;
    if (!wire_.receive(address, "Failed to receive destination IP on SOCKS4 connection.")) return false;
    destination = {formatIpv4(address), *port};
    log.LogData("destIP", destination.host);
    reply_.resize(2);
    reply_.appendUint16_be(static_cast<uint16_t>(*port));
    reply_.append(address);

    std::string userId;
    if (!wire_.socket.readUntilByte(userId, '\0', wire_.timeoutMs, wire_.params, log)) {
        return log.fail("Failed to receive user ID on SOCKS4 connection.");
    }
    userId.pop_back();
    username = ansiToUtf8(userId);
    log.LogData("userID", username);
    state_ = State::requestReceived;
    return true;
}

std::optional<uint8_t> SocksProxyServer::selectMethod(uint8_t methodCount) {
    LogBase& log = wire_.log;
    if (methodCount == 0) return log.fail("Number of SOCKS5 authentication methods = 0");
    DataBuffer methods;
    if (!wire_.receive(methods.extend(methodCount), "Failed to receive auth methods on SOCKS5 connection.")) {
        return std::nullopt;
    }
    logMethods(methods, log);
    const auto offered = [&](uint8_t method) { return std::ranges::find(methods, method) != methods.end(); };
    uint8_t choice = kNoAcceptableMethod;
    if (allowNoAuthentication && offered(kNoAuthentication)) {
        choice = kNoAuthentication;
    } else if (offered(kUsernamePassword)) {
        choice = kUsernamePassword;
    } else {
        log.LogError("No authentication methods match what is supported by this SOCKS5 server.");
    }
    credentialsRequested = choice == kUsernamePassword;
    if (!wire_.send(std::array{kVersion5, choice}, "Failed to send initial SOCKS5 response.")) return std::nullopt;
    methodsRefused = choice == kNoAcceptableMethod;
    if (methodsRefused) return log.fail("No supported authentication methods...");
    return choice;
}

bool SocksProxyServer::receiveLogin() {
    uint8_t loginVersion = 0;
    if (!wire_.receive({&loginVersion, 1}, "Failed to receive 1st byte of auth request on SOCKS5 connection.")) {
        return false;
    }
    const std::optional<DataBuffer> name = wire_.receiveCounted(
        "Failed to receive username length on SOCKS5 connection.", "Failed to receive username on SOCKS5 connection.");
    if (!name) return false;
    const std::optional<DataBuffer> secret = wire_.receiveCounted(
        "Failed to receive password length on SOCKS5 connection.", "Failed to receive password on SOCKS5 connection.");
    if (!secret) return false;
    username = ansiToUtf8(name->text());
    password.setFromAnsi(secret->text());
    state_ = State::loginReceived;
    return true;
}

bool SocksProxyServer::proceedSocks5() {
    LogContextExitor context(wire_.log, "proceedSocks5");
    return wire_.send(std::array{kLoginVersion, kSucceeded},
                      "Failed to send SOCKS5 authentication success response.") &&
           receiveSocks5ConnectRequest();
}

bool SocksProxyServer::receiveSocks5ConnectRequest() {
    LogBase& log = wire_.log;
    LogContextExitor context(log, "receiveSocks5ConnectRequest");
    state_ = State::nothing;
    uint8_t head[4];
    if (!wire_.receive(head, "Failed to receive SOCKS5 connect request (1).")) return false;
    const auto [requestVersion, command, reserved, addressType] = head;
    if (requestVersion != kVersion5) return log.fail("1st byte of SOCKS5 connect request must be 0x05.");
    if (command != kConnect) {
        return log.fail("The SOCKS5 proxy server says that UDP and TCP/IP port binding not yet supported.");
    }
    reply_.assign(std::array<uint8_t, 4>{kVersion5, kSucceeded, 0, addressType});
    if (!receiveSocks5Address(addressType)) return false;
    const std::optional<int> port = wire_.receivePort("Failed to receive destination port on SOCKS5 connection.");
    if (!port) return false;
    log.LogDataLong("destPort", *port);
    destination.port = *port;
    reply_.appendUint16_be(static_cast<uint16_t>(*port));
    state_ = State::requestReceived;
    return true;
}

bool SocksProxyServer::receiveSocks5Address(uint8_t addressType) {
    LogBase& log = wire_.log;
    if (addressType == kIpv4Address) {
        Ipv4Address address;
        if (!wire_.receive(address, "Failed to receive destination IP on SOCKS5 connection.")) return false;
        reply_.append(address);
        destination.host = formatIpv4(address);
        log.LogData("destIP", destination.host);
        return true;
    }
    if (addressType == kDomainName) {
        const std::optional<DataBuffer> name =
            wire_.receiveCounted("Failed to receive domain name length on SOCKS5 connection.",
                                 "Failed to receive domain on SOCKS5 connection.");
        if (!name) return false;
        reply_.appendChar(static_cast<uint8_t>(name->size()));
        reply_.append(*name);
        destination.host = name->text();
        log.LogData("destDomain", destination.host);
        return true;
    }
    if (addressType == kIpv6Address)
        return log.fail("The SOCKS5 proxy server says it does not support IPv6 addresses.");
    log.LogError("Unrecognized address type in SOCKS5 connect request.");
    log.LogDataLong("requestType", addressType);
    return false;
}

bool SocksProxyServer::sendReply(uint8_t status, std::string_view logTag, std::string_view failure) {
    reply_[1] = status;
    if (!logTag.empty()) wire_.log.LogDataHex(logTag, reply_);
    return wire_.send(reply_, failure);
}

bool SocksProxyServer::rejectConnection() {
    LogContextExitor context(wire_.log, "rejectConnection");
    if (state_ == State::loginReceived) {
        return wire_.send(std::array{kLoginVersion, kLoginRejected},
                          "Failed to send SOCKS5 authentication reject response.");
    }
    if (state_ != State::requestReceived) return false;
    if (version == kVersion4) return sendReply(kRejected4, "rejectResponse", "Failed to send SOCKS4 reject response.");
    return sendReply(kCommandNotSupported, wire_.log.verbose() ? "response" : "",
                     "Failed to send SOCKS5 reject response.");
}

bool SocksProxyServer::sendFinalSocksResponse(bool success, int connectFailReason) {
    LogContextExitor context(wire_.log, "sendFinalSocksResponse");
    if (state_ != State::requestReceived) return wire_.log.fail("SOCKS5 handshake not in correct state (3)");
    const std::string_view verboseTag = wire_.log.verbose() ? "response" : "";
    if (version == kVersion4) {
        return success ? sendReply(kGranted4, verboseTag, "Failed to send SOCKS4 success response.")
                       : sendReply(kRejected4, verboseTag, "Failed to send SOCKS4 failed response.");
    }
    if (success) return sendReply(kSucceeded, "response", "Failed to send SOCKS5 connect response.");
    return sendReply(statusForFailure(connectFailReason), verboseTag,
                     "Failed to send SOCKS5 connect response (after failing to connect to server).");
}

}  // namespace vantrel
