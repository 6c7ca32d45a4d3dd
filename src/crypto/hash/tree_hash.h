#pragma once

#include <optional>

#include "core/data_buffer.h"
#include "crypto/hash/sha.h"

namespace vantrel {

/// The SHA-256 tree hash: every 1 MiB of the data is hashed, and the hashes are joined in pairs up to one root.
class Sha256TreeHash {
public:
    static DigestValue treeHashBytes(ByteView data);
    /// The root over a row of 32-byte hashes; nothing when the row is empty or ends inside a hash.
    static std::optional<DigestValue> treeCombine(ByteView hashes);

    void update(ByteView data);
    DigestValue finalize();

private:
    void endLeaf();

    DataBuffer leaves_;
    _vnSha2 leaf_{256};
    size_t leafSize_ = 0;
};

}  // namespace vantrel
