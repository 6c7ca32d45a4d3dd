#pragma once

#include "crypto/cipher/block_cipher.h"
#include "crypto/secret_array.h"

namespace vantrel {

/// The running state of counter mode. It encrypts and decrypts alike, and a message may be split at any byte.
class CtrModeContext {
public:
    enum class Counting {
        WholeBlock,      // big-endian, as in SP 800-38A and SSH
        Last32Bits,      // GCM
        LittleEndian64,  // ZIP
    };

    CtrModeContext() = default;
    /// `firstCounter` is cut or zero-extended to a block.
    explicit CtrModeContext(ByteView firstCounter, Counting counting = Counting::WholeBlock)
        : counter_(firstCounter), counting_(counting) {}
    /// The counter of ZIP's AES encryption: 1, 2, 3 ... in the first eight bytes.
    static CtrModeContext forZip();

    /// `out` may be the input itself.
    void ctrProcess(const BlockCipher& cipher, ByteView in, uint8_t* out);

private:
    void processBigEndian(const BlockCipher& cipher, ByteView blocks, uint8_t* out);
    void processLittleEndian(const BlockCipher& cipher, ByteView blocks, uint8_t* out);
    void processBlocks(const BlockCipher& cipher, ByteView blocks, uint8_t* out);

    SecretBytes<kMaxCipherBlockSize> counter_;
    SecretBytes<kMaxCipherBlockSize> keyStream_;
    size_t unusedKeyStream_ = 0;
    Counting counting_ = Counting::WholeBlock;
};

}  // namespace vantrel
