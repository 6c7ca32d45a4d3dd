// Where one request goes, by which road, and as whom.
#pragma once

#include <string>
#include <string_view>

#include "core/xstring.h"

namespace vantrel {

struct UrlObject;
class _clsHttpProxyClient;

struct HttpTarget {
    static constexpr int kHttpPort = 80;
    static constexpr int kHttpsPort = 443;

    /// An IPv6 address has no brackets.
    std::string host;
    int port = kHttpPort;
    bool tls = false;

    static HttpTarget of(const UrlObject& url);
    bool operator==(const HttpTarget&) const = default;

    /// The value of a Host field, which leaves out the ports 80 and 443.
    std::string authority() const;
    /// The URL of a path on this server.
    std::string urlOf(std::string_view path) const;
};

struct RequestRoute {
    HttpTarget target;
    /// The proxy that is spoken to without a tunnel, if any.
    const _clsHttpProxyClient* forwardingProxy = nullptr;
    std::string login = {};
    XBurnAfterUsing password{};
    /// The answer to the server's last challenge.
    std::string authorization = {};
    /// A redirect has led to another server, for which a Host field of the caller's is wrong.
    bool moved = false;
    /// That server has another name, so it gets none of the caller's credentials.
    bool foreignHost = false;
    /// The first server's name, but another port: another server all the same.
    bool otherPort = false;
    /// A redirect has led from TLS to a connection on which anyone could read them.
    bool leftTls = false;
    /// The login or the password came in a Location field.
    bool loginFromServer = false;

    /// Whether the caller's token, signatures and secret fields may be sent.
    bool isTrusted() const { return !foreignHost && !otherPort && !leftTls; }
};

}  // namespace vantrel
