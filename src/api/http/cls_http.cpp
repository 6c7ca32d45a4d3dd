// The settings of Http, its default header fields and the results of its last request.
#include "api/http/cls_http.h"

#include <algorithm>

#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_secure_string.h"
#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_split.h"
#include "net/http/header_text.h"
#include "net/socket/dns_cache.h"
#include "text/charset/code_pages.h"
#include "text/encoding/url_coding.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr int kDefaultSendBufferSize = 65535;
constexpr int kLeastSendBufferSize = 300;
constexpr int kLargestSendBufferSize = 3000000;

std::atomic<int> sendBufferSize = kDefaultSendBufferSize;

}  // namespace

ClsHttp::ClsHttp() {
    control.cache.rules.fetchFromCache = false;
    control.cache.rules.updateCache = false;
    control.redirectVerb = "GET";
}

void ClsHttp::put_AutoAddHostHeader(bool on) {
    control.addHostHeader = on;
    if (on) control.defaultHeaders.removeField("Host");
}

void ClsHttp::put_RequiredContentType(Text type) {
    control.requiredContentType = mediaTypeOf(type);
}

int ClsHttp::get_SendBufferSize() const {
    return sendBufferSize;
}

void ClsHttp::put_SendBufferSize(int size) {
    sendBufferSize = size < 1 ? kDefaultSendBufferSize : std::clamp(size, kLeastSendBufferSize, kLargestSendBufferSize);
}

std::string ClsHttp::get_LastResponseHeader() const {
    LogNull quiet;
    return lastResult.responseHeader.getHeaderText(kCodePageUtf8, quiet);
}

std::string ClsHttp::get_LastModDate() const {
    const auto words = splitOnString(lastResult.responseHeader.fields.valueOf("Last-Modified"), " ");
    if (words.size() < 4 || !isDecimalNumber(words[1]) || !isDigit(words[3].front())) return {};
    for (int month = 1; month <= 12; ++month) {
        if (!equalsIgnoreCase(words[2], monthAbbrevByNumber(month))) continue;
        return std::to_string(intValue(words[3])) + '-' + zeroPadded(static_cast<uint64_t>(month), 2) + '-' +
               zeroPadded(uintValue(words[1]), 2);
    }
    return {};
}

void ClsHttp::SetRequestHeader(Text name, Text value) {
    MethodFrame call(*this, "SetRequestHeader");
    const bool allowEmpty = call.log().hasUncommonOption("AllowEmptyHeaders");
    control.defaultHeaders.replaceOrAddFieldTrim(name, value, false, allowEmpty, call.log());
    if (equalsIgnoreCase(name, "Host")) control.addHostHeader = false;
    if (equalsIgnoreCase(name, "Content-Type")) control.hasContentTypeHeader = !trimmed(value).empty();
    std::erase(explicitHeaders_, name);
    explicitHeaders_.emplace_back(name);
}

void ClsHttp::removeDefaultField(Text name) {
    control.defaultHeaders.removeField(name);
    if (equalsIgnoreCase(name, "Host")) control.addHostHeader = true;
    if (equalsIgnoreCase(name, "Content-Type")) control.hasContentTypeHeader = false;
}

void ClsHttp::RemoveRequestHeader(Text name) {
    MethodFrame call(*this, "RemoveRequestHeader");
    removeDefaultField(name);
    std::erase(explicitHeaders_, name);
}

void ClsHttp::ClearHeaders() {
    MethodFrame call(*this, "ClearHeaders");
    for (const std::string& name : explicitHeaders_) removeDefaultField(name);
    explicitHeaders_.clear();
}

bool ClsHttp::HasRequestHeader(Text name) {
    MethodFrame call(*this, "HasRequestHeader");
    return control.defaultHeaders.hasField(name);
}

bool ClsHttp::GetRequestHeader(Text name, std::string& value) {
    MethodFrame call(*this, "GetRequestHeader");
    value = control.defaultHeaders.valueOf(name);
    return control.defaultHeaders.hasField(name);
}

bool ClsHttp::SetUrlVar(Text name, Text value) {
    MethodFrame call(*this, "SetUrlVar");
    urlVars.hashInsertString(name, value);
    return true;
}

void ClsHttp::ClearUrlVars() {
    MethodFrame call(*this, "ClearUrlVars");
    urlVars.hashClear();
}

void ClsHttp::ClearInMemoryCookies() {
    MethodFrame call(*this, "ClearInMemoryCookies");
    control.cookies.clearMemory();
}

void ClsHttp::DnsCacheClear() {
    MethodFrame call(*this, "DnsCacheClear");
    dnsCacheClear();
}

bool ClsHttp::CloseAllConnections() {
    MethodFrame call(*this, "CloseAllConnections");
    closeAllConnections(call.progress(), call.log());
    return true;
}

bool ClsHttp::SetPassword(ClsSecureString& password) {
    MethodFrame call(*this, "SetPassword");
    put_Password(password.getSecStr());
    return true;
}

bool ClsHttp::SetSecurePassword(ClsSecureString& password) {
    MethodFrame call(*this, "SetSecurePassword");
    put_Password(password.getSecStr());
    return true;
}

bool ClsHttp::SetOAuthRsaKey(ClsPrivateKey& key) {
    MethodFrame call(*this, "SetOAuthRsaKey");
    control.oauth1.rsaKey.secureClear();
    const auto der = key.key.toPrivKeyDer(KeyForm::Pkcs8, call.log());
    if (der) control.oauth1.rsaKey.assign(*der);
    return call.finish(der.has_value());
}

std::string ClsHttp::UrlEncode(Text text) const {
    return urlEncodeRfc3986Sb(text);
}

std::string ClsHttp::UrlDecode(Text text) const {
    return urlDecodeSb(text);
}

Ref<ClsHttp> ClsHttp::sideClient() const {
    auto client = makeRef<ClsHttp>();
    static_cast<_clsTls&>(*client) = *this;
    client->control.readTimeoutMs = control.readTimeoutMs;
    client->pool.sessionLogFilename = pool.sessionLogFilename;
    return client;
}

}  // namespace vantrel
