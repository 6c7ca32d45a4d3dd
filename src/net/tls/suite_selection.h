// The SslAllowedCiphers setting: which suites a client offers and which one a server picks.
#pragma once

#include <vector>

#include "crypto/keys/key_types.h"
#include "net/tls/cipher_suites.h"
#include "net/tls/tls_codes.h"

namespace vantrel::tls {

using SuiteIds = std::vector<uint16_t>;

/// Families of suites that UncommonOptions can switch off, for the life of a connection.
struct SuiteSwitches {
    bool allowDhe = true;
    bool allowEcdhe = true;
    bool allowGcm = true;
};

bool isBestPractices(std::string_view allowedCiphers);
/// False for an empty text, "all" and "best-practices".
bool isKeywordList(std::string_view allowedCiphers);

/// A second hello, which answers a HelloRetryRequest, leaves out more.
SuiteIds suitesToOffer(std::string_view allowedCiphers, Version offered, bool secondHello, SuiteSwitches& switches,
                       LogBase& log);

/// The first allowed suite that the client offered and that suits the version and the key; null when there is none.
const CipherSuite* pickCipherSuite(std::string_view allowedCiphers, const SuiteIds& offered, Version version,
                                   KeyType serverKey, LogBase& log);

}  // namespace vantrel::tls
