#include "api/http/cls_url.h"

#include "frame/method_frame.h"

namespace vantrel {

bool ClsUrl::ParseUrl(std::string_view text) {
    MethodFrame call(*this, "ParseUrl", MethodFrame::Header::None);
    return parts.urlObject_loadUrl(text, call.log());
}

std::string_view ClsUrl::get_HostType() const {
    if (parts.ipv6) return "ipv6";
    return VantrelUrl::hostHasNoLetters(parts.host) ? "ipv4" : "dns";
}

bool ClsUrl::toText(std::string& out) {
    out = parts.url;
    return true;
}

}  // namespace vantrel
