// The replies of SOCKS and HTTP proxies, the requests that the SOCKS server reads, and the answers of name servers.
// Proxies speak to a socket of their own, so a thread of this program plays the peer on loopback.
#include "core/byte_reader.h"
#include "entry.h"
#include "fixtures.h"
#include "net/connection/socket2.h"
#include "net/connection/socks_proxy_server.h"
#include "net/socket/cls_tcp.h"
#include "net/socket/dns_records.h"
#include "shortcuts.h"

namespace vantrel::fuzz {

namespace {

constexpr uint32_t kTimeoutMs = 100;

/// The first byte of a proxy's reply, as the entry reads it.
enum ProxyOption : uint8_t { kKindBits = 3, kLogin = 4, kTls = 8, kAuthShift = 4 };

enum class ProxyKind : uint8_t { Socks4, Socks5, Http, HttpForHttp };

void chooseProxy(_clsTcp& settings, uint8_t options, int port) {
    constexpr const char* kAuthMethods[] = {"Basic", "NTLM", "digest", ""};
    const auto kind = ProxyKind{static_cast<uint8_t>(options & kKindBits)};
    const bool login = options & kLogin;
    if (kind == ProxyKind::Socks4 || kind == ProxyKind::Socks5) {
        settings.put_SocksVersion(kind == ProxyKind::Socks4 ? 4 : 5);
        settings.SocksHostname = "127.0.0.1";
        settings.SocksPort = port;
        if (login) settings.SocksUsername = "user", settings.SocksPassword = XBurnAfterUsing(kPassword);
        return;
    }
    settings.put_HttpProxyHostname("127.0.0.1");
    settings.HttpProxyPort = port;
    settings.HttpProxyForHttp = kind == ProxyKind::HttpForHttp;
    if (login) {
        settings.HttpProxyAuthMethod = pick(kAuthMethods, options >> kAuthShift);
        settings.HttpProxyUsername = "user";
        settings.HttpProxyPassword = XBurnAfterUsing(kPassword);
        settings.HttpProxyDomain = "domain";
    }
}

/// An option byte, then all that the proxy says before the tunnel is open, and what the server says through it.
void proxyReplies(ByteView input, LogBase& log) {
    ByteReader in(input);
    const uint8_t options = in.u8();
    LoopbackPeer proxy(in.rest());
    _clsTcp settings;
    chooseProxy(settings, options, proxy.port());
    ProgressMonitor progress;
    SocketParams params(progress);
    const auto connection = makeRef<Socket2>();
    // SOCKS4 resolves the host here, so it is given an address.
    const std::string_view host = (options & kKindBits) == 0 ? "10.0.0.1" : "example.com";
    if (!connection->socket2Connect(host, 443, options & kTls, settings, kTimeoutMs, params, log)) return;
    DataBuffer received;
    ignore(connection->receiveBytes(received, 4096, kTimeoutMs, params, log));
}

/// An option byte (whether a login is needed, and the caller's verdicts), then all that a SOCKS client sends.
void socksRequests(ByteView input, LogBase& log) {
    enum Verdict : uint8_t { kNeedsLogin = 1, kLoginWrong = 2, kConnectFails = 4 };
    ByteReader in(input);
    const uint8_t options = in.u8();
    LoopbackPeer client(in.rest());
    _clsTcp settings;
    ProgressMonitor progress;
    SocketParams params(progress);
    const auto connection = makeRef<Socket2>();
    if (!connection->socket2Connect("127.0.0.1", client.port(), false, settings, kTimeoutMs, params, log)) return;
    connection->idleTimeoutMs = kTimeoutMs;

    SocksProxyServer server(*connection, params, log);
    server.allowNoAuthentication = !(options & kNeedsLogin);
    if (!server.socksServerInit()) return;
    if (server.awaitsLoginVerdict()) {
        if (options & kLoginWrong) return ignore(server.rejectConnection());
        if (!server.proceedSocks5()) return;
    }
    ignore(server.destination, server.username);
    const bool connected = !(options & kConnectFails);
    ignore(server.sendFinalSocksResponse(connected, connected ? 0 : connect_fail::kRejected));
}

/// The answer of a name server to a query for MX records, and then to one for TXT records.
void dnsAnswer(ByteView input, LogBase& log) {
    recordNameServerAnswer(input);
    const DnsRecords resolver;
    ignore(resolver.getAllMx("user@example.com", log), resolver.domainKeyDnsLookup("s._domainkey.example.com", log));
}

}  // namespace

Entries proxyEntries() {
    return {{"proxy_replies", proxyReplies}, {"socks_requests", socksRequests}, {"dns_answer", dnsAnswer}};
}

}  // namespace vantrel::fuzz
