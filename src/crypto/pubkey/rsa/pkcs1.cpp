/*
 * Builds and checks the padded blocks for RSA: PKCS #1 v1.5 for encryption and signatures, OAEP
 * for encryption and PSS for signatures. Encoders return a block sized by modulusBits, and
 * decoders refuse one whose size does not fit before they look inside. OAEP and PSS hide their
 * fields with mgf1, an XOR, so the same call also uncovers them. The decryption paths look for
 * their separator with findFirst, which reads its whole input. Encoder and decoder share the size
 * and mask helpers, and must go on doing so to agree.
 */
#include "crypto/pubkey/rsa/pkcs1.h"

#include <algorithm>

#include "core/secret_buffer.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hash.h"
#include "crypto/pubkey/bignum/limbs.h"

namespace vantrel::Pkcs1 {
namespace {

constexpr size_t kHeaderBytes = 2;
constexpr size_t kMinRandomPadding = 8;
constexpr size_t kMinSignaturePadding = 7;
// 2 + 8 + 1 is 11 bytes, the last being the zero that ends the padding.
constexpr size_t kOverhead = kHeaderBytes + kMinRandomPadding + 1;
constexpr uint8_t kSignatureFill = 0xFF;
constexpr uint8_t kSeparator = 0x01;
constexpr uint8_t kPssTrailer = 0xBC;

size_t bytesForBits(size_t bits) {
    return (bits + 7) / 8;
}

// The returned Failure becomes an empty optional in the functions that pass it on.
Failure failWithSizes(LogBase& log, std::string_view error,
                      std::initializer_list<std::pair<std::string_view, size_t>> sizes) {
    log.LogError(error);
    for (const auto& [tag, size] : sizes) log.LogDataLong(tag, size);
    return {};
}

// A byte of a decrypted block and its place, which is the size of the block when there is no such byte.
struct Found {
    size_t index;
    uint8_t value;
};

// The first byte that is zero, or is not. Reads them all, since the time must not tell where it stands.
Found findFirst(ByteView bytes, bool zero) {
    // The start value is the answer for no match: the size as index, and 0 as value.
    Limb found[] = {bytes.size(), 0};
    // Walking down lets the lowest match be written last. In 5, 0, 7, 0 the search for a zero
    // stores index 3, then replaces it with 1.
    for (size_t i = bytes.size(); i-- > 0;) {
        const Limb here[] = {i, bytes[i]};
        // The XOR with all ones inverts the mask, which turns the search for a zero into one for
        // any other byte.
        copyLimbsIf(maskIfZero(bytes[i]) ^ maskFromBit(!zero), found, here, std::size(found));
    }
    return {found[0], static_cast<uint8_t>(found[1])};
}

std::optional<ByteView> stripEncryptionPadding(ByteView body, LogBase& log) {
    // The padding holds no zero, so the index of the first one is also the padding's length.
    const size_t length = findFirst(body, true).index;
    // The message may be empty: then the zero that ends the padding is the last byte.
    if (length < kMinRandomPadding || length >= body.size()) {
        return failWithSizes(log, "Invalid PKCS v1.5 PS length", {{"ps_len", length}});
    }
    return body.subspan(length + 1);
}

std::optional<ByteView> stripSignaturePadding(ByteView body, LogBase& log) {
    const size_t length = asText(body).find_first_not_of(static_cast<char>(kSignatureFill));
    // A body of nothing but fill bytes gives npos, which the size test catches before body[length]
    // is read.
    if (length >= body.size() || body[length] != 0) return log.fail("Invalid PKCS v1.5 PS separator");
    if (length < kMinSignaturePadding) return log.fail("ps_len is too short for PKCS1.5 padding.");
    if (length + 1 == body.size()) log.LogInfo("PKCS1.5 contains no data.");
    return body.subspan(length + 1);
}

// A PSS block has one bit less than the modulus.
size_t pssBlockBytes(size_t modulusBits) {
    // This rounds modulusBits - 1 up to bytes. For 2048 bits it is 256, the size of the modulus;
    // for 2049 it is still 256, while the modulus takes 257.
    return (modulusBits + 6) / 8;
}

uint8_t pssFirstByteMask(size_t modulusBits) {
    // Clears the bits above the block's length: one for a modulus of 2048 bits, giving 0x7F, and
    // none for 2049, giving 0xFF.
    return 0xFF >> (8 * pssBlockBytes(modulusBits) + 1 - modulusBits) % 8;
}

DigestValue saltedHash(ByteView digest, ByteView salt, HashId hash) {
    // PSS puts eight zero bytes before the digest and the salt.
    constexpr uint8_t kZeros[8] = {};
    return _vnHash::hashBufferSet({kZeros, digest, salt}, hash);
}

SignatureCheck comparePssHashes(ByteView computed, ByteView signedHash, LogBase& log) {
    if (equalBytes(computed, signedHash)) {
        if (log.verbose()) log.LogInfo("Success: PSS encoding is OK and hashes match.");
        return SignatureCheck::Valid;
    }
    log.LogError("PSS encoding is OK, but hashes do not match");
    log.LogDataHex("Hprime", computed);
    log.LogDataLong("Hprime_sz", computed.size());
    log.LogDataHex("H", signedHash);
    log.LogDataLong("H_sz", signedHash.size());
    return SignatureCheck::Invalid;
}

}  // namespace

std::optional<DataBuffer> Pkcs1_5_encode(ByteView message, BlockType type, size_t modulusBits, LogBase& log) {
    const size_t size = bytesForBits(modulusBits);
    // A modulus of 2048 bits has 256 bytes and so takes a message of up to 245. The test also
    // keeps the subtraction below from wrapping.
    if (message.size() + kOverhead > size) {
        return failWithSizes(log, "PKCS v1.5 message length too large",
                             {{"MessageLen", message.size()}, {"ModulusLen", size}});
    }
    const size_t paddingLength = size - message.size() - kHeaderBytes - 1;
    DataBuffer block = secretBuffer();
    // As 16 bits the type also supplies the leading zero byte, which keeps the block below the
    // modulus as a number.
    block.appendUint16_be(static_cast<uint8_t>(type));
    if (type == BlockType::Encryption) {
        // A zero among these bytes would end the padding early when decoding.
        block.append(VantrelRand::randomNonZeroBytes(paddingLength));
    } else {
        block.appendCharN(kSignatureFill, paddingLength);
    }
    block.appendChar(0);
    block.append(message);
    return block;
}

std::optional<ByteView> Pkcs1_5_decode(ByteView block, BlockType type, size_t modulusBits, LogBase& log) {
    LogContextExitor context(log, "Pkcs1_5_decode");
    if (block.empty()) return log.fail("PKCS v1.5 decode NULL input.");
    const size_t size = bytesForBits(modulusBits);
    // The minimum size makes sure that the header can be cut off and read.
    if (block.size() != size || size < kOverhead) {
        return failWithSizes(log, "Invalid PKCS v1.5 decode length",
                             {{"messageLen", block.size()}, {"modulusLen", size}});
    }
    // The header comes last, so that a block with a wrong one takes as long as any other.
    const ByteView body = block.subspan(kHeaderBytes);
    const auto message =
        type == BlockType::Encryption ? stripEncryptionPadding(body, log) : stripSignaturePadding(body, log);
    if (message && loadBe16(block.data()) != static_cast<uint8_t>(type))
        return log.fail("Invalid PKCS v1.5 block type.");
    // This is a view into `block`, so it must not outlive the caller's bytes.
    return message;
}

void mgf1(HashId hash, ByteView seed, MutableByteView target) {
    if (hash == HashId::None) hash = HashId::Sha256;
    // Each round hashes the seed with the next big-endian counter, and the last hash is cut to
    // what is left: 223 bytes take seven SHA-256 hashes, the last giving 31.
    for (uint32_t counter = 0; !target.empty(); ++counter) {
        uint8_t counterBytes[sizeof counter];
        storeBe32(counterBytes, counter);
        const DigestValue mask = _vnHash::hashBufferSet({seed, counterBytes}, hash);
        const size_t count = std::min(mask.size(), target.size());
        for (size_t i = 0; i < count; ++i) target[i] ^= mask[i];
        target = target.subspan(count);
    }
}

std::optional<DataBuffer> oaep_encode(ByteView message, const OaepSettings& settings, size_t modulusBits,
                                      LogBase& log) {
    const size_t size = bytesForBits(modulusBits);
    const DigestValue labelHash = _vnHash::hashBytes(settings.label, settings.hash);
    const size_t hashLength = labelHash.size();
    // The seed and the label hash, plus the leading zero and the separator. With SHA-256 that is
    // 66, which leaves 190 message bytes in a block of 256.
    const size_t overhead = 2 * hashLength + 2;
    // Tested first, since size - overhead would wrap below zero in the next check.
    if (overhead >= size) {
        return failWithSizes(log, "Encoded message size too small given hash size in OAEP",
                             {{"EncodedLen", size}, {"HashLen", hashLength}});
    }
    if (message.size() > size - overhead) {
        return failWithSizes(log, "Message length too large for OAEP",
                             {{"EncodedLen", size}, {"HashLen", hashLength}, {"MessageLen", message.size()}});
    }
    DataBuffer block = secretBuffer();
    block.appendChar(0);
    block.append(VantrelRand::randomBytes(hashLength));
    block.append(labelHash);
    // Zeros fill up a short message, so the block has the same size for every length.
    block.appendCharN(0, size - overhead - message.size());
    block.appendChar(kSeparator);
    block.append(message);

    const MutableByteView seed = MutableByteView(block).subspan(1, hashLength);
    const MutableByteView data = MutableByteView(block).subspan(1 + hashLength);
    // The data is masked from the plain seed, then the seed from the masked data. The order
    // matters, as decoding has only the masked data to start from.
    mgf1(settings.mgfHash, seed, data);
    mgf1(settings.mgfHash, data, seed);
    return block;
}

// All the work comes before the first test of the content: an early way out would be Manger's oracle.
std::optional<DataBuffer> oaep_decode(ByteView block, const OaepSettings& settings, size_t modulusBits, LogBase& log) {
    LogContextExitor context(log, "oaep_decode");
    const size_t size = bytesForBits(modulusBits);
    const DigestValue labelHash = _vnHash::hashBytes(settings.label, settings.hash);
    const size_t hashLength = labelHash.size();
    if (2 * hashLength + 2 >= size || block.size() != size) {
        return failWithSizes(log, "Invalid OAEP hash / message size",
                             {{"messageLen", block.size()}, {"hashLen", hashLength}, {"modulusLen", size}});
    }
    DataBuffer unmasked = secretBuffer();
    // The leading byte is left out here and tested further down, together with the other content.
    unmasked.append(block.subspan(1));
    const MutableByteView seed = MutableByteView(unmasked).first(hashLength);
    const MutableByteView data = MutableByteView(unmasked).subspan(hashLength);
    // Runs the encoder's two steps backwards: the seed must be uncovered before it can uncover the
    // data.
    mgf1(settings.mgfHash, data, seed);
    mgf1(settings.mgfHash, seed, data);
    const bool labelMatches = constantTimeEqual(data.first(hashLength), labelHash);
    // Skips the zero fill. If nothing else follows, the value is 0 and fails the separator test.
    const Found separator = findFirst(data.subspan(hashLength), false);

    if (!labelMatches) return std::nullopt;
    if (block[0] != 0) return log.fail("No leading zero byte for OAEP decoding.");
    if (separator.value != kSeparator) return log.fail("0x01 byte not found in OAEP padding");
    // Drops seed, label hash, fill and separator. With SHA-256, 256 bytes and a message of 10, the
    // fill is 180, so 245 of the 255 bytes go.
    unmasked.removeChunk(0, 2 * hashLength + separator.index + 1);
    return unmasked;
}

size_t pssSaltLength(HashId hash, size_t modulusBits) {
    return std::min(_vnHash::hashLen(hash), maxPssSaltLength(hash, modulusBits));
}

size_t maxPssSaltLength(HashId hash, size_t modulusBits) {
    const size_t size = pssBlockBytes(modulusBits);
    // The hash, the separator and the trailer take their share first, and a key too small for them
    // gives 0 instead of wrapping. 1024 bits with SHA-512 leave 128 - 66 = 62 bytes, less than the
    // hash's 64.
    return size - std::min(size, _vnHash::hashLen(hash) + 2);
}

std::optional<DataBuffer> pss_encode(ByteView digest, HashId hash, int saltLength, size_t modulusBits, LogBase& log,
                                     HashId mgfHash) {
    LogContextExitor context(log, "pss_encode");
    const size_t size = pssBlockBytes(modulusBits);
    const size_t hashLength = _vnHash::hashLen(hash);
    if (log.verbose()) log.LogDataLong("emLen", size);
    if (digest.empty()) return log.fail("Null or zero-length input to PSS encoder");
    if (hashLength + 2 > size) {
        return failWithSizes(log, "Invalid size(s) in PSS encoding", {{"emLen", size}, {"hLen", hashLength}});
    }
    const size_t room = size - hashLength - 2;
    // A negative length asks for a salt as long as the hash. One that does not fit is shortened
    // without an error.
    const DataBuffer salt =
        VantrelRand::randomBytes(std::min(room, saltLength < 0 ? hashLength : static_cast<size_t>(saltLength)));
    if (log.verbose()) log.LogDataLong("pssSaltLen", salt.size());

    const DigestValue salted = saltedHash(digest, salt, hash);
    // Padding, separator and salt together always fill size - hashLength - 1 bytes, so a shorter
    // salt means more padding.
    DataBuffer block(room - salt.size());
    block.appendChar(kSeparator);
    block.append(salt);
    // Only the data is masked; the hash that seeds the mask and the trailer are appended
    // afterwards, in the clear. HashId::None means `hash` here, whereas mgf1 itself would take
    // SHA-256.
    mgf1(mgfHash == HashId::None ? hash : mgfHash, salted, block);
    // This has to follow the masking, which can set the top bits again.
    block[0] &= pssFirstByteMask(modulusBits);
    block.append(salted);
    block.appendChar(kPssTrailer);
    return block;
}

bool hasPssTrailer(ByteView block) {
    return !block.empty() && block.back() == kPssTrailer;
}

SignatureCheck pss_decode(ByteView digest, HashId hash, ByteView block, HashId mgfHash, size_t modulusBits,
                          LogBase& log, int saltLength) {
    if (digest.empty()) return unusableSignature(log, "hLen is zero");
    if (block.empty()) return unusableSignature(log, "emLen is zero");
    const size_t size = pssBlockBytes(modulusBits);
    // With a modulus of 2049 bits the block may come as 257 bytes, one more than PSS uses; the
    // extra one has to be zero.
    if (block.size() == size + 1 && block[0] == 0) block = block.subspan(1);
    if (block.size() != size || size < digest.size() + 2) {
        failWithSizes(log, "Inconsistent PSS verify params.", {{"emLen", block.size()}, {"mHashLen", digest.size()}});
        return SignatureCheck::Unusable;
    }
    if (!hasPssTrailer(block)) return unusableSignature(log, "Invalid PSS encoded message content (1)");
    const uint8_t firstByteMask = pssFirstByteMask(modulusBits);
    if ((block[0] & ~firstByteMask) != 0) return unusableSignature(log, "Invalid PSS encoded message content (2)");

    // A copy, because unmasking writes to it while `block` is only a view.
    DataBuffer data(block.first(size - digest.size() - 1));
    const ByteView signedHash = block.subspan(data.size(), digest.size());
    mgf1(mgfHash, signedHash, data);
    // The encoder cleared these bits after masking, so the XOR has put mask bits there that are
    // not data. Left in, they could pass for the separator.
    data[0] &= firstByteMask;
    const Found separator = findFirst(data, false);
    // Nothing but zeros: there is no separator at all.
    if (separator.value == 0) return unusableSignature(log, "Invalid PSS encoded message content (3)");
    if (separator.value != kSeparator) {
        log.LogError("Invalid PSS encoded message content (4)");
        if (log.verbose()) log.LogDataHex("DB", data);
        return SignatureCheck::Unusable;
    }
    const ByteView salt = data.view().subspan(separator.index + 1);
    // A salt too long for the key is shortened when signing, and so here too.
    const size_t required = std::min(static_cast<size_t>(saltLength), maxPssSaltLength(hash, modulusBits));
    // A negative length accepts a salt of any size, so `required` counts only from 0 upwards.
    if (saltLength >= 0 && salt.size() != required) {
        failWithSizes(log, "The PSS salt is not as long as required.",
                      {{"saltLen", salt.size()}, {"required", required}});
        return SignatureCheck::Invalid;
    }
    return comparePssHashes(saltedHash(digest, salt, hash).view(), signedHash, log);
}

SignatureCheck pss_decode_anyMgf(ByteView digest, HashId hash, ByteView block, HashId mgfHash, size_t modulusBits,
                                 LogBase& log, int saltLength) {
    const SignatureCheck check = pss_decode(digest, hash, block, mgfHash, modulusBits, log, saltLength);
    if (check != SignatureCheck::Invalid) return check;
    LogNull quiet;
    for (const HashId other : {hash, HashId::Sha256, HashId::Sha1}) {
        if (other != mgfHash &&
            pss_decode(digest, hash, block, other, modulusBits, quiet, saltLength) == SignatureCheck::Valid) {
            return SignatureCheck::Valid;
        }
    }
    return SignatureCheck::Invalid;
}

}  // namespace vantrel::Pkcs1
