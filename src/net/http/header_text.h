// Helpers for the text of HTTP headers: keeping callers' values on their line, and secrets out of the log.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kCrlf = "\r\n";
inline constexpr std::string_view kFormUrlEncoded = "application/x-www-form-urlencoded";

/// Appends the text without its CR and LF characters, which would start another field or request.
void appendOnOneLine(std::string& out, std::string_view text);
/// Appends "name: value" and CRLF.
void appendHeaderLine(std::string& out, std::string_view name, std::string_view value);
/// For a path or query that is encoded already: percent-encodes only the spaces and control bytes.
std::string fitForStartLine(std::string_view text);

/// A Content-Type value without its parameters.
std::string_view mediaTypeOf(std::string_view contentType);

/// Header lines as a log may show them: "***" stands for credentials and cookies.
std::string maskedHeaderText(std::string_view header);
/// A URL as a log may show it: "***" stands for its password.
std::string maskedUrl(std::string_view url);
/// A request's start line as a log may show it: the parameters of its query keep their names only.
std::string maskedStartLine(std::string_view line);
/// A request header as a log may show it: its start line masked, and the values of all but the protocol's own fields.
std::string maskedRequestHeaderText(std::string_view header);

}  // namespace vantrel
