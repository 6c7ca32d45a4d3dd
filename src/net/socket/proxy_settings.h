// The proxy settings of every class that connects. They hold values and open nothing themselves.
#pragma once

#include <string>
#include <string_view>

#include "core/xstring.h"

namespace vantrel {

class LogBase;

class _clsSocksClient {
public:
    /// 4, 5, or 0 for no SOCKS proxy.
    int get_SocksVersion() const { return socksVersion_; }
    void put_SocksVersion(int version) { socksVersion_ = version == 4 || version == 5 ? version : 0; }

    std::string SocksHostname;
    int SocksPort = 1080;
    std::string SocksUsername;
    XBurnAfterUsing SocksPassword;

private:
    int socksVersion_ = 0;
};

struct HostAndPort {
    std::string host;
    int port = 0;

    bool operator==(const HostAndPort&) const = default;
};

class _clsHttpProxyClient {
public:
    const std::string& get_HttpProxyHostname() const { return httpProxyHostname_; }
    /// Keeps the bare name, in lower case, of what may be written as a URL.
    void put_HttpProxyHostname(std::string_view name);
    /// Takes "host:port" or, for port 80, "host".
    void setProxyHostPort(std::string_view text);

    bool hasHttpProxy() const { return !httpProxyHostname_.empty() && HttpProxyPort != 0; }
    /// Whether the logon takes several rounds on one connection, which needs a CONNECT tunnel.
    bool isChallengeAuthMethod() const;
    /// The configured proxy. Where there is none, UseIEProxy adopts the system's for good.
    HostAndPort getEffectiveProxy(bool tls, LogBase& log);
    /// Everything but HttpProxyForHttp.
    void copyProxySettings(const _clsHttpProxyClient& source);

    int HttpProxyPort = 80;
    std::string HttpProxyAuthMethod;  ///< "Basic", "NTLM", "digest", "negotiate" or empty, in any case
    std::string HttpProxyUsername;
    XBurnAfterUsing HttpProxyPassword;
    std::string HttpProxyDomain;  ///< of an NTLM login
    /// A connection without TLS talks to the proxy itself instead of asking for a tunnel.
    bool HttpProxyForHttp = true;
    /// CONNECT is never sent, so TLS runs to the proxy.
    bool ProxyDirectTls = false;
    bool UseIEProxy = false;

private:
    std::string httpProxyHostname_;
};

}  // namespace vantrel
