// Logons by security package: "Negotiate" and "Kerberos" through the system's GSS-API library, and "NTLM" through our
// own engine, or through that library for the current user.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

class GssContext;
class LogBase;
class NtlmEngine;

/// No user name, or "default" as both name and password, stands for the current user.
struct SspiLogin {
    std::string_view domain = {};
    std::string_view userName = {};
    std::string_view password = {};
};

/// Carries the tokens of a logon over a mail connection.
class PackageExchange3 {
public:
    virtual ~PackageExchange3() = default;
    /// Sends a token and gives that of the server's reply.
    virtual std::optional<DataBuffer> exchangePackage(ByteView outbound, LogBase& log) = 0;
    /// Sends the last token and tells whether the server accepted the logon.
    virtual bool sendFinal(ByteView outbound, LogBase& log) = 0;
};

struct SspiStep {
    DataBuffer token;  ///< may be empty at the end
    bool finished = true;
};

/// One logon at a time. Nothing is loaded until it begins.
class VantrelSSPI {
public:
    VantrelSSPI();
    ~VantrelSSPI();

    /// Whether there is a package of that name, in any case.
    static bool hasSecurityPackage(std::string_view name);

    /// Starts a logon to the web server `host`, and replaces `token` with the first one to send.
    [[nodiscard]] bool sspiBegin(std::string_view package, std::string_view host, const SspiLogin& login,
                                 DataBuffer& token, LogBase& log);
    /// Answers a token of the server.
    std::optional<SspiStep> sspiNext(ByteView input, LogBase& log);

    /// Runs a whole logon to a service named like "imap@example.com".
    [[nodiscard]] bool authenticate(std::string_view package, std::string_view service, const SspiLogin& login,
                                    PackageExchange3& peer, LogBase& log);

private:
    bool acquireCredentials(std::string_view package, const SspiLogin& login, LogBase& log);
    std::optional<SspiStep> prepareOutboundPackage(ByteView input, LogBase& log);
    std::optional<SspiStep> stepNtlm(ByteView input, LogBase& log);
    std::optional<SspiStep> stepGss(ByteView input, LogBase& log);

    // At most one of the two is set.
    std::unique_ptr<NtlmEngine> ntlm_;
    std::unique_ptr<GssContext> gss_;
    std::string service_;
    enum class State { fresh, running, finished } state_ = State::fresh;
};

}  // namespace vantrel
