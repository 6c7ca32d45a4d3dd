#include "net/connection/socks_client.h"

#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "net/connection/socks_wire.h"
#include "net/socket/resolver.h"

namespace vantrel {
namespace {

using namespace socks;

void logProxy(const _clsTcp& settings, LogBase& log) {
    log.LogData("socksHostname", settings.SocksHostname);
    log.LogDataLong("socksPort", settings.SocksPort);
}

/// `protocol` is "SOCKS4" or "SOCKS5".
bool checkSettings(const std::string& protocol, int port, const _clsTcp& settings, SocketParams& params, LogBase& log) {
    {
        LogContextExitor context(log, protocol);
        logProxy(settings, log);
        log.LogData("socksUsername", settings.SocksUsername);
    }
    if (settings.SocksPort == 0 || settings.SocksHostname.empty()) {
        return log.fail("No " + protocol + " hostname and/or port");
    }
    if (!isValidPort(port)) return log.fail("A port must be from 0 to 65535.");
    params.progress.progressInfo(protocol == "SOCKS4" ? "Socks4Connect" : "Socks5Connect",
                                 settings.SocksHostname + ':' + std::to_string(port));
    return true;
}

bool connectToProxy(const std::string& protocol, const Wire& wire, const _clsTcp& settings) {
    if (wire.socket.connectSocket(settings.SocksHostname, settings.SocksPort, settings, wire.params, wire.log)) {
        return true;
    }
    wire.log.LogError("Failed to connect to " + protocol + " server.");
    logProxy(settings, wire.log);
    return false;
}

std::optional<Ipv4Address> socks4Destination(std::string_view host, uint32_t limitMs, SocketParams& params,
                                             LogBase& log) {
    const std::optional<std::string> text = dnsLookup(host, limitMs, params, log);
    if (!text) {
        log.LogError("DNS lookup of target hostname failed. (for SOCKS4)");
        log.LogData("hostname", host);
        return std::nullopt;
    }
    const std::optional<Ipv4Address> address = parseIpv4(*text);
    if (!address) {
        log.LogError("Invalid SOCKS4 destination IP address");
        log.LogData("ipAddr", *text);
    }
    return address;
}

bool appendCounted(DataBuffer& message, std::string_view text, std::string_view what, LogBase& log) {
    if (text.size() > UINT8_MAX) return log.fail("The SOCKS5 " + std::string(what) + " is longer than 255 bytes.");
    message.appendChar(static_cast<uint8_t>(text.size()));
    message.append(text);
    return true;
}

/// A name without dots is probably known only to this machine.
std::string socks5Destination(std::string_view host, const Wire& wire) {
    LogBase& log = wire.log;
    if (containsChar(host, '.')) return std::string(trimmed(host));
    log.LogInfo("Dest hostname has no dot chars. Perhaps it is a name ffrom the hosts file on this machine.");
    // The lookup would cut an IPv6 literal at its first colon and take what is left for another host.
    const std::optional<std::string> address =
        containsChar(host, ':') ? std::nullopt : dnsLookup(host, wire.timeoutMs, wire.params, log);
    if (address && log.verbose()) log.LogData("usingIpAddress", *address);
    return address.value_or(std::string(trimmed(host)));
}

std::optional<DataBuffer> socks5ConnectRequest(const std::string& destination, int port, LogBase& log) {
    if (destination.empty()) return log.fail("No target hostname for SOCKS5 connection.");
    DataBuffer request(std::array<uint8_t, 3>{kVersion5, kConnect, 0});
    if (destination.find_first_not_of("0123456789.") != std::string::npos) {
        if (log.verbose()) {
            log.LogInfo("Sending the following dest hostname (i.e. domain) to SOCKS server...");
            log.LogData("destHostname", destination);
        }
        request.appendChar(kDomainName);
        if (!appendCounted(request, destination, "hostname", log)) return std::nullopt;
    } else if (const std::optional<Ipv4Address> address = parseIpv4(destination)) {
        if (log.verbose()) {
            log.LogInfo("Sending the following IP address to the SOCKS server...");
            for (size_t i = 0; i < address->size(); ++i) log.LogDataLong('a' + std::to_string(i + 1), (*address)[i]);
        }
        request.appendChar(kIpv4Address);
        request.append(*address);
    } else {
        log.LogError("Invalid SOCKS5 destination IP address");
        log.LogData("ipAddress3", destination);
        return std::nullopt;
    }
    request.appendUint16_be(static_cast<uint16_t>(port));
    return request;
}

bool sendLogin(const Wire& wire, const _clsTcp& settings) {
    LogBase& log = wire.log;
    if (settings.SocksUsername.empty()) return log.fail("SOCKS5 username is empty.");
    if (settings.SocksPassword.isEmpty()) return log.fail("SOCKS5 password is empty.");
    DataBuffer request;
    request.setSecure();
    request.appendChar(kLoginVersion);
    std::string password = settings.SocksPassword.getAnsi();
    const bool fits = appendCounted(request, utf8ToAnsi(settings.SocksUsername), "username", log) &&
                      appendCounted(request, password, "password", log);
    secureClear(password);

    uint8_t reply[2];
    if (!fits || !wire.send(request, "Failed to send username/password to SOCKS5 server.") ||
        !wire.receive(reply, "Failed to receive username/password reply from SOCKS5 server.")) {
        return false;
    }
    if (reply[1] == kSucceeded) return true;
    log.LogError("SOCKS5 server rejected username/password");
    log.LogData("username", settings.SocksUsername);
    return false;
}

bool authenticate(const Wire& wire, const _clsTcp& settings) {
    constexpr uint8_t kAnonymousGreeting[] = {kVersion5, 1, kNoAuthentication};
    constexpr uint8_t kLoginGreeting[] = {kVersion5, 2, kNoAuthentication, kUsernamePassword};
    LogBase& log = wire.log;
    const bool hasLogin = !settings.SocksUsername.empty() && !settings.SocksPassword.isEmpty();
    if (!hasLogin) log.LogInfo("No SOCKS5 username and/or password, requesting No-Authentication...");
    uint8_t reply[2];
    if (!wire.send(hasLogin ? ByteView(kLoginGreeting) : ByteView(kAnonymousGreeting),
                   "Failed to send version identifier to SOCKS5 server.") ||
        !wire.receive(reply, "Failed to receive method-select reply from SOCKS5 server.")) {
        return false;
    }
    switch (const uint8_t method = reply[1]) {
        case kNoAuthentication:
            if (log.verbose()) log.LogInfo("SOCKS5 server is allowing no authentication.");
            return true;
        case kUsernamePassword:
            if (log.verbose()) log.LogInfo("SOCKS5 server selected username/password authentication.");
            return sendLogin(wire, settings);
        default:
            log.LogError("No acceptable SOCKS5 methods");
            log.LogDataLong("method", method);
            return false;
    }
}

bool receiveBoundAddress(const Wire& wire, uint8_t addressType) {
    LogBase& log = wire.log;
    if (log.verbose()) log.LogDataLong("responseAddressType", addressType);
    if (addressType == kDomainName) {
        const std::optional<DataBuffer> name =
            wire.receiveCounted("Failed to receive domain name length from SOCKS5 server.",
                                "Failed to receive domain name from SOCKS5 server.");
        if (name && log.verbose()) {
            log.LogDataLong("domainNameLen", name->size());
            log.LogData("domainName", ansiToUtf8(name->text()));
        }
        return name.has_value();
    }
    if (addressType == kIpv4Address) {
        Ipv4Address address;
        if (!wire.receive(address, "Failed to receive IPv4 address from SOCKS5 server.")) return false;
        if (log.verbose()) log.LogData("responseIpv4Addr", formatIpv4(address));
        return true;
    }
    if (addressType != kIpv6Address) return log.fail("Invalid response from SOCKS5 server");
    Ipv6Address address;
    return wire.receive(address, "Failed to receive IPv6 address from SOCKS5 server.");
}

bool requestConnection(const Wire& wire, ByteView request) {
    uint8_t head[4];
    if (!wire.send(request, "Failed to send connection request to SOCKS5 server.") ||
        !wire.receive(head, "Failed to receive response from SOCKS5 server..")) {
        return false;
    }
    if (head[1] != kSucceeded) {
        wire.log.LogError("SOCKS5 server rejected connection request");
        wire.log.LogDataLong("status", head[1]);
        return false;
    }
    if (!receiveBoundAddress(wire, head[3])) return false;
    const std::optional<int> port = wire.receivePort("Failed to receive port reply from SOCKS5 server.");
    if (port && wire.log.verbose()) wire.log.LogDataLong("responsePort", *port);
    return port.has_value();
}

}  // namespace

bool socks4Connect(VantrelSocket& socket, std::string_view host, int port, uint32_t timeoutMs, const _clsTcp& settings,
                   SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "socks4Connect");
    const Wire wire = {socket, timeoutMs, params, log};
    if (!checkSettings("SOCKS4", port, settings, params, log)) return false;
    const std::optional<Ipv4Address> address = socks4Destination(host, settings.ConnectTimeoutMs, params, log);
    if (!address || !connectToProxy("SOCKS4", wire, settings)) return false;

    DataBuffer request(std::array{kVersion4, kConnect});
    request.appendUint16_be(static_cast<uint16_t>(port));
    request.append(*address);
    std::string userId = utf8ToAnsi(settings.SocksUsername);
    chopAtFirstChar(userId, '\0');
    request.append(userId);
    request.appendChar(0);
    uint8_t reply[8];
    if (!wire.send(request, "Failed to send connect request to SOCKS4 server.") ||
        !wire.receive(reply, "Failed to receive reply to SOCKS4 connect request.")) {
        return false;
    }
    if (reply[1] == kGranted4) return true;
    log.LogError("SOCKS4 connect request denied.");
    log.LogDataLong("resultCode", reply[1]);
    return false;
}

bool socks5Connect(VantrelSocket& socket, std::string_view host, int port, uint32_t timeoutMs, const _clsTcp& settings,
                   SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "socks5Connect");
    const Wire wire = {socket, timeoutMs, params, log};
    if (!checkSettings("SOCKS5", port, settings, params, log)) return false;
    const std::optional<DataBuffer> request = socks5ConnectRequest(socks5Destination(host, wire), port, log);
    if (!request || !connectToProxy("SOCKS5", wire, settings)) return false;
    if (authenticate(wire, settings) && requestConnection(wire, *request)) return true;
    socket.terminateConnection(false, timeoutMs, params.progress, log);
    return false;
}

}  // namespace vantrel
