/*
 * Creates Ed25519 keys, signs and verifies binary data, and runs a key agreement, all on key
 * objects that the caller passes in. Signing, verifying and agreement first fetch the Ed25519 key
 * from its object, where null stands for a missing key or one of another kind, and only then call
 * the primitives. Signing and verifying take the data itself, not a hash of it.
 */
#include "api/pubkey/cls_eddsa.h"

#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_prng.h"
#include "api/text/cls_bin_data.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/pubkey/ed25519/curve25519.h"
#include "crypto/pubkey/ed25519/ed25519.h"
#include "frame/method_frame.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

constexpr std::string_view kNoPrivateKey = "No EdDSA private key.";

}  // namespace

bool ClsEdDSA::GenEd25519Key(ClsPrng& prng, ClsPrivateKey& target) {
    MethodFrame call(*this, "GenEd25519Key");
    // The target is emptied first, so if the random draw fails it does not go on holding its
    // earlier key.
    target.key.clearPublicKey();
    DataBuffer seed = secretBuffer();
    if (!prng.genRandomDb(_vnEd25519::kKeyBytes, seed, log())) return log().fail("Failed to generate 32 random bytes.");
    // The random bytes are the private seed; the public key is computed from them and needs no
    // input of its own.
    return call.finish(target.key.loadEd25519(seed));
}

bool ClsEdDSA::SignBdENC(ClsBinData& data, Text encoding, ClsPrivateKey& privateKey, std::string& out) {
    MethodFrame call(*this, "SignBdENC");
    const _vnEd25519* key = privateKey.key.ed25519();
    if (!key) return call.fail("Private key is not ED25519");
    // A key with only its public half gets past the null test above, so the private half has to be
    // asked for separately.
    if (!key->isPrivate()) return log().fail(kNoPrivateKey);
    const auto signature = Ed25519::sign(data.data, *key);
    return call.finish(signature && encodeBytesByName(encoding, *signature, out));
}

bool ClsEdDSA::VerifyBdENC(ClsBinData& data, Text encodedSignature, Text encoding, ClsPublicKey& publicKey) {
    MethodFrame call(*this, "VerifyBdENC");
    DataBuffer signature;
    if (!appendEncodedChecked(signature, encodedSignature, encoding)) {
        return log().fail("Signature is not encodeded as per the specified encoding.");
    }
    const _vnEd25519* key = publicKey.key.ed25519();
    if (!key) return call.fail("Public key is not ED25519");
    // The length is tested before verify is called, so a truncated signature is reported by its
    // size and not as a mismatch with the data.
    if (signature.size() != Ed25519::kSignatureBytes) return log().fail("Ed25519 signature should be 64 bytes.");
    if (Ed25519::verify(signature, data.data, key->publicKey)) return call.finish(true);
    return call.fail("Signature is not valid for the given data.");
}

bool ClsEdDSA::SharedSecretENC(ClsPrivateKey& privateKey, ClsPublicKey& publicKey, Text encoding, std::string& out) {
    const MethodFrame call(*this, "SharedSecretENC");
    const _vnEd25519* own = privateKey.key.ed25519();
    const _vnEd25519* peer = publicKey.key.ed25519();
    if (!own) return log().fail("Private key is not ed25519");
    if (!peer) return log().fail("Public key is not ed25519");
    if (!own->isPrivate()) return log().fail(kNoPrivateKey);
    const auto secret = Curve25519::sharedSecret(own->privateKey, peer->publicKey);
    // With such a point X25519 gives all zeros whatever the private key is, so there would be no
    // secret to share.
    if (!secret) return log().fail("The public key is a point of low order.");
    return encodeBytesByName(encoding, *secret, out);
}

}  // namespace vantrel
