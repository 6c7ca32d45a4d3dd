#pragma once

#include <optional>
#include <vector>

#include "crypto/hash/digest.h"

namespace vantrel {

class _vnDataSource;
class LogBase;

/// All the digests that the signers of a message need, made in one pass over the content.
class ContentDigests {
public:
    /// None unless it is one of the digests with which signatures are verified.
    static HashId supportedHash(std::string_view oid);

    /// False when the digest was on already.
    bool switchOn(HashId hash);
    void digest(ByteView content, LogBase& log);
    [[nodiscard]] bool digest(_vnDataSource& content, LogBase& log);
    /// Nothing for a digest that was not switched on.
    std::optional<DigestValue> valueOf(HashId hash) const;

private:
    void update(ByteView block);
    void logResults(uint64_t size, LogBase& log) const;

    std::vector<Digest> digests_;
};

}  // namespace vantrel
