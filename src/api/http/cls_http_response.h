// HttpResponse: the status, header and body that one request brought.
#pragma once

#include "frame/cls_base.h"
#include "net/http/cookie.h"
#include "net/http/response_header.h"

namespace vantrel {

class ClsBinData;
class ClsJsonArray;
class ClsJsonObject;
class ClsStringBuilder;
class ClsXml;

// Meant for a single response: the parsed cookies are not reset when the public fields are filled
// again.
class ClsHttpResponse final : public ClsBase {
public:
    // Filled by the request.
    HttpResult result;
    // The bytes before any charset conversion. Empty after a method has taken them.
    DataBuffer body;
    // Read when the cookies are parsed, to supply their base domain.
    std::string Domain;

    int get_StatusCode() const { return result.status(); }
    std::string get_Header();
    int get_NumHeaderFields() const { return static_cast<int>(fields().getNumFields()); }
    bool GetHeaderName(int index, std::string& name);
    bool GetHeaderValue(int index, std::string& value);
    bool GetHeaderField(std::string_view fieldName, std::string& value);
    bool GetHeaderFieldAttr(std::string_view fieldName, std::string_view attrName, std::string& value);
    std::string_view get_Charset() const;
    uint32_t get_ContentLength() const;
    std::string get_DateStr();
    std::string get_FullMime();

    // Takes the caller's log, so that conversion messages appear under the method the user called.
    // It does not take the body, whatever the option says.
    std::string getBodyText(LogBase& log) const;
    std::string get_BodyStr();
    std::string get_BodyQP() const;
    // With the option "TakeResponseBody" these five leave the body empty.
    bool GetBodyBd(ClsBinData& bd);
    bool GetBodySb(ClsStringBuilder& sb);
    bool GetBodyJson(ClsJsonObject& json);
    bool GetBodyJarr(ClsJsonArray& jarr);
    bool GetBodyXml(ClsXml& xml);
    bool SaveBodyBinary(std::string_view path);
    bool SaveBodyText(bool crlf, std::string_view path);

    // Not const, as the first call fills the cookie cache.
    int get_NumCookies() { return static_cast<int>(cookies().size()); }
    bool GetCookieName(int index, std::string& name);
    bool GetCookieValue(int index, std::string& value);
    // Gives true for any valid index, even if the cookie has no domain.
    bool GetCookieDomain(int index, std::string& domain) { return cookieText(index, &_vnCookie::domain, domain); }
    bool GetCookiePath(int index, std::string& path) { return cookieText(index, &_vnCookie::path, path); }
    bool GetCookieExpiresStr(int index, std::string& date) { return cookieText(index, &_vnCookie::expires, date); }

    bool UrlEncParamValue(std::string_view encodedParams, std::string_view paramName, std::string& value);

private:
    const MimeHeader& fields() const { return result.responseHeader.fields; }
    // Asked anew at every call, so the option may be switched between two calls.
    bool takesBody() const { return log().hasUncommonOption("TakeResponseBody"); }
    // Moves the buffer out and leaves an empty one behind, or returns a full copy. Call it once
    // per method, since a second call could find nothing.
    DataBuffer bodyToHandOut() { return takesBody() ? std::exchange(body, {}) : body; }
    const std::vector<_vnCookie>& cookies();
    bool cookieText(int index, std::string _vnCookie::*member, std::string& text);

    // No value means not parsed yet; an empty list means parsed without finding a cookie.
    std::optional<std::vector<_vnCookie>> cookies_;
};

}  // namespace vantrel
