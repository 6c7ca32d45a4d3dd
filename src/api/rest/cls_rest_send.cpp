// Rest: sending a request and its body, which comes from memory, from the query parameters as a form, or from a
// stream.
#include "api/fs/cls_stream.h"
#include "api/rest/cls_rest.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "compress/deflate/vantrel_deflate.h"
#include "compress/gzip/gzip.h"
#include "compress/vantrel_compress.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "fs/stream/stream_adapters.h"
#include "net/rest/host_words.h"
#include "net/rest/request_text.h"
#include "text/charset/code_pages.h"
#include "text/charset/named_encodings.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

constexpr uint64_t kAwsExpectSize = 0xA00000;
constexpr size_t kLoggedBodySize = 8192;

/// The coding that a Content-Encoding field asks for: "gzip", "deflate" or nothing.
std::string bodyCompression(const MimeHeader& header, LogBase& log) {
    const auto field = header.getField("Content-Encoding");
    if (!field) return {};
    std::string coding = lowerAscii(trimmed(*field));
    if (coding == "gzip" || coding == "deflate") return coding;
    log.LogData("unhandledContentEncoding", coding);
    return {};
}

/// The charset named in an XML declaration, if any.
std::string xmlDeclarationEncoding(std::string_view text) {
    if (!text.starts_with("<?xml")) return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const size_t at = declaration.find("encoding=");
    if (at == declaration.npos || at + 10 > declaration.size()) return {};
    const char quote = declaration[at + 9];
    const size_t end = declaration.find(quote, at + 10);
    return end == declaration.npos ? std::string() : std::string(declaration.substr(at + 10, end - at - 10));
}

}  // namespace

std::string ClsRest::preparePath(std::string_view path) const {
    std::string prepared(path);
    pathParams_.replaceAllInSb(prepared);
    return prepared;
}

void ClsRest::startCall() {
    debugRequest_.clear();
    transcript_.clear();
}

bool ClsRest::retryAllowed(const SocketParams& params, bool countsReuse, LogBase& log) const {
    const bool looksDead =
        params.tlsCloseNotifyReceived || params.connectionClosed || (countsReuse && reusedConnection_);
    return looksDead && autoReconnect_ && !params.aborted && !log.abortRequested() && !params.hasOnlyTimeout();
}

bool ClsRest::expects100Continue(LogBase& log) const {
    const auto field = requestHeader_.getField("Expect");
    if (!field) return false;
    if (lowerAscii(trimmed(*field)) == "100-continue") return true;
    log.LogError("Unusual Expect header.");
    log.LogData("expectHeaderValue", *field);
    return false;
}

bool ClsRest::resendHeader(std::string_view context, std::string_view verb, std::string_view path, const Sending& how,
                           const std::string& host, SocketParams& params, LogBase& log) {
    LogContextExitor retry(log, context);
    disconnect(100, log);
    if (how.restoresHost && !host.empty()) requestHeader_.replaceOrAddField("Host", host, log);
    params.initFlags();
    return sendReqHeader(verb, path, how, params, log);
}

bool ClsRest::sendRequest(std::string_view verb, std::string_view path, Sending& how, SocketParams& params,
                          LogBase& log) {
    const std::string host(requestHeader_.valueOf("Host"));
    const bool awaitsContinue = !how.omit.expect && expects100Continue(log);
    bool sent = sendReqHeader(verb, path, how, params, log);
    if (!sent && retryAllowed(params, true, log))
        sent = resendHeader(how.headerRetry, verb, path, how, host, params, log);
    if (!sent) return log.fail("Failed to send request header.");
    if (!how.writeBody) return true;

    if (awaitsContinue) {
        LogContextExitor context(log, "readExpect100Continue");
        int status = readResponseHeader(params, log);
        if (status <= 0 && retryAllowed(params, false, log)) {
            if (!resendHeader(how.expectRetry, verb, path, how, host, params, log)) {
                return log.fail("Failed to send request header.");
            }
            status = readResponseHeader(params, log);
        }
        log.LogDataLong("responseStatusCode", status);
        if (status != 100) {
            if (status > 0) readExpect100ResponseBody(params, log);
            return false;
        }
    } else if (connection_ && !connection_->isSock2Connected(log)) {
        if (!resendHeader(how.deadRetry, verb, path, how, host, params, log)) {
            return log.fail("Failed to send request header..");
        }
    }
    return how.writeBody(params, log);
}

bool ClsRest::SendReqNoBody(Text verb, Text path) {
    MethodFrame call(*this, "SendReqNoBody");
    startCall();
    SocketParams params(call.progress());
    return call.finish(sendReqNoBody(std::string(verb), preparePath(path), params, call.log()));
}

bool ClsRest::sendReqNoBody(std::string verb, std::string_view path, SocketParams& params, LogBase& log) {
    verb = upperAscii(verb);
    Sending how;
    how.omit = {.contentType = static_cast<bool>(aws_),
                .contentLength = true,
                .expect = true,
                .transferEncoding = true,
                .contentEncoding = true,
                .contentTransferEncoding = true};
    if (verb == "POST" || verb == "PUT") {
        requestHeader_.replaceOrAddField("Content-Length", "0", log);
        how.omit.contentLength = false;
    }
    how.headerRetry = "retryWithNewConnection40";
    return sendRequest(verb, path, how, params, log);
}

bool ClsRest::SendReqBinaryBody(Text verb, Text path, ByteView body) {
    MethodFrame call(*this, "SendReqBinaryBody");
    call.log().LogData("uriPath", path);
    startCall();
    SocketParams params(call.progress());
    return call.finish(sendReqBody(verb, preparePath(path), false, false, DataBuffer(body), params, call.log()));
}

bool ClsRest::SendReqBd(Text verb, Text path, ClsBinData& body) {
    MethodFrame call(*this, "SendReqBd");
    startCall();
    SocketParams params(call.progress());
    return call.finish(sendReqBody(verb, preparePath(path), false, false, body.data, params, call.log()));
}

bool ClsRest::SendReqStringBody(Text verb, Text path, Text body) {
    MethodFrame call(*this, "SendReqStringBody");
    call.log().LogData("uriPath", path);
    startCall();
    SocketParams params(call.progress());
    return call.finish(sendReqStringBody(verb, preparePath(path), body, params, call.log()));
}

bool ClsRest::SendReqSb(Text verb, Text path, ClsStringBuilder& body) {
    MethodFrame call(*this, "SendReqSb");
    startCall();
    SocketParams params(call.progress());
    return call.finish(sendReqStringBody(verb, preparePath(path), body.text, params, call.log()));
}

bool ClsRest::sendReqStringBody(std::string_view verb, std::string_view path, std::string_view text,
                                SocketParams& params, LogBase& log) {
    auto body = textBodyToBinary(requestHeader_, text, log);
    return body && sendReqBody(verb, path, false, false, std::move(*body), params, log);
}

std::optional<DataBuffer> ClsRest::textBodyToBinary(const MimeHeader& header, std::string_view text,
                                                    LogBase& log) const {
    std::string charset(header.getSubFieldUtf8("Content-Type", "charset").value_or(""));
    const std::string contentType = lowerAscii(header.valueOf("Content-Type"));
    if (!charset.empty() && log.verbose()) log.LogData("charsetFromContentType", charset);
    if (charset.empty() && containsSubstring(contentType, "json")) charset = "utf-8";
    if (charset.empty() && containsSubstring(contentType, "xml")) charset = xmlDeclarationEncoding(text);
    if (charset.empty() || equalsIgnoreCase(charset, "utf-8") || !charsetNameIsKnown(charset)) {
        return DataBuffer(asBytes(text));
    }
    return textToCharset(text, charset);
}

std::optional<DataBuffer> ClsRest::encodedBody(const MimeHeader& header, DataBuffer body, LogBase& log) const {
    const std::string compression = bodyCompression(header, log);
    if (!compression.empty()) {
        DataBuffer compressed;
        const bool ok = compression == "gzip"
                            ? Gzip::gzipDb(body, 6, compressed, log)
                            : VantrelDeflate::deflateDb(DeflateFormat::Zlib, body, compressed, 6, log);
        if (!ok)
            return log.fail(compression == "gzip" ? "Failed to gzip request body." : "Failed to deflate request body.");
        if (log.verbose()) {
            log.LogDataLong("uncompressedSize", body.size());
            log.LogDataLong("compressedSize", compressed.size());
        }
        body = std::move(compressed);
    }
    const std::string encoding = lowerAscii(trimmed(header.valueOf("Content-Transfer-Encoding")));
    if (encoding == "base64" || encoding.starts_with("quot")) {
        if (log.verbose()) log.LogData("encoding", encoding);
        body = DataBuffer(asBytes(encodeDB(encoding == "base64" ? "base64" : "quoted-printable", body)));
    }
    return body;
}

std::string ClsRest::awsBodyDigest(ByteView body) {
    const std::string_view host = requestHeader_.valueOf("Host");
    if (hostWords::hasWordNoCase(host, hostWords::kS3CompatibleV4) ||
        hostWords::hasWordNoCase(host, hostWords::kS3CompatibleOther)) {
        aws_->put_SignatureVersion(4);
    }
    if (aws_->get_SignatureVersion() == 4) {
        return aws_->PrecomputedSha256.empty() ? awsPayloadHash(body) : lowerAscii(aws_->PrecomputedSha256);
    }
    return aws_->PrecomputedMd5.empty() ? toBase64(_vnHash::hashBytes(body, HashId::Md5)) : aws_->PrecomputedMd5;
}

bool ClsRest::sendReqBody(std::string_view verb, std::string_view path, bool omitTransferEncoding, bool bodyIsFinal,
                          DataBuffer body, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sendReqBody");
    if (!bodyIsFinal) {
        auto encoded = encodedBody(requestHeader_, std::move(body), log);
        if (!encoded) return false;
        body = std::move(*encoded);
    }
    Sending how;
    how.omit = {.transferEncoding = true, .contentTransferEncoding = omitTransferEncoding || static_cast<bool>(aws_)};
    requestHeader_.replaceOrAddField("Content-Length", std::to_string(body.size()), log);
    if (aws_ && body.size() >= kAwsExpectSize) requestHeader_.replaceOrAddField("Expect", "100-continue", log);
    log.LogData("host_header", requestHeader_.valueOf("Host"));
    how.bodySize = body.size();
    if (aws_) how.bodyDigest = awsBodyDigest(body);
    how.restoresHost = true;
    how.headerRetry = "retryWithNewConnection12";
    how.expectRetry = "retryWithNewConnection13";
    how.deadRetry = "retryWithNewConnection14";
    how.writeBody = [&](SocketParams& sendParams, LogBase& sendLog) {
        const std::string contentType = lowerAscii(trimmed(requestHeader_.valueOf("Content-Type")));
        if (sendLog.verbose() && (containsSubstring(contentType, "json") || containsSubstring(contentType, "xml"))) {
            if (body.size() > kLoggedBodySize) sendLog.LogInfo("Logging 1st 8K of request body in QP encoding...");
            LogDataQP(sendLog, "requestBody", body.view().first(std::min(body.size(), kLoggedBodySize)));
        }
        return writeRequestBytes(body, sendParams, sendLog);
    };
    return sendRequest(verb, path, how, params, log);
}

std::string ClsRest::formBody(bool signedInQuery, LogBase& log) const {
    const std::string_view host = requestHeader_.valueOf("Host");
    bool mws = false;
    for (const std::string_view prefix : hostWords::kMwsPrefixes) mws = mws || beginsWithIgnoreCase(host, prefix);
    if (mws) log.LogInfo("This is an Amazon MWS request.");
    const std::string charset =
        lowerAscii(trimmed(requestHeader_.getSubFieldUtf8("Content-Type", "charset").value_or("")));
    const int codePage = charset.empty() || charset == "utf-8" ? 0 : charsetNameToCodePage(charset);
    const FormValueRule rule = mws ? FormValueRule::Rfc3986 : FormValueRule::Form;
    if (!signedInQuery) return formUrlEncodedBody(queryParams_, rule, codePage);
    // The form rule keeps a "%" and two digits as they stand, and a PLAINTEXT signature holds such text.
    _vnParamSet own;
    _vnParamSet signer;
    for (const auto& [name, value] : queryParams_.params()) {
        (isOAuthProtocolParam(name) ? signer : own).addParam(name, value, true);
    }
    std::string body = formUrlEncodedBody(own, rule, codePage);
    const std::string protocol = formUrlEncodedBody(signer, FormValueRule::Rfc3986, 0);
    return body.empty() || protocol.empty() ? body + protocol : body + "&" + protocol;
}

bool ClsRest::SendReqFormUrlEncoded(Text verb, Text path) {
    MethodFrame call(*this, "SendReqFormUrlEncoded");
    startCall();
    SocketParams params(call.progress());
    return call.finish(sendReqFormUrlEncoded(verb, preparePath(path), params, call.log()));
}

bool ClsRest::sendReqFormUrlEncoded(std::string_view verb, std::string_view path, SocketParams& params, LogBase& log) {
    requestHeader_.replaceOrAddField("Content-Type", "application/x-www-form-urlencoded", log);
    Sending how;
    // The form sender neither asks for 100-continue nor waits for it.
    how.omit = {.expect = true, .transferEncoding = true, .contentEncoding = true, .contentTransferEncoding = true};
    std::string body;
    const auto measure = [&](bool signedInQuery, LogBase& formLog) {
        body = formBody(signedInQuery, formLog);
        requestHeader_.replaceOrAddField("Content-Length", std::to_string(body.size()), formLog);
        how.bodySize = body.size();
        if (aws_) how.bodyDigest = awsBodyDigest(asBytes(body));
    };
    measure(false, log);
    // Signed in the query, the OAuth 1.0a parameters go out in the form body, which is then made again.
    how.querySigned = [&](LogBase& formLog) { measure(true, formLog); };
    how.headerRetry = "retryWithNewConnection15";
    how.expectRetry = "retryWithNewConnection16";
    how.deadRetry = "retryWithNewConnection17";
    how.writeBody = [&](SocketParams& sendParams, LogBase& sendLog) {
        return writeRequestBytes(asBytes(body), sendParams, sendLog);
    };
    return sendRequest(verb, path, how, params, log);
}

ClsRest::FormOutcome ClsRest::postForm(std::string_view verb, std::string_view path, std::string& response,
                                       ProgressMonitor& progress, LogBase& log) {
    CritSecExitor lock(objectLock());
    startCall();
    SocketParams params(progress);
    const std::string prepared = preparePath(path);
    if (!sendReqFormUrlEncoded(verb, prepared, params, log)) return FormOutcome::NotSent;
    return fullRequestGetResponse(false, response, params, log) ? FormOutcome::Answered : FormOutcome::NoAnswer;
}

}  // namespace vantrel
