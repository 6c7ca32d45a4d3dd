// What the files of stores and keys have in common. Each is PEM behind a section of attributes:
//
//     <per-user folder>/stores/<user|machine>/system/<name>/<thumbprint>.pem
//     <per-user folder>/stores/<user|machine>/registry/<key>/<key>/<thumbprint>.pem
//     <per-user folder>/keys/<user|machine>/<SHA-256 of the container name>.pem
#pragma once

#include "crypto/keys/pem_armour.h"
#include "pki/x509/certificate.h"

namespace vantrel {

/// "stores" or "keys" of the user or of the machine; it may not exist yet. Nothing when the user has no home.
std::optional<std::string> dataFolder(std::string_view kind, bool machine, LogBase& log);
/// Creates the missing levels, for the owner alone.
[[nodiscard]] bool ensurePrivateFolder(const std::string& path, LogBase& log);
/// Readers see the old content or the new. The file is for its owner alone. Unless `overwrite`, it must be new.
[[nodiscard]] bool publishPrivateFile(const std::string& folder, std::string_view name, ByteView content,
                                      bool overwrite, LogBase& log);

/// Begins the section before a block with the attributes that name a key.
void appendKeyRecord(const KeyContainerInfo& container, std::string& out);
void appendAttribute(std::string_view name, std::string_view value, std::string& out);
std::optional<KeyContainerInfo> readKeyRecord(const PemBlock& block);
std::optional<std::string> readAttribute(const PemBlock& block, std::string_view name);

}  // namespace vantrel
