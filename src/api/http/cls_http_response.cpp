/*
 * Hands out the result of one request, converting header and body on demand. Text methods go
 * through getBodyText, which decodes by what the response header says, while the JSON, XML and
 * binary methods start from the raw bytes. The methods that hand over the body share the option
 * "TakeResponseBody": once one of them has taken it, later body calls find nothing. Cookies are
 * parsed on first use and then kept, so result and Domain must be filled before the first cookie
 * call.
 */
#include "api/http/cls_http_response.h"

#include "api/json/cls_json_array.h"
#include "api/json/cls_json_object.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "api/xml/cls_xml.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "frame/method_frame.h"
#include "net/http/response_body.h"
#include "net/url/url.h"
#include "text/charset/code_pages.h"
#include "text/charset/named_encodings.h"
#include "text/encoding/url_coding.h"
#include "text/time/date_text.h"
#include "text/time/sys_time.h"
#include "xml/xml_bytes.h"

namespace vantrel {
namespace {

bool deliver(std::optional<std::string_view> text, std::string& out) {
    // Overwrites out in both cases, with an empty text if there is none. The return value tells a
    // missing field from an empty one. The index methods differ: they leave their output alone on
    // failure.
    out = text.value_or("");
    return text.has_value();
}

}  // namespace

std::string ClsHttpResponse::get_Header() {
    MethodFrame call(*this, "Header");
    std::string text = result.responseHeader.getHeaderText(kCodePageUtf8, call.log());
    toCRLF(text);
    // The line ends are made uniform first, so this test need not consider a lone LF. "A: 1\nB: 2"
    // becomes "A: 1\r\nB: 2\r\n". get_FullMime relies on the closing line break.
    if (!text.ends_with("\r\n")) text += "\r\n";
    return text;
}

bool ClsHttpResponse::GetHeaderName(int index, std::string& name) {
    MethodFrame call(*this, "GetHeaderName");
    const MimeField* field = fields().getFieldAt(static_cast<size_t>(index));
    if (field) name = field->name();
    return call.finish(field != nullptr);
}

bool ClsHttpResponse::GetHeaderValue(int index, std::string& value) {
    MethodFrame call(*this, "GetHeaderValue");
    const MimeField* field = fields().getFieldAt(static_cast<size_t>(index));
    if (field) value = field->value();
    return call.finish(field != nullptr);
}

bool ClsHttpResponse::GetHeaderField(std::string_view fieldName, std::string& value) {
    MethodFrame call(*this, "GetHeaderField");
    return call.finish(deliver(fields().getField(fieldName), value));
}

bool ClsHttpResponse::GetHeaderFieldAttr(std::string_view fieldName, std::string_view attrName, std::string& value) {
    MethodFrame call(*this, "GetHeaderFieldAttr");
    return call.finish(deliver(fields().getSubFieldUtf8(fieldName, attrName), value));
}

std::string_view ClsHttpResponse::get_Charset() const {
    const std::string_view charset = result.responseHeader.getCharset();
    // Falls back to the default charset of MIME text when the header names none.
    return charset.empty() ? "us-ascii" : charset;
}

uint32_t ClsHttpResponse::get_ContentLength() const {
    // A response without a stated length, such as a chunked one, gives 0, so 0 does not prove that
    // the body is empty.
    return static_cast<uint32_t>(result.responseHeader.contentLength.value_or(0));
}

std::string ClsHttpResponse::get_DateStr() {
    MethodFrame call(*this, "Date");
    // The current time is the starting value, so it is what remains if the Date field gives the
    // parser nothing to set. The parser's result is not examined.
    VantrelSysTime time = VantrelSysTime::getCurrentGmt();
    parseRfc822Date(fields().valueOf("Date"), time, call.log());
    fixupSysTimeFields(time);
    return formatRfc822Date(time);
}

std::string ClsHttpResponse::get_FullMime() {
    MethodFrame call(*this, "get_FullMime");
    // get_Header already ends in a line break, so one more makes the blank line between header and
    // body. The body is in UTF-8 here, and its size can differ from the Content-Length shown above
    // it.
    return get_Header() + "\r\n" + getBodyText(call.log());
}

std::string ClsHttpResponse::getBodyText(LogBase& log) const {
    return convertResponseBodyToUtf8(body, result.responseHeader, log);
}

std::string ClsHttpResponse::get_BodyStr() {
    MethodFrame call(*this, "BodyStr");
    return getBodyText(call.log());
}

std::string ClsHttpResponse::get_BodyQP() const {
    return encodeDB("qp", body);
}

bool ClsHttpResponse::GetBodyBd(ClsBinData& bd) {
    MethodFrame call(*this, "GetBodyBd", MethodFrame::Header::VersionOnly);
    bd.data = bodyToHandOut();
    return call.finish(true);
}

bool ClsHttpResponse::GetBodySb(ClsStringBuilder& sb) {
    MethodFrame call(*this, "GetBodySb", MethodFrame::Header::VersionOnly);
    // Converted before the body is given up, since the conversion reads it.
    std::string text = getBodyText(call.log());
    if (takesBody()) {
        sb.text.takeUtf8Sb(std::move(text));
        // Cleared by hand, because sb receives converted text and not the buffer that
        // bodyToHandOut would move.
        body = {};
    } else {
        sb.text.appendUtf8(text);
    }
    return call.finish(true);
}

bool ClsHttpResponse::GetBodyJson(ClsJsonObject& json) {
    MethodFrame call(*this, "GetBodyJson", MethodFrame::Header::VersionOnly);
    // With the take option the body is gone before parsing starts, so it is also lost when the
    // text is not valid JSON. GetBodyXml gives it up only after success.
    return call.finish(json.loadIntoDoc(bodyToHandOut(), call.log()));
}

bool ClsHttpResponse::GetBodyJarr(ClsJsonArray& jarr) {
    MethodFrame call(*this, "GetBodyJarr", MethodFrame::Header::VersionOnly);
    // The temporary buffer lives until the end of this full expression, which keeps the view from
    // text() valid during the call. Storing that view in a variable first would leave it dangling.
    return call.finish(jarr.loadArrayText(bodyToHandOut().text(), call.log()));
}

bool ClsHttpResponse::GetBodyXml(ClsXml& xml) {
    MethodFrame call(*this, "GetBodyXml", MethodFrame::Header::VersionOnly);
    const bool loaded = xml.takeTree(parseXmlDb(body, call.log()));
    if (loaded && takesBody()) body = {};
    return call.finish(loaded);
}

bool ClsHttpResponse::SaveBodyBinary(std::string_view path) {
    MethodFrame call(*this, "SaveBodyBinary");
    return call.finish(writeFileUtf8(path, body, call.log()));
}

bool ClsHttpResponse::SaveBodyText(bool crlf, std::string_view path) {
    MethodFrame call(*this, "SaveBodyText");
    // Works on a copy, so the kept body retains its line ends. No charset conversion takes place:
    // apart from line ends the file has the bytes received.
    std::string text(body.text());
    crlf ? toCRLF(text) : toLF(text);
    return call.finish(writeFileUtf8(path, asBytes(text), call.log()));
}

const std::vector<_vnCookie>& ClsHttpResponse::cookies() {
    // Parsed once; later changes to the header or to Domain are not noticed. If getBaseDomain
    // yields example.com, the domain passed on is .example.com.
    if (!cookies_) cookies_ = getCookies(fields(), Domain.empty() ? "" : '.' + VantrelUrl::getBaseDomain(Domain));
    return *cookies_;
}

bool ClsHttpResponse::cookieText(int index, std::string _vnCookie::*member, std::string& text) {
    // The vector's operator[] checks nothing, so the range is tested here, and the negative case
    // before the cast. On failure text stays unchanged.
    if (index < 0 || index >= get_NumCookies()) return false;
    text = cookies()[static_cast<size_t>(index)].*member;
    return true;
}

bool ClsHttpResponse::GetCookieName(int index, std::string& name) {
    MethodFrame call(*this, "GetCookieName");
    // An empty name counts as a failure, although the index was valid. The same holds for the
    // value below, but not for domain, path and expiry.
    return call.finish(cookieText(index, &_vnCookie::name, name) && !name.empty());
}

bool ClsHttpResponse::GetCookieValue(int index, std::string& value) {
    MethodFrame call(*this, "GetCookieValue");
    return call.finish(cookieText(index, &_vnCookie::value, value) && !value.empty());
}

bool ClsHttpResponse::UrlEncParamValue(std::string_view encodedParams, std::string_view paramName, std::string& value) {
    MethodFrame call(*this, "UrlEncParamValue");
    // Pieces are split before decoding, so an encoded %26 stays inside its value. For
    // "a=1&b=x%20y" and the name b the result is "x y". The first match wins.
    for (const std::string_view piece : split(encodedParams, '&')) {
        // A piece without '=' is taken as a name with an empty value, and finding it still gives
        // true.
        const auto [name, encoded] = splitAtChar(piece, '=').value_or(std::pair(piece, std::string_view()));
        if (urlDecodeSb(name) != paramName) continue;
        value = urlDecodeSb(encoded);
        return call.finish(true);
    }
    return call.finish(false);
}

}  // namespace vantrel
