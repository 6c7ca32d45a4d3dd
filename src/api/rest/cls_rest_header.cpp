// Rest: the request line and header, the parameters, and the moment the authenticators add their fields.
#include "api/rest/cls_rest.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "mime/http_header.h"
#include "mime/mime_field.h"
#include "net/http/header_text.h"
#include "net/rest/host_words.h"
#include "net/rest/request_text.h"
#include "text/charset/code_pages.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

/// Emitted first, each once, in this order.
constexpr std::string_view kLeadingFields[] = {
    "User-Agent", "Accept", "Accept-Language", "Accept-Encoding", "Connection", "Upgrade-Insecure-Requests", "DNT",
};

bool isLeadingField(std::string_view name) {
    for (const std::string_view leading : kLeadingFields) {
        if (equalsIgnoreCase(name, leading)) return true;
    }
    return false;
}

/// Credentials stay out of the log: an Authorization or Proxy-Authorization field keeps only its scheme word, a
/// cookie nothing of its value.
std::string loggedField(const MimeField& field) {
    return maskedHeaderLine(field.name() + ": " + field.value());
}

bool isMaskedInLog(const MimeField& field) {
    return loggedField(field) != field.name() + ": " + field.value();
}

}  // namespace

void ClsRest::setOrRemoveField(std::string_view name, std::string_view valueIn) {
    const std::string value = withoutLineBreaks(valueIn);
    if (isAllWhitespace(value)) {
        requestHeader_.removeField(name);
    } else {
        requestHeader_.replaceOrAddField(name, value, log());
    }
}

bool ClsRest::AddHeader(Text nameIn, Text valueIn) {
    MethodFrame call(*this, "AddHeader");
    // A line break would end the field and start another of the caller's text.
    const std::string name = withoutLineBreaks(nameIn);
    const std::string value = withoutLineBreaks(valueIn);
    MimeHeader& header = selectedHeader();
    if (isAllWhitespace(value)) {
        header.removeField(name);
    } else if (name == "x-ms-date" && value == "NOW") {
        header.replaceOrAddField(name, generateCurrentGmtDateRFC822(), call.log());
    } else {
        header.replaceOrAddField(name, value, call.log());
    }
    return call.finish(true);
}

bool ClsRest::RemoveHeader(Text name) {
    MethodFrame call(*this, "RemoveHeader");
    selectedHeader().removeField(name);
    return call.finish(true);
}

bool ClsRest::ClearAllHeaders() {
    MethodFrame call(*this, "ClearAllHeaders");
    selectedHeader().clearFields();
    return call.finish(true);
}

void ClsRest::addHeaderInternal(std::string_view nameIn, std::string_view valueIn, bool allowDuplicate) {
    CritSecExitor lock(objectLock());
    const std::string name = withoutLineBreaks(nameIn);
    const std::string value = withoutLineBreaks(valueIn);
    MimeHeader& header = selectedHeader();
    if (allowDuplicate) {
        header.appendNewField(name, value, log());
    } else if (isAllWhitespace(value)) {
        header.removeField(name);
    } else {
        header.replaceOrAddField(name, value, log());
    }
}

bool ClsRest::AddQueryParam(Text name, Text value) {
    MethodFrame call(*this, "AddQueryParam");
    queryParams_.addParam(name, value, call.log().hasUncommonOption("AllowDuplicateQueryParams"));
    return call.finish(true);
}

bool ClsRest::AddQueryParamSb(Text name, ClsStringBuilder& value) {
    MethodFrame call(*this, "AddQueryParamSb");
    queryParams_.addParam(name, value.text, call.log().hasUncommonOption("AllowDuplicateQueryParams"));
    return call.finish(true);
}

bool ClsRest::AddQueryParams(Text queryString) {
    MethodFrame call(*this, "AddQueryParams");
    // The values may be secrets, so only the names are logged.
    _vnParamSet added;
    addQueryString(added, queryString, true);
    const bool allowDuplicates = !call.log().hasUncommonOption("NoDuplicateQueryParams");
    for (const auto& [name, value] : added.params()) {
        call.log().LogData("name", name);
        queryParams_.addParam(name, value, allowDuplicates);
    }
    return call.finish(true);
}

void ClsRest::addQueryParamInternal(std::string_view name, std::string_view value, bool allowDuplicate) {
    CritSecExitor lock(objectLock());
    queryParams_.addParam(name, value, allowDuplicate);
}

bool ClsRest::RemoveQueryParam(Text name) {
    MethodFrame call(*this, "RemoveQueryParam");
    queryParams_.removeParam(name, true);
    return call.finish(true);
}

bool ClsRest::ClearAllQueryParams() {
    MethodFrame call(*this, "ClearAllQueryParams");
    queryParams_.clearParams();
    return call.finish(true);
}

bool ClsRest::AddPathParam(Text name, Text value) {
    MethodFrame call(*this, "AddPathParam");
    pathParams_.addParam(name, value, false);
    return call.finish(true);
}

bool ClsRest::ClearAllPathParams() {
    MethodFrame call(*this, "ClearAllPathParams");
    pathParams_.clearParams();
    return call.finish(true);
}

bool ClsRest::isFormRequest() const {
    return containsSubstring(lowerAscii(trimmed(requestHeader_.valueOf("Content-Type"))),
                             "application/x-www-form-urlencoded");
}

bool ClsRest::sendReqHeader(std::string_view verb, std::string_view path, const Sending& how, SocketParams& params,
                            LogBase& log) {
    LogContextExitor context(log, "sendReqHeader");
    // A Content-Type that is not sent must not be signed either.
    std::string contentType;
    if (how.omit.contentType) {
        contentType = requestHeader_.valueOf("Content-Type");
        requestHeader_.removeField("Content-Type");
    }
    const bool sent = sendReqHeader2(verb, path, how, params, log);
    if (!contentType.empty()) requestHeader_.appendNewField("Content-Type", contentType, log);
    return sent;
}

bool ClsRest::sendReqHeader2(std::string_view verb, std::string_view pathIn, const Sending& how, SocketParams& params,
                             LogBase& log) {
    LogContextExitor context(log, "sendReqHeader2");
    if (log.verbose()) log.LogData("uriPath", pathIn);
    if (!checkEstablishConnection(params, log)) return log.fail("Unable to establish connection.");
    if (!connection_ && !DebugMode) return log.fail("No socket connection object.");

    std::string path(pathIn);
    if (oauth1_ && oauth1InQuery_) {
        requestHeader_.removeField("Authorization");
        if (!applyOAuth1(verb, pathIn, log)) return log.fail("Unable to add OAuth1 header.");
        if (how.querySigned) how.querySigned(log);
    }
    // Parameters of the caller's that the signer writes itself would be sent unsigned.
    if (oauth1_ && !oauth1InQuery_) removeOAuthProtocolParams();
    if (!isFormRequest()) appendQueryParams(path, queryParams_);
    lastRequestStartLine_ = startLine(verb, path);
    lastRequestHeader_.clear();
    if (!ensureHostHeader(log)) return log.fail("Unable to set Host header.");
    if (oauth1_ && !oauth1InQuery_) {
        requestHeader_.removeField("Authorization");
        if (!applyOAuth1(verb, pathIn, log)) return log.fail("Unable to add OAuth1 header..");
    }
    if (!applyAuthenticators(verb, path, how, log)) return false;

    std::string loggedFields;
    lastRequestHeader_ = renderHeaderFields(how.omit, loggedFields, log);
    if (how.bodySize != 0 && (!inFullRequest_ || PercentDoneOnSend)) {
        params.progress.progressReset(
            static_cast<int64_t>(lastRequestStartLine_.size() + lastRequestHeader_.size() + 2 + how.bodySize), log);
    }
    const std::string text = lastRequestStartLine_ + lastRequestHeader_ + "\r\n";
    transcript_ += maskedStartLine(lastRequestStartLine_) + loggedFields + "\r\n";
    if (log.verbose()) {
        // The query may carry a signature or key of its own, so the log keeps only its names.
        std::string shown = maskedStartLine(lastRequestStartLine_);
        for (const MimeField& field : requestHeader_.fields()) shown += loggedField(field) + "\r\n";
        log.LogData("requestHeader", shown);
    }
    return writeRequestBytes(asBytes(text), params, log);
}

bool ClsRest::writeRequestBytes(ByteView bytes, SocketParams& params, LogBase& log) {
    if (DebugMode) {
        debugRequest_.append(bytes);
        return true;
    }
    if (!connection_) return log.fail("No socket connection object.");
    if (connection_->sendBytes(bytes, static_cast<uint32_t>(IdleTimeoutMs), params, log)) return true;
    releaseConnection();
    return false;
}

std::string ClsRest::startLine(std::string_view verb, std::string_view path) const {
    // A method is a token (RFC 9110, section 9.1): blanks and line breaks in it would split the start line.
    std::string line;
    for (const char c : verb) {
        if (static_cast<unsigned char>(c) > ' ' && c != 0x7F) line += c;
    }
    line += ' ';
    if (!DebugMode && lentSocket_ && viaHttpProxy_ && !tls_) {
        // The proxy goes where the target says, so it names the port too, as the Host field does.
        const std::string_view host = requestHeader_.valueOf("Host");
        line += "http://" + (host.empty() ? defaultHostValue() : std::string(host));
        if (!path.starts_with('/')) line += '/';
    }
    if (aws_ && !aws_->isServiceS3()) {
        line += safeRequestTarget(awsServicePath(path));
    } else {
        line += safeRequestTarget(path);
    }
    return line + " HTTP/1.1\r\n";
}

bool ClsRest::isIpv6Literal(std::string_view host) {
    return !host.starts_with('[') && countCharOccurances(host, ':') > 1;
}

std::string ClsRest::defaultHostValue() const {
    std::string host = host_;
    if (!lentSocket_ && !connection_ && DebugMode && host.empty()) host = hostWords::kDebugHost;
    // An IPv6 address stands in brackets, so that its colons are not read as the one before the port.
    if (isIpv6Literal(host)) host = '[' + host + ']';
    if (!host.empty() && port_ != 80 && port_ != 443 && port_ != 0) host += ":" + std::to_string(port_);
    return host;
}

bool ClsRest::ensureHostHeader(LogBase& log) {
    if (!requestHeader_.valueOf("Host").empty()) return true;
    const std::string host = defaultHostValue();
    if (host.empty()) return log.fail("No value for Host header...");
    requestHeader_.addFieldRaw("Host", host, true, log);
    log.LogInfo("Updated Host header to last connected host");
    log.LogData("Host", host);
    return true;
}

std::string ClsRest::renderHeaderFields(const SkippedFields& omit, std::string& logged, LogBase& log) {
    const bool noEncoding = hostWords::hasWord(requestHeader_.valueOf("host"), hostWords::kFileHostingApi);
    requestHeader_.setAllowEncodingAll(!noEncoding && AllowHeaderQB);
    requestHeader_.allowFieldFolding = AllowHeaderFolding;
    const std::pair<std::string_view, bool> omitted[] = {
        {"Content-Type", omit.contentType},
        {"Content-Length", omit.contentLength},
        {"Expect", omit.expect},
        {"Transfer-Encoding", omit.transferEncoding},
        {"Content-Encoding", omit.contentEncoding},
        {"Content-Transfer-Encoding", omit.contentTransferEncoding},
    };
    const auto isOmitted = [&](const MimeField& field) {
        for (const auto& [name, skip] : omitted) {
            if (skip && field.nameEquals(name)) return true;
        }
        return field.nameEquals("Content-Disposition") && field.value().empty();
    };
    std::string text;
    for (const std::string_view name : kLeadingFields) requestHeader_.emitNamedField(name, text, kCodePageUtf8, log);
    logged = text;
    for (const MimeField& field : requestHeader_.fields()) {
        if (isLeadingField(field.name()) || isOmitted(field)) continue;
        const size_t start = text.size();
        requestHeader_.emitField(field, text, kCodePageUtf8, log);
        // A folded credential takes several lines, and all of them are secret.
        if (isMaskedInLog(field) && text.size() > start) {
            logged += loggedField(field) + "\r\n";
        } else {
            logged.append(text, start);
        }
        if (log.verbose()) log.LogData("headerField", loggedField(field));
    }
    return text;
}

}  // namespace vantrel
