// The header of an HTTP response: its status line and fields, and what they say of the body that follows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mime/mime_header.h"

namespace vantrel {

namespace httpStatus {
constexpr int kContinue = 100;
constexpr int kSwitchingProtocols = 101;
constexpr int kOk = 200;
constexpr int kNoContent = 204;
constexpr int kPartialContent = 206;
constexpr int kFirstRedirection = 300;
constexpr int kFound = 302;
constexpr int kNotModified = 304;
constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr int kForbidden = 403;
constexpr int kProxyAuthenticationRequired = 407;
}  // namespace httpStatus

class HttpResponseHeader {
public:
    /// 0 until a status line has been read.
    int statusCode = 0;
    std::string statusText;
    std::string statusLine;
    std::optional<uint64_t> contentLength;
    MimeHeader fields{MimeControl{.raw = true}};

    [[nodiscard]] bool loadResponseHeader(std::string_view text, LogBase& log);
    /// For fields without a status line, as the cache keeps them.
    void loadHeaderAssume200(std::string_view text, LogBase& log);
    void clear() { *this = {}; }

    /// The fields, with no line break after the last. Code page 0 is the header's own.
    std::string getHeaderText(int codePage, LogBase& log) const;
    std::string getHeaderWithStatusLine(int codePage, LogBase& log) const;
    std::string_view contentType() const { return fields.valueOf("Content-Type"); }
    /// Empty when Content-Type names none.
    std::string_view getCharset() const { return fields.getSubFieldUtf8("Content-Type", "charset").value_or(""); }
    /// The challenge of a 407 that is best answered.
    std::optional<std::string_view> getProxyAuthMethod() const;

    /// A 1xx that another header follows.
    bool isInterim() const;
    bool isSuccess() const { return statusCode >= httpStatus::kOk && statusCode < httpStatus::kFirstRedirection; }
    bool isRedirect() const;
    bool isError() const { return statusCode >= httpStatus::kBadRequest; }
    /// Of a successful response to a request for the rest of a resource: whether what the client has is still needed.
    bool continuesDownload() const {
        return statusCode == httpStatus::kPartialContent || statusCode == httpStatus::kNoContent;
    }
    /// Whether "chunked" is the last of the transfer codings.
    bool isChunked() const;
    /// Why the body cannot be delimited, if it cannot: a length that is no plain decimal number, two lengths that
    /// differ, or a length beside a transfer coding. A guess there would let the peer decide where the next response
    /// begins.
    std::optional<std::string_view> framingFault(bool codingOverridesLength = false) const;
    bool isConnectionClose() const { return fields.hasFieldValueNoCase("Connection", "close"); }
    bool isGzipEncoded() const { return fields.hasFieldValueNoCase("Content-Encoding", "gzip"); }

private:
    void loadFields(std::string_view text, LogBase& log);
};

}  // namespace vantrel
