#include "core/url_encode.h"

#include "core/ascii.h"
#include "core/hex.h"

namespace vantrel {
namespace {

constexpr ByteSet kUnreserved = ByteSet::alphanumeric().with("-_.~");
constexpr ByteSet kKeptInPath = kUnreserved.with("/%");
constexpr ByteSet kKeptInQuery = kKeptInPath.with("=?&");
constexpr ByteSet kKeptLeniently = kKeptInPath.with("+,$!<>*'()=@:");
constexpr ByteSet kKeptInQueryPlus = kKeptInQuery.with("$!@'<>():");
constexpr ByteSet kKeptInForm = kUnreserved.with("/?$!@'<>():");

bool isEscapeAt(std::string_view text, size_t at) {
    return text[at] == '%' && at + 2 < text.size() && isHexDigit(text[at + 1]) && isHexDigit(text[at + 2]);
}

}  // namespace

void appendPercentEncoded(std::string& out, std::string_view bytes, const ByteSet& kept, bool spaceAsPlus) {
    for (const char c : bytes) {
        if (kept.contains(c)) {
            out += c;
        } else if (c == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            appendHexByte(out, static_cast<uint8_t>(c));
        }
    }
}

std::string percentEncoded(std::string_view bytes, const ByteSet& kept, bool spaceAsPlus) {
    std::string out;
    appendPercentEncoded(out, bytes, kept, spaceAsPlus);
    return out;
}

void appendPercentDecoded(std::string& out, std::string_view text, bool plusAsSpace) {
    for (size_t at = 0; at < text.size(); ++at) {
        if (isEscapeAt(text, at)) {
            out += static_cast<char>(hexDigitValue(text[at + 1]) * 16 + hexDigitValue(text[at + 2]));
            at += 2;
        } else {
            out += text[at] == '+' && plusAsSpace ? ' ' : text[at];
        }
    }
}

std::string urlEncodeRfc3986(std::string_view text) {
    return percentEncoded(text, kUnreserved);
}

std::string urlEncodePath(std::string_view text) {
    return percentEncoded(text, kKeptInPath);
}

std::string urlEncodeQuery(std::string_view text) {
    return percentEncoded(text, kKeptInQuery);
}

std::string urlEncodeLenient(std::string_view text) {
    return percentEncoded(text, kKeptLeniently);
}

std::string urlEncodeQueryPlus(std::string_view text) {
    return percentEncoded(text, kKeptInQueryPlus, true);
}

std::string formUrlEncode(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (isEscapeAt(text, at)) {
            out += '%';
        } else {
            appendPercentEncoded(out, text.substr(at, 1), kKeptInForm, true);
        }
    }
    return out;
}

}  // namespace vantrel
