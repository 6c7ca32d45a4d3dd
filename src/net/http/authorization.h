// Answers the challenges of a server that demands a logon (status 401).
#pragma once

#include "net/auth/sspi.h"
#include "net/http/request_route.h"
#include "net/http/response_header.h"

namespace vantrel {

class ProgressMonitor;

/// The rounds of one logon to one server.
class HttpLogon {
public:
    enum class Scheme { basic, digest, ntlm, negotiate };

    struct Answer {
        Scheme scheme;
        /// For the Authorization field.
        std::string value;
        /// The server will answer with another challenge, so there is no point in sending a body.
        bool opensExchange = false;
    };

    /// The request that was refused.
    struct Refused {
        const RequestRoute& route;
        std::string_view loginDomain;
        std::string_view verb;
        std::string_view target;
        const HttpResponseHeader& response;
    };

    /// Whether the last word has been said, so that another 401 is final.
    bool isOver() const { return over_; }
    /// Nothing without a password, or for a challenge that cannot be met.
    std::optional<Answer> computeAuthorization(const Refused& request, ProgressMonitor& progress, LogBase& log);

private:
    std::optional<Answer> answerNtlm(const Refused& request, std::string_view token, LogBase& log);
    std::optional<Answer> answerWithPackage(const Refused& request, std::string_view package, std::string_view token,
                                            LogBase& log);

    VantrelSSPI sspi_;
    int round_ = 0;
    bool over_ = false;
};

}  // namespace vantrel
