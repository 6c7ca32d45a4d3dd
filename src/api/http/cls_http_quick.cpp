// The methods of Http that send no body.
#include "api/http/cls_http.h"
#include "api/json/cls_json_object.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "net/http/header_text.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

std::string withQueryFrom(std::string_view bareUrl, const JsonObject& params) {
    std::string url(trimmed(bareUrl));
    if (params.size() <= 0) return url;
    if (!containsChar(url, '?')) url += '?';
    bool first = url.ends_with('?');
    for (int index = 0; index < params.size(); ++index) {
        const JsonType type = params.typeAt(index);
        if (type != JsonType::String && type != JsonType::Number && type != JsonType::Bool) continue;
        if (!std::exchange(first, false)) url += '&';
        std::string name = params.nameAt(index).value_or("");
        replaceChar(name, ' ', '+');
        url += name;
        const std::string value = params.stringAt(index).value_or("");
        if (!value.empty()) url += '=' + urlEncodeRfc3986Sb(value);
    }
    return url;
}

}  // namespace

bool ClsHttp::QuickGetStr(Text url, std::string& text) {
    MethodFrame call(*this, "QuickGetStr");
    call.log().LogData("url", maskedUrl(url));
    control.percentDoneOnResponse = true;
    return call.finish(getWithBotRetry("GET", normalizeUrl(url), text, call.progress(), call.log()));
}

bool ClsHttp::QuickGetSb(Text url, ClsStringBuilder& sb) {
    MethodFrame call(*this, "QuickGetSb");
    call.log().LogData("url", maskedUrl(url));
    control.percentDoneOnResponse = true;
    std::string text;
    const bool success = getWithBotRetry("GET", url, text, call.progress(), call.log());
    sb.text.takeUtf8Sb(std::move(text));
    return call.finish(success);
}

bool ClsHttp::QuickPutStr(Text url, std::string& text) {
    MethodFrame call(*this, "QuickPutStr");
    control.percentDoneOnResponse = false;
    return call.finish(httpRequestStr("PUT", url, text, call.progress(), call.log()));
}

bool ClsHttp::QuickDeleteStr(Text url, std::string& text) {
    MethodFrame call(*this, "QuickDeleteStr");
    call.log().LogData("url", maskedUrl(url));
    control.percentDoneOnResponse = true;
    return call.finish(httpRequestStr("DELETE", url, text, call.progress(), call.log()));
}

bool ClsHttp::QuickGet(Text url, DataBuffer& body) {
    MethodFrame call(*this, "QuickGet");
    return call.finish(quickGet(url, body, call));
}

bool ClsHttp::QuickGetBd(Text url, ClsBinData& bd) {
    MethodFrame call(*this, "QuickGetBd");
    return call.finish(quickGet(url, bd.data, call));
}

ClsHttp::Response ClsHttp::quickRequestObj(Text method, Text verb, Text url) {
    MethodFrame call(*this, method);
    call.log().LogData("verb", verb);
    return call.finish(quickRequest(verb, url, call));
}

ClsHttp::Response ClsHttp::QuickRequestParams(Text verb, Text url, ClsJsonObject& params) {
    return quickRequestObj("QuickRequestParams", verb, withQueryFrom(url, params));
}

}  // namespace vantrel
