#include "net/aws/canonical_query.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/string_split.h"
#include "core/url_encode.h"

namespace vantrel {

std::string awsUriEncode(std::string_view text) {
    constexpr ByteSet kKept = ByteSet::alphanumeric().with("-_.~%");
    std::string encoded = percentEncoded(text, kKept);
    for (size_t at = encoded.find('%'); at != encoded.npos; at = encoded.find('%', at + 1)) {
        for (size_t digit = at + 1; digit <= at + 2 && digit < encoded.size(); ++digit) {
            if (isHexDigit(encoded[digit])) encoded[digit] = toUpperAscii(encoded[digit]);
        }
    }
    return encoded;
}

namespace {

std::string recodedFormValue(std::string_view text) {
    std::string value;
    appendPercentDecoded(value, text, true);
    return urlEncodeRfc3986(value);
}

std::string canonicalQuery(std::string_view query, std::string (*encodeValue)(std::string_view)) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string_view item : split(query, '&', {.quotes = true, .escapes = true})) {
        const auto [name, value] = splitAtChar(item, '=').value_or(std::pair(item, std::string_view()));
        items.emplace_back(awsUriEncode(name), encodeValue(value));
    }
    std::ranges::sort(items);
    std::string canonical;
    for (const auto& [name, value] : items) canonical += (canonical.empty() ? "" : "&") + name + '=' + value;
    return canonical;
}

}  // namespace

std::string canonicalizeQueryV4(std::string_view query) {
    return canonicalQuery(query, awsUriEncode);
}

std::string buildAwsCanonicalQueryParams(std::string_view query) {
    return canonicalQuery(query, recodedFormValue);
}

}  // namespace vantrel
