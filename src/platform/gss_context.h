// The client's side of a GSS-API security context (RFC 2743), from the system's Kerberos library. The library is
// loaded when first needed, so it need not be installed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

class GssContext {
public:
    enum class Mechanism { spnego, kerberos, ntlm };
    enum class Outcome { complete, continueNeeded, invalidToken, unknownTarget, noCredentials, failed };

    static bool isAvailable();

    /// The library must be available. Uses the current user's tickets unless logIn is called.
    explicit GssContext(Mechanism mechanism) : mechanism_(mechanism) {}
    GssContext(const GssContext&) = delete;
    ~GssContext();

    /// Gets tickets for a principal such as "alice@EXAMPLE.COM". They serve this context only.
    [[nodiscard]] bool logIn(std::string_view principal, std::string_view password);
    /// Takes the server's token, at first none, and replaces `output`. The service is named like "HTTP@example.com".
    Outcome step(std::string_view service, std::string_view input, std::string& output);

    // About the last call
    uint32_t statusCode() const { return major_; }
    std::string statusText() const;

private:
    Mechanism mechanism_;
    void* credentials_ = nullptr;
    void* context_ = nullptr;
    uint32_t major_ = 0;
    uint32_t minor_ = 0;
};

}  // namespace vantrel
