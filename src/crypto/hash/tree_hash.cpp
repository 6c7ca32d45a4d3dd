/*
 * Hashes a stream leaf by leaf with SHA-256, collects the leaf digests in order, and reduces them
 * to one root at the end. Only the digests and the current leaf's hash state are kept, so memory
 * grows by 32 bytes per leaf.
 */
#include "crypto/hash/tree_hash.h"

#include <vector>

#include "crypto/hash/hash.h"

namespace vantrel {
namespace {

constexpr size_t kLeafSize = 1 << 20;
constexpr size_t kNodeSize = 32;

}  // namespace

DigestValue Sha256TreeHash::treeHashBytes(ByteView data) {
    Sha256TreeHash tree;
    tree.update(data);
    return tree.finalize();
}

std::optional<DigestValue> Sha256TreeHash::treeCombine(ByteView hashes) {
    if (hashes.empty() || hashes.size() % kNodeSize != 0) return std::nullopt;
    std::vector<uint8_t> level(hashes.begin(), hashes.end());
    // Three hashes become a parent and the odd one, then the root. A single hash is its own root.
    while (level.size() > kNodeSize) {
        std::vector<uint8_t> parents;
        ByteView rest = level;
        for (; rest.size() >= 2 * kNodeSize; rest = rest.subspan(2 * kNodeSize)) {
            const DigestValue parent = _vnHash::hashBytes(rest.first(2 * kNodeSize), HashId::Sha256);
            parents.insert(parents.end(), parent.begin(), parent.end());
        }
        parents.insert(parents.end(), rest.begin(), rest.end());  // an unpaired node moves up as it is
        level = std::move(parents);
    }
    DigestValue root(kNodeSize);
    std::copy(level.begin(), level.end(), root.data());
    return root;
}

void Sha256TreeHash::endLeaf() {
    leaves_.append(leaf_.finalize().view());
    leaf_ = _vnSha2(256);
    leafSize_ = 0;
}

void Sha256TreeHash::update(ByteView data) {
    while (!data.empty()) {
        // A full leaf is closed only when more data arrives, so exactly 1 MiB makes one leaf and
        // no empty second one.
        if (leafSize_ == kLeafSize) endLeaf();
        const size_t count = std::min(data.size(), kLeafSize - leafSize_);
        leaf_.update(data.first(count));
        leafSize_ += count;
        data = data.subspan(count);
    }
}

DigestValue Sha256TreeHash::finalize() {
    // Closing the leaf even when it is empty gives `treeCombine` at least one hash, so its result
    // has a value.
    endLeaf();
    return *treeCombine(leaves_);
}

}  // namespace vantrel
