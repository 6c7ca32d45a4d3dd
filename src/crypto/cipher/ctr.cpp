/*
 * Encrypts successive counter values and XORs the result with the text. ctrProcess first spends
 * key stream left from before, then sends whole blocks through processBlocks, which picks the
 * counting order, and makes one spare block for a tail. Counter and leftover persist between
 * calls, so the pieces of a message must come in order.
 */
#include "crypto/cipher/ctr.h"

namespace vantrel {

CtrModeContext CtrModeContext::forZip() {
    constexpr uint8_t kFirstCounter[] = {1};
    return CtrModeContext(kFirstCounter, Counting::LittleEndian64);
}

void CtrModeContext::processBigEndian(const BlockCipher& cipher, ByteView blocks, uint8_t* out) {
    constexpr uint64_t kWordRange = uint64_t{1} << 32;
    const size_t blockSize = cipher.blockSize();
    uint8_t* const lastWord = &counter_[blockSize - 4];
    while (!blocks.empty()) {
        const uint32_t first = loadBe32(lastWord);
        // Stops where the low 32 bits wrap. With the word at 0xFFFFFFFE and five blocks left, two
        // go first, the word becomes 0, and three follow.
        const size_t count = std::min<uint64_t>(blocks.size() / blockSize, kWordRange - first);
        cipher.ctr32Process(counter_.data(), blocks.first(count * blockSize), out);
        storeBe32(lastWord, static_cast<uint32_t>(first + count));
        // Zero means the word has just wrapped. Last32Bits drops the carry.
        bool carry = counting_ == Counting::WholeBlock && loadBe32(lastWord) == 0;
        for (size_t i = blockSize - 4; carry && i-- > 0;) carry = ++counter_[i] == 0;
        blocks = blocks.subspan(count * blockSize);
        out += count * blockSize;
    }
}

void CtrModeContext::processLittleEndian(const BlockCipher& cipher, ByteView blocks, uint8_t* out) {
    SecretBytes<2048> batch;
    uint64_t next = loadLe64(counter_.data());
    for (size_t offset = 0; offset < blocks.size(); offset += batch.size()) {
        const size_t size = std::min(batch.size(), blocks.size() - offset);
        for (size_t at = 0; at < size; at += cipher.blockSize()) {
            // The counter array may be longer than a block: the next turn overwrites the excess,
            // and the minimum keeps the last copy inside the batch.
            std::memcpy(&batch[at], counter_.data(), std::min(counter_.size(), batch.size() - at));
            storeLe64(&batch[at], next++);
        }
        cipher.ecbEncrypt(batch.first(size), batch.data());
        xorBytes(blocks.subspan(offset, size), batch.data(), out + offset);
    }
    storeLe64(counter_.data(), next);
}

void CtrModeContext::processBlocks(const BlockCipher& cipher, ByteView blocks, uint8_t* out) {
    if (counting_ == Counting::LittleEndian64) return processLittleEndian(cipher, blocks, out);
    processBigEndian(cipher, blocks, out);
}

void CtrModeContext::ctrProcess(const BlockCipher& cipher, ByteView in, uint8_t* out) {
    const size_t blockSize = cipher.blockSize();
    while (!in.empty()) {
        size_t done = 0;
        if (unusedKeyStream_ > 0) {
            done = std::min(unusedKeyStream_, in.size());
            xorBytes(in.first(done), &keyStream_[blockSize - unusedKeyStream_], out);
            unusedKeyStream_ -= done;
        } else if (in.size() >= blockSize) {
            done = in.size() - in.size() % blockSize;
            processBlocks(cipher, in.first(done), out);
        } else {
            // XOR with zeros leaves the bare key stream. This turn consumes no input; the next
            // takes the tail from it.
            keyStream_.fill(0);
            processBlocks(cipher, keyStream_.first(blockSize), keyStream_.data());
            unusedKeyStream_ = blockSize;
        }
        in = in.subspan(done);
        out += done;
    }
}

}  // namespace vantrel
