#include "net/http/request_header.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/param_set.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/url_encode.h"
#include "mime/http_header.h"
#include "net/http/header_text.h"
#include "net/http/known_hosts.h"
#include "net/http/request_signing.h"
#include "net/socket/proxy_settings.h"
#include "text/charset/code_pages.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr size_t kUsualHeaderSize = 512;

std::string encodedTarget(std::string_view path, std::string_view params, bool strict) {
    std::string target;
    if (const auto pieces = splitAtChar(path, '?')) {
        target = urlEncodePath(pieces->first) + '?';
        target += strict ? urlEncodeQuery(pieces->second) : urlEncodeQueryPlus(pieces->second);
    } else {
        target = strict ? urlEncodePath(path) : urlEncodeLenient(path);
    }
    if (!target.starts_with('/')) target.insert(0, "/");
    if (params.empty()) return target;
    return target + (containsChar(target, '?') ? '&' : '?') + fitForStartLine(params);
}

std::string queryParams(const _vnHttpRequest& request, bool hasBody, const LogBase& log) {
    const HttpRequestData& data = request.data;
    const bool formTheBody = hasBody && data.body.empty() && data.bodyFile.empty() && !sendsParamsInPath(log);
    if (data.items.empty() || formTheBody) return {};
    return containsSubstringNoCase(request.contentType, "namevalue") ? data.genNameValueParams(request.charset)
                                                                     : data.genUrlEncodedParams(request.charset);
}

}  // namespace

std::string basicCredentials(std::string_view login, std::string_view password, bool inAnsi) {
    XBurnAfterUsing pair(login);
    pair.appendUtf8(":");
    pair.appendUtf8(password);
    return "Basic " + toBase64(asBytes(inAnsi ? pair.getAnsi() : pair.getUtf8()));
}

std::optional<RequestText> RequestHeaderWriter::buildQuickRequest(const QuickRequestLine& line) {
    LogContextExitor context(log_, "buildQuickRequest");
    if (log_.verbose()) {
        log_.LogData("path", line.path);
        log_.LogData("query", line.query);
    }
    genStartLine(line.verb, "1.1", line.path, line.query);
    std::string host = route_.target.authority();
    if (control_.addHostHeader || route_.moved) {
        appendHeaderLine(out_.text, "Host", host);
    } else if (const auto own = control_.defaultHeaders.getField("Host")) {
        host = *own;
    }

    prepareFields(control_.defaultHeaders, host);
    const MimeHeader& fields = fieldsToSend(control_.defaultHeaders);
    const std::string cookies = cookieLine(line.path);
    const QuickHeaderOptions options{.verb = line.verb,
                                     .extraText = cookies,
                                     .allowGzip = control_.allowGzip,
                                     .allowContentType = control_.hasContentTypeHeader};
    getMimeHeaderHttp1(fields, options, kCodePageUtf8, out_.text, log_);
    out_.text += line.extraLines;
    if (!addAuthorization({line.verb, out_.target, host, {}, fields, out_.body})) return std::nullopt;
    return finish();
}

std::optional<RequestText> RequestHeaderWriter::generateRequestHeader(_vnHttpRequest& request, bool authOnly) {
    LogContextExitor context(log_, "generateRequestHeader");
    const std::string_view verb = request.getRequestVerb();
    const bool hasBody = request.hasMimeBody(log_);
    genStartLine(verb, request.httpVersion, request.path, queryParams(request, hasBody, log_));
    const std::string host = request.host.empty() || route_.moved ? route_.target.authority() : request.host;
    appendHeaderLine(out_.text, "Host", host);

    const auto plan = request.planBody(log_);
    if (!plan) return std::nullopt;
    const bool bodiless = verb == "GET" || verb == "HEAD";
    if (!authOnly && !bodiless) out_.body = *plan;
    const std::string contentType = request.contentTypeValue(hasBody && !authOnly, plan->boundary, log_);
    std::string typeLine, lengthLine;
    if (!contentType.empty()) appendHeaderLine(typeLine, "Content-Type", contentType);
    if (authOnly ? verb == "POST" || verb == "PUT" : !bodiless) {
        appendHeaderLine(lengthLine, "Content-Length", std::to_string(out_.body.length));
    }

    prepareFields(request.header, host);
    const MimeHeader& fields = fieldsToSend(request.header);
    const std::string cookies = cookieLine(request.path);
    getMimeHeaderHttp3(fields, {.blocks = {cookies, typeLine, lengthLine}}, kCodePageUtf8, out_.text, log_);
    if (!addAuthorization({verb, out_.target, host, contentType, fields, out_.body, &request.data}))
        return std::nullopt;
    return finish();
}

void RequestHeaderWriter::genStartLine(std::string_view verb, std::string_view version, std::string_view path,
                                       std::string_view params) {
    if (log_.verbose() && !params.empty()) log_.LogInfo("Adding params to the start line...");
    out_.target = encodedTarget(path, params, control_.strictUrlEncoding);
    out_.text.reserve(kUsualHeaderSize);
    appendOnOneLine(out_.text, verb);
    out_.text += ' ';
    appendOnOneLine(out_.text, route_.forwardingProxy ? route_.target.urlOf(out_.target) : out_.target);
    out_.text += " HTTP/";
    appendOnOneLine(out_.text, version);
    log_.LogData("startLine", maskedStartLine(out_.text));
    out_.text += kCrlf;
}

void RequestHeaderWriter::prepareFields(MimeHeader& fields, std::string_view host) {
    fields.allowFieldFolding = control_.allowHeaderFolding;
    if (isHostOf(KnownService::amazonPay, host)) {
        for (const std::string_view name :
             {"x-amz-pay-date", "x-amz-pay-host", "x-amz-pay-region", "Accept-Encoding", "Content-Encoding"}) {
            fields.removeField(name);
        }
    } else if (isHostOf(KnownService::duoSecurity, host)) {
        fields.removeField("Date");
    }
    if (containsSubstring(control_.authSignature, "\"date\"") && !fields.hasField("Date")) {
        log_.LogInfo("Auto-adding Date header for HTTP Signature..");
        fields.appendNewField("Date", generateCurrentGmtDateRFC822(), log_);
    }
}

const MimeHeader& RequestHeaderWriter::fieldsToSend(const MimeHeader& fields) {
    if (!route_.moved) return fields;
    filteredFields_ = fields;
    filteredFields_.removeField("Host");
    if (!route_.isTrusted()) {
        filteredFields_.removeField("Authorization");
        for (const std::string_view name : kSecretFields) filteredFields_.removeField(name);
    }
    return filteredFields_;
}

std::string RequestHeaderWriter::cookieLine(std::string_view path) {
    const std::string& directory = control_.cookies.cookieDir;
    const bool sends = control_.sendCookies && !directory.empty();
    LogContextExitor context(log_, "addCookies", sends || log_.verbose());
    std::string line;
    if (!sends) {
        if (!log_.verbose()) return line;
        log_.LogInfo("Not auto-adding cookies.");
        log_.LogDataBool("sendCookies", control_.sendCookies);
        log_.LogData("cookieDir", directory);
        return line;
    }
    log_.LogInfo("Auto-adding any accumulated cookies.");
    log_.LogData("CookieDir", directory);
    log_.LogData("CookieDomain", route_.target.host);
    log_.LogData("CookiePath", path);
    const std::string value = control_.cookies.getCookieHeader(route_.target.host, route_.target.tls, path, log_);
    if (value.empty()) return line;
    log_.LogData("AddingCookie", "***");
    progress_.progressInfo("CookieToSend", "***");
    appendHeaderLine(line, "Cookie", value);
    return line;
}

bool RequestHeaderWriter::addAuthorization(const SignedRequest& request) {
    const bool trusted = route_.isTrusted();
    if (trusted && addServiceSpecificAuth(request)) return true;
    if (!route_.authorization.empty()) return addSignature(route_.authorization);

    const bool hasToken = trusted && !control_.authToken.isEmpty();
    const bool signs = trusted && !control_.authSignature.isEmpty();
    const bool usesOAuth1 = trusted && control_.authMethod == HttpAuthMethod::oauth1;
    // Where several are set, a composed request prefers OAuth and then the signature; one given as a URL, the token.
    const bool composed = request.data != nullptr;
    if (usesOAuth1 && (composed || (!hasToken && !signs))) return addSignature(oauth1Value(request));
    if (signs && (composed || !hasToken)) {
        return addSignature(addAuthSignatureHeader(request, control_.authSignature, log_));
    }
    if (hasToken) return addSignature("Bearer " + control_.authToken.getUtf8());
    addBasicAuthHeader(route_.password, route_.target.tls);
    return true;
}

bool RequestHeaderWriter::addSignature(const std::optional<std::string>& value) {
    if (value) appendHeaderLine(out_.text, "Authorization", *value);
    return value.has_value();
}

bool RequestHeaderWriter::addServiceSpecificAuth(const SignedRequest& request) {
    if (isHostOf(KnownService::amazonPay, request.host)) {
        const auto lines = addAmazonPayAuth(request, control_.authPublicKeyId, control_.authPrivateKey, log_);
        if (lines) out_.text += *lines;
        return lines.has_value();
    }
    if (!isHostOf(KnownService::duoSecurity, request.host)) return false;
    if (request.target.ends_with("/ping")) return true;
    const std::string date = generateCurrentGmtDateRFC822();
    appendHeaderLine(out_.text, "Date", date);
    addBasicAuthHeader(duoSecuritySignature(request, date, route_.password, log_), true);
    return true;
}

std::optional<std::string> RequestHeaderWriter::oauth1Value(const SignedRequest& request) {
    _vnParamSet form;
    if (!request.data) {
        log_.LogInfo("No HTTP request entity-body params...");
    } else if (!equalsIgnoreCase(mediaTypeOf(request.contentType), kFormUrlEncoded)) {
        log_.LogInfo("Request is not application/x-www-form-urlencoded");
    } else if (!request.plan.encodedParams.empty()) {
        request.data->copyToParamSet(form);
    }
    return addOAuth1Header(control_.oauth1, request.method, route_.target.urlOf(request.target), form, log_);
}

void RequestHeaderWriter::addBasicAuthHeader(std::string_view password, bool unasked) {
    const HttpAuthMethod method = control_.authMethod;
    if (route_.login.empty() || (method != HttpAuthMethod::basic && !(method == HttpAuthMethod::unset && unasked)))
        return;
    if (password.empty()) log_.LogError("Warning: password is empty.");
    progress_.progressInfo("HttpAuth", "Adding Basic Authentication Header");
    const bool inAnsi = log_.hasUncommonOption("AnsiLogin");
    if (inAnsi) log_.LogInfo("Using ANSI byte representation for login/password.");
    appendHeaderLine(out_.text, "Authorization", basicCredentials(route_.login, password, inAnsi));
}

void RequestHeaderWriter::addBasicProxyAuthHeader() {
    const _clsHttpProxyClient* proxy = route_.forwardingProxy;
    if (!proxy || proxy->HttpProxyUsername.empty() || proxy->HttpProxyPassword.isEmpty()) return;
    if (!equalsIgnoreCase(proxy->HttpProxyAuthMethod, "basic")) return;
    log_.LogInfo("Adding Basic Proxy Authentication Header");
    log_.LogData("proxyLogin", proxy->HttpProxyUsername);
    progress_.progressInfo("HttpAuth", "Adding Proxy Authentication Header");
    appendHeaderLine(out_.text, "Proxy-Authorization",
                     basicCredentials(proxy->HttpProxyUsername, proxy->HttpProxyPassword, true));
}

RequestText RequestHeaderWriter::finish() {
    addBasicProxyAuthHeader();
    out_.text += kCrlf;
    return std::move(out_);
}

}  // namespace vantrel
