// Rest: full requests, which send a request and read its whole response in one call.
#include "api/fs/cls_stream.h"
#include "api/rest/cls_rest.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "frame/method_frame.h"

namespace vantrel {
namespace {

constexpr size_t kMostLoggedBody = 4000;

}  // namespace

/// The frame of every full request: the path with its parameters, the flag that tells the senders where they are,
/// and the state that a request before this one left.
struct ClsRest::FullRequest {
    ClsRest& rest;
    MethodFrame call;
    SocketParams params;
    std::string path;

    FullRequest(ClsRest& owner, std::string_view name, std::string_view uriPath)
        : rest(owner), call(owner, name), params(call.progress()) {
        call.log().LogData("uriPath", uriPath);
        rest.startCall();
        rest.inFullRequest_ = true;
        path = rest.preparePath(uriPath);
    }
    ~FullRequest() { rest.inFullRequest_ = false; }

    LogBase& log() { return call.log(); }
    bool finish(bool success) {
        rest.inFullRequest_ = false;
        return call.finish(success);
    }
};

bool ClsRest::retryFull(std::string_view context, const std::function<bool()>& send, const std::function<bool()>& read,
                        SocketParams& params, LogBase& log) {
    if (!retryAllowed(params, true, log)) return false;
    LogContextExitor retry(log, context);
    disconnect(100, log);
    params.initFlags();
    if (!send()) return false;
    log.LogInfo("Sent request.");
    return read();
}

bool ClsRest::fullRequestBody(std::string_view verb, std::string_view path, DataBuffer body, std::string& out,
                              SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fullRequestBody");
    log.LogDataLong("autoReconnect", autoReconnect_ ? 1 : 0);
    out.clear();
    const bool headOnly = equalsIgnoreCase(verb, "HEAD");
    // The in-memory sender compresses and encodes the body; each attempt starts again from the same bytes.
    const auto send = [&] {
        if (body.empty()) {
            log.LogInfo("Sending request with no body...");
            return sendReqNoBody(std::string(verb), path, params, log);
        }
        log.LogInfo("Sending request with body...");
        return sendReqBody(verb, path, false, false, body, params, log);
    };
    const auto read = [&] { return fullRequestGetResponse(headOnly, out, params, log); };
    if (!send()) return retryFull("retryWithNewConnectionB", send, read, params, log);
    log.LogInfo("Sent request.");
    if (read()) return true;
    return retryFull("retryWithNewConnectionA", send, read, params, log);
}

bool ClsRest::pretendDebugResponse(LogBase& log) {
    if (!DebugMode) return false;
    log.LogInfo("In REST debug mode, not actually reading a response. Pretending we received a 201 response.");
    responseStatus_ = 201;
    responseStatusText_ = "OK";
    response_.reset();
    return true;
}

bool ClsRest::fullRequestGetResponse(bool headOnly, std::string& out, SocketParams& params, LogBase& log) {
    out.clear();
    if (pretendDebugResponse(log)) return true;
    log.LogInfo("Reading response header...");
    if (readResponseHeader(params, log) <= 0) return log.fail("Failed to read response header.");
    if (headOnly) return true;
    log.LogInfo("Reading response body ...");
    const int status = responseStatus_;
    if (bodyStream_ && status >= streamStatusLow_ && status <= streamStatusHigh_) {
        const bool read = readResponseToStream(*bodyStream_, autoSetStreamCharset_, params, log);
        out = read ? "OK" : "FAIL";
        return read;
    }
    DataBuffer body;
    if (!readResponseBody(&body, nullptr, params, log)) return log.fail("Failed to read response body.");
    if (!responseBodyToString(std::move(body), out, log)) return false;
    if (log.verbose() && status >= 400 && !out.empty()) log.LogDataMax("responseBody", out, kMostLoggedBody);
    return true;
}

bool ClsRest::fullRequestGetBinaryResponse(bool headOnly, DataBuffer& out, SocketParams& params, LogBase& log) {
    out.clear();
    // As the text readers do: a debug request has no response to read, and a HEAD response no body.
    if (pretendDebugResponse(log)) return true;
    log.LogInfo("Reading response header..");
    if (readResponseHeader(params, log) <= 0) return log.fail("Failed to read response header.");
    if (headOnly) return true;
    log.LogInfo("Reading response body...");
    const int status = responseStatus_;
    if (bodyStream_ && status >= streamStatusLow_ && status <= streamStatusHigh_) {
        return readResponseToStream(*bodyStream_, autoSetStreamCharset_, params, log);
    }
    if (!readResponseBody(&out, nullptr, params, log)) return log.fail("Failed to read response body.");
    if (log.verbose() && status >= 400 && !out.empty()) {
        std::string text;
        if (responseBodyToString(out, text, log)) log.LogDataMax("responseBody", text, kMostLoggedBody);
    }
    return true;
}

bool ClsRest::FullRequestNoBody(Text verb, Text path, std::string& response) {
    FullRequest full(*this, "FullRequestNoBody", path);
    return full.finish(fullRequestBody(verb, full.path, {}, response, full.params, full.log()));
}

bool ClsRest::FullRequestNoBodySb(Text verb, Text path, ClsStringBuilder& response) {
    FullRequest full(*this, "FullRequestNoBodySb", path);
    std::string text;
    const bool done = fullRequestBody(verb, full.path, {}, text, full.params, full.log());
    response.text = XString(text);
    return full.finish(done);
}

bool ClsRest::FullRequestNoBodyBd(Text verb, Text path, ClsBinData& response) {
    FullRequest full(*this, "FullRequestNoBodyBd", path);
    LogBase& log = full.log();
    const bool headOnly = equalsIgnoreCase(verb, "HEAD");
    const auto send = [&] { return sendReqNoBody(std::string(verb), full.path, full.params, log); };
    const auto read = [&] { return fullRequestGetBinaryResponse(headOnly, response.data, full.params, log); };
    if (send() && read()) return full.finish(true);
    return full.finish(retryFull("retryWithNewConnection5", send, read, full.params, log));
}

bool ClsRest::FullRequestString(Text verb, Text path, Text body, std::string& response) {
    FullRequest full(*this, "FullRequestString", path);
    auto bytes = textBodyToBinary(requestHeader_, body, full.log());
    if (!bytes) return full.finish(false);
    return full.finish(fullRequestBody(verb, full.path, std::move(*bytes), response, full.params, full.log()));
}

bool ClsRest::FullRequestSb(Text verb, Text path, ClsStringBuilder& body, ClsStringBuilder& response) {
    FullRequest full(*this, "FullRequestSb", path);
    auto bytes = textBodyToBinary(requestHeader_, body.text.getUtf8(), full.log());
    if (!bytes) return full.finish(false);
    std::string text;
    const bool done = fullRequestBody(verb, full.path, std::move(*bytes), text, full.params, full.log());
    response.text = XString(text);
    return full.finish(done);
}

bool ClsRest::FullRequestBinary(Text verb, Text path, ByteView body, std::string& response) {
    FullRequest full(*this, "FullRequestBinary", path);
    return full.finish(fullRequestBody(verb, full.path, DataBuffer(body), response, full.params, full.log()));
}

bool ClsRest::FullRequestBd(Text verb, Text path, ClsBinData& body, ClsStringBuilder& response) {
    FullRequest full(*this, "FullRequestBd", path);
    std::string text;
    const bool done = fullRequestBody(verb, full.path, body.data, text, full.params, full.log());
    response.text = XString(text);
    return full.finish(done);
}

bool ClsRest::FullRequestFormUrlEncoded(Text verb, Text path, std::string& response) {
    FullRequest full(*this, "FullRequestFormUrlEncoded", path);
    LogBase& log = full.log();
    log.LogData("uriPath", full.path);
    log.LogDataLong("autoReconnect", autoReconnect_ ? 1 : 0);
    const auto send = [&] { return sendReqFormUrlEncoded(verb, full.path, full.params, log); };
    const auto read = [&] {
        return fullRequestGetResponse(equalsIgnoreCase(verb, "HEAD"), response, full.params, log);
    };
    if (!send()) return full.finish(retryFull("retryWithNewConnection1", send, read, full.params, log));
    if (read()) return full.finish(true);
    return full.finish(retryFull("retryWithNewConnection2", send, read, full.params, log));
}

bool ClsRest::FullRequestMultipart(Text verb, Text path, std::string& response) {
    FullRequest full(*this, "FullRequestMultipart", path);
    LogBase& log = full.log();
    // A part whose body is a stream cannot be sent again: the first attempt has read it.
    const bool repeatable = !partTreeHasStream();
    const auto send = [&] { return sendReqMultipart(verb, full.path, full.params, log); };
    const auto read = [&] {
        if (log.verbose()) {
            LogContextExitor sent(log, "httpRequestSent");
            log.LogData("httpRequest", transcript_);
            log.LogInfo("Getting response...");
        }
        return fullRequestGetResponse(equalsIgnoreCase(verb, "HEAD"), response, full.params, log);
    };
    if (!send()) return full.finish(repeatable && retryFull("retryWithNewConnection3", send, read, full.params, log));
    if (read()) return full.finish(true);
    return full.finish(repeatable && retryFull("retryWithNewConnection4", send, read, full.params, log));
}

bool ClsRest::FullRequestStream(Text verb, Text path, ClsStream& stream, std::string& response) {
    FullRequest full(*this, "FullRequestStream", path);
    const Ref<ClsStream> held(&stream);
    LogBase& log = full.log();
    // No retry: the stream has been read by the first attempt.
    if (!sendReqStreamBody(verb, full.path, stream, full.params, log)) return full.finish(false);
    return full.finish(fullRequestGetResponse(equalsIgnoreCase(verb, "HEAD"), response, full.params, log));
}

}  // namespace vantrel
