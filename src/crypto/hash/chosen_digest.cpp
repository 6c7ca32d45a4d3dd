#include "crypto/hash/chosen_digest.h"

#include "core/log_base.h"
#include "crypto/hash/hash.h"

namespace vantrel {

std::optional<ChosenDigest> ChosenDigest::start(const HashChoice& choice, LogBase& log) {
    if (isBlake2b(choice.id)) {
        _vnBlake2b blake2b;
        if (blake2b.init(_vnHash::hashLen(choice.id), choice.blake2bKey)) return ChosenDigest(blake2b);
        return log.fail("A BLAKE2b key has at most 64 bytes.");
    }
    switch (choice.id) {
        case HashId::Gost: return log.fail("GOST R 34.11-94 digests cannot be computed.");
        case HashId::Haval: return ChosenDigest(Digest(choice.haval));
        case HashId::Sha256TreeHash: return ChosenDigest(Sha256TreeHash());
        case HashId::Sha256TreeCombine: return ChosenDigest(TreeCombine());
        default: return ChosenDigest(Digest(choice.id));
    }
}

void ChosenDigest::update(ByteView data) {
    std::visit([data](auto& algorithm) { algorithm.update(data); }, algorithm_);
}

bool ChosenDigest::finalize(DataBuffer& out, LogBase& log) {
    const auto digest =
        std::visit([](auto& algorithm) -> std::optional<DigestValue> { return algorithm.finalize(); }, algorithm_);
    if (!digest) return log.fail("A tree combine needs one or more whole 32-byte hashes.");
    out.append(digest->view());
    return true;
}

}  // namespace vantrel
