#include "crypto/cipher/chacha20_poly1305.h"

#include "crypto/cipher/chacha20.h"

namespace vantrel {

SecretBytes<_vnPoly1305::kKeySize> poly1305KeyFor(ByteView key, ByteView nonce) {
    SecretBytes<_vnPoly1305::kKeySize> macKey;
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

DigestValue ChaChaAuthenticator::finalize() {
    uint8_t sizes[16];
    storeLe64(sizes, aadSize_);
    storeLe64(sizes + 8, textSize_);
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
    ChaCha20(key_, nonce, 1).process(plaintext, out);
    copyBytes(tag, tagOf(nonce, aad, {out, plaintext.size()}));
}

bool ChaCha20Poly1305::open(ByteView nonce, ByteView aad, ByteView ciphertext, ByteView tag, uint8_t* out) const {
    if (!constantTimeEqual(tagOf(nonce, aad, ciphertext), tag)) return false;
    ChaCha20(key_, nonce, 1).process(ciphertext, out);
    return true;
}

}  // namespace vantrel
