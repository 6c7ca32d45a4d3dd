// The signatures of Rsa over a digest, with PKCS#1 v1.5 or PSS.
#include "api/pubkey/cls_public_key.h"
#include "api/pubkey/cls_rsa.h"
#include "api/text/cls_bin_data.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

// Tried in this order when the named hash does not verify. With None the data is itself the digest.
constexpr HashId kLikelyHashes[] = {HashId::Sha256, HashId::Sha1, HashId::Sha512,
                                    HashId::Sha384, HashId::Md5,  HashId::None};

}  // namespace

// Either key is enough. The conditions short-circuit, so the failure is logged only when there is
// neither a certificate key nor a modulus in key_.
bool ClsRsa::checkSignatureKey() {
    return certificateKey_ || get_NumBits() > 0 || log().fail("No signature key.");
}

// The same name selects the hash that is computed here and the one that rsa_sign gives to the
// padding, which keeps the two in agreement. For SHA-256 the digest passed on has 32 bytes,
// whatever the length of the data.
bool ClsRsa::rsaSignBytes(Text hashName, ByteView data, DataBuffer& out) {
    return rsa_sign(hashName, _vnHash::hashBytes(data, _vnHash::hashId(hashName)), out);
}

// Pads and signs a digest as it stands. SignHash and SignHashENC come here directly, so their
// caller must have computed the digest with the hash that hashName names.
bool ClsRsa::rsa_sign(Text hashName, ByteView digest, DataBuffer& out) {
    LogContextExitor context(log(), "rsa_sign");
    if (!checkSignatureKey()) return false;
    if (log().verbose() && !certificateKey_) log().LogDataLong("modulus_bitlen", get_NumBits());
    const HashId hash = _vnHash::hashId(hashName);
    // OaepPadding selects PSS here. The named hash fills both hash fields of the settings for
    // key_, so the OAEP hash properties play no part in a signature.
    const bool isSigned =
        deliver(certificateKey_ ? certificateKey_->signHash(digest, {hash, OaepPadding}, log())
                                : Rsa2::padAndSignHash(digest, {hash, OaepPadding, hash, PssSaltLen}, key_, log()),
                out);
    if (log().verbose()) log().LogData("byteOrder", LittleEndian ? "LittleEndian" : "BigEndian");
    if (LittleEndian) std::reverse(out.begin(), out.end());
    return isSigned;
}

// Logs the signature only after it has been encoded, so the log shows the same text that the
// caller receives.
bool ClsRsa::signEncoded(Text hashName, ByteView data, std::string& out) {
    DataBuffer signature;
    if (!rsaSignBytes(hashName, data, signature) || !render(signature, out)) return false;
    log().LogData("signature", out);
    return true;
}

// Checks one hash, under the configured padding and then, if need be, under the other. The log is
// a parameter, hiding the member of that name, so that rsaVerifyBytesAnyHash can make further
// attempts without filling the object's log.
bool ClsRsa::rsaVerifyBytes(HashId hash, ByteView data, ByteView signature, LogBase& log) const {
    LogContextExitor context(log, "rsaVerifyBytes");
    log.LogDataLong("dataSize", data.size());
    log.LogDataLong("signatureSize", signature.size());
    // Declared at this level because digest below may be a view of it and is used until the method
    // returns.
    DigestValue computed;
    if (hash == HashId::None) {
        log.LogDataLong("dataSize", data.size());
    } else {
        computed = _vnHash::hashBytes(data, hash);
        log.LogDataLong("hashSize", computed.size());
        log.LogDataHex("hashBytes", computed);
    }
    // With None no hash is computed, and the caller's data is compared as the digest.
    const ByteView digest = hash == HashId::None ? data : computed.view();

    log.LogInfo(OaepPadding ? "Using PSS decoding" : "Using PKCS 1.5 decoding");
    const SignatureCheck check = Rsa2::verifyHash(signature, digest, {hash, OaepPadding, hash, PssSaltLen}, key_, log);
    // Only Unusable leads to a second attempt. Any other result is final: Valid gives true and the
    // rest give false.
    if (check != SignatureCheck::Unusable) return check == SignatureCheck::Valid;
    log.LogInfo(OaepPadding ? "Retry with PKCS v1.5 decoding..." : "Retry with PSS decoding...");
    LogContextExitor retry(log, "verifyHash");
    // The padding choice is inverted in the settings of this call alone; the OaepPadding property
    // keeps its value.
    return Rsa2::verifyHash(signature, digest, {hash, !OaepPadding, hash, PssSaltLen}, key_, log) ==
           SignatureCheck::Valid;
}

// Tries the named hash first and then the likely ones. If the caller names SHA-1 for a signature
// made with SHA-256, the first check fails, the first entry of the list succeeds and the method
// returns true. A true result therefore means that some hash tried here matched, and the log tells
// which one when it was not the named one.
bool ClsRsa::rsaVerifyBytesAnyHash(Text hashName, ByteView data, ByteView signature) {
    if (log().verbose()) log().LogData("hashAlg", hashName);
    const auto named = _vnHash::hashIdToVerify(hashName, log());
    // A name that gives no hash ends the call before the list is tried.
    if (!named) return false;
    if (rsaVerifyBytes(*named, data, signature, log())) return true;
    // Failed guesses are expected, so their messages are dropped, and the log keeps the details of
    // the attempt with the named hash.
    LogNull quiet;
    for (const HashId hash : kLikelyHashes) {
        // The named hash has already been checked under both paddings where that applied, so it is
        // skipped.
        if (hash == *named || !rsaVerifyBytes(hash, data, signature, quiet)) continue;
        log().LogInfo("Discovered the needed hash to be the following:");
        log().LogData("correctHashAlgorithm", _vnHash::hashName(hash));
        return true;
    }
    return false;
}

// Takes a finished digest, so it computes no hash and tries no other than the named one, unlike
// the methods that receive the data.
bool ClsRsa::rsaVerifyHash(Text hashName, ByteView digest, ByteView signature) {
    LogContextExitor context(log(), "rsaVerifyHash");
    log().LogDataLong("HashSize", digest.size());
    log().LogDataLong("SignatureSize", signature.size());
    log().LogData("HashAlg", hashName);
    const auto hash = _vnHash::hashIdToVerify(hashName, log());
    if (!hash) return false;
    // A hash is checked under the one padding that the settings name: a signature is only good in its own form.
    return Rsa2::verifyHash(signature, digest, {*hash, OaepPadding, *hash, PssSaltLen}, key_, log()) ==
           SignatureCheck::Valid;
}

bool ClsRsa::SignBytes(ByteView data, Text hashName, DataBuffer& out) {
    MethodFrame call(*this, "SignBytes");
    log().LogData("hashAlgorithm", hashName);
    return call.finish(rsaSignBytes(hashName, data, out));
}

bool ClsRsa::SignBytesENC(ByteView data, Text hashName, std::string& out) {
    MethodFrame call(*this, "SignBytesENC");
    log().LogData("HashAlgorithm", hashName);
    return call.finish(signEncoded(hashName, data, out));
}

bool ClsRsa::SignString(Text text, Text hashName, DataBuffer& out) {
    MethodFrame call(*this, "SignString");
    log().LogData("HashAlgorithm", hashName);
    DataBuffer bytes;
    // The signature covers the bytes of the text in the current charset. The letter é is the
    // single byte E9 in Windows-1252 but C3 A9 in UTF-8, so signer and verifier must use the same
    // charset to get the same digest.
    return textToBytes(text, bytes) && call.finish(rsaSignBytes(hashName, bytes, out));
}

bool ClsRsa::SignStringENC(Text text, Text hashName, std::string& out) {
    MethodFrame call(*this, "SignStringENC");
    log().LogData("hashAlgorithm", hashName);
    log().LogData("charset", get_Charset());
    DataBuffer bytes;
    if (!textToBytes(text, bytes)) return false;
    // Logs the converted bytes and not the text, which makes a charset difference between two
    // sides visible.
    if (log().verbose()) LogDataQP(log(), "inputBytesQP", bytes);
    return call.finish(signEncoded(hashName, bytes, out));
}

bool ClsRsa::SignHash(ByteView digest, Text hashName, DataBuffer& out) {
    MethodFrame call(*this, "SignHash");
    log().LogData("HashAlgorithm", hashName);
    return call.finish(rsa_sign(hashName, digest, out));
}

bool ClsRsa::SignHashENC(Text encodedDigest, Text hashName, std::string& out) {
    MethodFrame call(*this, "SignHashENC");
    DataBuffer signature;
    return call.finish(rsa_sign(hashName, decoded(encodedDigest), signature) && render(signature, out));
}

bool ClsRsa::SignBd(ClsBinData& data, Text hashName, ClsBinData& signature) {
    MethodFrame call(*this, "SignBd");
    log().LogData("hashAlgorithm", hashName);
    // The two may be one object.
    DataBuffer result;
    const bool succeeded = rsaSignBytes(hashName, data.data, result);
    // The move does not depend on success, so an earlier signature does not remain in the object
    // after a failed call.
    signature.data = std::move(result);
    return call.finish(succeeded);
}

bool ClsRsa::VerifyBytes(ByteView data, Text hashName, ByteView signature) {
    MethodFrame call(*this, "VerifyBytes");
    log().LogData("hashAlgorithm", hashName);
    return call.finish(rsaVerifyBytesAnyHash(hashName, data, signature));
}

bool ClsRsa::VerifyBytesENC(ByteView data, Text hashName, Text encodedSignature) {
    MethodFrame call(*this, "VerifyBytesENC");
    log().LogData("signature", encodedSignature);
    log().LogData("HashAlgorithm", hashName);
    // The encoded signature is turned back into bytes first, so the encoding in force must be the
    // one with which it was written.
    return call.finish(rsaVerifyBytesAnyHash(hashName, data, decoded(encodedSignature)));
}

bool ClsRsa::VerifyString(Text text, Text hashName, ByteView signature) {
    MethodFrame call(*this, "VerifyString");
    log().LogData("hashAlgorithm", hashName);
    DataBuffer bytes;
    return textToBytes(text, bytes) && call.finish(rsaVerifyBytesAnyHash(hashName, bytes, signature));
}

bool ClsRsa::VerifyStringENC(Text text, Text hashName, Text encodedSignature) {
    MethodFrame call(*this, "VerifyStringENC");
    log().LogData("signature", encodedSignature);
    log().LogDataLong("sigStrLen", encodedSignature.size());
    log().LogData("hashAlgorithm", hashName);
    DataBuffer bytes;
    if (!textToBytes(text, bytes)) return false;
    if (log().verbose()) LogDataQP(log(), "dataQP", bytes);
    return call.finish(rsaVerifyBytesAnyHash(hashName, bytes, decoded(encodedSignature)));
}

bool ClsRsa::VerifyHash(ByteView digest, Text hashName, ByteView signature) {
    MethodFrame call(*this, "VerifyHash");
    log().LogData("HashAlgorithm", hashName);
    // Goes to the strict check of a single hash and padding, so a signature that VerifyBytes
    // accepts by trying others can be refused here.
    return call.finish(rsaVerifyHash(hashName, digest, signature));
}

bool ClsRsa::VerifyHashENC(Text encodedDigest, Text hashName, Text encodedSignature) {
    MethodFrame call(*this, "VerifyHashENC");
    return call.finish(rsaVerifyHash(hashName, decoded(encodedDigest), decoded(encodedSignature)));
}

bool ClsRsa::VerifyBd(ClsBinData& data, Text hashName, ClsBinData& signature) {
    MethodFrame call(*this, "VerifyBd");
    log().LogData("hashAlgorithm", hashName);
    // Both objects are only read, so passing the same one twice does no harm to its content.
    return call.finish(rsaVerifyBytesAnyHash(hashName, data.data, signature.data));
}

}  // namespace vantrel
