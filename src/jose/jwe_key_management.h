// JWE key management (RFC 7518, section 4): how each recipient comes by the content encryption key, the CEK.
#pragma once

#include "jose/jwe.h"

namespace vantrel {

struct JweKeys {
    DataBuffer cek;
    std::vector<DataBuffer> encryptedKeys;  ///< by recipient
};

/// Chooses the CEK and encrypts it for every recipient. Adds "epk" and "tag" to the headers where an algorithm needs
/// them; with `compact` only to the protected one.
std::optional<JweKeys> getEncryptedCEKs(Jwe& jwe, std::string_view enc, bool compact, LogBase& log);

std::optional<DataBuffer> decryptContentEncryptionKey(Jwe& jwe, size_t index, std::string_view enc,
                                                      ByteView encryptedKey, LogBase& log);

}  // namespace vantrel
