// The claims-based login of SharePoint Online.
#pragma once

#include "api/http/cls_http.h"

namespace vantrel {

/// Trades the password for a security token, and that for the site's cookie, which `http` sends from then on.
[[nodiscard]] bool sharepointAuth(ClsHttp& http, std::string_view siteUrl, std::string_view username,
                                  std::string_view password, ClsHttp::Call call);

}  // namespace vantrel
