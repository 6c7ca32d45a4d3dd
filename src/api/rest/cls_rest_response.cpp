// Rest: reading the response, its header and its body, into memory or into a stream.
#include "api/fs/cls_stream.h"
#include "api/http/cls_url.h"
#include "api/rest/cls_rest.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "fs/stream/stream_adapters.h"
#include "net/http/response_body.h"
#include "net/rest/server_event.h"
#include "net/url/url.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

/// An IdleTimeoutMs of 0 waits this long.
constexpr uint32_t kLongestWaitMs = 21600000;
constexpr size_t kMostLoggedBody = 4000;

}  // namespace

uint32_t ClsRest::waitMs() const {
    return IdleTimeoutMs <= 0 ? kLongestWaitMs : static_cast<uint32_t>(IdleTimeoutMs);
}

int ClsRest::readResponseHeader(SocketParams& params, LogBase& log) {
    responseStatus_ = -1;
    responseStatusText_.clear();
    if (!connection_) {
        log.LogError("No socket connection object.");
        return -1;
    }
    HttpResponseHeader header;
    bool read = false;
    {
        HttpResponseReader reader(*connection_, waitMs(), params, log);
        read = reader.readResponseHeader(header);
        reader.returnUnread();
    }
    if (!read) {
        if (params.hasOnlyTimeout()) log.LogError("Try increasing the value of your Rest.IdleTimeoutMs property.");
        releaseConnection();
        return -1;
    }
    if (params.tlsRenegotiated) {
        savedSession_ = TlsSessionInfo();
        params.tlsRenegotiated = false;
    }
    responseStatusText_ = header.statusText;
    response_ = std::move(header);
    responseStatus_ = response_->statusCode;
    log.LogDataLong("responseStatusCode", response_->statusCode);
    return response_->statusCode;
}

bool ClsRest::isConnectionClose() const {
    return response_ && equalsIgnoreCase(trimmed(response_->fields.valueOf("Connection")), "close");
}

void ClsRest::closeIfConnectionClose(LogBase& log) {
    if (!connection_ || !isConnectionClose()) return;
    ProgressMonitor progress;
    connection_->sockClose({.maxWaitMs = waitMs()}, progress, log);
    releaseConnection();
}

bool ClsRest::readResponseBody(DataBuffer* body, ClsStream* stream, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "readResponseBody");
    // The stream's reader learns of the end when this goes, also when no body came at all.
    std::optional<OutputStream> output;
    if (stream) output.emplace(stream->pipe);
    if (!response_) return log.fail("No response header has been previously received.");
    SingleBodyReader reader(connection_.get(), waitMs(), params, log);
    const BodyOutcome outcome = body ? reader.read(*response_, *body) : reader.read(*response_, *output);
    if (outcome.received && params.tlsRenegotiated) {
        savedSession_ = TlsSessionInfo();
        params.tlsRenegotiated = false;
    }
    switch (outcome.connection) {
        case ConnectionAfterBody::keep: break;
        case ConnectionAfterBody::close: closeIfConnectionClose(log); break;
        case ConnectionAfterBody::release: releaseConnection(); break;
        case ConnectionAfterBody::readEvents: return readEventStream(*stream, *output, params, log);
    }
    return outcome.success;
}

bool ClsRest::readEventStream(ClsStream& stream, _vnOutput& output, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "readEventStream");
    if (!connection_) return log.fail("No connection.");
    const auto deliver = [&](std::string_view event) {
        if (stream.pipe.isWriteClosed()) {
            log.LogInfo("Stream is closed.");
            return false;
        }
        if (!output.writeBytes(asBytes(event), log)) {
            log.LogError("Unable to write event to output stream.");
            return false;
        }
        return true;
    };
    const EventStreamEnd end = readServerEvents(*connection_, waitMs(), params, log, deliver);
    if (end == EventStreamEnd::stopped || end == EventStreamEnd::aborted) return true;
    // The server ended the stream, or the rest of an event that was too long would be taken for the next response.
    releaseConnection();
    if (end == EventStreamEnd::closed) return true;
    log.LogError("Failed to get event.");
    return false;
}

bool ClsRest::readResponseToStream(ClsStream& stream, bool autoSetCharset, SocketParams& params, LogBase& log) {
    if (autoSetCharset && response_) {
        const std::string contentType = lowerAscii(trimmed(response_->contentType()));
        std::string charset;
        if (contentType.starts_with("image/")) {
            charset.clear();
        } else if (containsSubstring(contentType, "json")) {
            charset = "utf-8";
        } else {
            charset = std::string(response_->getCharset());
            if (!charset.empty() && log.verbose()) log.LogData("contentType_charset", charset);
        }
        if (!charset.empty()) {
            log.LogData("settingStreamCharset", charset);
            stream.put_StringCharset(charset);
        }
    }
    const bool read = readResponseBody(nullptr, &stream, params, log);
    // A stream with a sink of its own is written directly: closing its write side completes the file, or shows the
    // sink stream's reader the end. Into a stream without one, the end of the body is marked where it is read.
    if (!stream.pipe.sink.isConnected()) return read;
    // A file is opened by the first write: after a body without a byte it must still exist, and hold nothing of what
    // an earlier body left there.
    const bool opened = !read || stream.pipe.sink.open(log) == StreamFailure::none;
    return stream.pipe.writeClose(log) && opened && read;
}

bool ClsRest::responseBodyToString(DataBuffer body, std::string& out, LogBase& log) const {
    if (!response_) {
        out += repairedUtf8(std::string(asText(body.view())));
        return true;
    }
    const std::string contentType = lowerAscii(trimmed(response_->contentType()));
    if (contentType.starts_with("image/")) {
        log.LogError("Non-text response cannot be returned as a string.");
        log.LogData("ContentType", contentType);
        return false;
    }
    if (containsSubstring(contentType, "text/xml") || containsSubstring(contentType, "application/xml")) {
        convertXmlToUtf8(body, log);
    } else if (!containsSubstring(contentType, "json")) {
        const std::string charset = std::string(response_->getCharset());
        if (!charset.empty() && !equalsIgnoreCase(charset, "utf-8")) {
            if (log.verbose()) log.LogData("contentType_charset", charset);
            std::string text;
            if (appendFromEncoding(text, body, charset)) {
                out += text;
                return true;
            }
        } else if (charset.empty() && log.verbose()) {
            log.LogInfo("Assuming a utf-8 response..");
        }
    }
    // Bytes that are not UTF-8 become U+FFFD, so that the text is valid wherever it goes.
    out += repairedUtf8(std::string(asText(body.view())));
    return true;
}

std::string ClsRest::readExpect100ResponseBody(SocketParams& params, LogBase& log) {
    DataBuffer body;
    std::string text;
    if (!readResponseBody(&body, nullptr, params, log)) {
        log.LogError("Failed to read Expect-100 response body.");
        return text;
    }
    if (responseBodyToString(std::move(body), text, log) && !text.empty()) {
        log.LogDataMax("expect100responseBody", text, kMostLoggedBody);
    }
    return text;
}

int ClsRest::ReadResponseHeader() {
    MethodFrame call(*this, "ReadResponseHeader");
    SocketParams params(call.progress());
    return readResponseHeader(params, call.log());
}

bool ClsRest::ReadRespBodyString(std::string& out) {
    MethodFrame call(*this, "ReadRespBodyString");
    out.clear();
    SocketParams params(call.progress());
    DataBuffer body;
    if (!readResponseBody(&body, nullptr, params, call.log())) return call.finish(false);
    return call.finish(responseBodyToString(std::move(body), out, call.log()));
}

bool ClsRest::ReadRespSb(ClsStringBuilder& builder) {
    MethodFrame call(*this, "ReadRespSb");
    if (response_) call.log().LogDataLong("contentLength", static_cast<int64_t>(response_->contentLength.value_or(0)));
    SocketParams params(call.progress());
    DataBuffer body;
    if (!readResponseBody(&body, nullptr, params, call.log())) return call.finish(false);
    return call.finish(responseBodyToString(std::move(body), builder.text.getUtf8Sb_rw(), call.log()));
}

bool ClsRest::ReadRespBodyBinary(DataBuffer& body) {
    MethodFrame call(*this, "ReadRespBodyBinary");
    body.clear();
    SocketParams params(call.progress());
    if (readResponseBody(&body, nullptr, params, call.log())) return call.finish(true);
    // What arrived of a body that failed is no body: the caller gets none.
    body.clear();
    return call.finish(false);
}

bool ClsRest::ReadRespBd(ClsBinData& binData) {
    MethodFrame call(*this, "ReadRespBd");
    binData.data.clear();
    SocketParams params(call.progress());
    return call.finish(readResponseBody(&binData.data, nullptr, params, call.log()));
}

bool ClsRest::ReadRespBodyStream(ClsStream& stream, bool autoSetStreamCharset) {
    MethodFrame call(*this, "ReadRespBodyStream");
    const Ref<ClsStream> held(&stream);
    SocketParams params(call.progress());
    return call.finish(readResponseToStream(stream, autoSetStreamCharset, params, call.log()));
}

bool ClsRest::SetResponseBodyStream(int expectedStatus, bool autoSetStreamCharset, ClsStream& stream) {
    MethodFrame call(*this, "SetResponseBodyStream");
    bodyStream_ = Ref<ClsStream>(&stream);
    autoSetStreamCharset_ = autoSetStreamCharset;
    if (expectedStatus >= 0) {
        streamStatusLow_ = streamStatusHigh_ = expectedStatus;
    } else {
        // Widened, so that the most negative value names a range too.
        const int64_t status = -static_cast<int64_t>(expectedStatus);
        const int64_t high = status % 100 == 0 ? status + 99 : status % 10 == 0 ? status + 9 : status;
        streamStatusLow_ = static_cast<int>(std::min<int64_t>(status, INT32_MAX));
        streamStatusHigh_ = static_cast<int>(std::min<int64_t>(high, INT32_MAX));
    }
    return call.finish(true);
}

void ClsRest::ClearResponseBodyStream() {
    CritSecExitor lock(objectLock());
    bodyStream_ = nullptr;
}

Ref<ClsUrl> ClsRest::RedirectUrl() {
    MethodFrame call(*this, "RedirectUrl");
    LogBase& log = call.log();
    if (!response_) {
        log.LogError("No response header.");
        return nullptr;
    }
    const auto location = response_->fields.getField("Location");
    if (!location) {
        log.LogError("No Location header.");
        return nullptr;
    }
    const bool tls = connection_ ? connection_->isTls() : tls_;
    std::string url(*location);
    if (std::optional<std::string> full = VantrelUrl::resolveNetworkPath(tls ? "https:" : "http:", url)) {
        url = std::move(*full);
    } else if (url.starts_with('/')) {
        // An IPv6 address stands in brackets, so that the port after it is told from its own colons.
        std::string prefix = (tls ? "https://" : "http://") + (isIpv6Literal(host_) ? '[' + host_ + ']' : host_);
        if (port_ != (tls ? 443 : 80)) prefix += ":" + std::to_string(port_);
        url = prefix + url;
    }
    Ref<ClsUrl> result = makeRef<ClsUrl>();
    if (!result->parts.urlObject_loadUrl(url, log)) {
        log.LogError("Failed to load URL object.");
        log.LogData("url", url);
        return call.finish(Ref<ClsUrl>());
    }
    if (log.verbose()) log.LogData("url", url);
    return call.finish(std::move(result));
}

bool ClsRest::ResponseHdrName(int index, std::string& name) {
    MethodFrame call(*this, "ResponseHdrName", MethodFrame::Header::VersionOnly);
    const MimeField* field =
        response_ && index >= 0 ? response_->fields.getFieldAt(static_cast<size_t>(index)) : nullptr;
    if (!field) return false;
    name = field->name();
    return true;
}

bool ClsRest::ResponseHdrValue(int index, std::string& value) {
    MethodFrame call(*this, "ResponseHdrValue", MethodFrame::Header::VersionOnly);
    const MimeField* field =
        response_ && index >= 0 ? response_->fields.getFieldAt(static_cast<size_t>(index)) : nullptr;
    if (!field) return false;
    value = field->value();
    return true;
}

bool ClsRest::ResponseHdrByName(Text name, std::string& value) {
    MethodFrame call(*this, "ResponseHdrByName", MethodFrame::Header::VersionOnly);
    const auto field = response_ ? response_->fields.getField(name) : std::nullopt;
    if (!field) return false;
    value = *field;
    return true;
}

int ClsRest::get_NumResponseHeaders() const {
    return response_ ? static_cast<int>(response_->fields.getNumFields()) : 0;
}

std::string ClsRest::get_ResponseHeader() const {
    if (!response_) return {};
    LogNull log;
    return response_->getHeaderText(0, log);
}

}  // namespace vantrel
