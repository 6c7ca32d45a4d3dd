// The cipher and MAC of one direction of an SSH connection (RFC 4253 section 6, the "-etm@openssh.com" MACs and
// "chacha20-poly1305@openssh.com"). Packets are encrypted and decrypted where they lie.
#pragma once

#include <memory>
#include <optional>

#include "core/data_buffer.h"
#include "crypto/hash/hmac.h"
#include "net/ssh/ssh_algorithms.h"

namespace vantrel {

class BlockCipher;
class CtrModeContext;
class _vnArc4Context;

class SshPacketProtection {
public:
    /// No cipher and no MAC, as before the first NEWKEYS.
    SshPacketProtection();
    ~SshPacketProtection();

    /// Fails for a cipher without a table row or keys shorter than the row asks.
    [[nodiscard]] static std::unique_ptr<SshPacketProtection> create(uint32_t cipherId, uint32_t macId, ByteView key,
                                                                     ByteView iv, ByteView macKey, bool encrypting,
                                                                     LogBase& log);

    const SshCipherRow& cipher() const { return *cipher_; }
    const SshMacRow& mac() const { return *mac_; }
    bool isChaChaPoly() const { return cipher_->kind == SshCipherKind::ChaChaPoly; }
    /// The length field travels in the clear or under a key of its own.
    bool lengthApart() const { return isChaChaPoly() || mac_->encryptThenMac; }
    /// What follows a packet: the MAC or the Poly1305 tag.
    size_t tagSize() const { return isChaChaPoly() ? 16 : mac_->macBytes; }
    /// The padding block and the bytes to read before the length is known.
    size_t paddingBlock() const { return cipher_->blockSize; }
    size_t firstReadSize() const;

    /// `packet` holds the length, the padding length, the payload and the padding; it is encrypted in place and the
    /// MAC or tag is appended.
    void seal(uint32_t sequence, DataBuffer& packet);

    /// The packet length from the first bytes, firstReadSize() of them. Without a separate length the first block is
    /// decrypted where it lies.
    uint32_t openLength(uint32_t sequence, uint8_t* first);
    /// The whole packet with its tag, whose first block openLength has seen. Checks the tag and decrypts the rest.
    [[nodiscard]] bool open(uint32_t sequence, MutableByteView packet, LogBase& log);

private:
    /// CBC decrypts whole blocks only, and the first block was taken before the length was known.
    bool wholeBlocks(size_t size) const;
    void crypt(uint8_t* data, size_t size);
    DigestValue macOf(uint32_t sequence, ByteView packet);

    const SshCipherRow* cipher_;
    const SshMacRow* mac_;
    bool encrypting_ = true;
    std::unique_ptr<BlockCipher> block_;
    std::unique_ptr<CtrModeContext> ctr_;
    std::unique_ptr<_vnArc4Context> arc4_;
    DataBuffer chain_;
    std::optional<Hmac> hmac_;
    DataBuffer chachaKey_;
};

}  // namespace vantrel
