/*
 * Wraps and unwraps keys with single AES block operations, and does AES-GCM over whole buffers.
 * Unwrapping runs the wrapping steps in exact reverse, so the step numbering and the order of the
 * pieces in both loops must change together. GCM encryption calls AesGcm directly, while
 * decryption goes through the general cipher object and its settings.
 */
#include "crypto/cipher/aes_functions.h"

#include "core/log_base.h"
#include "crypto/cipher/crypt.h"

namespace vantrel {
namespace {

// Wrapping starts from this value, and unwrapping must arrive at it again.
constexpr uint64_t kIntegrityValue = 0xA6A6A6A6A6A6A6A6;
constexpr size_t kHalfBlock = 8;
constexpr size_t kWrapPasses = 6;

// RFC 3394 wraps two 64-bit blocks at least; one block has no standard form.
bool checkWrapLength(size_t size, size_t least, LogBase& log) {
    if (size >= least && size % kHalfBlock == 0) return true;
    log.LogError(size % kHalfBlock != 0 ? "Key data must be a multiple of 8 bytes in length."
                                        : "Key data must be at least 16 bytes in length.");
    log.LogDataLong("keyDataLen", size);
    return false;
}

}  // namespace

bool aesKeyWrap(ByteView kek, ByteView keyData, DataBuffer& out, LogBase& log) {
    out.clear();
    if (!checkWrapLength(keyData.size(), 2 * kHalfBlock, log)) return false;
    out.appendUint64_be(kIntegrityValue);
    out.append(keyData);
    const Aes aes(kek);
    const size_t count = keyData.size() / kHalfBlock;
    // The first half carries the running check value from step to step; the second half holds the
    // current piece.
    SecretBytes<Aes::kBlockSize> block(out.view().first(kHalfBlock));
    for (uint64_t step = 1; step <= kWrapPasses * count; ++step) {
        // With two pieces, steps 1 to 12 visit slots 1, 2, 1, 2 and so on. Slot 0 is kept for the
        // check value.
        uint8_t* const piece = &out[kHalfBlock * (1 + (step - 1) % count)];
        std::memcpy(&block[kHalfBlock], piece, kHalfBlock);
        aes.encryptBlock(block.data(), block.data());
        std::memcpy(piece, &block[kHalfBlock], kHalfBlock);
        storeBe64(block.data(), loadBe64(block.data()) ^ step);
    }
    copyBytes(out.data(), block.first(kHalfBlock));
    return true;
}

bool aesKeyUnwrap(ByteView kek, ByteView wrapped, DataBuffer& out, LogBase& log) {
    out.clear();
    out.setSecure();
    // The least is 24 bytes: the check value and two pieces.
    if (!checkWrapLength(wrapped.size(), 3 * kHalfBlock, log)) return false;
    out.append(wrapped.subspan(kHalfBlock));
    const Aes aes(kek);
    const size_t count = out.size() / kHalfBlock;
    SecretBytes<Aes::kBlockSize> block(wrapped.first(kHalfBlock));
    for (uint64_t step = kWrapPasses * count; step > 0; --step) {
        // The check value was left out of the output, so pieces start at slot 0 here.
        uint8_t* const piece = &out[kHalfBlock * ((step - 1) % count)];
        // Wrapping xors the step number in after encrypting, so it has to come off before
        // decrypting.
        storeBe64(block.data(), loadBe64(block.data()) ^ step);
        std::memcpy(&block[kHalfBlock], piece, kHalfBlock);
        aes.decryptBlock(block.data(), block.data());
        std::memcpy(piece, &block[kHalfBlock], kHalfBlock);
    }
    // A wrong key and altered data both end up here, and the output is emptied so that no
    // unverified key gets out.
    if (loadBe64(block.data()) == kIntegrityValue) return true;
    out.clear();
    return log.fail("KEK is not the correct key.");
}

void aesGcmEncrypt(ByteView key, ByteView iv, ByteView aad, ByteView plaintext, DataBuffer& ciphertext,
                   DataBuffer& tag) {
    ciphertext.clear();
    tag.resize(Aead::kTagSize);
    AesGcm(key).seal(iv, aad, plaintext, ciphertext.extend(plaintext.size()).data(), tag.data());
}

bool aesGcmDecrypt(ByteView key, ByteView iv, ByteView aad, ByteView ciphertext, ByteView tag, DataBuffer& plaintext,
                   LogBase& log) {
    plaintext.clear();
    LogContextExitor context(log, "aesGcmDecrypt");
    if (tag.empty()) return log.fail("Expected auth tag is empty.");
    _vnSymSettings settings;
    settings.cipherMode = CipherMode::Gcm;
    settings.key.assign(key);
    // Capped like the key itself: 40 bytes count as 256 bits, not 320.
    settings.keyLengthBits = static_cast<int>(8 * std::min<size_t>(key.size(), 32));
    settings.setIv(iv);
    settings.aad.assign(aad);
    settings.authTag.assign(tag);
    if (_vnCrypt::createNewCrypt(CipherId::Aes)->decryptAll(settings, ciphertext, plaintext, log)) return true;
    return log.fail("AES GCM decrypt finalize failed.");
}

}  // namespace vantrel
