/*
 * Encrypts with a 32-bit counter while hashing the ciphertext, and masks the hash to form the tag.
 * The constructor derives the first counter block, the tag mask and the hash of the additional
 * data; then come encrypt or decrypt calls, and gcmComputeTag last. The IV and the message pass
 * through the same buffer and accumulator, one after the other, so each hash must be finished
 * before the next begins.
 */
#include "crypto/cipher/gcm.h"

namespace vantrel {
namespace {

constexpr size_t kPlainIvSize = 12;
constexpr size_t kShortestTag = 12;
// Encrypting and hashing take turns over slices that stay in the first-level cache.
constexpr size_t kSliceSize = 8192;

}  // namespace

ghash::Key gcmHashKey(const BlockCipher& cipher) {
    SecretBytes<16> subkey;
    cipher.encryptBlock(subkey.data(), subkey.data());
    return ghash::Key(subkey.data());
}

bool gcmTagMatches(ByteView computed, ByteView expected) {
    if (expected.size() < kShortestTag || expected.size() > computed.size()) return false;
    return constantTimeEqual(computed.first(expected.size()), expected);
}

_vnGcmContext::_vnGcmContext(const BlockCipher& cipher, const ghash::Key& hashKey, ByteView iv, ByteView aad)
    : hashKey_(hashKey), aadSize_(aad.size()) {
    counter_ = CtrModeContext(preCounterBlock(iv), CtrModeContext::Counting::Last32Bits);
    // Encrypting the first counter block yields the tag mask and moves the counter on by one, so
    // the text never shares key stream with the tag.
    counter_.ctrProcess(cipher, tagMask_, tagMask_.data());
    absorb(aad);
    // The text must start on a block boundary of its own.
    padToBlock();
}

// J0 of SP 800-38D section 7.1.
DigestValue _vnGcmContext::preCounterBlock(ByteView iv) {
    // An empty IV takes the 12-byte path too.
    if (!iv.empty() && iv.size() != kPlainIvSize) {
        absorb(iv);
        return finishHash(0, iv.size());
    }
    DigestValue block(16);
    copyBytes(block.data(), iv);
    storeBe32(block.data() + kPlainIvSize, 1);
    return block;
}

void _vnGcmContext::absorb(ByteView data) {
    buffer_.update(data, [this](const uint8_t* blocks, size_t count) { hashKey_.absorb(accumulator_, blocks, count); });
}

void _vnGcmContext::padToBlock() {
    buffer_.flush([this](const uint8_t* blocks, size_t count) { hashKey_.absorb(accumulator_, blocks, count); });
}

// Closes the hash with the block of the two lengths, and starts a new one.
DigestValue _vnGcmContext::finishHash(uint64_t firstSize, uint64_t secondSize) {
    padToBlock();
    DigestValue block(16);
    // The lengths are hashed in bits, so 20 bytes count as 160.
    storeBe64(block.data(), firstSize * 8);
    storeBe64(block.data() + 8, secondSize * 8);
    // Padding has emptied the buffer, so the lengths form a block of their own.
    absorb(block);
    storeBe64(block.data(), accumulator_.high);
    storeBe64(block.data() + 8, accumulator_.low);
    // After an IV has been hashed, the message must start from zero.
    accumulator_ = {};
    return block;
}

void _vnGcmContext::encrypt(const BlockCipher& cipher, ByteView in, uint8_t* out) {
    textSize_ += in.size();
    for (size_t offset = 0; offset < in.size(); offset += kSliceSize) {
        const size_t size = std::min(kSliceSize, in.size() - offset);
        counter_.ctrProcess(cipher, in.subspan(offset, size), out + offset);
        // The hash covers ciphertext, so it comes after encryption here.
        absorb({out + offset, size});
    }
}

void _vnGcmContext::decrypt(const BlockCipher& cipher, ByteView in, uint8_t* out) {
    textSize_ += in.size();
    for (size_t offset = 0; offset < in.size(); offset += kSliceSize) {
        const ByteView slice = in.subspan(offset, std::min(kSliceSize, in.size() - offset));
        // Hashing comes first because decrypting in place overwrites the ciphertext.
        absorb(slice);
        counter_.ctrProcess(cipher, slice, out + offset);
    }
}

DigestValue _vnGcmContext::gcmComputeTag() {
    DigestValue tag = finishHash(aadSize_, textSize_);
    xorBytes(tag, tagMask_.data(), tag.data());
    return tag;
}

void AesGcm::seal(ByteView nonce, ByteView aad, ByteView plaintext, uint8_t* out, uint8_t* tag) const {
    _vnGcmContext message(cipher_, hashKey_, nonce, aad);
    message.encrypt(cipher_, plaintext, out);
    copyBytes(tag, message.gcmComputeTag());
}

bool AesGcm::open(ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag, uint8_t* out) const {
    _vnGcmContext message(cipher_, hashKey_, nonce, aad);
    message.decrypt(cipher_, ciphertext, out);
    // The output already holds plaintext at this point; a mismatch overwrites it with zeros.
    if (gcmTagMatches(message.gcmComputeTag(), tag)) return true;
    std::fill_n(out, ciphertext.size(), 0);
    return false;
}

}  // namespace vantrel
