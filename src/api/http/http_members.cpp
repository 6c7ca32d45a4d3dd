#include "api/http/http_members.h"

#include "frame/binding.h"
#include "frame/method_frame.h"
#include "net/http/cls_http_base.h"

namespace vantrel {
namespace {

constexpr std::string_view kAccept = "Accept";
constexpr std::string_view kAcceptCharset = "Accept-Charset";
constexpr std::string_view kAcceptLanguage = "Accept-Language";
constexpr std::string_view kConnection = "Connection";
constexpr std::string_view kReferer = "Referer";
constexpr std::string_view kUserAgent = "User-Agent";

template <const std::string_view& name>
std::string_view getDefaultField(_clsHttp& http) {
    return http.control.defaultHeaders.valueOf(name);
}

template <const std::string_view& name>
void setDefaultField(_clsHttp& http, std::string_view value) {
    http.setRequestHeader(name, value);
}

template <const std::string_view& fieldName>
Member defaultField(std::string_view name, std::string_view summary) {
    return property<getDefaultField<fieldName>, setDefaultField<fieldName>>(name, summary);
}

template <HttpAuthMethod method>
bool usesMethod(_clsHttp& http) {
    return http.control.authMethod == method;
}

template <HttpAuthMethod method>
void switchMethod(_clsHttp& http, bool on) {
    if (on || usesMethod<method>(http)) http.control.authMethod = on ? method : HttpAuthMethod::unset;
}

template <HttpAuthMethod method>
Member methodSwitch(std::string_view name, std::string_view summary) {
    return property<usesMethod<method>, switchMethod<method>>(name, summary);
}

CacheFiles& cacheOf(ClsBase& self) {
    return dynamic_cast<_clsHttp&>(self).control.cache;
}

int getCacheLevels(ClsBase& self) {
    return cacheOf(self).get_Level();
}

void setCacheLevels(ClsBase& self, int levels) {
    cacheOf(self).put_Level(levels);
}

int countCacheRoots(ClsBase& self) {
    return static_cast<int>(cacheOf(self).roots().size());
}

void addCacheRoot(ClsBase& self, std::string_view directory) {
    MethodFrame call(self, "AddCacheRoot");
    call.log().LogData("dir", directory);
    cacheOf(self).addRoot(directory);
}

bool getCacheRoot(ClsBase& self, int index, std::string& root) {
    if (index < 0 || index >= countCacheRoots(self)) return false;
    root = cacheOf(self).roots()[static_cast<size_t>(index)];
    return true;
}

}  // namespace

// clang-format off
Members httpHeaderMembers() {
    return {
        defaultField<kAccept>("Accept", "The Accept field of requests; empty for none."),
        defaultField<kAcceptCharset>("AcceptCharset", "The Accept-Charset field of requests."),
        defaultField<kAcceptLanguage>("AcceptLanguage", "The Accept-Language field of requests."),
        defaultField<kConnection>("Connection", "The Connection field of requests, such as \"close\"."),
        defaultField<kReferer>("Referer", "The Referer field of requests."),
        defaultField<kUserAgent>("UserAgent", "The User-Agent field of requests."),
        property<&_clsHttp::get_MimicIE, &_clsHttp::put_MimicIE>("MimicIE", "Sets the header fields that the Edge browser sends."),
        property<&_clsHttp::get_MimicFireFox, &_clsHttp::put_MimicFireFox>("MimicFireFox", "Sets the header fields that Firefox sends."),
    };
}

Members httpLoginMembers() {
    return {
        field<&_clsHttp::control, &HttpControl::login>("Login", "The user name for servers that demand a logon."),
        field<&_clsHttp::control, &HttpControl::loginDomain>("LoginDomain", "The domain of an NTLM or Negotiate login."),
        property<&_clsHttp::get_Password, &_clsHttp::put_Password>("Password", "The password. Without one, no challenge is answered."),
        property<&_clsHttp::get_AuthToken, &_clsHttp::put_AuthToken>("AuthToken", "A bearer token to send. A redirect to another host clears it."),
        field<&_clsHttp::control, &HttpControl::authSignature>("AuthSignature", "JSON with the keyId, algorithm, hmacKey and headers of an HTTP signature."),
        methodSwitch<HttpAuthMethod::basic>("BasicAuth", "Sends the login with every request, even without TLS."),
        methodSwitch<HttpAuthMethod::digest>("DigestAuth", "Waits for the server's challenge instead of sending the login unasked."),
        methodSwitch<HttpAuthMethod::ntlm>("NtlmAuth", "As DigestAuth, for a server that wants NTLM."),
        methodSwitch<HttpAuthMethod::negotiate>("NegotiateAuth", "As DigestAuth, for a server that wants Negotiate."),
        methodSwitch<HttpAuthMethod::oauth1>("OAuth1", "Signs every request with OAuth 1.0a. At most one of these five switches is on."),
    };
}

Members httpCacheMembers() {
    return {
        field<&_clsHttp::control, &HttpControl::cache, &ResponseCache::rules, &CacheControl::fetchFromCache>("FetchFromCache", "Whether a GET may be answered from the cache."),
        field<&_clsHttp::control, &HttpControl::cache, &ResponseCache::rules, &CacheControl::updateCache>("UpdateCache", "Whether the answers to GETs are stored in the cache."),
        property<getCacheLevels, setCacheLevels>("NumCacheLevels", "The levels of subdirectories below a cache root: 0 to 2."),
        property<countCacheRoots>("NumCacheRoots", "The number of cache directories."),
        query<addCacheRoot>("AddCacheRoot(directory)", "Adds a directory for the cache, which needs at least one."),
        action<getCacheRoot>("GetCacheRoot(index)", "One of the cache directories."),
    };
}
// clang-format on

}  // namespace vantrel
