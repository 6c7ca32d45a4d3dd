/*
 * Recognises PKCS#7 padding by whether removing it made the data shorter, since valid padding has
 * at least one byte.
 */
#include "crypto/cipher/strict_padding.h"

#include "core/data_buffer.h"
#include "core/padding.h"

namespace vantrel {

bool removeStrictPadding(DataBuffer& data, size_t blockSize) {
    const size_t paddedSize = data.size();
    if (paddedSize % blockSize != 0) return false;
    unpadAfterDecryption(data, PaddingScheme::Pkcs7, blockSize);
    return data.size() < paddedSize;
}

}  // namespace vantrel
