#pragma once

#include "crypto/keys/key_types.h"
#include "crypto/pubkey/rsa/rsa.h"

namespace vantrel {

/// A private key that does not leave its store, token or card. It is used through the _vnPublicKey that holds its
/// public half (see attachExternalKey). Copies of that container share it, possibly between threads.
class ExternalKey {
public:
    virtual ~ExternalKey() = default;

    /// An RSA signature is big-endian. A DSA or ECDSA signature is r and s side by side in equal lengths, whatever
    /// `how.rawNumbers` says. An Ed25519 key is given the message itself.
    virtual std::optional<DataBuffer> signHash(ByteView digest, const SignatureOptions& how, LogBase& log) = 0;
    /// One big-endian RSA block.
    virtual std::optional<DataBuffer> decrypt(ByteView block, const RsaEncryption& how, LogBase& log) = 0;
    /// The PIN that the certificate of the key was given, for a key that logs in to its card before it signs.
    virtual void useCardPin(std::string_view) {}
    /// Presents a PIN to the key's card: 1 when the card takes it, 0 when it refuses it, -1 when that cannot be told.
    virtual int checkCardPin(std::string_view, LogBase&) { return -1; }
    /// Some cards can only pad as PKCS#1 v1.5 does.
    virtual bool supportsPss() const { return true; }
};

}  // namespace vantrel
