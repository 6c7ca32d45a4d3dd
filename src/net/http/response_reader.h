// Reads one HTTP/1.1 response from a connection: its header, and a body that is sized, chunked or ends with the
// connection (RFC 9112, section 6).
#pragma once

#include "fs/io/read_until_match.h"
#include "net/http/response_header.h"
#include "net/socket/socket_params.h"

namespace vantrel {

struct BodyLimits {
    /// 0 for no limit.
    uint64_t maxSize = 0;
    /// Makes percent done follow the body, of which `resumePoint` bytes came earlier.
    bool countsProgress = false;
    uint64_t resumePoint = 0;
    /// Expects a body without a length even after a status of 300 or more that does not announce the close.
    bool awaitsErrorBody = false;
    /// A length beside a transfer coding is passed over, and the coding delimits the body, where it otherwise fails.
    bool codingOverridesLength = false;
};

/// How the body after a header is delimited (RFC 9112, section 6.3).
enum class BodyFraming { none, sized, chunked, untilClose };

/// What readResponseBody reads after `header`. A framing fault of the header is not looked at here.
BodyFraming bodyFramingOf(const HttpResponseHeader& header, const BodyLimits& limits);

/// After a failure the connection is good for nothing but closing; `params` tells of timeouts and aborts.
class HttpResponseReader {
public:
    HttpResponseReader(ReadUntilMatchSrc& source, uint32_t timeoutMs, SocketParams& params, LogBase& log)
        : source_(source), timeoutMs_(timeoutMs), params_(params), log_(log) {}

    /// Bytes of the response that the caller has received already.
    void addReceived(ByteView bytes);
    /// What has been received and not yet read.
    ByteView unread() const { return buffer_.view().subspan(position_); }
    bool receivedAnything() const { return receivedAnything_; }
    /// Whether unread() holds a whole header.
    bool hasHeader() const { return headerEnd(0).has_value(); }

    /// Reads the next header, even an interim one. After a timeout it may be called again.
    [[nodiscard]] bool readResponseHeader(HttpResponseHeader& header);
    /// Passes over interim (1xx) headers.
    [[nodiscard]] bool readFinalHeader(HttpResponseHeader& header);

    /// Appends the body that follows the header. Not for the response to a HEAD request, which has none.
    [[nodiscard]] bool readResponseBody(const HttpResponseHeader& header, DataBuffer& body, const BodyLimits& limits);
    /// The same in large blocks. The output also gets what arrived before a failure.
    [[nodiscard]] bool readResponseBody(const HttpResponseHeader& header, _vnOutput& output, const BodyLimits& limits);
    /// Whether the response is known to have ended, with nothing after it, so that another may follow.
    bool endedCleanly() const { return endIsCertain_ && unread().empty(); }
    /// Puts what was received and not read back in front of the source's read-ahead, for whoever reads it next.
    void returnUnread();

private:
    struct Sink;

    std::optional<size_t> headerEnd(size_t from) const;
    bool receive(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs);
    bool receiveMore();
    void logHeaderFailure();
    std::optional<std::string_view> readLine();
    bool readBody(const HttpResponseHeader& header, Sink& sink, const BodyLimits& limits);
    bool readSized(uint64_t length, Sink& sink, const BodyLimits& limits);
    bool readCount(uint64_t count, Sink& sink);
    bool readUntilClose(Sink& sink, uint64_t maxSize);
    bool readChunkedResponse(Sink& sink, uint64_t maxSize);
    bool skipTrailers();

    ReadUntilMatchSrc& source_;
    uint32_t timeoutMs_;
    SocketParams& params_;
    LogBase& log_;
    DataBuffer buffer_;
    size_t position_ = 0;
    bool receivedAnything_ = false;
    bool endIsCertain_ = true;
};

/// What a caller that holds its connection itself does with it once a body has been read.
enum class ConnectionAfterBody {
    keep,
    /// The response said "Connection: close": close it.
    close,
    /// Good for nothing more: let it go without a close.
    release,
    /// An event stream follows, which the caller reads.
    readEvents,
};

struct BodyOutcome {
    bool success = true;
    /// The body was received to its end (its coding may still have failed).
    bool received = false;
    ConnectionAfterBody connection = ConnectionAfterBody::keep;
};

/// Reads one body at a time over a connection that the caller keeps between its responses, and that may be gone
/// (null). A body without a length is expected only where it ends with the connection: after "Connection: close" or
/// from HTTP/1.0. Into memory a body is decoded whole once it has arrived, and a length of 4 GiB or more is refused;
/// into an output a chunked body is decoded as it arrives, and any other goes on as it was sent.
class SingleBodyReader {
public:
    SingleBodyReader(ReadUntilMatchSrc* connection, uint32_t timeoutMs, SocketParams& params, LogBase& log)
        : connection_(connection), timeoutMs_(timeoutMs), params_(params), log_(log) {}

    BodyOutcome read(const HttpResponseHeader& header, DataBuffer& body) { return read(header, &body, nullptr); }
    /// Only into an output is an event stream announced, for the caller to read.
    BodyOutcome read(const HttpResponseHeader& header, _vnOutput& output) { return read(header, nullptr, &output); }

private:
    BodyOutcome read(const HttpResponseHeader& header, DataBuffer* body, _vnOutput* output);

    ReadUntilMatchSrc* connection_;
    uint32_t timeoutMs_;
    SocketParams& params_;
    LogBase& log_;
};

}  // namespace vantrel
