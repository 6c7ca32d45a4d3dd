// The key files of OpenSSH: the one-line and RFC 4716 public keys, and "openssh-key-v1" private keys.
#pragma once

#include "crypto/keys/public_key.h"

namespace vantrel {

inline constexpr std::string_view kOpenSshKeyMagic = "openssh-key-v1";

/// These take a short text that shows no sign of a key for the name of a file. The first also reads RFC 4716.
[[nodiscard]] bool loadOpenSshPublicKey(std::string_view text, _vnPublicKey& key, std::string& comment, LogBase& log);
[[nodiscard]] bool loadRfc4716PublicKey(std::string_view text, _vnPublicKey& key, std::string& comment, LogBase& log);

/// The bytes inside the armour. A wrong password leaves the key as it was.
[[nodiscard]] bool loadOpenSshKeyV1(ByteView blob, std::string_view password, _vnPublicKey& key, LogBase& log);
/// The cipher is one of SSH's, such as "aes128-cbc", or "none"; a name that is not offered means "aes256-ctr".
std::optional<DataBuffer> toOpenSshKeyV1(const _vnPublicKey& key, std::string_view comment, std::string_view cipherName,
                                         std::string_view password, LogBase& log);

}  // namespace vantrel
