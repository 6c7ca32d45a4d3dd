/*
 * Holds the settings of one cipher operation, fitting key lengths to the cipher and keeping key
 * and IV in secure buffers.
 */
#include "crypto/cipher/sym_settings.h"

#include <algorithm>

#include "crypto/cipher/password_aes.h"

namespace vantrel {
namespace {

int fitKeyLength(int bits, CipherId id) {
    switch (id) {
        case CipherId::Aes:
        // Rounds up to 128, 192 or 256, so 129 gives 192.
        case CipherId::Twofish: return (std::clamp(bits, 128, 256) + 63) / 64 * 64;
        case CipherId::Blowfish:
        // Rounds down to whole bytes, so 47 gives 40.
        case CipherId::OldBlowfish: return std::clamp(bits, 32, 448) / 8 * 8;
        case CipherId::Des:
        // Rounds down to 56, 112 or 168.
        case CipherId::TripleDes: return std::clamp(bits, 56, 168) / 56 * 56;
        default: return bits;
    }
}

}  // namespace

_vnSymSettings::_vnSymSettings() {
    key.setSecure();
    iv_.setSecure();
}

int _vnSymSettings::setKeyLength(int bits, CipherId id) {
    return keyLengthBits = fitKeyLength(bits, id);
}

void _vnSymSettings::setKeyFromPassword(std::string_view password) {
    key = keyFromPasswordBytes(asBytes(password));
}

void _vnSymSettings::setIv(ByteView iv) {
    iv_.assign(iv);
    hasIv_ = true;
}

std::array<uint8_t, 16> _vnSymSettings::getIvPadded() const {
    std::array<uint8_t, 16> padded{};
    // A 12-byte IV keeps four zeros at its end.
    copyBytes(padded.data(), iv().first(std::min(iv_.size(), padded.size())));
    return padded;
}

}  // namespace vantrel
