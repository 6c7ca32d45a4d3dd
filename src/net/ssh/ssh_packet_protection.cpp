/*
 * Encrypts and authenticates the SSH packets of one direction, or checks and decrypts them.
 * create() sets up the cipher and MAC state; seal() then handles a whole outgoing packet, while an
 * incoming one takes two calls: openLength() on its first firstReadSize() bytes, then open() on
 * all of it. Three layouts run through both ways: ChaCha20-Poly1305, encrypt-then-MAC, and a MAC
 * over the plain packet. Counter, chain and key stream carry over from packet to packet, so
 * packets must pass in order and once each.
 */
#include "net/ssh/ssh_packet_protection.h"

#include "core/log_base.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/arc4.h"
#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/chacha20.h"
#include "crypto/cipher/ctr.h"
#include "crypto/cipher/des.h"
#include "crypto/cipher/twofish.h"
#include "crypto/hash/poly1305.h"

namespace vantrel {
namespace {

constexpr size_t kLengthBytes = 4;

// The sequence number fills the last four bytes in big-endian order, so 258 gives 0 0 0 0 0 0 1 2.
// A number must therefore not recur under the same key.
std::array<uint8_t, 8> chachaNonce(uint32_t sequence) {
    std::array<uint8_t, 8> nonce{};
    storeBe32(nonce.data() + 4, sequence);
    return nonce;
}

std::unique_ptr<BlockCipher> makeBlockCipher(SshCipherKind kind, ByteView key) {
    switch (kind) {
        case SshCipherKind::AesCtr:
        case SshCipherKind::AesCbc: return std::make_unique<Aes>(key);
        case SshCipherKind::TwofishCbc: return std::make_unique<Twofish>(key);
        case SshCipherKind::BlowfishCbc: return std::make_unique<Blowfish>(key);
        case SshCipherKind::TripleDesCbc: return std::make_unique<Des>(key);
        default: return nullptr;
    }
}

// The two keys of a direction: the main key for the packet, the header key for its length.
struct ChaChaKeys {
    ByteView main;
    ByteView header;
};

ChaChaKeys splitChaChaKey(const DataBuffer& key) {
    return {key.view().first(32), key.view().subspan(32, 32)};
}

}  // namespace

SshPacketProtection::SshPacketProtection() : cipher_(&sshCipherById(0)), mac_(&sshMacById(0)) {}
SshPacketProtection::~SshPacketProtection() = default;

std::unique_ptr<SshPacketProtection> SshPacketProtection::create(uint32_t cipherId, uint32_t macId, ByteView key,
                                                                 ByteView iv, ByteView macKey, bool encrypting,
                                                                 LogBase& log) {
    auto protection = std::make_unique<SshPacketProtection>();
    protection->cipher_ = &sshCipherById(cipherId);
    protection->mac_ = &sshMacById(macId);
    protection->encrypting_ = encrypting;
    const SshCipherRow& cipher = *protection->cipher_;
    if (cipher.kind == SshCipherKind::None) {
        log.LogError("No mutually implemented encryption algorithm is available.");
        return nullptr;
    }
    if (key.size() < cipher.keyBytes || iv.size() < cipher.ivBytes) {
        log.LogError("The derived key is shorter than the cipher needs.");
        log.LogDataLong("keySize", key.size());
        return nullptr;
    }
    key = key.first(cipher.keyBytes);
    switch (cipher.kind) {
        // Returns before the HMAC is set up, because the Poly1305 tag takes its place.
        case SshCipherKind::ChaChaPoly:
            protection->chachaKey_.setSecure();
            protection->chachaKey_.append(key);
            return protection;
        case SshCipherKind::Arc4:
            protection->arc4_ = std::make_unique<_vnArc4Context>(key);
            protection->arc4_->dropStart();
            break;
        default:
            // CTR keeps its counter in ctr_ and CBC its last cipher block in chain_; both start
            // from the derived IV and are carried on by crypt().
            protection->block_ = makeBlockCipher(cipher.kind, key);
            if (cipher.kind == SshCipherKind::AesCtr)
                protection->ctr_ = std::make_unique<CtrModeContext>(iv.first(cipher.ivBytes));
            else
                protection->chain_.append(iv.first(cipher.ivBytes));
            break;
    }
    if (protection->mac_->id != 0)
        protection->hmac_.emplace(protection->mac_->hash, macKey.first(protection->mac_->keyBytes));
    return protection;
}

size_t SshPacketProtection::firstReadSize() const {
    if (lengthApart() || cipher_->kind == SshCipherKind::None || cipher_->kind == SshCipherKind::Arc4)
        return kLengthBytes;
    return cipher_->blockSize;
}

// Takes the size without the tag, at least 4, or the subtraction below would wrap; open() sees to
// that. Only CBC needs whole blocks: with AES and encrypt-then-MAC a size of 36 passes, as 32
// bytes are encrypted, while without it 36 leaves 4 over and fails.
bool SshPacketProtection::wholeBlocks(size_t size) const {
    if (isChaChaPoly() || cipher_->kind == SshCipherKind::None) return true;
    // Without a separate length the first block has been decrypted already; the rest follows it.
    if (!mac_->encryptThenMac && size < firstReadSize()) return false;
    const bool chained = cipher_->kind == SshCipherKind::AesCbc || cipher_->kind == SshCipherKind::TwofishCbc ||
                         cipher_->kind == SshCipherKind::BlowfishCbc || cipher_->kind == SshCipherKind::TripleDesCbc;
    const size_t encrypted = mac_->encryptThenMac ? size - kLengthBytes : size;
    return !chained || encrypted % cipher_->blockSize == 0;
}

// Works in place and moves the cipher state on, so no byte may pass twice. Only CBC looks at
// encrypting_, since the stream modes do the same both ways.
void SshPacketProtection::crypt(uint8_t* data, size_t size) {
    if (size == 0) return;
    const ByteView in(data, size);
    switch (cipher_->kind) {
        case SshCipherKind::None: return;
        case SshCipherKind::Arc4: arc4_->process(in, data); return;
        case SshCipherKind::AesCtr: ctr_->ctrProcess(*block_, in, data); return;
        default:
            if (encrypting_)
                block_->cbcEncrypt(chain_.data(), in, data);
            else
                block_->cbcDecrypt(chain_.data(), in, data);
            return;
    }
}

// Needs hmac_ to be set. The sequence number is not sent but goes into the MAC, so a dropped or
// repeated packet fails the check.
DigestValue SshPacketProtection::macOf(uint32_t sequence, ByteView packet) {
    uint8_t number[4];
    storeBe32(number, sequence);
    return hmac_->doHmacSet({ByteView(number, 4), packet});
}

void SshPacketProtection::seal(uint32_t sequence, DataBuffer& packet) {
    if (isChaChaPoly()) {
        const auto [mainKey, headerKey] = splitChaChaKey(chachaKey_);
        const auto nonce = chachaNonce(sequence);
        ChaCha20 header(headerKey, nonce);
        header.process({packet.data(), kLengthBytes}, packet.data());
        ChaCha20 body(mainKey, nonce);
        // The first 64-byte block of the body's key stream is spent on the Poly1305 key, of which
        // 32 bytes are used, so the body itself starts at the second block.
        SecretBytes<ChaCha20::kBlockSize> polyKey;
        body.process(polyKey, polyKey.data());
        body.process({packet.data() + kLengthBytes, packet.size() - kLengthBytes}, packet.data() + kLengthBytes);
        _vnPoly1305 poly(std::span<const uint8_t, 32>(polyKey.data(), 32));
        poly.update(packet.view());
        const DigestValue tag = poly.finalize();
        packet.append(ByteView(tag));
        return;
    }
    if (mac_->encryptThenMac) {
        crypt(packet.data() + kLengthBytes, packet.size() - kLengthBytes);
        const DigestValue mac = macOf(sequence, packet.view());
        packet.append(ByteView(mac).first(mac_->macBytes));
        return;
    }
    std::optional<DigestValue> mac;
    // Computed before crypt() overwrites the plain bytes, and appended after it so that the MAC
    // itself stays unencrypted.
    if (hmac_) mac = macOf(sequence, packet.view());
    crypt(packet.data(), packet.size());
    if (mac) packet.append(ByteView(*mac).first(mac_->macBytes));
}

// Call once per packet, before open(). ChaCha20 decrypts into a separate buffer, because the tag
// covers the encrypted length; a MAC over the plain packet needs the first block decrypted in
// place, which open() then skips. The length is not authenticated until open() succeeds.
uint32_t SshPacketProtection::openLength(uint32_t sequence, uint8_t* first) {
    if (isChaChaPoly()) {
        uint8_t plain[kLengthBytes];
        ChaCha20(splitChaChaKey(chachaKey_).header, chachaNonce(sequence)).process({first, kLengthBytes}, plain);
        return loadBe32(plain);
    }
    if (!mac_->encryptThenMac) crypt(first, firstReadSize());
    return loadBe32(first);
}

bool SshPacketProtection::open(uint32_t sequence, MutableByteView packet, LogBase& log) {
    const size_t tag = tagSize();
    if (packet.size() < kLengthBytes + tag) {
        log.LogError("Encrypted SSH packet too small.");
        return false;
    }
    const MutableByteView body = packet.first(packet.size() - tag);
    const ByteView received = packet.last(tag);
    if (!wholeBlocks(body.size())) {
        log.LogError("The packet is not a whole number of cipher blocks.");
        log.LogDataLong("packetLen", body.size() - kLengthBytes);
        return false;
    }
    if (isChaChaPoly()) {
        const auto [mainKey, headerKey] = splitChaChaKey(chachaKey_);
        ChaCha20 bodyStream(mainKey, chachaNonce(sequence));
        SecretBytes<ChaCha20::kBlockSize> polyKey;
        bodyStream.process(polyKey, polyKey.data());
        _vnPoly1305 poly(std::span<const uint8_t, 32>(polyKey.data(), 32));
        poly.update(body);
        if (!constantTimeEqual(ByteView(poly.finalize()), received)) {
            log.LogError("Poly1305 mac is invalid.");
            return false;
        }
        bodyStream.process(body.subspan(kLengthBytes), body.data() + kLengthBytes);
        // openLength() left these bytes encrypted; with the plain length written back, the packet
        // looks the same as in the other layouts.
        storeBe32(body.data(), static_cast<uint32_t>(body.size() - kLengthBytes));
        return true;
    }
    if (mac_->encryptThenMac) {
        if (!constantTimeEqual(ByteView(macOf(sequence, body)).first(tag), received)) {
            log.LogError("MAC is invalid.");
            return false;
        }
        crypt(body.data() + kLengthBytes, body.size() - kLengthBytes);
        return true;
    }
    // openLength() has decrypted these bytes already. For a 48-byte body under AES-CBC 16 are done
    // and 32 remain; wholeBlocks() has made sure that the body is not shorter than that first
    // block.
    const size_t seen = firstReadSize();
    crypt(body.data() + seen, body.size() - seen);
    // The MAC covers the plain bytes, so it can be checked only after decryption; on false the
    // buffer holds unauthenticated data and must not be used.
    if (hmac_ && !constantTimeEqual(ByteView(macOf(sequence, body)).first(tag), received)) {
        log.LogError("MAC is invalid.");
        return false;
    }
    return true;
}

}  // namespace vantrel
