// Url: the parts of a URL.
#pragma once

#include "frame/cls_base.h"
#include "net/url/url.h"

namespace vantrel {

class ClsUrl final : public ClsBase {
public:
    UrlObject parts;

    bool ParseUrl(std::string_view text);
    std::string_view get_HostType() const;
    std::string get_PathWithQueryParams() const { return parts.getPathWithQuery(); }
    bool toText(std::string& out) override;
};

}  // namespace vantrel
