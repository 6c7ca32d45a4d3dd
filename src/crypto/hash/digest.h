#pragma once

#include <variant>

#include "crypto/hash/blake2b.h"
#include "crypto/hash/haval.h"
#include "crypto/hash/md.h"
#include "crypto/hash/sha.h"

namespace vantrel {

/// A running digest of an algorithm chosen at run time. It allocates nothing, and a copy is a snapshot.
class Digest {
public:
    /// An identifier without an algorithm here (None, Haval, Gost, SslShaMd5) gives SHA-1 cut to 16 bytes. The two tree
    /// identifiers give the hash of one leaf, SHA-256; tree_hash.h builds the tree.
    explicit Digest(HashId id);
    /// HAVAL has settings that an identifier cannot carry.
    explicit Digest(const Haval2& haval);

    HashId id() const { return id_; }
    size_t size() const { return size_; }

    Digest& update(ByteView data);
    /// The digest of the data so far. The object is not changed, so more data may follow.
    DigestValue finish() const;
    /// The same without the copy; the object must be assigned anew before further use.
    DigestValue finalize();
    /// Erases a state that was made from a secret.
    void wipe();

private:
    using Algorithm = std::variant<_vnSha1, _vnSha2, _vnSha3, _vnMd2, LittleEndianDigest, Haval2, _vnBlake2b>;

    static Algorithm algorithmFor(HashId id, size_t size);

    HashId id_;
    size_t size_;
    Algorithm algorithm_;
};

}  // namespace vantrel
