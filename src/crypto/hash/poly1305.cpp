/*
 * Computes Poly1305 tags: the buffer gathers 16-byte blocks, a kernel folds them into the
 * accumulator with r, and finalize reduces the accumulator and adds s. Finalizing also wipes r and
 * s, so neither update nor finalize may follow it.
 */
#include "crypto/hash/poly1305.h"

#include "platform/entropy.h"

namespace vantrel {
namespace {

using namespace poly1305;

void carry(Limbs& value) {
    value[1] += value[0] >> 44;
    value[0] &= kLow44;
    value[2] += value[1] >> 44;
    value[1] &= kLow44;
}

// The low 128 bits of the value modulo 2^130 - 5, without a branch.
Wide reduceFully(Limbs value) {
    carry(value);
    // Bits from 2^130 up return to the bottom times 5, because 2^130 is 5 modulo the prime.
    value[0] += 5 * (value[2] >> 42);
    value[2] &= kLow42;
    carry(value);
    Limbs plusFive = {value[0] + 5, value[1], value[2]};
    carry(plusFive);
    // Adding 5 reaches 2^130 exactly when the value is at least 2^130 - 5, and the mask is then
    // all ones. For the prime itself plusFive is 2^130, whose set bit falls outside the 128 bits
    // returned, giving 0.
    const uint64_t reachedPrime = 0 - (plusFive[2] >> 42);
    for (size_t i = 0; i < value.size(); ++i) value[i] ^= (value[i] ^ plusFive[i]) & reachedPrime;
    return value[0] | Wide{value[1]} << 44 | Wide{value[2]} << 88;
}

}  // namespace

DigestValue _vnPoly1305::computeMac(Key key, ByteView data) {
    _vnPoly1305 mac(key);
    mac.update(data);
    return mac.finalize();
}

// The masks clamp r as Poly1305 requires: they clear the top four bits of every 32-bit word and
// the low two bits of all words but the first.
_vnPoly1305::_vnPoly1305(Key key, Kernel kernel)
    : kernel_(kernel),
      r_(toLimbs(loadLe64(&key[0]) & 0x0FFFFFFC0FFFFFFF, loadLe64(&key[8]) & 0x0FFFFFFC0FFFFFFC)),
      s_{loadLe64(&key[16]), loadLe64(&key[24])} {}

void _vnPoly1305::wipeKey() {
    secureWipe(r_.data(), sizeof r_);
    secureWipe(s_.data(), sizeof s_);
}

void _vnPoly1305::absorb(const uint8_t* blocks, size_t count) {
    kernel_(accumulator_, r_, blocks, count);
}

void _vnPoly1305::update(ByteView data) {
    buffer_.update(data, [this](const uint8_t* blocks, size_t count) { absorb(blocks, count); });
}

void _vnPoly1305::padToBlock() {
    buffer_.flush([this](const uint8_t* blocks, size_t count) { absorb(blocks, count); });
}

DigestValue _vnPoly1305::finalize() {
    if (buffer_.pendingSize() > 0) {
        // A short last block ends in a 1 byte, which takes the place of the bit above a whole block.
        buffer_.finish(0x01, {}, [this](const uint8_t* block, size_t) { absorbBlock(accumulator_, r_, block, 0); });
    }
    // The carry out of 128 bits is dropped on purpose; the tag is this sum modulo 2^128.
    const Wide sum = reduceFully(accumulator_) + (s_[0] | Wide{s_[1]} << 64);
    wipeKey();
    DigestValue tag(kTagSize);
    storeLe64(tag.data(), static_cast<uint64_t>(sum));
    storeLe64(tag.data() + 8, static_cast<uint64_t>(sum >> 64));
    return tag;
}

}  // namespace vantrel
