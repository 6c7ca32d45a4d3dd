// The SslProtocol setting: which versions a connection offers and accepts.
#pragma once

#include "net/tls/tls_codes.h"

namespace vantrel {

enum class SslProtocol : int {
    Default = 0,
    Ssl30 = 30,
    Tls10 = 31,
    Tls11 = 32,
    Tls12 = 33,
    Tls13 = 34,
    Tls10OrLower = 100,
    Tls11OrLower = 111,
    Tls12OrLower = 112,
    Tls10OrHigher = 331,
    Tls11OrHigher = 332,
    Tls12OrHigher = 333,
    Tls13OrHigher = 334,
};

struct TlsVersionRange {
    SslProtocol setting;
    std::string_view settingName;  ///< as the property reads back
    std::string_view description;  ///< as the log has it
    tls::Version lowest;
    tls::Version highest;

    bool isExact() const { return lowest == highest; }
    bool contains(tls::Version version) const { return lowest <= version && version <= highest; }
};

/// Ignores case, spaces and dots. Text that names no setting gives the default.
SslProtocol parseSslProtocol(std::string_view text);
const TlsVersionRange& tlsVersionRange(SslProtocol setting);

}  // namespace vantrel
