/*
 * Receives response headers and bodies from a source that may deliver them in pieces of any size.
 * What has arrived but is not yet used stays in buffer_ from position_ on, and the parsing methods
 * take from there before they ask for more. readBody picks a framing through bodyFramingOf and
 * sends the bytes to a Sink, which collects them in memory or passes them to an output.
 * returnUnread has to come last, since it hands the surplus back to the source. SingleBodyReader
 * runs these steps for one body whose header is already known, and decides what becomes of the
 * connection.
 */
#include "net/http/response_reader.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "net/http/content_coding.h"
#include "net/http/header_text.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

constexpr size_t kHeaderReceiveSize = 16 * 1024;
/// Also bounds a line of a chunked body, and its trailers.
constexpr size_t kMaxHeaderSize = 1024 * 1024;
constexpr int kMaxInterimHeaders = 100;
constexpr size_t kMostLoggedBytes = 2000;
/// A claimed length is believed only so far; beyond it the buffer grows with what arrives.
constexpr uint64_t kMostReserved = 256 * 1024 * 1024;
constexpr uint32_t kSilenceThatEndsBodyMs = 5000;

/// Keeps bytes that are not the body out of percent done.
class ProgressPause {
public:
    // The earlier state is remembered, not assumed to be false, so that a pause inside another one
    // does not end the outer one.
    explicit ProgressPause(ProgressMonitor& progress)
        : progress_(progress), wasSuspended_(std::exchange(progress.percentSuspended, true)) {}
    ProgressPause(const ProgressPause&) = delete;
    ~ProgressPause() { progress_.percentSuspended = wasSuspended_; }

private:
    ProgressMonitor& progress_;
    bool wasSuspended_;
};

bool failTooLarge(uint64_t maxSize, LogBase& log) {
    log.LogError("Response body larger than MaxResponseSize property set by application.");
    log.LogDataLong("MaxResponseSize", maxSize);
    return false;
}

std::optional<uint64_t> chunkSizeIn(std::string_view line) {
    // Drops chunk extensions: "1A;name=value" is read as hexadecimal 1A, which is 26.
    return parseUnsigned(trimmed(line.substr(0, line.find(';'))), 16);
}

/// The field's whole value, not one of its tokens.
bool saysClose(const HttpResponseHeader& header) {
    return equalsIgnoreCase(trimmed(header.fields.valueOf("Connection")), "close");
}

}  // namespace

/// The body is received straight into `bytes`, which is emptied into the output, if there is one, block by block.
struct HttpResponseReader::Sink {
    DataBuffer& bytes;
    _vnOutput* output = nullptr;
    // readCount adds its full count before it receives anything, and readUntilClose adds bytes as
    // they arrive. The size limits are compared with this, not with bytes.size(), which falls back
    // to 0 at each flush to an output.
    uint64_t total = 0;

    // Without an output this does nothing and the bytes stay. With one, fewer than `atLeast` bytes
    // are held back so that writes are made in blocks; the bytes are dropped even when the write
    // fails.
    bool flush(size_t atLeast, LogBase& log) {
        if (!output || bytes.size() < atLeast) return true;
        const bool written = output->writeBytes(bytes, log);
        bytes.clear();
        return written;
    }
};

void HttpResponseReader::addReceived(ByteView bytes) {
    receivedAnything_ = receivedAnything_ || !bytes.empty();
    buffer_.append(bytes);
}

bool HttpResponseReader::receive(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs) {
    const size_t sizeBefore = out.size();
    // A peer that never pauses must not keep an abort request waiting.
    if (params_.checkAbort(log_)) return false;
    if (!source_.rumReceiveBytesOrBuffered(out, {maxBytes, timeoutMs}, params_, log_)) return false;
    // Success without a single new byte is taken to mean that the peer has closed the connection.
    // A true result therefore always means progress, which keeps the callers' loops from spinning,
    // and readUntilClose relies on connectionClosed to recognise a regular end.
    if (out.size() == sizeBefore) {
        params_.connectionClosed = true;
        return false;
    }
    receivedAnything_ = true;
    return true;
}

bool HttpResponseReader::receiveMore() {
    if (unread().size() > kMaxHeaderSize) return log_.fail("The server sent 1 MB without ending its header or line.");
    // Drops the used bytes and moves the rest to the front. Views of the buffer taken earlier
    // become invalid, but offsets counted from the start of the unread bytes still hold.
    buffer_.removeHead(std::exchange(position_, 0));
    return receive(buffer_, kHeaderReceiveSize, timeoutMs_);
}

// Finds the blank line that ends a header and returns the offset just behind it, counted from the
// first unread byte. Bare line feeds are accepted as well: "A\r\n\r\n" gives 5 and "A\n\n" gives
// 3.
std::optional<size_t> HttpResponseReader::headerEnd(size_t from) const {
    const std::string_view text = asText(unread());
    for (size_t at = text.find('\n', from); at != text.npos; at = text.find('\n', at + 1)) {
        const std::string_view next = text.substr(at + 1);
        if (next.starts_with('\n')) return at + 2;
        if (next.starts_with(kCrlf)) return at + 3;
    }
    return std::nullopt;
}

bool HttpResponseReader::readResponseHeader(HttpResponseHeader& header) {
    LogContextExitor context(log_, "readResponseHeader");
    const ProgressPause pause(params_.progress);
    std::optional<size_t> end = headerEnd(0);
    while (!end) {
        // The blank line may be split between two receives, so the next search starts two bytes
        // before the present end: after "\n\r" it must see that line feed again. The min keeps the
        // subtraction from wrapping when fewer than two bytes are there.
        const size_t searched = unread().size() - std::min(unread().size(), kCrlf.size());
        if (!receiveMore()) {
            logHeaderFailure();
            return false;
        }
        end = headerEnd(searched);
    }
    const std::string_view text = asText(unread().first(*end));
    // Advancing the position moves no bytes, so `text` stays valid below. The header counts as
    // used even if it then fails to load.
    position_ += *end;
    if (log_.verbose()) log_.LogData("responseHeader", maskedHeaderText(text));
    if (params_.progress.hasSink()) params_.progress.progressInfo("ResponseHeader", maskedHeaderText(text));
    if (header.loadResponseHeader(text, log_)) return true;
    log_.LogError("Failed to set response header.");
    log_.LogDataMax("responseHeader", maskedHeaderText(text), kMostLoggedBytes);
    return false;
}

void HttpResponseReader::logHeaderFailure() {
    if (params_.hasOnlyTimeout()) {
        log_.LogError("The server did not respond in " + std::to_string(timeoutMs_) + " milliseconds.");
        log_.LogError("Try increasing the value of your Http.ReadTimeout property.");
    } else {
        params_.logSocketResults("readResponseHeader", log_);
        log_.LogError("Failed to read response header.");
    }
    const std::string_view start = asText(unread()).substr(0, kMostLoggedBytes);
    // What did arrive may be binary, so it is logged as quoted-printable, after masking.
    if (!start.empty()) LogDataQP(log_, "receivedBytesQP", asBytes(maskedHeaderText(start)));
    if (containsSubstring(start, "Unexpected HTTP/1.x request")) {
        log_.LogInfo("This server or URL expects an HTTP/2 request.  Vantrel does not yet support HTTP/2.");
    }
}

void HttpResponseReader::returnUnread() {
    // The unread bytes are a view of buffer_, so they must be handed over before it is cleared.
    source_.rumPutBack(unread());
    buffer_.clear();
    position_ = 0;
}

bool HttpResponseReader::readFinalHeader(HttpResponseHeader& header) {
    // Allows 100 interim responses and then one final header, 101 reads in all. A 100 followed by
    // a 200 returns on the second pass. If reading fails or the last pass is still interim, the
    // header is cleared, so the caller is not left with an interim one.
    for (int count = 0; count <= kMaxInterimHeaders; ++count) {
        LogContextExitor context(log_, "unexpected100Continue", count > 0);
        if (!readResponseHeader(header)) break;
        if (!header.isInterim()) return true;
        params_.progress.progressInfo("HttpInfo", "Begin reading response again");
        if (count == kMaxInterimHeaders) log_.LogError("The server sends nothing but interim responses.");
    }
    header.clear();
    return false;
}

bool HttpResponseReader::readResponseBody(const HttpResponseHeader& header, DataBuffer& body,
                                          const BodyLimits& limits) {
    // The body is appended to what `body` already holds; the size limit counts only the new bytes.
    Sink sink{body};
    return readBody(header, sink, limits);
}

bool HttpResponseReader::readResponseBody(const HttpResponseHeader& header, _vnOutput& output,
                                          const BodyLimits& limits) {
    DataBuffer block;
    Sink sink{block, &output};
    const bool complete = readBody(header, sink, limits);
    // The flush stands first so that the last partial block is written even when reading failed;
    // the output then has all that arrived. Swapping the operands would lose that block.
    return sink.flush(1, log_) && complete;
}

bool HttpResponseReader::readBody(const HttpResponseHeader& header, Sink& sink, const BodyLimits& limits) {
    using namespace httpStatus;
    LogContextExitor context(log_, "readResponseBody");
    const int status = header.statusCode;
    // Checked before any body byte is read, because with faulty framing there is no telling where
    // the body ends.
    if (const auto fault = header.framingFault(limits.codingOverridesLength)) {
        endIsCertain_ = false;
        log_.LogError(*fault);
        return false;
    }
    if (header.contentLength) {
        if (log_.verbose()) log_.LogDataLong("contentLength", *header.contentLength);
        params_.progress.progressInfoInt("ResponseContentLength", static_cast<int64_t>(*header.contentLength));
    } else if (log_.verbose()) {
        log_.LogInfo(header.isChunked() ? "Response is chunked." : "Response has no content-length.");
    }

    const BodyFraming framing = bodyFramingOf(header, limits);
    if (status == kNoContent || status == kNotModified) {
        // A 304 may state the length of the body it stands for without sending it, so its header
        // casts no doubt on the end. A 204 that announces chunks or a length other than 0 may be
        // followed by bytes that are not read here. Chunked and sized bodies leave endIsCertain_
        // as it is.
        endIsCertain_ = status == kNotModified || (!header.isChunked() && header.contentLength.value_or(0) == 0);
    } else if (framing == BodyFraming::none || framing == BodyFraming::untilClose) {
        // A logon must go on over the same connection.
        endIsCertain_ = status == kUnauthorized && !header.isConnectionClose();
    }
    switch (framing) {
        case BodyFraming::chunked: return readChunkedResponse(sink, limits.maxSize);
        case BodyFraming::sized: return readSized(*header.contentLength, sink, limits);
        case BodyFraming::untilClose: return readUntilClose(sink, limits.maxSize);
        case BodyFraming::none: break;
    }
    if (log_.verbose()) log_.LogInfo("No response body to receive...");
    return true;
}

// The order of the tests matters. A 204 or 304 has no body whatever its fields say, and chunks
// take precedence over a stated length. With neither, a status from kFirstRedirection on is taken
// to have a body only if the connection is to close or the caller awaits one; otherwise reading
// would wait for bytes that may never come.
BodyFraming bodyFramingOf(const HttpResponseHeader& header, const BodyLimits& limits) {
    using namespace httpStatus;
    const int status = header.statusCode;
    if (status == kNoContent || status == kNotModified) return BodyFraming::none;
    if (header.isChunked()) return BodyFraming::chunked;
    if (header.contentLength) return BodyFraming::sized;
    const bool hasBody = status < kFirstRedirection || header.isConnectionClose() || limits.awaitsErrorBody;
    return hasBody ? BodyFraming::untilClose : BodyFraming::none;
}

bool HttpResponseReader::readSized(uint64_t length, Sink& sink, const BodyLimits& limits) {
    // The stated length is enough to refuse the body before any more of it is received.
    if (limits.maxSize != 0 && length > limits.maxSize) return failTooLarge(limits.maxSize, log_);
    if (!sink.output) {
        if (length > UINT32_MAX) {
            log_.LogError("Response is too large for memory.");
            log_.LogDataLong("responseSize", length);
            return false;
        }
        sink.bytes.reserve(sink.bytes.size() + std::min(length, kMostReserved));
    }
    ProgressMonitor& progress = params_.progress;
    if (limits.countsProgress && progress.hasSink()) {
        // Progress covers the whole resource, not just this part. Resuming at 1000 with a length
        // of 500 and 200 bytes already at hand gives a total of 1500, of which 1200 are done.
        progress.progressReset(static_cast<int64_t>(limits.resumePoint + length), log_);
        progress.consumeProgressNoAbort(static_cast<int64_t>(limits.resumePoint + unread().size()), log_);
    }
    progress.progressInfo("HttpInfo", "Begin reading response body...");
    return readCount(length, sink) || log_.fail("Failed to read response body to output.");
}

// Moves exactly `count` bytes into the sink: first those left in buffer_, then the rest straight
// from the source, without a detour through buffer_. The flush in the loop condition also runs
// once after the last byte, and if it fails the loop ends in the false at the bottom.
bool HttpResponseReader::readCount(uint64_t count, Sink& sink) {
    const ByteView atHand = unread().first(std::min<uint64_t>(count, unread().size()));
    sink.bytes.append(atHand);
    position_ += atHand.size();
    sink.total += count;
    for (count -= atHand.size(); sink.flush(kStreamBlockSize, log_);) {
        if (count == 0) return true;
        const size_t sizeBefore = sink.bytes.size();
        if (!receive(sink.bytes, std::min<uint64_t>(count, kStreamBlockSize), timeoutMs_)) {
            params_.logSocketResults("readNToOutput", log_);
            return false;
        }
        // The source may deliver more than was asked for. If 100 bytes are wanted and 130 arrive,
        // 100 stay in the sink and 30 go to buffer_ for the next read. They must be copied before
        // the truncate, and they land in the right order because buffer_ has no unread bytes left
        // by then.
        const size_t taken = std::min<uint64_t>(count, sink.bytes.size() - sizeBefore);
        buffer_.append(sink.bytes.view().subspan(sizeBefore + taken));
        sink.bytes.truncate(sizeBefore + taken);
        count -= taken;
    }
    return false;
}

bool HttpResponseReader::readUntilClose(Sink& sink, uint64_t maxSize) {
    log_.LogInfo("Non-chunked response with no Content-Length.");
    log_.LogInfo(
        "For servers that send responses with no Content-Length, try adding the \"Connection: close\" header by "
        "calling SetRequestHeader(\"Connection\",\"close\")");
    LogContextExitor context(log_, "readingUntilServerClosesConnection");
    log_.LogInfo("Any errors reported within this context are not actual errors...");
    const bool patient = log_.hasUncommonOption("WaitForHttpServerToCloseSocket");
    const bool waitsLong = timeoutMs_ == 0 || timeoutMs_ > kSilenceThatEndsBodyMs;
    // Silence may be the only sign of the end, so it is waited for no longer than 5 seconds: a
    // timeout of 30000 or of 0 becomes 5000, and one of 2000 stays. The option brings back the
    // full timeout.
    const uint32_t waitMs = waitsLong && !patient ? kSilenceThatEndsBodyMs : timeoutMs_;
    if (!readCount(unread().size(), sink)) return false;
    for (;;) {
        // Tested after the bytes have arrived, as no length was announced. A body of exactly
        // maxSize bytes passes.
        if (maxSize != 0 && sink.total > maxSize) return failTooLarge(maxSize, log_);
        if (!sink.flush(kStreamBlockSize, log_)) return false;
        const size_t sizeBefore = sink.bytes.size();
        // A failed receive is the normal way out. A close by the peer or mere silence counts as
        // the end of the body; an abort or another error does not. SingleBodyReader is stricter
        // and accepts only the close.
        if (!receive(sink.bytes, kStreamBlockSize, waitMs)) return params_.connectionClosed || params_.hasOnlyTimeout();
        sink.total += sink.bytes.size() - sizeBefore;
    }
}

// Returns the line without its ending. The result is a view of buffer_ and holds only until more
// is received, so callers must finish with it before the next read.
std::optional<std::string_view> HttpResponseReader::readLine() {
    for (size_t searched = 0;;) {
        const std::string_view text = asText(unread());
        if (const size_t end = text.find('\n', searched); end != text.npos) {
            position_ += end + 1;
            return trimmedRight(text.substr(0, end), "\r");
        }
        // What has been searched is not searched again. The offset stays right because receiveMore
        // removes only bytes in front of the unread ones.
        searched = text.size();
        if (!receiveMore()) return std::nullopt;
    }
}

// For "5\r\nhello\r\n0\r\n\r\n" the loop reads the size 5, five bytes of data and the empty rest
// of that line; then the size 0 leads to skipTrailers, which stops at the final empty line.
bool HttpResponseReader::readChunkedResponse(Sink& sink, uint64_t maxSize) {
    LogContextExitor context(log_, "readChunkedResponse");
    ProgressMonitor& progress = params_.progress;
    const ProgressPause pause(progress);
    progress.progressInfo("HttpInfo", "Reading chunked response.");
    progress.events().HttpChunked();
    for (;;) {
        const auto line = readLine();
        const auto size = line ? chunkSizeIn(*line) : std::nullopt;
        // The upper bound keeps the conversion to int64_t below from turning negative.
        if (!size || *size > INT64_MAX) return log_.fail("Failed to get next chunk size.");
        progress.progressInfoInt("ChunkSize", static_cast<int64_t>(*size));
        if (*size == 0) return skipTrailers();
        // The announced size is checked before the chunk is read, so a chunk that would cross the
        // limit adds nothing to the sink.
        if (maxSize != 0 && sink.total + *size > maxSize) {
            log_.LogError("Chunked response is too large.");
            log_.LogDataLong("maxContentLength", maxSize);
            log_.LogDataLong("receivedSoFar", sink.total);
            return false;
        }
        if (!readCount(*size, sink)) return log_.fail("Failed to read chunk data.");
        const auto rest = readLine();
        if (!rest) return log_.fail("Failed to read trailing CRLF after chunk.");
        // Data that runs on past the announced size shows up here as a line that is not empty.
        if (!rest->empty()) return log_.fail("chunk response error 2");
    }
}

// Trailer fields are read only to get past them, so that the next response starts at the right
// byte. Their total length is bounded, since a server could go on sending them without end.
bool HttpResponseReader::skipTrailers() {
    for (size_t skipped = 0; skipped <= kMaxHeaderSize;) {
        const auto line = readLine();
        if (!line) return log_.fail("chunk response error 3");
        if (line->empty()) return true;
        skipped += line->size();
    }
    return log_.fail("chunk response error 4");
}

// Reads into `body` if there is one, else into `output`; one of the two must be given. Cases that
// need no bytes are settled before the connection is looked at, so they succeed even without one.
BodyOutcome SingleBodyReader::read(const HttpResponseHeader& header, DataBuffer* body, _vnOutput* output) {
    using enum ConnectionAfterBody;
    // With awaitsErrorBody set, bodyFramingOf answers none only for a 204 or 304. The same limits
    // go to the reader below, so both arrive at the same framing.
    const BodyLimits limits{.awaitsErrorBody = true, .codingOverridesLength = true};
    const BodyFraming framing = bodyFramingOf(header, limits);
    if (framing == BodyFraming::none) return {};
    // A length that is no number says nothing of where the body ends, and would leave it for the next response.
    if (const auto fault = header.framingFault(true)) {
        const bool negative = trimmed(header.fields.valueOf("Content-Length")).starts_with('-');
        // The sign affects only the wording of the log; either fault fails and gives up the
        // connection.
        log_.LogError(negative && !output ? "Response size is too large to hold entirely in memory." : *fault);
        log_.LogData("contentLength", header.fields.valueOf("Content-Length"));
        log_.LogError("Failed to read response body.");
        return {.success = false, .connection = release};
    }
    const ConnectionAfterBody afterWhole = saysClose(header) ? close : keep;
    const bool untilClose = framing == BodyFraming::untilClose;
    if (framing == BodyFraming::sized && *header.contentLength == 0) return {.connection = afterWhole};
    if (untilClose) {
        // An event stream has no end to wait for, so it is not read here; the caller is told to
        // take over the connection.
        if (output && lowerAscii(trimmed(header.contentType())).starts_with("text/event-stream"))
            return {.connection = readEvents};
        // HTTP/1.0 has neither chunks nor kept connections: its body ends with the connection (RFC 9112, section 6.3).
        if (afterWhole != close && !header.statusLine.starts_with("HTTP/1.0")) {
            log_.LogError("No Content-Length header AND not a chunked response.  Assuming no response body.");
            return {};
        }
        if (log_.verbose()) log_.LogInfo("Reading response body until connection is closed..");
    }
    if (!connection_) {
        log_.LogError("No connection.");
        return {.success = false};
    }
    if (framing == BodyFraming::sized && !output && *header.contentLength > UINT32_MAX) {
        log_.LogError("Response size is too large to hold entirely in memory.");
        log_.LogDataLong("contentLength", *header.contentLength);
        return {.success = false};
    }

    const ContentCoding coding = contentCodingOf(header);
    bool read = false;
    {
        HttpResponseReader reader(*connection_, timeoutMs_, params_, log_);
        if (body) {
            read = reader.readResponseBody(header, *body, limits);
        } else if (framing == BodyFraming::chunked && coding != ContentCoding::none) {
            ContentDecoder decoding(*output, coding);
            // finish is called only after the body was read to its end.
            read = reader.readResponseBody(header, decoding, limits) && decoding.finish(log_);
        } else {
            read = reader.readResponseBody(header, *output, limits);
        }
        // Also done after a failure. The reader's buffer goes away with this block, and bytes
        // behind the body would go with it.
        reader.returnUnread();
    }
    // A body that ends with the connection is whole only when the connection did end.
    if (read && untilClose && !params_.connectionClosed) {
        log_.LogError("The connection stayed open after the body: the body may be incomplete.");
        read = false;
    }
    if (!read) {
        log_.LogError("Failed to read response body.");
        return {.success = false, .connection = release};
    }
    // The body did arrive in full, so a failed decoding is reported with received set, unlike a
    // failed read.
    if (body && !decodeContentCoding(*body, header, log_)) return {.success = false, .received = true};
    return {.received = true, .connection = untilClose ? release : afterWhole};
}

}  // namespace vantrel
