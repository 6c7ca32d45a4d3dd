#include "crypto/hash/digest.h"

#include "crypto/hash/hash.h"
#include "crypto/hash/ripemd.h"
#include "platform/entropy.h"

namespace vantrel {

Digest::Algorithm Digest::algorithmFor(HashId id, size_t size) {
    switch (id) {
        case HashId::Md2: return _vnMd2();
        case HashId::Md4: return _vnMd4();
        case HashId::Md5: return _vnMd5();
        case HashId::Ripemd128: return Ripemd128();
        case HashId::Ripemd160: return Ripemd160();
        case HashId::Ripemd256: return Ripemd256();
        case HashId::Ripemd320: return Ripemd320();
        case HashId::Sha224:
        case HashId::Sha256:
        case HashId::Sha384:
        case HashId::Sha512:
        case HashId::Sha256TreeHash:
        case HashId::Sha256TreeCombine: return _vnSha2(static_cast<int>(8 * size));
        case HashId::Sha3_224:
        case HashId::Sha3_256:
        case HashId::Sha3_384:
        case HashId::Sha3_512: return _vnSha3(static_cast<int>(8 * size));
        case HashId::Blake2b128:
        case HashId::Blake2b224:
        case HashId::Blake2b256:
        case HashId::Blake2b384:
        case HashId::Blake2b512: {
            _vnBlake2b blake;
            blake.init(size);
            return blake;
        }
        default: return _vnSha1();
    }
}

Digest::Digest(HashId id) : id_(id), size_(_vnHash::hashLen(id)), algorithm_(algorithmFor(id, size_)) {}

Digest::Digest(const Haval2& haval) : id_(HashId::Haval), size_(haval.getNumBits() / 8), algorithm_(haval) {}

Digest& Digest::update(ByteView data) {
    std::visit([data](auto& algorithm) { algorithm.update(data); }, algorithm_);
    return *this;
}

DigestValue Digest::finish() const {
    return Digest(*this).finalize();
}

DigestValue Digest::finalize() {
    DigestValue digest = std::visit([](auto& algorithm) { return algorithm.finalize(); }, algorithm_);
    digest.truncate(size_);
    return digest;
}

void Digest::wipe() {
    std::visit([](auto& algorithm) { secureWipe(&algorithm, sizeof algorithm); }, algorithm_);
}

}  // namespace vantrel
