// PuTTY private key files: versions 2 and 3 are read, version 2 is written.
#pragma once

#include "crypto/keys/public_key.h"

namespace vantrel {

inline constexpr std::string_view kPuttyFileMarker = "PuTTY-User-Key-File";

/// Replaces the key and the comment.
[[nodiscard]] bool fromPuttyPrivateKey(std::string_view text, std::string_view password, _vnPublicKey& key,
                                       std::string& comment, LogBase& log);

/// Encrypts when there is a password, which must then not be empty. An empty comment becomes the key's kind and the
/// date.
std::optional<std::string> toPuttyPrivateKey(const _vnPublicKey& key, std::string_view comment,
                                             std::optional<std::string_view> password, LogBase& log);

}  // namespace vantrel
