// RSA keys in the little-endian blobs of Microsoft's CryptoAPI, and the PVK and strong-name files that hold them.
#pragma once

#include <string>

#include "crypto/pubkey/rsa/rsa_key.h"

namespace vantrel {

class LogBase;

/// A PRIVATEKEYBLOB.
std::optional<rsa_key> loadPrivateKeyBlob(ByteView blob, LogBase& log);
/// The content of a PVK file, encrypted or not.
std::optional<rsa_key> loadPvk(ByteView file, std::string_view password, LogBase& log);

namespace Rsa2 {
/// The RSAKeyValue of a .snk file. Numbers that the file lacks are empty elements.
std::optional<std::string> snkToXml(std::string_view path, LogBase& log);
}  // namespace Rsa2

}  // namespace vantrel
