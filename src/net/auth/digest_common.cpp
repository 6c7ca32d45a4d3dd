#include "net/auth/digest_common.h"

#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "crypto/hash/digest.h"

namespace vantrel {
namespace {

struct Parameter {
    std::string_view name;
    std::string DigestChallenge::*value;
};

constexpr Parameter kParameters[] = {
    {"realm", &DigestChallenge::realm},         {"nonce", &DigestChallenge::nonce},
    {"algorithm", &DigestChallenge::algorithm}, {"qop", &DigestChallenge::qop},
    {"opaque", &DigestChallenge::opaque},       {"charset", &DigestChallenge::charset},
};

std::string unquoted(std::string_view value) {
    if (!value.starts_with('"')) return std::string(value);
    std::string text;
    for (size_t at = 1; at < value.size() && value[at] != '"'; ++at) {
        if (value[at] == '\\' && at + 1 < value.size()) ++at;
        text += value[at];
    }
    return text;
}

std::string chooseQop(std::string_view offered) {
    for (const std::string_view option : splitAndTrim(offered, ',')) {
        if (equalsIgnoreCase(option, "auth")) return std::string(option);
    }
    return std::string(offered);
}

}  // namespace

void DigestChallenge::takeParameter(std::string_view parameter) {
    const auto [name, value] = splitAtEquals(parameter, false);
    for (const Parameter& known : kParameters) {
        if (equalsIgnoreCase(name, known.name)) this->*known.value = unquoted(value);
    }
    if (equalsIgnoreCase(name, "qop")) qop = chooseQop(qop);
}

DigestValue md5OfJoined(std::initializer_list<std::string_view> pieces) {
    Digest md5(HashId::Md5);
    std::string_view separator;
    for (const std::string_view piece : pieces) {
        md5.update(asBytes(std::exchange(separator, ":")));
        md5.update(asBytes(piece));
    }
    return md5.finish();
}

std::string hexMd5OfJoined(std::initializer_list<std::string_view> pieces) {
    return toHexLower(md5OfJoined(pieces));
}

}  // namespace vantrel
