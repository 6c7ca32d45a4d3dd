#pragma once

#include <optional>
#include <variant>

#include "crypto/hash/digest.h"
#include "crypto/hash/tree_hash.h"

namespace vantrel {

class LogBase;

/// A hash that a user picked, with what some algorithms need besides their identifier.
struct HashChoice {
    HashId id = HashId::Sha1;
    Haval2 haval;
    ByteView blake2bKey;
};

/// A running digest of any HashChoice. Unlike Digest it never puts another algorithm in the place of the chosen one.
class ChosenDigest {
public:
    /// Nothing for a choice that cannot be computed.
    static std::optional<ChosenDigest> start(const HashChoice& choice, LogBase& log);

    void update(ByteView data);
    /// Appends the digest. Only a tree combine can fail, when it was not given whole hashes.
    [[nodiscard]] bool finalize(DataBuffer& out, LogBase& log);

private:
    struct TreeCombine {
        void update(ByteView data) { hashes.append(data); }
        std::optional<DigestValue> finalize() const { return Sha256TreeHash::treeCombine(hashes); }

        DataBuffer hashes;
    };
    using Algorithm = std::variant<Digest, _vnBlake2b, Sha256TreeHash, TreeCombine>;

    explicit ChosenDigest(Algorithm algorithm) : algorithm_(std::move(algorithm)) {}

    Algorithm algorithm_;
};

constexpr bool isBlake2b(HashId id) {
    return id >= HashId::Blake2b128 && id <= HashId::Blake2b512;
}

}  // namespace vantrel
