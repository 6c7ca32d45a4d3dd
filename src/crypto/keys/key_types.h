// The small types in which callers say what they want of a key.
#pragma once

#include "crypto/pubkey/rsa/pkcs1.h"

namespace vantrel {

/// The numbers show in logs.
enum class KeyType : int { None = 0, Rsa = 1, Dsa = 2, Ecc = 3, Ed25519 = 5 };

enum class KeyForm {
    /// The kind's own structure: PKCS#1, the six numbers of DSA, SEC1, or the short form of Ed25519. For a public EC
    /// key it is the SubjectPublicKeyInfo that names its curve.
    Traditional,
    /// PrivateKeyInfo or SubjectPublicKeyInfo. The latter spells out the parameters of P-256, P-384, P-521 and
    /// secp256k1, which few other programs accept: see _vnPublicKey::toSubjectPublicKeyInfo.
    Pkcs8,
};

inline KeyForm keyForm(bool preferPkcs1) {
    return preferPkcs1 ? KeyForm::Traditional : KeyForm::Pkcs8;
}

/// Which key is taken from PEM text: the first private one, or the first public one and failing that a private one.
enum class KeyWanted { Public, Private };

/// Thumbprint is the lexicographic order that RFC 7638 hashes.
enum class JwkOrder { Usual, Thumbprint };

/// The cipher of a key that is written under a password.
enum class KeyCipher { TripleDes, Aes128, Aes192, Aes256 };

/// How a signature is made or checked. A key ignores what does not concern its kind.
struct SignatureOptions {
    /// With None or SslShaMd5 an RSA key pads the bytes as they are, without a DigestInfo.
    HashId hash = HashId::Sha256;
    bool usePss = false;
    HashId mgfHash = hash;                       ///< for verifying PSS; signing masks with `hash`
    int saltLength = Pkcs1::kDefaultSaltLength;  ///< PSS, both ways; with the default any verifies
    bool rawNumbers = false;                     ///< DSA and ECDSA: r and s side by side instead of DER
    /// Verifying PSS takes the mask of `mgfHash` alone, not also those of the hashes that other signers mask with.
    bool onlyNamedMgf = false;
};

}  // namespace vantrel
