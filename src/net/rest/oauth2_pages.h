// What the OAuth2 listener sends to the browser: the pages after the redirect, and the icon it asks for.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::oauth2Pages {

inline constexpr std::string_view kAllowHtml =
    R"(<html><head><meta http-equiv="refresh" content="0;url=about:blank"></head><body>Thank you for allowing access.</body></html>)";
inline constexpr std::string_view kDenyHtml =
    R"(<html><head><meta http-equiv="refresh" content="0;url=about:blank"></head><body>The app will not have access.</body></html>)";

/// A 16x16 white square as a Windows icon file.
std::string faviconFile();
/// The whole response to GET /favicon.ico, the icon in base64 lines of 76 characters.
std::string faviconResponse();

}  // namespace vantrel::oauth2Pages
