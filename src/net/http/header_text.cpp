#include "net/http/header_text.h"

#include <algorithm>
#include <utility>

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

std::string maskedStartLine(std::string_view line) {
    const size_t start = line.find(' ');
    if (start == line.npos) return std::string(line);
    const size_t end = std::min(line.find(' ', start + 1), line.size());
    const std::string_view target = line.substr(start + 1, end - start - 1);
    const size_t question = target.find('?');
    std::string masked = maskedUrl(target.substr(0, question));
    if (question != target.npos) {
        masked += '?';
        const std::string_view query = target.substr(question + 1);
        for (size_t from = 0; from <= query.size();) {
            const size_t next = std::min(query.find('&', from), query.size());
            const std::string_view pair = query.substr(from, next - from);
            const size_t equals = pair.find('=');
            masked.append(pair.substr(0, equals)).append(equals == pair.npos ? "" : "=***");
            if (next < query.size()) masked += '&';
            from = next + 1;
        }
    }
    return std::string(line.substr(0, start + 1)).append(masked).append(line.substr(end));
}

std::string maskedRequestHeaderText(std::string_view header) {
    std::string masked;
    bool first = true;
    for (const std::string_view line : splitIntoLines(header)) {
        if (line.empty()) continue;
        masked.append(std::exchange(first, false) ? maskedStartLine(line) : maskedRequestFieldLine(line)).append(kCrlf);
    }
    return masked;
}

}  // namespace vantrel
