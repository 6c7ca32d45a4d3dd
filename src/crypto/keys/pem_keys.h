// Keys in PEM blocks, with the traditional encryption that "DEK-Info" announces.
#pragma once

#include "crypto/keys/pem_armour.h"
#include "crypto/keys/public_key.h"

namespace vantrel {

bool isPrivateKeyLabel(std::string_view label);
bool isPublicKeyLabel(std::string_view label);

/// Any form, encrypted or not, and the attribute sections before the block.
[[nodiscard]] bool loadPemPrivateKey(const PemBlock& block, std::string_view password, _vnPublicKey& key, LogBase& log);
[[nodiscard]] bool loadPemPublicKey(const PemBlock& block, _vnPublicKey& key, LogBase& log);

/// With a wrong password the result is garbage.
std::optional<DataBuffer> decryptPem(const PemBlock& block, std::string_view password, LogBase& log);
/// Appends a block under triple DES.
[[nodiscard]] bool appendEncryptedPemBlock(std::string_view label, ByteView der, std::string_view password,
                                           std::string& out, LogBase& log);

}  // namespace vantrel
