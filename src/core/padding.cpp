/*
 * Extends plaintext to whole cipher blocks, removes such padding after decryption and checks the
 * TLS form of it. Removal depends on a count in the last byte, so the schemes that store one add
 * at least a byte even to data that already fits.
 */
#include "core/padding.h"

#include <algorithm>

#include "core/data_buffer.h"
#include "core/log_base.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

// The data must be non-empty and hold at least `count` bytes; callers test both beforehand.
bool endsInCopiesOfLastByte(ByteView data, size_t count) {
    return std::ranges::all_of(data.last(count), [&](uint8_t byte) { return byte == data.back(); });
}

}  // namespace

size_t padForEncryption(DataBuffer& data, PaddingScheme scheme, size_t blockSize) {
    if (blockSize != 8) blockSize = 16;
    const size_t oldSize = data.size();
    // Ranges from 1 to the block size, while `toBoundary` can be 0. For blocks of 16, a size of 13
    // gives 3 and 3, and a size of 16 gives 16 and 0.
    const auto counted = static_cast<uint8_t>(blockSize - oldSize % blockSize);
    const size_t toBoundary = counted % blockSize;
    switch (scheme) {
        case PaddingScheme::Pkcs7: data.appendCharN(counted, counted); break;
        case PaddingScheme::Iso10126:
            fillRandom(data.extend(counted - 1u));
            data.appendChar(counted);
            break;
        case PaddingScheme::Random: fillRandom(data.extend(toBoundary)); break;
        case PaddingScheme::Zeros: data.appendCharN(0, toBoundary); break;
        case PaddingScheme::Spaces: data.appendCharN(' ', toBoundary); break;
    }
    return data.size() - oldSize;
}

void unpadAfterDecryption(DataBuffer& data, PaddingScheme scheme, size_t blockSize) {
    if (data.empty()) return;
    const size_t count = data.view().back();
    if (count > blockSize) return;
    // The size test has to precede the comparison. Data ending in 3 3 3 loses three bytes, while 1
    // 3 3 stays. Under Iso10126 the other padding bytes are random, so the last one decides alone.
    const bool isPkcs7 = scheme == PaddingScheme::Pkcs7 && count <= data.size() && endsInCopiesOfLastByte(data, count);
    if (isPkcs7 || scheme == PaddingScheme::Iso10126) data.shorten(count);
}

bool checkPadding(ByteView data, LogBase& log) {
    if (data.empty()) return log.fail("size is 0");
    // The count byte is not included in its own value: a last byte of 3 means four bytes of 3.
    const size_t count = data.back() + 1u;
    if (data.size() < count) return log.fail("data buffer not large enough for indicated padding.");
    if (!endsInCopiesOfLastByte(data, count)) return log.fail("incorrect padding byte value.");
    return true;
}

}  // namespace vantrel
