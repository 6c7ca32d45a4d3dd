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

/// The key exchanges that a client can complete with a server, besides RSA.
struct ClientCapabilities {
    /// It shares an elliptic curve with the server and takes uncompressed points.
    bool ecdhe = true;
    /// It accepts a signature that the server's key can make.
    bool signedKeyExchange = true;
};

/// The first allowed suite that the client offered and can complete, and that suits the version and the key; null
/// when there is none.
const CipherSuite* pickCipherSuite(std::string_view allowedCiphers, const SuiteIds& offered, Version version,
                                   KeyType serverKey, const ClientCapabilities& client, LogBase& log);

}  // namespace vantrel::tls
