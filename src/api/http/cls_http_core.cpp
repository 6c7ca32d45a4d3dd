// The steps between the methods of Http and the HTTP engine.
#include "api/http/cls_http.h"
#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "net/http/header_text.h"
#include "net/http/response_body.h"
#include "net/url/url.h"
#include "platform/clock.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr uint64_t kLargestSmallBody = 8192;

std::string textOfResponse(const ClsHttpResponse& response) {
    const std::string_view charset = response.result.responseHeader.getCharset();
    return charset.empty() ? ansiToUtf8(response.body.text()) : repairedUtf8(textFromCharset(response.body, charset));
}

}  // namespace

std::string ClsHttp::normalizeUrl(Text url) {
    for (const Text scheme : {"https:\\\\", "http:\\\\"}) {
        if (url.starts_with(scheme)) return std::string(url).replace(scheme.size() - 2, 2, "//");
    }
    return std::string(url);
}

bool ClsHttp::checkStatus(LogBase& log) const {
    if (!lastResult.responseHeader.isError()) return true;
    log.LogDataLong("responseStatus", lastResult.status());
    return false;
}

void ClsHttp::logResponseHeader(Text tag, LogBase& log) const {
    log.LogData(tag, maskedHeaderText(get_LastResponseHeader()));
}

void ClsHttp::followProgressOf(Text verb, uint64_t bodySize) {
    control.percentDoneOnResponse = bodySize <= kLargestSmallBody && !equalsIgnoreCase(verb, "PUT");
}

ClsHttp::Response ClsHttp::makeResponse(DataBuffer body, Text domain) const {
    Response response = makeRef<ClsHttpResponse>();
    response->result = lastResult;
    response->body = std::move(body);
    response->Domain = domain;
    return response;
}

bool ClsHttp::quickRequestDb(Text verb, Text url, DataBuffer& body, Call call, uint64_t resumePoint) {
    LogContextExitor context(call.log, "quickRequestDb");
    beginRequest(call.log);
    body.clear();
    control.percentDoneOnResponse = true;
    const std::string address = normalizeUrl(substitutedUrl(url));
    call.log.LogData("url", maskedUrl(address));
    const bool received = a_quickReq({*this, lastResult, call.progress, call.log}, verb, address, body, resumePoint);
    if (received) call.progress.consumeRemaining(call.log);
    keepTextBody(body);
    return received;
}

void ClsHttp::keepTextBody(ByteView body) {
    if (body.empty() || !keepsBodyOfSize(body.size())) return;
    const HttpResponseHeader& header = lastResult.responseHeader;
    const auto names = [&](Text word) { return containsSubstringNoCase(header.contentType(), word); };
    if (header.isSuccess() && !names("text") && !names("xml") && !names("json")) return;
    LastResponseBody = textFromCharset(body, header.getCharset());
}

ClsHttp::Response ClsHttp::quickRequest(Text verb, Text url, Call call) {
    LogContextExitor context(call.log, "quickRequest");
    call.log.LogData("httpVerb", verb);
    DataBuffer body;
    if (!quickRequestDb(verb, url, body, call)) return nullptr;
    return makeResponse(std::move(body), VantrelUrl::getDomainFromUrl(normalizeUrl(substitutedUrl(url))));
}

bool ClsHttp::quickGet(Text url, DataBuffer& body, Call call) {
    LogContextExitor context(call.log, "quickGet");
    return quickRequestDb("GET", url, body, call) && checkStatus(call.log);
}

bool ClsHttp::fullRequest(const HttpTarget& target, _vnHttpRequest& request, DataBuffer& body, Call call) {
    LogBase& log = call.log;
    LogContextExitor context(log, "fullRequest");
    beginRequest(log);
    lastResult.lastRequestHeader.clear();
    request.removeDigestAuthorization();
    if (log.verbose()) {
        request.logRequest(log);
        control.logOptions(log);
    }
    bool received = a_synchronousRequest({*this, lastResult, call.progress, log}, target, request, body);
    if (!received && lastResult.status() != 0) {
        log.LogDataLong("responseStatusCode", lastResult.status());
        received = lastResult.status() == httpStatus::kProxyAuthenticationRequired;
    }
    if (received) call.progress.consumeRemaining(log);
    log.LogDataLong("success", int{received});
    return received;
}

ClsHttp::Response ClsHttp::fullRequestToResponse(const HttpTarget& target, _vnHttpRequest& request, Call call) {
    DataBuffer body;
    return fullRequest(target, request, body, call) ? makeResponse(std::move(body), target.host) : nullptr;
}

void ClsHttp::finalizeRequestHeader(_vnHttpRequest& request, const HttpTarget& target, LogBase& log) const {
    LogContextExitor context(log, "finalizeRequestHeader");
    for (const MimeField& field : control.defaultHeaders.fields()) {
        request.setHeaderField(field.name(), field.value(), true, log);
    }
    if (!control.defaultHeaders.hasField("Host")) {
        if (log.verbose()) log.LogInfo("Auto-adding Host header.");
        request.host = target.authority();
    }
    if (request.hasHeaderField("Accept-Encoding")) return;
    const Text withoutGzip = containsSubstring(log.uncommonOptions(), "EmptyAcceptEncoding") ? "" : "*";
    request.setHeaderField("Accept-Encoding", control.allowGzip ? "gzip" : withoutGzip, true, log);
}

ClsHttp::Response ClsHttp::binaryRequest(Text verb, Text url, Body body, Call call) {
    LogContextExitor context(call.log, "binaryRequest");
    clearLastResult();
    UrlObject parsed;
    _vnHttpRequest request;
    if (!parsed.urlObject_loadUrl(substitutedUrl(url), call.log) ||
        !request.buildBinaryRequest(verb, parsed, body.filePath, std::move(body.bytes), body.options, call.log)) {
        return nullptr;
    }
    const HttpTarget target = HttpTarget::of(parsed);
    finalizeRequestHeader(request, target, call.log);
    return fullRequestToResponse(target, request, call);
}

bool ClsHttp::binaryRequestX(Text verb, Text url, Body body, std::string& text, Call call) {
    LogContextExitor context(call.log, "binaryRequestX");
    const Response response = binaryRequest(verb, url, std::move(body), call);
    text = response ? textOfResponse(*response) : "";
    if (keepsBodyOfSize(text.size())) LastResponseBody = text;
    return response && checkStatus(call.log);
}

ClsHttp::Response ClsHttp::sendText(Text verb, Text url, Text text, Text charset, const BodyOptions& options,
                                    Text accept, Call call) {
    clearLastResult();
    followProgressOf(verb, text.size());
    UrlObject parsed;
    _vnHttpRequest request;
    if (!parsed.urlObject_loadUrl(substitutedUrl(url), call.log) ||
        !request.buildTextRequest(verb, parsed, text, charset, options, call.log)) {
        return nullptr;
    }
    request.forceContentType = text.empty();
    request.setHeaderField("Accept", accept, false, call.log);
    const HttpTarget target = HttpTarget::of(parsed);
    finalizeRequestHeader(request, target, call.log);
    return fullRequestToResponse(target, request, call);
}

bool ClsHttp::textRequest(Text verb, Text url, Text body, Text charset, const BodyOptions& options, std::string& text,
                          Call call) {
    const Response response = sendText(verb, url, body, charset, options, "", call);
    const bool accepted = response && checkStatus(call.log);
    text = accepted ? textOfResponse(*response) : "";
    return accepted;
}

ClsHttp::Response ClsHttp::postBody(Text url, Text text, Text contentType, Call call) {
    LogContextExitor context(call.log, "postBody");
    call.log.LogData("url", maskedUrl(url));
    return sendText("POST", url, text, "utf-8", {contentType}, "", call);
}

ClsHttp::Response ClsHttp::postUrlEncodedUtf8(Text url, _vnHttpRequest& request, Call call) {
    LogContextExitor context(call.log, "postUrlEncodedUtf8");
    call.log.LogData("url", maskedUrl(url));
    clearLastResult();
    UrlObject parsed;
    if (!parsed.urlObject_loadUrl(normalizeUrl(substitutedUrl(url)), call.log)) return nullptr;
    request.setPath(parsed.getPathWithQuery());
    request.verb = "POST";
    request.contentType = kFormUrlEncoded;
    request.logRequest(call.log);
    control.percentDoneOnResponse = true;
    return fullRequestToResponse(HttpTarget::of(parsed), request, call);
}

ClsHttp::Response ClsHttp::synchronousRequest(Text domain, int port, bool tls, _vnHttpRequest& request, Call call) {
    LogBase& log = call.log;
    log.LogData("domain", maskedUrl(domain));
    clearLastResult();
    HttpTarget target{lowerAscii(trimmed(domain)), port, tls};
    if (containsSubstring(target.host, "http://") || containsSubstring(target.host, "https://")) {
        return log.fail(
            "The 1st argument to the SynchronousRequest method should contain just the domain, NOT the entire URL.");
    }
    std::erase_if(target.host, [](char c) { return c == '/' || c == '[' || c == ']'; });
    if (port == HttpTarget::kHttpsPort && !containsSubstring(log.uncommonOptions(), "ForceNoSsl443")) target.tls = true;
    log.LogDataLong("port", port);
    log.LogDataBool("ssl", target.tls);
    request.logRequest(log);
    if (containsChar(target.host, ':')) log.LogInfo("Assuming an ipv6 address because the domain contains a ':' char.");

    LogNull quiet(log);
    const bool uploads = equalsAnyIgnoreCase(request.verb, {"POST", "PUT"});
    const uint64_t size = uploads ? request.planBody(quiet).value_or(BodyPlan()).length : 0;
    control.percentDoneOnResponse = size <= kLargestSmallBody;
    if (log.verbose()) {
        log.LogDataLong("readTimeout", get_ReadTimeout());
        log.LogDataLong("connectTimeout", get_ConnectTimeout());
        if (uploads) log.LogDataLong("approxRequestSize", size);
    }
    const uint64_t start = tickCountMs();
    Response response = fullRequestToResponse(target, request, call);
    log.LogElapsedMs("totalTime", start);
    return response;
}

bool ClsHttp::downloadToFile(Text url, Text localPath, DownloadMode mode, DataBuffer& errorBody, Call call) {
    beginRequest(call.log);
    control.percentDoneOnResponse = true;
    const uint64_t start = tickCountMs();
    const bool received =
        a_httpDownload({*this, lastResult, call.progress, call.log}, substitutedUrl(url), localPath, mode, errorBody);
    call.log.LogElapsedMs("totalElapsedMs", start);
    if (!received) return false;
    call.progress.consumeRemaining(call.log);
    call.log.LogDataLong("ContentLength", lastResult.responseHeader.contentLength.value_or(0));
    return !lastResult.responseHeader.isError();
}

}  // namespace vantrel
