#include "api/net/connection_members.h"

#include "frame/binding.h"
#include "net/socket/cls_tcp.h"

namespace vantrel {

// clang-format off
Members socksMembers() {
    return {
        field<&_clsTcp::SocksHostname>("SocksHostname", "The name or address of the SOCKS proxy."),
        field<&_clsTcp::SocksPort>("SocksPort", "The port of the SOCKS proxy."),
        field<&_clsTcp::SocksUsername>("SocksUsername", "The SOCKS4 user id or SOCKS5 user name."),
        field<&_clsTcp::SocksPassword>("SocksPassword", "The SOCKS5 password."),
        property<&_clsTcp::get_SocksVersion, &_clsTcp::put_SocksVersion>("SocksVersion", "4 or 5 to connect through a SOCKS proxy, else 0."),
    };
}

Members httpProxyMembers() {
    return {
        property<&_clsTcp::get_HttpProxyHostname, &_clsTcp::put_HttpProxyHostname>("HttpProxyHostname", "The name or address of an HTTP proxy; empty for none."),
        field<&_clsTcp::HttpProxyPort>("HttpProxyPort", "The port of the HTTP proxy."),
        field<&_clsTcp::HttpProxyAuthMethod>("HttpProxyAuthMethod", "\"Basic\" or \"NTLM\"; empty to go by what the proxy asks for."),
        field<&_clsTcp::HttpProxyUsername>("HttpProxyUsername", "The login for the HTTP proxy."),
        field<&_clsTcp::HttpProxyPassword>("HttpProxyPassword", "The password for the HTTP proxy."),
        field<&_clsTcp::HttpProxyDomain>("HttpProxyDomain", "The NTLM domain of the proxy login."),
    };
}

Members webProxyMembers() {
    return {
        property<&_clsTcp::get_HttpProxyHostname, &_clsTcp::put_HttpProxyHostname>("ProxyDomain", "The name or address of an HTTP proxy; empty for none."),
        field<&_clsTcp::HttpProxyPort>("ProxyPort", "The port of the proxy."),
        field<&_clsTcp::HttpProxyUsername>("ProxyLogin", "The login for the proxy."),
        field<&_clsTcp::HttpProxyPassword>("ProxyPassword", "The password for the proxy."),
    };
}

Members webProxyLogonMembers() {
    return {
        field<&_clsTcp::HttpProxyAuthMethod>("ProxyAuthMethod", "\"Basic\", \"NTLM\", \"digest\" or \"negotiate\"; empty to go by what the proxy asks for."),
        field<&_clsTcp::HttpProxyDomain>("ProxyLoginDomain", "The NTLM domain of the proxy login."),
        field<&_clsTcp::ProxyDirectTls>("ProxyDirectTls", "Whether TLS runs to the proxy itself, without a CONNECT tunnel."),
    };
}

Members socketBufferMembers() {
    return {
        property<&_clsTcp::get_SoSndBuf, &_clsTcp::put_SoSndBuf>("SoSndBuf", "The socket's send buffer size. Until it is set, and for 0, the system tunes it."),
        property<&_clsTcp::get_SoRcvBuf, &_clsTcp::put_SoRcvBuf>("SoRcvBuf", "The socket's receive buffer size. Until it is set, and for 0, the system tunes it."),
    };
}

Member useIeProxyMember() {
    return field<&_clsTcp::UseIEProxy>("UseIEProxy", "Whether the system's Internet proxy is used when none is set here.");
}

Member tcpNoDelayMember() {
    return property<&_clsTcp::get_TcpNoDelay, &_clsTcp::put_TcpNoDelay>("TcpNoDelay", "Whether small sends go out at once.");
}

Member connectTimeoutMember() {
    return property<&_clsTcp::get_ConnectTimeout, &_clsTcp::put_ConnectTimeout>("ConnectTimeout", "Seconds to wait for a connection to be made.");
}

Member connectTimeoutMsMember() {
    return field<&_clsTcp::ConnectTimeoutMs>("ConnectTimeoutMs", "Milliseconds to wait for a connection to be made.");
}

Member preferIpv6Member() {
    return field<&_clsTcp::PreferIpv6>("PreferIpv6", "Whether IPv6 is tried first for a host that has both kinds of address.");
}

Member bandwidthThrottleUpMember() {
    return property<&_clsTcp::get_BandwidthThrottleUp, &_clsTcp::put_BandwidthThrottleUp>("BandwidthThrottleUp", "The most bytes to send per second; 0 for no limit.");
}

Member bandwidthThrottleDownMember() {
    return property<&_clsTcp::get_BandwidthThrottleDown, &_clsTcp::put_BandwidthThrottleDown>("BandwidthThrottleDown", "The most bytes to receive per second; 0 for no limit.");
}

Member clientIpAddressMember() {
    return property<&_clsTcp::get_ClientIpAddress, &_clsTcp::put_ClientIpAddress>("ClientIpAddress", "The local address to use; empty for any.");
}

Member clientPortMember() {
    return field<&_clsTcp::ClientPort>("ClientPort", "The local port to connect from; 0 for any.");
}

Member connectFailReasonMember() {
    return readOnlyField<&_clsTcp::ConnectFailReason>("ConnectFailReason", "Why the last connect failed: 1 no host, 2 DNS, 3 DNS timeout, 4 aborted, 5 internal, 6 timeout, 7 rejected, 8 bad URL, 50 proxy logon, 100 and up TLS.");
}
// clang-format on

}  // namespace vantrel
