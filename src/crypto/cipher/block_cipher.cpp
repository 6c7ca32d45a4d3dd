/*
 * Runs a block cipher over whole blocks in the ECB, CBC, CFB, OFB and 32-bit counter modes, on top
 * of the single-block calls that a subclass supplies. CBC and CFB encryption, and OFB both ways,
 * go block by block, since each cipher call needs the result of the one before. CBC and CFB
 * decryption have all the ciphertext at hand, so a shared helper passes them in batches to the ECB
 * calls, which a subclass may override.
 */
#include "crypto/cipher/block_cipher.h"

#include <algorithm>

namespace vantrel {
namespace {

// Where a mode allows it, blocks go to the cipher in batches, so that hardware can keep several in flight.
constexpr size_t kBatchSize = 1024;

// Calls step(previous, batch, out), where `previous` holds for each block of the batch the ciphertext block before it.
template <class Step>
void withPreviousBlocks(size_t blockSize, uint8_t* chain, ByteView in, uint8_t* out, Step step) {
    uint8_t previous[kBatchSize];
    for (size_t offset = 0; offset < in.size(); offset += kBatchSize) {
        const ByteView batch = in.subspan(offset, std::min(kBatchSize, in.size() - offset));
        // `out` may be the input itself, so all the ciphertext that is needed later is saved
        // before step writes: the shifted blocks in `previous`, the last one in `chain` for the
        // next batch or call. Empty input leaves `chain` as it was.
        copyBytes(previous, {chain, blockSize});
        copyBytes(previous + blockSize, batch.first(batch.size() - blockSize));
        copyBytes(chain, batch.last(blockSize));
        step(previous, batch, out + offset);
    }
}

}  // namespace

void xorBytes(ByteView data, const uint8_t* mask, uint8_t* out) {
    using Chunk [[gnu::vector_size(16)]] = uint8_t;
    size_t i = 0;
    // Both chunks are loaded before the store, so `out` may be either input. 29 bytes go as one
    // chunk of 16, one word of 8 and 5 single bytes.
    for (; i + sizeof(Chunk) <= data.size(); i += sizeof(Chunk)) {
        Chunk chunk;
        Chunk maskChunk;
        std::memcpy(&chunk, &data[i], sizeof chunk);
        std::memcpy(&maskChunk, mask + i, sizeof chunk);
        chunk ^= maskChunk;
        std::memcpy(out + i, &chunk, sizeof chunk);
    }
    for (; i + 8 <= data.size(); i += 8) storeLe64(out + i, loadLe64(&data[i]) ^ loadLe64(mask + i));
    for (; i < data.size(); ++i) out[i] = data[i] ^ mask[i];
}

void BlockCipher::ecbEncrypt(ByteView in, uint8_t* out) const {
    for (size_t offset = 0; offset < in.size(); offset += blockSize_) encryptBlock(&in[offset], out + offset);
}

void BlockCipher::ecbDecrypt(ByteView in, uint8_t* out) const {
    for (size_t offset = 0; offset < in.size(); offset += blockSize_) decryptBlock(&in[offset], out + offset);
}

void BlockCipher::cbcEncrypt(uint8_t* chain, ByteView in, uint8_t* out) const {
    for (size_t offset = 0; offset < in.size(); offset += blockSize_) {
        xorBytes(in.subspan(offset, blockSize_), chain, chain);
        encryptBlock(chain, chain);
        copyBytes(out + offset, {chain, blockSize_});
    }
}

void BlockCipher::cbcDecrypt(uint8_t* chain, ByteView in, uint8_t* out) const {
    withPreviousBlocks(blockSize_, chain, in, out, [this](uint8_t* previous, ByteView batch, uint8_t* plain) {
        ecbDecrypt(batch, plain);
        xorBytes({plain, batch.size()}, previous, plain);
    });
}

void BlockCipher::cfbEncrypt(uint8_t* chain, ByteView in, uint8_t* out) const {
    for (size_t offset = 0; offset < in.size(); offset += blockSize_) {
        encryptBlock(chain, chain);
        xorBytes(in.subspan(offset, blockSize_), chain, chain);
        copyBytes(out + offset, {chain, blockSize_});
    }
}

void BlockCipher::cfbDecrypt(uint8_t* chain, ByteView in, uint8_t* out) const {
    withPreviousBlocks(blockSize_, chain, in, out, [this](uint8_t* previous, ByteView batch, uint8_t* plain) {
        // CFB encrypts in both directions. The key stream replaces the shifted ciphertext in its
        // own buffer, so `batch` is still intact for the XOR.
        ecbEncrypt({previous, batch.size()}, previous);
        xorBytes(batch, previous, plain);
    });
}

void BlockCipher::ofbProcess(uint8_t* chain, ByteView in, uint8_t* out) const {
    for (size_t offset = 0; offset < in.size(); offset += blockSize_) {
        encryptBlock(chain, chain);
        xorBytes(in.subspan(offset, blockSize_), chain, out + offset);
    }
}

void BlockCipher::ctr32Process(const uint8_t* counter, ByteView in, uint8_t* out) const {
    const size_t prefixSize = blockSize_ - 4;
    uint32_t count = loadBe32(counter + prefixSize);
    for (size_t offset = 0; offset < in.size(); offset += blockSize_) {
        uint8_t block[kMaxCipherBlockSize];
        copyBytes(block, {counter, prefixSize});
        // After 0xFFFFFFFF the count wraps to 0 with no carry into the prefix. `counter` itself
        // stays unchanged, so the caller advances it between calls.
        storeBe32(block + prefixSize, count++);
        encryptBlock(block, block);
        xorBytes(in.subspan(offset, blockSize_), block, out + offset);
    }
}

}  // namespace vantrel
