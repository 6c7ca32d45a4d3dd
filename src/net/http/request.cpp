#include "net/http/request.h"

#include "compress/gzip/gzip.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "crypto/hash/hash.h"
#include "mime/boundary.h"
#include "mime/http_header.h"
#include "net/http/header_text.h"
#include "net/http/multipart_writer.h"
#include "net/url/url.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

constexpr int kGzipLevel = 6;

std::string cleanParamName(std::string_view name) {
    std::string clean(name);
    removeWhitespace(clean);
    return clean;
}

std::optional<std::string_view> unlessEmpty(std::string_view text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

}  // namespace

bool sendsParamsInPath(const LogBase& log) {
    return containsSubstring(log.uncommonOptions(), "SendQueryParamsInPath");
}

void _vnHttpRequest::setRequestVerb(std::string_view text) {
    verb = unlessEmpty(trimmed(text)).value_or("GET");
}

std::string_view _vnHttpRequest::getRequestVerb() const {
    return unlessEmpty(trimmed(verb)).value_or("GET");
}

void _vnHttpRequest::setPath(std::string_view text) {
    path = std::string(trimmed(text));
    if (path.starts_with('\\')) replaceChar(path, '\\', '/');
    if (!path.starts_with('/')) path.insert(0, "/");
}

void _vnHttpRequest::loadFromUrl(std::string_view url, bool viaUrlObject, bool clearOldParams, LogBase& log) {
    if (viaUrlObject) {
        UrlObject parsed;
        (void)parsed.urlObject_loadUrl(url, log);
        setPath(parsed.getPathWithQuery());
        return;
    }
    const auto parsed = VantrelUrl::crackUrl(trimmed(url));
    if (clearOldParams) clearParams();
    setPath(parsed.path);
    for (const std::string_view piece : split(parsed.query, '&', {.quotes = true})) {
        if (const auto pair = splitAtChar(piece, '=')) {
            data.addParamItem(urlDecodeSb(pair->first), urlDecodeSb(pair->second), true);
        } else if (!piece.empty()) {
            data.addParamItem(urlDecodeSb(piece), "", true, true);
        }
    }
}

void _vnHttpRequest::setHeaderField(std::string_view name, std::string_view value, bool allowEmpty, LogBase& log) {
    name = trimmed(name);
    if (equalsIgnoreCase(name, "Host")) {
        host = value;
    } else if (equalsIgnoreCase(name, "Content-Type")) {
        contentType = value;
    } else if (!equalsIgnoreCase(name, "Content-Length")) {
        header.replaceOrAddFieldTrim(name, value, false, allowEmpty, log);
    }
}

std::optional<std::string_view> _vnHttpRequest::getHeaderField(std::string_view name) const {
    if (equalsIgnoreCase(name, "Host")) return unlessEmpty(host);
    if (equalsIgnoreCase(name, "Content-Type")) return unlessEmpty(contentType);
    return header.getField(name);
}

void _vnHttpRequest::removeDigestAuthorization() {
    if (beginsWithIgnoreCase(header.valueOf("Authorization"), "Digest")) header.removeField("Authorization");
}

std::string _vnHttpRequest::getRequestHeaderText(bool authOnly, LogBase& log) const {
    std::string typeLine;
    const std::string type = contentTypeValue(!authOnly && hasMimeBody(log), chooseBoundary(), log);
    if (!type.empty()) appendHeaderLine(typeLine, "Content-Type", type);
    std::string text;
    getMimeHeaderHttp3(header, {.blocks = {typeLine}}, kCodePageUtf8, text, log);
    return text;
}

void _vnHttpRequest::addParam(std::string_view name, std::string_view value) {
    data.addParamItem(cleanParamName(name), value, true);
}

void _vnHttpRequest::removeParam(std::string_view name) {
    data.removeParamByName(cleanParamName(name));
}

void _vnHttpRequest::addBytesPart(std::string_view name, std::string_view filename, ByteView bytes,
                                  std::string_view partType) {
    HttpRequestItem& item = data.items.emplace_back();
    item.name = name;
    item.filename = filename;
    item.value.assign(bytes);
    item.contentType = trimmed(partType);
}

void _vnHttpRequest::addFilePart(std::string_view name, std::string_view localPath, std::string_view partType,
                                 LogBase& log) {
    log.LogData("name", name);
    log.LogData("localFilePath", localPath);
    addBytesPart(name, localPath, {}, partType);
    data.items.back().isFileRef = true;
}

bool _vnHttpRequest::setBodyFromText(std::string_view text, std::string_view textCharset, LogBase& log) {
    data.body.clear();
    return convertInputToCharsetName(textCharset, text, data.body, false, log);
}

bool _vnHttpRequest::buildTextRequest(std::string_view method, const UrlObject& url, std::string_view text,
                                      std::string_view textCharset, const BodyOptions& options, LogBase& log) {
    LogContextExitor context(log, "buildTextRequest");
    setRequestVerb(method);
    charset = textCharset;
    contentType = options.contentType;
    setPath(url.getPathWithQuery());
    return setBodyFromText(text, textCharset, log) && encodeBody(options, log);
}

bool _vnHttpRequest::buildBinaryRequest(std::string_view method, const UrlObject& url, std::string_view filePath,
                                        DataBuffer bytes, const BodyOptions& options, LogBase& log) {
    LogContextExitor context(log, "buildBinaryRequest");
    setRequestVerb(method);
    contentType = options.contentType;
    if (!contentType.empty()) forceContentType = true;
    setPath(url.getPathWithQuery());
    if (!filePath.empty()) {
        data.body.clear();
        data.bodyFile = filePath;
        return true;
    }
    data.body = std::move(bytes);
    return encodeBody(options, log);
}

bool _vnHttpRequest::encodeBody(const BodyOptions& options, LogBase& log) {
    if (options.addMd5) setHeaderField("Content-MD5", toBase64(_vnHash::hashBytes(data.body, HashId::Md5)), false, log);
    if (!options.gzip || data.body.empty()) return true;
    DataBuffer compressed;
    if (!Gzip::gzipDb(data.body, kGzipLevel, compressed, log)) return log.fail("Gzip of HTTP body failed.");
    data.body = std::move(compressed);
    setHeaderField("Content-Encoding", "gzip", false, log);
    return true;
}

bool _vnHttpRequest::hasMimeBody(LogBase& log) const {
    if (equalsAnyIgnoreCase(verb, {"GET", "HEAD", "DELETE"})) return !data.body.empty() && data.items.empty();
    if (!data.body.empty() || !data.items.empty()) return true;
    if (data.bodyFile.empty()) return false;
    LogContextExitor context(log, "hasMimeBody_fsize");
    return data.bodyFileSize(log).value_or(0) > 0;
}

bool _vnHttpRequest::isMultipart() const {
    return beginsWithIgnoreCase(contentType, "multipart/") ||
           containsSubstringNoCase(contentType, "multipart/form-data");
}

std::string _vnHttpRequest::chooseBoundary() const {
    if (!isMultipart()) return {};
    for (const std::string_view piece : split(contentType, ';', {.quotes = true})) {
        const auto [name, value] = splitAtEquals(piece, true);
        if (equalsIgnoreCase(name, "boundary") && !value.empty()) return std::string(value);
    }
    return boundary.empty() ? generateMimeBoundary() : boundary;
}

std::string _vnHttpRequest::paramsAsBody(const LogBase& log) const {
    if (contentType.starts_with("text/") && !containsSubstringNoCase(contentType, "urlencoded")) {
        return std::string(data.items.front().value.text());
    }
    if (sendsParamsInPath(log)) return {};
    const bool urlEncoded = contentType.empty() || containsSubstringNoCase(contentType, "urlencoded");
    return urlEncoded ? data.genUrlEncodedParams(charset) : data.genNameValueParams(charset);
}

std::optional<BodyPlan> _vnHttpRequest::planBody(LogBase& log) const {
    BodyPlan plan;
    plan.charset = charset;
    plan.boundary = chooseBoundary();
    std::optional<uint64_t> length = 0;
    if (isMultipart() && !data.items.empty()) {
        const bool formData = containsSubstringNoCase(contentType, "multipart/form-data");
        plan.kind = formData ? BodyKind::formData : BodyKind::otherMultipart;
        length = MultipartWriter(data.items, charset, plan.boundary).measure(log);
    } else if (!hasMimeBody(log)) {
        // A file that cannot be read must not pass for an empty body.
        LogNull quiet;
        if (!data.bodyFile.empty() && !data.bodyFileSize(quiet)) length.reset();
    } else if (!data.body.empty()) {
        plan.kind = BodyKind::memory;
        length = data.body.size();
    } else if (data.bodyFile.empty()) {
        plan.kind = BodyKind::params;
        plan.encodedParams = paramsAsBody(log);
        length = plan.encodedParams.size();
    } else {
        plan.kind = BodyKind::file;
        length = data.bodyFileSize(log);
    }
    if (!length) return log.fail("Failed to get the size of the request body.");
    plan.length = *length;
    return plan;
}

std::string _vnHttpRequest::contentTypeValue(bool withBody, std::string_view usedBoundary, const LogBase& log) const {
    if (contentType.empty() || (!withBody && !forceContentType)) return {};
    if (!isMultipart()) return sendCharset && !charset.empty() ? contentType + "; charset=" + charset : contentType;
    if (containsSubstringNoCase(contentType, "boundary=")) return contentType;
    const std::string_view quote = log.hasUncommonOption("BoundaryQuotes") ? "\"" : "";
    return (contentType + "; boundary=").append(quote).append(usedBoundary).append(quote);
}

void _vnHttpRequest::logRequest(LogBase& log) const {
    LogContextExitor context(log, "httpRequest");
    log.LogData("httpVersion", httpVersion);
    log.LogData("verb", verb);
    log.LogData("path", path);
    log.LogData("contentType", contentType);
    log.LogData("charset", charset);
    log.LogDataBool("sendCharset", sendCharset);
    std::string names;
    for (const MimeField& field : header.fields()) names.append(names.empty() ? "" : ", ").append(field.name());
    log.LogData("mimeHeader", names);
    data.logParams(log);
}

}  // namespace vantrel
