/*
 * Makes and checks RSA signatures. Signing pads the digest or data to a whole block and raises it
 * with rsa_exptmod; verifying raises the signature with the public exponent, decodes the padding
 * and compares. Data under PKCS#1 v1.5 padding ends up in checkDigestInfo, in a plain byte
 * comparison or with the caller. Unusable is kept apart from Invalid, and the PSS path of
 * verifyHash tries the other byte order only after the former. The functions hold no state between
 * calls.
 */
#include "crypto/pubkey/rsa/rsa_signature.h"

#include <algorithm>

#include "asn1/der_reader.h"
#include "asn1/der_writer.h"
#include "crypto/hash/hash.h"

namespace vantrel {
namespace {

using Pkcs1::BlockType;

constexpr std::string_view kEmptyInput = "Null or zero-length input";
constexpr std::string_view kPrivateKeyRequired = "Private key required, but not provided";

// Serves for writing and for checking: a received DigestInfo is built anew from its parts and
// compared as bytes. Empty parameters leave out the NULL after the OID.
DataBuffer encodeDigestInfo(std::string_view oid, ByteView parameters, ByteView digest) {
    DerWriter out;
    out.sequence([&] {
        out.algorithm(oid, parameters);
        out.octetString(digest);
    });
    return out.take();
}

DataBuffer reversed(ByteView bytes) {
    DataBuffer copy(bytes);
    std::reverse(copy.begin(), copy.end());
    return copy;
}

struct Recovered {
    DataBuffer block;
    // Tells recoverData that the order as received has been ruled out already, so that a failure
    // is final.
    bool wasReversed;
};

// A number above the modulus can only be a signature in the other byte order.
std::optional<Recovered> exptmodReverseRetry(ByteView signature, const rsa_key& key, KeyHalf half, LogBase& log) {
    // Success here does not prove the byte order right. A reversed signature can still be below
    // the modulus, and then only the padding of the block shows the mistake. So callers that must
    // accept both orders look at the block and call again with the bytes reversed.
    if (auto block = Rsa2::rsa_exptmod(signature, half, key, log)) return Recovered{std::move(*block), false};
    if (auto block = Rsa2::rsa_exptmod(reversed(signature), half, key, log)) return Recovered{std::move(*block), true};
    return log.fail("Modular exponentiation failed.");
}

std::optional<DataBuffer> signedData(ByteView block, const rsa_key& key, LogBase& log) {
    const auto data = Pkcs1::Pkcs1_5_decode(block, BlockType::Signature, key.get_ModulusBitLen(), log);
    // The decoder returns a view into `block`. The copy lets callers return the data after their
    // block is gone.
    return data ? std::optional(DataBuffer(*data)) : std::nullopt;
}

bool hasSignatureType(ByteView block) {
    return block.size() > 1 && BlockType{block[1]} == BlockType::Signature;
}

// The lines that announce the second try, for a block of another type and for one with bad padding.
struct RetryNotes {
    std::string_view afterOtherType;
    std::string_view afterBadPadding;
};

// The data under PKCS#1 v1.5 padding, trying both byte orders.
std::optional<DataBuffer> recoverData(ByteView signature, const rsa_key& key, KeyHalf half, const RetryNotes& notes,
                                      LogBase& log) {
    const auto first = exptmodReverseRetry(signature, key, half, log);
    if (!first) return std::nullopt;
    const bool rightType = hasSignatureType(first->block);
    // A reversed block is decoded whatever its type byte says, since no other order is left to
    // try. An unreversed one is decoded only if its type fits; otherwise the second try follows at
    // once.
    if (first->wasReversed || rightType) {
        if (auto data = signedData(first->block, key, log)) return data;
        if (first->wasReversed) return log.fail("PKCS v1.5 decode failed");
    }
    if (const auto note = rightType ? notes.afterBadPadding : notes.afterOtherType; !note.empty()) {
        log.LogError("Retry with reversed bytes to handle CryptoAPI produced signatures. " + std::string(note));
    }
    const std::string ending = rightType ? "" : ".";
    // If the reversed number is not below the modulus, this call turns the bytes back and yields
    // the first block again, so signedData below decides on the same block once more.
    const auto second = exptmodReverseRetry(reversed(signature), key, half, log);
    if (!second) return log.fail("Modular exponentiation failed after reversing bytes" + ending);
    if (auto data = signedData(second->block, key, log)) return data;
    return log.fail("PKCS v1.5 decoding failed after reversing bytes" + ending);
}

SignatureCheck checkPssBlock(ByteView block, ByteView digest, const RsaSigning& how, const rsa_key& key, LogBase& log) {
    // A block without the trailer is answered with Unusable, which is what makes
    // verifyPssInBothOrders go on to the other byte order.
    if (!Pkcs1::hasPssTrailer(block)) return SignatureCheck::Unusable;
    const auto decode = how.onlyNamedMgf ? Pkcs1::pss_decode : Pkcs1::pss_decode_anyMgf;
    return decode(digest, how.hash, block, how.mgfHash, key.get_ModulusBitLen(), log, how.saltLength);
}

SignatureCheck verifyPssInBothOrders(ByteView signature, ByteView digest, const RsaSigning& how, const rsa_key& key,
                                     LogBase& log) {
    const auto first = exptmodReverseRetry(signature, key, KeyHalf::Public, log);
    if (!first) return SignatureCheck::Unusable;
    SignatureCheck check = checkPssBlock(first->block, digest, how, key, log);
    // Both Valid and Invalid settle the matter here: a block with the structure of PSS was in the
    // right order, even if it does not match the digest.
    if (check != SignatureCheck::Unusable) return check;

    log.LogInfo("Reversing signature bytes...");
    const auto second = exptmodReverseRetry(reversed(signature), key, KeyHalf::Public, log);
    if (!second) return SignatureCheck::Unusable;
    if (!Pkcs1::hasPssTrailer(second->block)) {
        log.LogError("Unexpected signature content (A)");
        log.LogDataLong("decodedSigLen", second->block.size());
        if (log.verbose()) log.LogDataHex("decodedSig", second->block);
        return SignatureCheck::Unusable;
    }
    check = checkPssBlock(second->block, digest, how, key, log);
    if (check == SignatureCheck::Unusable) log.LogError("PSS decode failed");
    return check;
}

/// A signature is exactly as long as the modulus (RFC 8017, 8.1.2 and 8.2.2): any other length is another spelling
/// of the same number. SSH peers may leave out leading zeros, and so `shorterToo`.
bool hasModulusLength(ByteView signature, const rsa_key& key, LogBase& log, bool shorterToo = false) {
    if (Rsa2::isTooLarge(key)) return log.fail("The RSA key is too large.");
    const size_t size = key.modulusBytes();
    if (signature.size() == size || (shorterToo && signature.size() < size)) return true;
    log.LogError("The signature is not as long as the modulus.");
    log.LogDataLong("signatureSize", signature.size());
    log.LogDataLong("modulusSize", size);
    return false;
}

/// The SSH signature names say which hash they use, and each has its own length.
HashId sshHashOfSize(size_t size) {
    switch (size) {
        case 20: return HashId::Sha1;
        case 48: return HashId::Sha384;
        case 64: return HashId::Sha512;
        // 32 bytes belong here, and so does an unexpected length such as 16, which checkDigestInfo
        // then turns down because it is not 32.
        default: return HashId::Sha256;
    }
}

void logOperation(KeyHalf half, ByteView input, bool usePss, LogBase& log) {
    if (!log.verbose()) return;
    log.LogData("keyType", half == KeyHalf::Private ? "Private" : "Public");
    log.LogDataLong("hashInSize", input.size());
    log.LogData("padding", usePss ? "PSS" : "PKCS v1.5");
}

std::optional<DataBuffer> padDigest(ByteView digest, const RsaSigning& how, size_t bits, LogBase& log) {
    if (how.usePss) {
        if (log.verbose()) log.LogData("pssHashAlg", _vnHash::hashName(how.hash));
        // No MGF1 hash is named, so the mask is made with how.hash.
        if (auto block = Pkcs1::pss_encode(digest, how.hash, how.saltLength, bits, log)) return block;
        return log.fail("PSS encoding failed.");
    }
    // The DigestInfo names the hash, and would lie about a digest of another length.
    if (digest.size() != _vnHash::hashLen(how.hash)) {
        log.LogError("The digest is not as long as a digest of the hash algorithm it is signed as.");
        log.LogData("hashAlgorithm", _vnHash::hashName(how.hash));
        log.LogDataLong("digestSize", digest.size());
        return std::nullopt;
    }
    const auto info = DigestInfo{how.hash, digest}.encode(log);
    if (!info) return std::nullopt;
    if (auto block = Pkcs1::Pkcs1_5_encode(*info, BlockType::Signature, bits, log)) return block;
    return log.fail("PKCS_v1_5 failed.");
}

}  // namespace

std::optional<DigestInfo> DigestInfo::decode(ByteView der, LogBase& log) {
    DerReader in(der);
    const DerElement outer = in.element();
    if (!in.ok()) return log.fail("Failed to ASN.1 decode signature");
    if (!in.finished()) {
        log.LogError("ASN.1 has additional data.");
        log.LogDataLong("asnLen", der.size());
        log.LogDataLong("consumedLen", outer.raw.size());
        return std::nullopt;
    }
    DerReader fields(outer.content);
    // Only the constructed bit is tested here. That the element is a SEQUENCE is settled by the
    // comparison with the new encoding below.
    if (!outer.tag.constructed || !fields.hasMore()) return log.fail("ASN.1 structure is invalid (1a)");
    const AsnAlgorithm algorithm = fields.algorithm();
    if (!fields.ok()) return log.fail("ASN.1 structure is invalid (1b)");
    if (log.verbose()) log.LogData("HashOid", algorithm.oid);
    if (!fields.hasMore()) return log.fail("ASN.1 structure is invalid (1)");
    const DigestInfo info{_vnHash::oidToHashId(algorithm.oid), fields.octetString()};
    if (!fields.ok()) return log.fail("ASN.1 structure is invalid (2)");

    const ByteView parameters = algorithm.parameters.empty() ? ByteView() : ByteView(DerWriter::kNullParameters);
    // The reader need not be strict, because this comparison is. It refuses lengths in a longer
    // form than needed, fields after the digest, and parameters other than NULL, which were
    // replaced by NULL just above. What is left is one encoding with NULL and one without. Whether
    // the digest has the length of its hash is not tested here.
    if (info.hash == HashId::None || !equalBytes(der, encodeDigestInfo(algorithm.oid, parameters, info.digest))) {
        return log.fail("The signature does not hold exactly a DigestInfo of a known hash algorithm.");
    }
    return info;
}

std::optional<DataBuffer> DigestInfo::encode(LogBase& log) const {
    const std::string_view oid = _vnHash::hashIdToAlgId(hash);
    if (oid.empty()) {
        log.LogError("No OID available for selected hash algorithm");
        log.LogData("HashAlg", _vnHash::hashName(hash));
        return std::nullopt;
    }
    if (log.verbose()) log.LogData("HashOid", oid);
    // New signatures carry the NULL parameters; only verification also takes the form without
    // them.
    return encodeDigestInfo(oid, DerWriter::kNullParameters, digest);
}

namespace Rsa2 {

// Answers Valid by comparing bytes and parses only after a mismatch, to tell the reasons apart.
// Data that is no DigestInfo is Unusable, while one with another hash or digest is Invalid.
SignatureCheck checkDigestInfo(ByteView signedData, HashId hash, ByteView digest, LogBase& log) {
    const std::string_view oid = _vnHash::hashIdToAlgId(hash);
    if (oid.empty()) return unusableSignature(log, "No OID available for selected hash algorithm");
    // Else a DigestInfo that names one hash and holds the digest of another would pass for it.
    if (digest.size() != _vnHash::hashLen(hash)) {
        log.LogError("The digest is not as long as a digest of the hash algorithm it is verified as.");
        log.LogData("hashAlgorithm", _vnHash::hashName(hash));
        log.LogDataLong("digestSize", digest.size());
        return SignatureCheck::Invalid;
    }
    // Both spellings are compared whole, so that the time taken tells nothing of where they differ.
    const bool withNull = constantTimeEqual(signedData, encodeDigestInfo(oid, DerWriter::kNullParameters, digest));
    // For SHA-256 the form with NULL takes 51 bytes and the one without 49. Both results are
    // computed before they are joined, since || on the calls would skip the second.
    const bool withoutNull = constantTimeEqual(signedData, encodeDigestInfo(oid, {}, digest));
    if (withNull || withoutNull) return SignatureCheck::Valid;

    const auto info = DigestInfo::decode(signedData, log);
    if (!info) return SignatureCheck::Unusable;
    if (info->hash != hash) {
        log.LogError("The signature is over another hash algorithm than the one expected.");
        log.LogData("expected", _vnHash::hashName(hash));
        log.LogData("signed", _vnHash::hashName(info->hash));
        return SignatureCheck::Invalid;
    }
    log.LogDataHex("hash", digest);
    log.LogDataHex("asnHash", info->digest);
    log.LogError("Hashes do not match!");
    return SignatureCheck::Invalid;
}

std::optional<DataBuffer> padAndSignHash(ByteView digest, const RsaSigning& how, const rsa_key& key, LogBase& log) {
    LogContextExitor context(log, "padAndSignHash");
    logOperation(KeyHalf::Private, digest, how.usePss, log);
    if (digest.empty()) return log.fail("Null or empty input");
    const auto block = padDigest(digest, how, key.get_ModulusBitLen(), log);
    if (!block) return std::nullopt;
    // rsa_exptmod refuses a key without a private half, so the test that signPss makes at the
    // start is left to it.
    if (auto signature = rsa_exptmod(*block, KeyHalf::Private, key, log)) return signature;
    return log.fail("exptmod failed.");
}

std::optional<DataBuffer> signPss(ByteView digest, const rsa_key& key, HashId hash, int saltLength, LogBase& log) {
    LogContextExitor context(log, "signPss");
    logOperation(KeyHalf::Private, digest, true, log);
    if (!key.isPrivate) return log.fail(kPrivateKeyRequired);
    if (digest.empty()) return log.fail(kEmptyInput);
    const auto block = Pkcs1::pss_encode(digest, hash, saltLength, key.get_ModulusBitLen(), log);
    return block ? rsa_exptmod(*block, KeyHalf::Private, key, log) : std::nullopt;
}

SignatureCheck verifyHash(ByteView signature, ByteView digest, const RsaSigning& how, const rsa_key& key,
                          LogBase& log) {
    LogContextExitor context(log, "verifyHash");
    logOperation(KeyHalf::Public, digest, how.usePss, log);
    if (signature.empty() || digest.empty()) return unusableSignature(log, kEmptyInput);
    // Reversing the bytes does not change their number, so this one test before the exponentiation
    // holds for both orders.
    if (!hasModulusLength(signature, key, log)) return SignatureCheck::Unusable;
    if (how.usePss) return verifyPssInBothOrders(signature, digest, how, key, log);
    // The first note stays empty unless the log is verbose, so a block of another type is
    // otherwise retried silently, while bad padding is announced at any level.
    const auto data = recoverData(signature, key, KeyHalf::Public, {log.verbose() ? "(1)" : "", "(2)"}, log);
    return data ? checkDigestInfo(*data, how.hash, digest, log) : SignatureCheck::Unusable;
}

// Probes the signature with a log of its own, and turns to the caller's log for the comparison
// only once the data has proved to be a DigestInfo. Unlike verifyHash it reverses the bytes only
// when the number is not below the modulus, so a signature that merely decodes badly in the
// received order is Unusable.
SignatureCheck verifyHashQuietly(ByteView signature, ByteView digest, const RsaSigning& how, const rsa_key& key,
                                 LogBase& log) {
    LogContextExitor context(log, "verifyHash");
    logOperation(KeyHalf::Public, digest, how.usePss, log);
    if (signature.empty() || digest.empty()) return unusableSignature(log, kEmptyInput);
    LogNull quiet;
    if (!hasModulusLength(signature, key, quiet)) return SignatureCheck::Unusable;
    const auto recovered = exptmodReverseRetry(signature, key, KeyHalf::Public, quiet);
    if (!recovered) return SignatureCheck::Unusable;
    if (how.usePss) return checkPssBlock(recovered->block, digest, how, key, quiet);
    const auto data = signedData(recovered->block, key, quiet);
    // checkDigestInfo decodes again after a mismatch. Doing it here first keeps complaints about
    // malformed data out of `log`.
    if (!data || !DigestInfo::decode(*data, quiet)) return SignatureCheck::Unusable;
    return checkDigestInfo(*data, how.hash, digest, log);
}

// Takes the signature in one byte order only. Invalid and Unusable both come back as false, and
// the log has to tell them apart.
bool verifyRsaPss(ByteView signature, ByteView digest, HashId hash, HashId mgfHash, const rsa_key& key, LogBase& log) {
    LogContextExitor context(log, "verifyRsaPss");
    logOperation(KeyHalf::Public, digest, true, log);
    if (signature.empty()) return log.fail(kEmptyInput);
    if (!hasModulusLength(signature, key, log)) return false;
    const auto block = rsa_exptmod(signature, KeyHalf::Public, key, log);
    if (!block) return log.fail("exptmod failed.");
    if (!Pkcs1::hasPssTrailer(*block)) return log.fail("Invalid PSS padding.");
    const SignatureCheck check = Pkcs1::pss_decode_anyMgf(digest, hash, *block, mgfHash, key.get_ModulusBitLen(), log);
    if (check == SignatureCheck::Unusable) return log.fail("PSS decode failed");
    return check == SignatureCheck::Valid;
}

// There is no parameter for the hash, so the length of the digest picks it: 20 bytes mean SHA-1,
// 64 mean SHA-512. A signature that lost its leading zeros is still the same number, and so it is
// not filled up before the exponentiation.
SignatureCheck verifyHashSsh(ByteView signature, ByteView digest, const rsa_key& key, LogBase& log) {
    LogContextExitor context(log, "verifyHashSsh");
    logOperation(KeyHalf::Public, digest, false, log);
    if (signature.empty() || digest.empty()) return unusableSignature(log, kEmptyInput);
    if (!hasModulusLength(signature, key, log, true)) return SignatureCheck::Unusable;
    const auto block = rsa_exptmod(signature, KeyHalf::Public, key, log);
    if (!block) return unusableSignature(log, "exptMod failed.");
    const auto data = signedData(*block, key, log);
    if (!data) return unusableSignature(log, "PKCS v1.5 decoding failed.");
    return checkDigestInfo(*data, sshHashOfSize(digest.size()), digest, log);
}

// The data is padded as it is, with no DigestInfo around it, so the verifier must know what was
// signed. PKCS#1 v1.5 padding takes at least 11 bytes, which leaves 245 for data with a modulus of
// 256.
std::optional<DataBuffer> signSslSig(ByteView data, const rsa_key& key, LogBase& log) {
    LogContextExitor context(log, "signSslSig");
    logOperation(KeyHalf::Private, data, false, log);
    if (!key.isPrivate) return log.fail(kPrivateKeyRequired);
    if (data.empty()) return log.fail(kEmptyInput);
    const auto block = Pkcs1::Pkcs1_5_encode(data, BlockType::Signature, key.get_ModulusBitLen(), log);
    return block ? rsa_exptmod(*block, KeyHalf::Private, key, log) : std::nullopt;
}

SignatureCheck verifySslSig(ByteView signature, ByteView expected, const rsa_key& key, LogBase& log) {
    LogContextExitor context(log, "verifySslSig");
    logOperation(KeyHalf::Public, expected, false, log);
    if (signature.empty() || expected.empty()) return unusableSignature(log, kEmptyInput);
    if (!hasModulusLength(signature, key, log)) return SignatureCheck::Unusable;
    const auto recovered = exptmodReverseRetry(signature, key, KeyHalf::Public, log);
    if (!recovered) return SignatureCheck::Unusable;
    const auto data = signedData(recovered->block, key, log);
    if (!data) return unusableSignature(log, "PKCS v1.5 decoding failed");
    // A different length counts as Unusable, and an equal length with other bytes as Invalid.
    // Testing it first also keeps the comparison below to equal lengths.
    if (data->size() != expected.size()) {
        log.LogError("Decoded length is incorrect.");
        log.LogDataLong("decodedLength", data->size());
        log.LogDataLong("originalLength", expected.size());
        log.LogDataHex("decodedData", *data);
        log.LogDataHex("origData", expected);
        return SignatureCheck::Unusable;
    }
    if (equalBytes(*data, expected)) return SignatureCheck::Valid;
    log.LogDataHex("originalData", expected);
    log.LogDataHex("decoded", *data);
    log.LogError("Decoded result does not match!");
    return SignatureCheck::Invalid;
}

// Success means only that the padding could be decoded. The caller gets the data and has to
// compare it with what it expects.
std::optional<DataBuffer> unsignSslSig(ByteView signature, const rsa_key& key, LogBase& log) {
    LogContextExitor context(log, "unsignSslSig");
    if (signature.empty()) return log.fail(kEmptyInput);
    if (!hasModulusLength(signature, key, log)) return std::nullopt;
    const auto block = rsa_exptmod(signature, KeyHalf::Public, key, log);
    if (!block) {
        log.LogDataHex("signature", signature);
        return log.fail("exptmod failed.");
    }
    if (auto data = signedData(*block, key, log)) return data;
    log.LogError("Failed to PKCS 1.5 decode.");
    log.LogDataHex("exptmod_out", *block);
    return std::nullopt;
}

// The padding is that of a signature with either half. What one half made, rsa_unsign undoes with
// the other; a key without the private numbers works with KeyHalf::Public alone.
std::optional<DataBuffer> rsa_pad_and_sign(ByteView data, const rsa_key& key, KeyHalf half, LogBase& log) {
    LogContextExitor context(log, "rsa_pad_and_sign");
    logOperation(half, data, false, log);
    if (data.empty()) return log.fail("Null or empty input");
    const auto block = Pkcs1::Pkcs1_5_encode(data, BlockType::Signature, key.get_ModulusBitLen(), log);
    if (!block) return std::nullopt;
    auto signature = rsa_exptmod(*block, half, key, log);
    if (signature && log.verbose()) {
        log.LogDataLong("modulusBitlen", key.get_ModulusBitLen());
        log.LogDataLong("paddedInSize", block->size());
        log.LogDataLong("sigOutSize", signature->size());
    }
    return signature;
}

std::optional<DataBuffer> rsa_unsign(ByteView signature, const rsa_key& key, KeyHalf half, LogBase& log) {
    LogContextExitor context(log, "rsa_unsign");
    logOperation(half, signature, false, log);
    if (signature.empty()) return log.fail(kEmptyInput);
    // Both notes have text, so a second try is announced whatever its cause. `half` must be the
    // opposite of the one used for signing.
    return recoverData(signature, key, half, {"(3)", "(4)"}, log);
}

}  // namespace Rsa2
}  // namespace vantrel
