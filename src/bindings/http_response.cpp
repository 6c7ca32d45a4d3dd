#include "api/http/cls_http_response.h"
#include "api/json/cls_json_array.h"
#include "api/json/cls_json_object.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "api/xml/cls_xml.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType httpResponseType = type<ClsHttpResponse>("HttpResponse", "The status, header and body of a response.", {logMembers(), optionMembers(), taskResultMembers<ClsHttpResponse>()}, {
    property<&ClsHttpResponse::get_StatusCode>("StatusCode", "Such as 200."),
    readOnlyField<&ClsHttpResponse::result, &HttpResult::responseHeader, &HttpResponseHeader::statusLine>("StatusLine", "Such as \"HTTP/1.1 200 OK\"."),
    readOnlyField<&ClsHttpResponse::result, &HttpResult::responseHeader, &HttpResponseHeader::statusText>("StatusText", "Such as \"OK\"."),
    readOnlyField<&ClsHttpResponse::Domain>("Domain", "The host that the request went to."),
    readOnlyField<&ClsHttpResponse::result, &HttpResult::finalRedirectUrl>("FinalRedirectUrl", "Where the last redirect pointed."),

    property<&ClsHttpResponse::get_Header>("Header", "The header fields as text."),
    property<&ClsHttpResponse::get_NumHeaderFields>("NumHeaderFields", "The number of header fields."),
    action<&ClsHttpResponse::GetHeaderName>("GetHeaderName(index)", "The name of a field."),
    action<&ClsHttpResponse::GetHeaderValue>("GetHeaderValue(index)", "The value of a field."),
    action<&ClsHttpResponse::GetHeaderField>("GetHeaderField(fieldName)", "The value of the first field of that name."),
    action<&ClsHttpResponse::GetHeaderFieldAttr>("GetHeaderFieldAttr(fieldName, attrName)", "An attribute of a field, such as the charset of Content-Type."),
    property<&ClsHttpResponse::get_Charset>("Charset", "The charset of Content-Type; \"us-ascii\" when it names none."),
    property<&ClsHttpResponse::get_ContentLength>("ContentLength", "The low 32 bits of Content-Length; 0 without one."),
    property<&ClsHttpResponse::get_DateStr>("DateStr", "The Date field, or else the present time, as an RFC 822 date."),

    readOnlyField<&ClsHttpResponse::body>("Body", "The body, decompressed."),
    property<&ClsHttpResponse::get_BodyStr>("BodyStr", "The body as text."),
    property<&ClsHttpResponse::get_BodyQP>("BodyQP", "The body in quoted-printable form."),
    property<&ClsHttpResponse::get_FullMime>("FullMime", "Header, an empty line and BodyStr."),
    action<&ClsHttpResponse::GetBodyBd>("GetBodyBd(bd)", "Puts the body into a BinData. With the option TakeResponseBody, the GetBody methods move it out."),
    action<&ClsHttpResponse::GetBodySb>("GetBodySb(sb)", "Appends the text of the body to a StringBuilder."),
    action<&ClsHttpResponse::GetBodyJson>("GetBodyJson(json)", "Loads the body into a JsonObject."),
    action<&ClsHttpResponse::GetBodyJarr>("GetBodyJarr(jarr)", "Loads the body into a JsonArray."),
    action<&ClsHttpResponse::GetBodyXml>("GetBodyXml(xml)", "Loads the body into an Xml object."),
    action<&ClsHttpResponse::SaveBodyBinary>("SaveBodyBinary(path)", "Writes the body to a file."),
    action<&ClsHttpResponse::SaveBodyText>("SaveBodyText(crlf, path)", "Writes the body to a file, with CRLF or LF line ends."),

    property<&ClsHttpResponse::get_NumCookies>("NumCookies", "The number of cookies that the response sets."),
    action<&ClsHttpResponse::GetCookieName>("GetCookieName(index)", "The name of a cookie."),
    action<&ClsHttpResponse::GetCookieValue>("GetCookieValue(index)", "The value of a cookie."),
    action<&ClsHttpResponse::GetCookieDomain>("GetCookieDomain(index)", "The domain that a cookie names, or else that of the request."),
    action<&ClsHttpResponse::GetCookiePath>("GetCookiePath(index)", "The path of a cookie."),
    action<&ClsHttpResponse::GetCookieExpiresStr>("GetCookieExpiresStr(index)", "The expiry date of a cookie, as it was sent."),

    action<&ClsHttpResponse::UrlEncParamValue>("UrlEncParamValue(encodedParams, paramName)", "The decoded value of one parameter in a text such as \"a=1&b=2\"."),
});

}  // namespace vantrel
