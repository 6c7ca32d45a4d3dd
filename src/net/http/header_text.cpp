#include "net/http/header_text.h"

#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "core/url_encode.h"
#include "mime/http_header.h"

namespace vantrel {

void appendOnOneLine(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
}

void appendHeaderLine(std::string& out, std::string_view name, std::string_view value) {
    appendOnOneLine(out, name);
    out += ": ";
    appendOnOneLine(out, value);
    out += kCrlf;
}

std::string fitForStartLine(std::string_view text) {
    constexpr ByteSet kHarmless = ByteSet().withRange('!', '~').withRange(0x80, 0xFF);
    return percentEncoded(text, kHarmless);
}

std::string_view mediaTypeOf(std::string_view contentType) {
    return trimmed(contentType.substr(0, contentType.find(';')));
}

std::string maskedHeaderText(std::string_view header) {
    std::string masked;
    for (const std::string_view line : splitIntoLines(header)) {
        constexpr std::string_view kLocation = "Location:";
        if (beginsWithIgnoreCase(line, kLocation)) {
            masked.append(line.substr(0, kLocation.size())).append(" ");
            masked.append(maskedUrl(trimmed(line.substr(kLocation.size())))).append(kCrlf);
        } else if (!line.empty()) {
            masked.append(maskedHeaderLine(line)).append(kCrlf);
        }
    }
    return masked;
}

std::string maskedUrl(std::string_view url) {
    size_t start = url.find_first_of("/\\?#@");
    const bool hasSlashes =
        start != url.npos && (url[start] == '/' || url[start] == '\\') && (start == 0 || url[start - 1] == ':');
    start = hasSlashes ? std::min(start + 2, url.size()) : 0;
    const std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
    const size_t colon = authority.find(':');
    const size_t at = authority.rfind('@');
    if (at == url.npos || colon > at) return std::string(url);
    return std::string(url.substr(0, start + colon)).append(":***").append(url.substr(start + at));
}

}  // namespace vantrel
