#include "archive/sfx/simple_archive.h"

#include "core/padding.h"
#include "core/string_edit.h"
#include "crypto/cipher/strict_padding.h"
#include "crypto/hash/hash.h"

namespace vantrel {
namespace {

constexpr std::string_view kKeySuffix = "v";

using Block = std::array<uint8_t, Aes::kBlockSize>;

}  // namespace

std::array<uint32_t, 2> SimpleArchive::payloadMarker() {
    // Being volatile keeps the compiler from working out the result.
    static const volatile uint32_t kMaskedWords[] = {0xC3F1085B, 0x1DB74AE2};
    constexpr uint32_t kMask = 0x5A3C96E1;
    return {kMaskedWords[0] ^ kMask, kMaskedWords[1] ^ kMask};
}

void SimpleArchive::setPassword(std::string_view password) {
    password_.assign(asBytes(trimmed(password, " \t\r\n")));
}

size_t SimpleArchive::keySize() const {
    return keyLength_ == KeyLength::bits128 ? 16 : keyLength_ == KeyLength::bits192 ? 24 : 32;
}

void SimpleArchive::deriveKey() {
    DataBuffer key;
    key.setSecure();
    key.append(_vnHash::hashBytes(password_, HashId::Md5));
    key.append(_vnHash::hashBufferSet({password_, asBytes(kKeySuffix)}, HashId::Md5));
    cipher_.emplace(key.view().first(keySize()));
}

void SimpleArchive::encrypt(DataBuffer& item) const {
    if (!encrypted_) return;
    padForEncryption(item, PaddingScheme::Pkcs7, Aes::kBlockSize);
    Block chain{};
    cipher_->cbcEncrypt(chain.data(), item, item.data());
}

bool SimpleArchive::decrypt(DataBuffer& item) const {
    if (!encrypted_) return true;
    if (!cipher_ || item.size() % Aes::kBlockSize != 0) return false;
    Block chain{};
    cipher_->cbcDecrypt(chain.data(), item, item.data());
    return removeStrictPadding(item, Aes::kBlockSize);
}

}  // namespace vantrel
