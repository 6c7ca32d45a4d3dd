// The methods of Http that compose a request.
#include "api/http/cls_http.h"
#include "api/http/cls_http_request.h"
#include "api/json/cls_json_object.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/charset_sniff.h"
#include "fs/file_sys.h"
#include "net/http/header_text.h"
#include "net/url/url.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

ClsHttp::Response ClsHttp::pBody(MethodFrame& call, Text verb, Text url, Body body, uint64_t size) {
    followProgressOf(verb, size);
    Response response = binaryRequest(verb, normalizeUrl(url), std::move(body), call);
    call.finish(response && checkStatus(call.log()));
    return response;
}

ClsHttp::Response ClsHttp::pText(Text method, Text verb, Text url, Text text, Text charset,
                                 const BodyOptions& options) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    log.LogData("verb", verb);
    log.LogData("url", maskedUrl(url));
    log.LogDataLong("bodyLenUtf8", text.size());
    log.LogData("charset", charset);
    log.LogData("contentType", options.contentType);
    log.LogDataBool("send_md5", options.addMd5);
    log.LogDataBool("useGzip", options.gzip);
    Body body{.options = options};
    if (!getConvertedName(text, charset, false, body.bytes)) {
        log.LogError("Warning: Failed to convert text body to the given charset");
        log.LogData("charset", charset);
    }
    return pBody(call, verb, url, std::move(body), text.size());
}

ClsHttp::Response ClsHttp::PText(Text verb, Text url, Text text, Text charset, Text contentType, bool md5, bool gzip) {
    return pText("PText", verb, url, text, charset, {contentType, md5, gzip});
}

ClsHttp::Response ClsHttp::PTextSb(Text verb, Text url, ClsStringBuilder& sb, Text charset, Text contentType, bool md5,
                                   bool gzip) {
    return pText("PTextSb", verb, url, sb.text, charset, {contentType, md5, gzip});
}

ClsHttp::Response ClsHttp::PBinary(Text verb, Text url, ByteView body, Text contentType, bool md5, bool gzip) {
    MethodFrame call(*this, "PBinary");
    return pBody(call, verb, url, {DataBuffer(body), {}, {contentType, md5, gzip}}, body.size());
}

ClsHttp::Response ClsHttp::PBinaryBd(Text verb, Text url, ClsBinData& bd, Text contentType, bool md5, bool gzip) {
    MethodFrame call(*this, "PBinaryBd");
    return pBody(call, verb, url, {bd.data, {}, {contentType, md5, gzip}}, bd.data.size());
}

ClsHttp::Response ClsHttp::PFile(Text verb, Text url, Text localPath, Text contentType, bool md5, bool gzip) {
    MethodFrame call(*this, "PFile");
    const auto size = FileSys::getFileSize64(localPath, call.log());
    if (!size) return call.fail("Local file does not exist.");
    return pBody(call, verb, url, {{}, localPath, {contentType, md5, gzip}}, *size);
}

bool ClsHttp::PostBinary(Text url, ByteView body, Text contentType, bool md5, bool gzip, std::string& text) {
    MethodFrame call(*this, "PostBinary");
    followProgressOf("POST", body.size());
    return call.finish(
        binaryRequestX("POST", normalizeUrl(url), {DataBuffer(body), {}, {contentType, md5, gzip}}, text, call));
}

bool ClsHttp::PutBinary(Text url, ByteView body, Text contentType, bool md5, bool gzip, std::string& text) {
    MethodFrame call(*this, "PutBinary");
    call.log().LogData("url", maskedUrl(url));
    followProgressOf("PUT", body.size());
    return call.finish(binaryRequestX("PUT", url, {DataBuffer(body), {}, {contentType, md5, gzip}}, text, call));
}

bool ClsHttp::PutText(Text url, Text body, Text charset, Text contentType, bool md5, bool gzip, std::string& text) {
    MethodFrame call(*this, "PutText");
    LogBase& log = call.log();
    log.LogData("url", maskedUrl(url));
    log.LogData("charset", charset);
    log.LogData("contentType", contentType);
    log.LogDataBool("bMd5", md5);
    log.LogDataBool("bGzip", gzip);
    return call.finish(textRequest("PUT", url, body, charset, {contentType, md5, gzip}, text, call));
}

ClsHttp::Response ClsHttp::postJsonCore(Text method, Text url, Text contentType, Text json) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    log.LogData("url", maskedUrl(url));
    if (!control.login.empty()) log.LogData("HttpLogin", control.login);
    log.LogData("contentType", contentType);
    log.LogDataLong("jsonUtf8Size", json.size());
    return call.finish(sendText("POST", normalizeUrl(url), json, "utf-8", {contentType}, contentType, call));
}

ClsHttp::Response ClsHttp::PostJson3(Text url, Text contentType, ClsJsonObject& json) {
    return postJsonCore("PostJson3", url, contentType, json.Emit());
}

ClsHttp::Response ClsHttp::PostXml(Text url, Text xml, Text charset) {
    MethodFrame call(*this, "PostXml");
    call.log().LogData("url", maskedUrl(url));
    if (!control.login.empty()) call.log().LogData("HttpLogin", control.login);
    call.log().LogData("charset", charset);
    return call.finish(sendText("POST", normalizeUrl(url), xml, charset, {"application/xml"}, "", call));
}

bool ClsHttp::xmlRpcRequest(Text method, Text verb, Text url, Text xml, std::string& text) {
    MethodFrame call(*this, method);
    call.log().LogData("url", maskedUrl(url));
    const size_t declarationEnd = xml.find("?>");
    const Text declared = declarationEnd == xml.npos ? "" : getXmlDeclEncoding(xml.substr(0, declarationEnd));
    const Text charset = declared.empty() ? "utf-8" : declared;
    return call.finish(textRequest(verb, normalizeUrl(url), xml, charset, {"text/xml"}, text, call));
}

ClsHttp::Response ClsHttp::GetHead(Text url) {
    MethodFrame call(*this, "GetHead");
    clearLastResult();
    UrlObject parsed;
    if (!parsed.urlObject_loadUrl(substitutedUrl(url), call.log())) return call.finish(Response());
    _vnHttpRequest request;
    request.verb = "HEAD";
    request.setPath(parsed.getPathWithQuery());
    for (const MimeField& field : control.defaultHeaders.fields()) {
        request.setHeaderField(field.name(), field.value(), true, call.log());
    }
    for (const Text name : {"User-Agent", "Accept", "Accept-Language"}) request.removeHeaderField(name);
    return call.finish(fullRequestToResponse(HttpTarget::of(parsed), request, call));
}

ClsHttp::Response ClsHttp::PostUrlEncoded(Text url, ClsHttpRequest& form) {
    MethodFrame call(*this, "PostUrlEncoded");
    return call.finish(postUrlEncodedUtf8(url, form.request, call));
}

ClsHttp::Response ClsHttp::SynchronousRequest(Text domain, int port, bool tls, ClsHttpRequest& request) {
    MethodFrame call(*this, "SynchronousRequest");
    if (!request.sourceUrl().empty()) call.log().LogData("originallySetFromUrl", request.sourceUrl());
    return call.finish(synchronousRequest(domain, port, tls, request.request, call));
}

}  // namespace vantrel
