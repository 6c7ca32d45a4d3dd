/*
 * Encrypts and authenticates with ChaCha20 and Poly1305. The MAC takes the additional data, then
 * the ciphertext, each padded to a block, and last both sizes. Long text goes in whole chunks to a
 * kernel that does both jobs, and the remainder goes through the separate cipher and MAC. Sealing
 * does both in one pass, while opening checks the tag first and decrypts in a second pass.
 */
#include "crypto/cipher/chacha20_poly1305.h"

#include "crypto/cipher/chacha20_poly1305_kernels.h"
#include "platform/cpu_features.h"

namespace vantrel {
namespace chacha_poly {
namespace {

// Each with the fastest kernel of its own.
size_t processSeparately(ChaCha20::State& state, poly1305::Limbs& accumulator, const poly1305::Limbs& r, ByteView in,
                         uint8_t* out, bool encrypting) {
    const size_t size = in.size() / kChunkSize * kChunkSize;
    const auto absorb = [&](const uint8_t* ciphertext) {
        poly1305::fastestKernel()(accumulator, r, ciphertext, size / _vnPoly1305::kTagSize);
    };
    // The MAC covers ciphertext, and `out` may overwrite it, so decryption absorbs before the
    // cipher runs and encryption after.
    if (!encrypting) absorb(in.data());
    ChaCha20::fastestKernel()(state, in.first(size), out);
    if (encrypting) absorb(out);
    return size;
}

}  // namespace

std::vector<Kernel> kernels() {
    std::vector<Kernel> available{processSeparately};
#ifdef __x86_64__
    if (cpuFeatures().avx2 && cpuFeatures().bmi2) available.push_back(processAvx2);
#endif
    return available;
}

Kernel fastestKernel() {
    static const Kernel kernel = kernels().back();
    return kernel;
}

}  // namespace chacha_poly

SecretBytes<_vnPoly1305::kKeySize> poly1305KeyFor(ByteView key, ByteView nonce) {
    SecretBytes<_vnPoly1305::kKeySize> macKey;
    // The MAC key uses block 0 of the key stream; seal and open start the text at block 1, so the
    // two never share a block.
    ChaCha20(key, nonce).process(macKey, macKey.data());
    return macKey;
}

ChaChaAuthenticator::ChaChaAuthenticator(ByteView key, ByteView nonce, ByteView aad)
    : mac_(poly1305KeyFor(key, nonce)), aadSize_(aad.size()) {
    mac_.update(aad);
    mac_.padToBlock();
}

void ChaChaAuthenticator::update(ByteView ciphertext) {
    mac_.update(ciphertext);
    textSize_ += ciphertext.size();
}

void ChaChaAuthenticator::process(ChaCha20& cipher, ByteView in, uint8_t* out, bool encrypting) {
    size_t done = 0;
    if (in.size() >= chacha_poly::kChunkSize) {
        mac_.absorbDirectly([&](poly1305::Limbs& accumulator, const poly1305::Limbs& r) {
            done = chacha_poly::fastestKernel()(cipher.state(), accumulator, r, in, out, encrypting);
        });
    }
    // The kernel bypasses update, so its bytes are counted here; update counts the rest. With
    // 512-byte chunks, 1300 bytes split into 1024 and 276.
    textSize_ += done;
    const ByteView rest = in.subspan(done);
    // Has to come before the cipher call, which may decrypt in place.
    if (!encrypting) update(rest);
    cipher.process(rest, out + done);
    if (encrypting) update({out + done, rest.size()});
}

DigestValue ChaChaAuthenticator::finalize() {
    uint8_t sizes[16];
    storeLe64(sizes, aadSize_);
    storeLe64(sizes + 8, textSize_);
    // The padding isn't counted in textSize_, so the size block holds the true lengths.
    mac_.padToBlock();
    mac_.update(sizes);
    return mac_.finalize();
}

DigestValue ChaCha20Poly1305::tagOf(ByteView nonce, ByteView aad, ByteView ciphertext) const {
    ChaChaAuthenticator authenticator(key_, nonce, aad);
    authenticator.update(ciphertext);
    return authenticator.finalize();
}

void ChaCha20Poly1305::seal(ByteView nonce, ByteView aad, ByteView plaintext, uint8_t* out, uint8_t* tag) const {
    ChaCha20 cipher(key_, nonce, 1);
    ChaChaAuthenticator authenticator(key_, nonce, aad);
    authenticator.process(cipher, plaintext, out, true);
    copyBytes(tag, authenticator.finalize());
}

bool ChaCha20Poly1305::open(ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag, uint8_t* out) const {
    // On a mismatch nothing is written to `out`. The comparison takes the same time wherever the
    // tags differ.
    if (!constantTimeEqual(tagOf(nonce, aad, ciphertext), tag)) return false;
    ChaCha20(key_, nonce, 1).process(ciphertext, out);
    return true;
}

}  // namespace vantrel
