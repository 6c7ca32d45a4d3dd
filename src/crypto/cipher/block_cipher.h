#pragma once

#include "core/bytes.h"

namespace vantrel {

inline constexpr size_t kMaxCipherBlockSize = 16;

/// Writes `data` XOR `mask`. The output may be either input itself.
void xorBytes(ByteView data, const uint8_t* mask, uint8_t* out);

/// A keyed block cipher with the modes of SP 800-38A; for CTR see ctr.h. It holds no running state, so one object can
/// serve any number of messages.
//
/// Every input is whole blocks. `out` has room for as many and may be the input itself. `chain` is one block: the IV
/// at first, then whatever the next call needs to continue the message.
class BlockCipher {
public:
    virtual ~BlockCipher() = default;

    size_t blockSize() const { return blockSize_; }

    virtual void encryptBlock(const uint8_t* in, uint8_t* out) const = 0;
    virtual void decryptBlock(const uint8_t* in, uint8_t* out) const = 0;

    virtual void ecbEncrypt(ByteView in, uint8_t* out) const;
    virtual void ecbDecrypt(ByteView in, uint8_t* out) const;
    virtual void cbcEncrypt(uint8_t* chain, ByteView in, uint8_t* out) const;
    void cbcDecrypt(uint8_t* chain, ByteView in, uint8_t* out) const;
    void cfbEncrypt(uint8_t* chain, ByteView in, uint8_t* out) const;
    void cfbDecrypt(uint8_t* chain, ByteView in, uint8_t* out) const;
    /// Encrypts and decrypts alike.
    void ofbProcess(uint8_t* chain, ByteView in, uint8_t* out) const;
    /// XORs with the encryptions of `counter` and its successors, counting in the last four bytes only.
    virtual void ctr32Process(const uint8_t* counter, ByteView in, uint8_t* out) const;

protected:
    explicit BlockCipher(size_t blockSize) : blockSize_(blockSize) {}
    BlockCipher(const BlockCipher&) = default;
    BlockCipher& operator=(const BlockCipher&) = default;

private:
    size_t blockSize_;
};

}  // namespace vantrel
