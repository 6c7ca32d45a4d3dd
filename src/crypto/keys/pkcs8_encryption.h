// EncryptedPrivateKeyInfo (RFC 5958 section 3).
#pragma once

#include "crypto/keys/password_schemes.h"

namespace vantrel {

/// What a decryption found, also when it failed.
struct Pkcs8Report {
    std::string_view prfName;     ///< PBES2 only
    std::string_view cipherName;  ///< PBES2 only
    int failPoint = 0;            ///< how far it came, for the log
};

/// Also true for the EncryptedContentInfo of CMS, which has the identifier id-data in front.
bool isPkcs8Encrypted(ByteView der);
/// The plain DER. Fails when that is not well formed, as with a wrong password.
std::optional<DataBuffer> pkcs8_decrypt(ByteView der, const PbePassword& password, Pkcs8Report& report, LogBase& log);

std::optional<DataBuffer> encapsulate(ByteView plainDer, const PbeAlgorithm& algorithm, const PbePassword& password,
                                      LogBase& log);
/// PBES2 with HMAC-SHA-1 and 2048 iterations.
std::optional<DataBuffer> getPkcs8Encrypted(ByteView plainDer, std::string_view password, KeyCipher cipher,
                                            LogBase& log);
std::optional<DataBuffer> encapsulateJks(ByteView plainDer, std::string_view password, LogBase& log);

}  // namespace vantrel
