#pragma once

#include <optional>
#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;

/// How certificate and signature code reaches OCSP responders, CRL distribution points and time-stamp authorities.
/// The HTTP client lies above it, so the public class passes one in, together with its proxy and TLS settings.
class HttpFetcher {
public:
    struct Request {
        std::string_view url;
        std::string_view contentType = {};  ///< of a POST
        ByteView body = {};                 ///< of a POST
        std::string_view login = {};        ///< when empty, the client's own credentials hold
        std::string_view password = {};
    };

    struct Response {
        int statusCode = 0;
        DataBuffer body;
    };

    virtual ~HttpFetcher() = default;

    /// Both give whatever response was received, whatever its status; nothing when none was.
    virtual std::optional<Response> get(const Request& request, ProgressMonitor& progress, LogBase& log) = 0;
    virtual std::optional<Response> post(const Request& request, ProgressMonitor& progress, LogBase& log) = 0;
};

}  // namespace vantrel
