#include "net/tls/ssl_protocol.h"

#include "core/ascii.h"
#include "core/string_edit.h"

namespace vantrel {
namespace {

using enum tls::Version;

constexpr TlsVersionRange kRanges[] = {
    {SslProtocol::Default, "DEFAULT", "SSL 3.0 or higher", Ssl30, Tls13},
    {SslProtocol::Ssl30, "SSL 3.0", "SSL 3.0 exact", Ssl30, Ssl30},
    {SslProtocol::Tls10, "TLS 1.0", "TLS 1.0 exact", Tls10, Tls10},
    {SslProtocol::Tls11, "TLS 1.1", "TLS 1.1 exact", Tls11, Tls11},
    {SslProtocol::Tls12, "TLS 1.2", "TLS 1.2 exact", Tls12, Tls12},
    {SslProtocol::Tls13, "TLS 1.3", "TLS 1.3 exact", Tls13, Tls13},
    {SslProtocol::Tls10OrHigher, "TLS 1.0 or higher", "TLS 1.0 or higher", Tls10, Tls13},
    {SslProtocol::Tls11OrHigher, "TLS 1.1 or higher", "TLS 1.1 or higher", Tls11, Tls13},
    {SslProtocol::Tls12OrHigher, "TLS 1.2 or higher", "TLS 1.2 or higher", Tls12, Tls13},
    {SslProtocol::Tls13OrHigher, "TLS 1.3 or higher", "TLS 1.3 or higher", Tls13, Tls13},
    {SslProtocol::Tls10OrLower, "TLS 1.0 or lower", "TLS 1.0 or lower", Ssl30, Tls10},
    {SslProtocol::Tls11OrLower, "TLS 1.1 or lower", "TLS 1.1 or lower", Tls10, Tls11},
    {SslProtocol::Tls12OrLower, "TLS 1.2 or lower", "TLS 1.2 or lower", Tls10, Tls12},
};

std::string compact(std::string_view text) {
    std::string result = lowerAscii(trimmed(text));
    std::erase_if(result, [](char c) { return c == ' ' || c == '.'; });
    return result;
}

}  // namespace

SslProtocol parseSslProtocol(std::string_view text) {
    const std::string wanted = compact(text);
    if (wanted == "ssl30orlower") return SslProtocol::Ssl30;
    if (wanted == "tls13orlower") return SslProtocol::Tls13;
    for (const TlsVersionRange& range : kRanges) {
        if (compact(range.settingName) == wanted) return range.setting;
    }
    return SslProtocol::Default;
}

const TlsVersionRange& tlsVersionRange(SslProtocol setting) {
    for (const TlsVersionRange& range : kRanges) {
        if (range.setting == setting) return range;
    }
    return kRanges[0];
}

}  // namespace vantrel
