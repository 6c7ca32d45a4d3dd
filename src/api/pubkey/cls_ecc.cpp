/*
 * Generates elliptic curve keys, signs and verifies hashes and derives shared secrets, with the
 * keys, the random source and the data all passed in as objects. The public methods open the frame
 * and decode or hash their input, and the helpers above them do the rest. SignHashENC and SignBd
 * meet in signHashENC, VerifyHashENC and VerifyBd in verifyEncoded, so a hash that is passed in
 * and one computed here are treated alike.
 */
#include "api/pubkey/cls_ecc.h"

#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_prng.h"
#include "api/text/cls_bin_data.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/pubkey/ecc/ecdsa.h"
#include "frame/method_frame.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

using Text = std::string_view;

constexpr Text kBadPrivateKey = "Private key is invalid.";
constexpr Text kBadPublicKey = "Public key is invalid.";
constexpr Text kBadHash = "Invalid encoded hash.";
constexpr size_t kNonceSeedBytes = 32;

// Eight bytes are drawn first and dropped. The keys that a seeded Prng repeats depend on that.
_vnPrng* primedGenerator(ClsPrng& prng, LogBase& log) {
    constexpr int kDroppedBytes = 8;
    DataBuffer dropped;
    // fail logs the text, and its result converts to the empty value of the return type: a null
    // pointer here, nullopt or false in other helpers.
    if (!prng.genRandomDb(kDroppedBytes, dropped, log)) return log.fail("Failed to generate random bytes.");
    return &prng.generator(log);
}

// One nonce in the signatures of two hashes gives the key away, and a Prng repeats itself when it is seeded alike. So
// the nonce depends on the key and the hash as well.
std::optional<DataBuffer> signWithOwnNonce(const _vnEccKey& key, ByteView hash, _vnPrng& generator, LogBase& log) {
    SecretBytes<kNonceSeedBytes> random;
    generator.genRandom(random);
    // The mixing is done in a local generator, so the caller's Prng advances by the one draw above
    // and is not otherwise changed.
    _vnPrngFortuna nonces;
    // The private value is written at the full width of the curve's field, 32 bytes on a 256-bit
    // curve, so leading zeros do not shorten its share of the mix.
    nonces.mixIntoKey({random, key.d.toBytes(key.curve->fieldBytes), hash});
    return eccSignHash(key, hash, EccSignatureForm::Der, nonces, log);
}

// An empty optional becomes a null reference, so callers can pass on a failed generation without a
// test of their own.
Ref<ClsPrivateKey> wrap(std::optional<_vnEccKey> key) {
    if (!key) return nullptr;
    return makeRef<ClsPrivateKey>(_vnPublicKey(std::move(*key)));
}

// The private scalar comes from the caller and nothing random is drawn, so the same curve and K
// give the same key again.
std::optional<_vnEccKey> generateNewKey2_ecc(Text curveName, Text encodedK, Text encoding, LogBase& log) {
    LogContextExitor context(log, "generateNewKey2_ecc");
    const _vnEccCurve* curve = _vnEccCurve::loadCurveByName(curveName, log);
    if (!curve) return log.fail("Failed to load curve by name.");
    DataBuffer scalar = secretBuffer();
    // Text that decodes to no bytes at all is refused too, before it can be turned into a number.
    if (!appendEncodedChecked(scalar, encodedK, encoding) || scalar.empty()) return log.fail("Failed to decode K.");
    return _vnEccKey::genPubKey(*curve, mp_int::fromBytes(scalar), log);
}

// An empty result gives false with no message, since the step that failed has done its own
// logging. Only a failure of the encoding is logged here.
bool encodeResult(const std::optional<DataBuffer>& result, Text encoding, std::string& out, LogBase& log) {
    return result && (encodeBytesByName(encoding, *result, out) || log.fail("Failed to encode result."));
}

// The generator is primed before the key is looked at, so the Prng advances even if the key turns
// out to be unusable. Moving that step would change what a seeded Prng gives to later calls.
bool signHashENC(ByteView hash, const _vnPublicKey& key, ClsPrng& prng, Text encoding, std::string& out, LogBase& log) {
    LogContextExitor context(log, "signHashENC");
    _vnPrng* generator = primedGenerator(prng, log);
    if (!generator) return false;
    if (key.isEmpty()) return log.fail(kBadPrivateKey);
    if (!key.isEcc()) return log.fail("The key is not an ECC key.");
    return encodeResult(signWithOwnNonce(*key.ecc(), hash, *generator, log), encoding, out, log);
}

// Tells an absent key from one of another kind in the log. The callers treat null from either as
// Unusable.
const _vnEccKey* verificationKey(const _vnPublicKey& key, LogBase& log) {
    if (key.isEmpty()) return log.fail(kBadPublicKey);
    if (!key.isEcc()) return log.fail("The public key is not an ECC key.");
    return key.ecc();
}

// Unusable stands for a signature that could not be decoded or checked, Invalid for one that was
// checked and did not match. verdict turns these into -1 and 0, so they must not be merged.
SignatureCheck verifyEncoded(const _vnEccKey& key, ByteView hash, Text encodedSignature, Text encoding, LogBase& log) {
    DataBuffer signature;
    if (!appendEncodedChecked(signature, encodedSignature, encoding)) {
        return unusableSignature(log, "Invalid encoded signature.");
    }
    const SignatureCheck check = eccVerifyHash(key, signature, hash, log);
    if (check == SignatureCheck::Unusable) {
        return unusableSignature(log, "Error in verifying hash.  Perhaps the signature is not a valid ECC signature.");
    }
    log.LogInfo(check == SignatureCheck::Valid ? "Signature is valid" : "Signature is invalid");
    return check;
}

// An invalid signature returns 0 without marking the call as failed, because the check itself ran.
// Only Unusable goes through finish(false), and the reason has been logged by then.
int verdict(SignatureCheck check, MethodFrame& call) {
    if (check != SignatureCheck::Unusable) return check == SignatureCheck::Valid ? 1 : 0;
    call.finish(false);
    return -1;
}

}  // namespace

Ref<ClsPrivateKey> ClsEcc::GenEccKey(Text curveName, ClsPrng& prng) {
    MethodFrame call(*this, "GenEccKey");
    if (log().verbose()) log().LogData("curveName", curveName);
    _vnPrng* generator = primedGenerator(prng, log());
    // If priming failed, nullopt takes the place of a key and wrap turns it into null, so the
    // generator is never dereferenced when null.
    return call.finish(wrap(generator ? _vnEccKey::generateNewKey_ecc(curveName, *generator, log()) : std::nullopt));
}

Ref<ClsPrivateKey> ClsEcc::GenEccKey2(Text curveName, Text encodedK, Text encoding) {
    MethodFrame call(*this, "GenEccKey2");
    // encodedK is the private scalar, so it is not among the values logged.
    if (log().verbose()) {
        log().LogData("curveName", curveName);
        log().LogData("encoding", encoding);
    }
    return call.finish(wrap(generateNewKey2_ecc(curveName, encodedK, encoding, log())));
}

bool ClsEcc::SharedSecretENC(ClsPrivateKey& privateKey, ClsPublicKey& publicKey, Text encoding, std::string& out) {
    MethodFrame call(*this, "SharedSecretENC");
    // The tests for emptiness come first so that a missing key is named as such. A null from ecc()
    // further down then means a key of another kind.
    if (privateKey.key.isEmpty()) return call.fail(kBadPrivateKey);
    if (publicKey.key.isEmpty()) return call.fail(kBadPublicKey);
    const _vnEccKey* own = privateKey.key.ecc();
    const _vnEccKey* peer = publicKey.key.ecc();
    if (!own || !peer) return call.fail("One or both keys are not ECC keys.");
    return call.finish(encodeResult(own->sharedSecret(*peer, log()), encoding, out, log()));
}

bool ClsEcc::SignHashENC(Text encodedHash, Text encoding, ClsPrivateKey& privateKey, ClsPrng& prng, std::string& out) {
    MethodFrame call(*this, "SignHashENC");
    DataBuffer hash;
    // One encoding name covers both the hash that comes in and the signature that goes out.
    if (!appendEncodedChecked(hash, encodedHash, encoding)) return call.fail(kBadHash);
    return call.finish(signHashENC(hash, privateKey.key, prng, encoding, out, log()));
}

bool ClsEcc::SignBd(ClsBinData& data, Text hashName, Text encoding, ClsPrivateKey& privateKey, ClsPrng& prng,
                    std::string& out) {
    MethodFrame call(*this, "SignBd");
    // The digest is taken over the data as it stands. VerifyBd has to be given the same hash name,
    // or it compares against another digest.
    const DigestValue hash = _vnHash::hashBytes(data.data, _vnHash::hashId(hashName));
    return call.finish(signHashENC(hash, privateKey.key, prng, encoding, out, log()));
}

int ClsEcc::VerifyHashENC(Text encodedHash, Text encodedSignature, Text encoding, ClsPublicKey& publicKey) {
    MethodFrame call(*this, "VerifyHashENC");
    const _vnEccKey* key = verificationKey(publicKey.key, log());
    // The key is tested before the hash is decoded, so when both are bad the log names the key.
    if (!key) return verdict(SignatureCheck::Unusable, call);
    DataBuffer hash;
    if (!appendEncodedChecked(hash, encodedHash, encoding)) return verdict(unusableSignature(log(), kBadHash), call);
    return verdict(verifyEncoded(*key, hash, encodedSignature, encoding, log()), call);
}

int ClsEcc::VerifyBd(ClsBinData& data, Text hashName, Text encodedSignature, Text encoding, ClsPublicKey& publicKey) {
    MethodFrame call(*this, "VerifyBd");
    const _vnEccKey* key = verificationKey(publicKey.key, log());
    if (!key) return verdict(SignatureCheck::Unusable, call);
    // A hash name can be turned down here; then nothing is hashed and the answer is -1, not 0.
    const auto hashId = _vnHash::hashIdToVerify(hashName, log());
    if (!hashId) return verdict(SignatureCheck::Unusable, call);
    const DigestValue hash = _vnHash::hashBytes(data.data, *hashId);
    return verdict(verifyEncoded(*key, hash, encodedSignature, encoding, log()), call);
}

}  // namespace vantrel
