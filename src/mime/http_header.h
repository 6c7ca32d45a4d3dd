// The fields of an HTTP request, in the orders that browsers use. Each function appends whole lines but not the empty
// one that ends the header. Of the fields with a fixed place only the first of each name is written.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;
class MimeHeader;

struct QuickHeaderOptions {
    std::string_view verb;
    /// Whole lines that follow Referer.
    std::string_view extraText = {};
    bool allowGzip = true;
    bool allowContentType = false;
};

/// For requests without a body. Adds Accept-Encoding when there is none, and a length of 0 for PUT and POST.
void getMimeHeaderHttp1(const MimeHeader& header, const QuickHeaderOptions& options, int codePage, std::string& out,
                        LogBase& log);

struct SkippedFields {
    bool contentType = false;
    bool contentLength = false;
    bool expect = false;
    bool transferEncoding = false;
    bool contentEncoding = false;
    bool contentTransferEncoding = false;
};

/// For REST requests and the parts of form data.
void getMimeHeaderHttp2(const MimeHeader& header, const SkippedFields& skipped, int codePage, std::string& out,
                        LogBase& log);

struct FullHeaderOptions {
    /// Whole lines that follow Referer.
    std::array<std::string_view, 3> blocks = {};
    bool expect100 = false;
};

/// For requests with a body, whose type and length the caller writes.
void getMimeHeaderHttp3(const MimeHeader& header, const FullHeaderOptions& options, int codePage, std::string& out,
                        LogBase& log);

/// The fields whose whole value is a secret.
inline constexpr std::string_view kSecretFields[] = {
    "Cookie",
    "Set-Cookie",
    "Set-Cookie2",
    "x-amz-security-token",
    "x-amz-server-side-encryption-customer-key",
    "x-amz-copy-source-server-side-encryption-customer-key",
};

/// A header line as a log may show it: "***" stands for credentials and cookies.
std::string maskedHeaderLine(std::string_view line);
/// A line of a request header as a log may show it: beyond that, only the fields of the protocol itself keep their
/// values, as any other may carry a key that the caller added.
std::string maskedRequestFieldLine(std::string_view line);

}  // namespace vantrel
