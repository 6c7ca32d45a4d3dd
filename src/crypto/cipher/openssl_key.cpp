/*
 * Stretches a password and a salt into one run of key material by chaining digests.
 */
#include "crypto/cipher/openssl_key.h"

#include "crypto/hash/hash.h"

namespace vantrel {

DataBuffer deriveOpenSslKeyIv(HashId hash, size_t totalSize, ByteView salt, ByteView password) {
    DataBuffer material;
    material.setSecure();
    for (size_t previous = 0; material.size() < totalSize;) {
        // The first digest has no predecessor, so last(0) adds nothing to it.
        const DigestValue digest = _vnHash::hashBufferSet({material.view().last(previous), password, salt}, hash);
        material.append(digest.view());
        previous = digest.size();
    }
    material.truncate(totalSize);
    return material;
}

}  // namespace vantrel
