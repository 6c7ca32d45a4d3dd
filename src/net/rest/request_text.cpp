#include "net/rest/request_text.h"

#include "core/ascii.h"
#include "core/byte_set.h"
#include "core/param_set.h"
#include "core/string_split.h"
#include "core/url_encode.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr ByteSet kFormKept = ByteSet::alphanumeric().with("$!?@'<>():/-_.~");
constexpr ByteSet kAwsPathKept = ByteSet::alphanumeric().with("/-_%.~");

bool isEscapeAt(std::string_view text, size_t at) {
    return at + 2 < text.size() && isHexDigit(text[at + 1]) && isHexDigit(text[at + 2]);
}

std::string formEncoded(std::string_view value) {
    std::string out;
    for (size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if (c == ' ') {
            out += '+';
        } else if (c == '%' && isEscapeAt(value, at)) {
            out += c;
        } else {
            appendPercentEncoded(out, value.substr(at, 1), kFormKept);
        }
    }
    return out;
}

}  // namespace

std::string safeRequestTarget(std::string_view target) {
    std::string out;
    out.reserve(target.size());
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F) {
            appendPercentEncoded(out, std::string_view(&c, 1), ByteSet());
        } else {
            out += c;
        }
    }
    return out;
}

void appendQueryParams(std::string& path, const _vnParamSet& params) {
    if (params.getNumParams() == 0) return;
    if (path.find('?') == path.npos) path += '?';
    for (const auto& [name, value] : params.params()) {
        if (name.empty()) continue;
        if (!path.ends_with('?')) path += '&';
        path += name;
        path += '=';
        path += urlEncodeRfc3986(value);
    }
}

std::string formUrlEncodedBody(const _vnParamSet& params, FormValueRule rule, int codePage) {
    std::string body;
    bool first = true;
    for (const auto& [name, value] : params.params()) {
        if (!first) body += '&';
        first = false;
        if (name.empty()) continue;
        std::string converted(value);
        if (codePage != 0) {
            DataBuffer bytes;
            getConvertedCp(value, codePage, bytes);
            converted = std::string(bytes.text());
        }
        body += name;
        body += '=';
        body += rule == FormValueRule::Rfc3986 ? urlEncodeRfc3986(converted) : formEncoded(converted);
    }
    return body;
}

std::string awsServicePath(std::string_view path) {
    const size_t query = path.find('?');
    std::string out = percentEncoded(path.substr(0, query), kAwsPathKept);
    if (query != path.npos) out += path.substr(query);
    return out;
}

void addQueryString(_vnParamSet& params, std::string_view query, bool allowDuplicates) {
    for (const std::string_view piece : split(query, '&', Quoting{.quotes = true, .escapes = true})) {
        const size_t equals = piece.find('=');
        if (equals == piece.npos) {
            params.addParam(piece, "", allowDuplicates);
            continue;
        }
        std::string value;
        appendPercentDecoded(value, piece.substr(equals + 1), false);
        params.addParam(piece.substr(0, equals), value, allowDuplicates);
    }
}

}  // namespace vantrel
