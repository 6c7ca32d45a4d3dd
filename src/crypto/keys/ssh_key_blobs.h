// The binary records of which every SSH key format is made. Writers append; a reader that fails leaves the key empty.
#pragma once

#include "crypto/keys/public_key.h"
#include "crypto/keys/ssh_message.h"

namespace vantrel {

/// "nistp256" for every curve that has no identifier of its own.
std::string_view sshCurveId(const _vnEccCurve& curve);
/// The public blob under that identifier.
DataBuffer toSshPublicKeyBlob(const _vnEccKey& key);
/// See _vnPublicKey::getSshFingerprint.
std::string sshFingerprint(const _vnPublicKey& key);

namespace SshMessage {

/// RFC 4253 6.6, RFC 5656 3.1 and RFC 8709. An EC key takes the name of the NIST curve of its size.
[[nodiscard]] bool keyToPublicKeyBlob(const _vnPublicKey& key, DataBuffer& out, LogBase& log);
[[nodiscard]] bool keyToPuttyPrivateKeyBlob(const _vnPublicKey& key, DataBuffer& out, LogBase& log);
/// The key inside the private section of an "openssh-key-v1" file, without the comment.
[[nodiscard]] bool openSshKeyToPrivateKeyBlob(const _vnPublicKey& key, DataBuffer& out, LogBase& log);

[[nodiscard]] bool publicKeyBlobToKey(ByteView publicBlob, _vnPublicKey& key, LogBase& log);
/// A curve that is given holds over the one that the blob names.
[[nodiscard]] bool puttyKeyBlobsToKey(ByteView publicBlob, ByteView privateBlob, const _vnEccCurve* curve,
                                      _vnPublicKey& key, LogBase& log);
[[nodiscard]] bool openSShPrivKeyBlobToKey(ByteView record, _vnPublicKey& key, LogBase& log);

}  // namespace SshMessage
}  // namespace vantrel
