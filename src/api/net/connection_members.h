// The rows of the transport settings (net/socket/cls_tcp.h), in the groups that types take them in.
#pragma once

#include "frame/member.h"

namespace vantrel {

/// SocksHostname, SocksPort, SocksUsername, SocksPassword and SocksVersion.
Members socksMembers();
/// HttpProxyHostname, HttpProxyPort, HttpProxyAuthMethod, HttpProxyUsername, HttpProxyPassword and HttpProxyDomain.
Members httpProxyMembers();
/// The same settings as web clients name them: ProxyDomain, ProxyPort, ProxyLogin and ProxyPassword.
Members webProxyMembers();
/// ProxyAuthMethod, ProxyLoginDomain and ProxyDirectTls.
Members webProxyLogonMembers();
/// SoSndBuf and SoRcvBuf.
Members socketBufferMembers();

// Single rows, for a type's own list.
Member useIeProxyMember();
Member tcpNoDelayMember();
Member connectTimeoutMember();
Member connectTimeoutMsMember();
Member preferIpv6Member();
Member bandwidthThrottleUpMember();
Member bandwidthThrottleDownMember();
Member clientIpAddressMember();
Member clientPortMember();
Member connectFailReasonMember();

}  // namespace vantrel
