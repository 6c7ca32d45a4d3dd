/*
 * Feeds one stream of content to a set of running digests, so that signers with different hashes
 * cost a single read. Each hash must be switched on before the content is digested, since one
 * added later would miss the bytes already passed. The values can be fetched afterwards by hash.
 */
#include "pki/pkcs/content_digests.h"

#include <algorithm>

#include "core/data_buffer.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "crypto/hash/hash.h"

namespace vantrel {

// An identifier that maps to a known hash outside this list gives None as well, just like an
// unknown one.
HashId ContentDigests::supportedHash(std::string_view oid) {
    using enum HashId;
    static constexpr HashId kSupported[] = {Sha1, Md5, Md2, Sha256, Sha384, Sha512};
    const HashId hash = _vnHash::oidToHashId(oid);
    return std::ranges::count(kSupported, hash) > 0 ? hash : None;
}

bool ContentDigests::switchOn(HashId hash) {
    if (std::ranges::count(digests_, hash, &Digest::id) > 0) return false;
    digests_.emplace_back(hash);
    return true;
}

void ContentDigests::digest(ByteView content, LogBase& log) {
    update(content);
    logResults(content.size(), log);
}

bool ContentDigests::digest(_vnDataSource& content, LogBase& log) {
    DataBuffer storage;
    const MutableByteView block = storage.extend(kStreamBlockSize);
    uint64_t size = 0;
    // An empty optional means that reading failed and ends the loop; a count of zero is the
    // regular end of the content. Results are logged only in the second case.
    while (const std::optional<size_t> count = content.read(block, log)) {
        if (*count == 0) {
            logResults(size, log);
            return true;
        }
        update(block.first(*count));
        size += *count;
    }
    return log.fail("Failed to read the signed content.");
}

std::optional<DigestValue> ContentDigests::valueOf(HashId hash) const {
    const auto digest = std::ranges::find(digests_, hash, &Digest::id);
    // Works on a const Digest, as the verbose logging does, so asking for a value does not take it
    // out of the set.
    return digest == digests_.end() ? std::nullopt : std::optional(digest->finish());
}

void ContentDigests::update(ByteView block) {
    for (Digest& digest : digests_) digest.update(block);
}

void ContentDigests::logResults(uint64_t size, LogBase& log) const {
    log.LogDataLong("numBytesDigested", size);
    if (!log.verbose()) return;
    for (const Digest& digest : digests_) {
        log.LogDataHex(std::string(_vnHash::hashIdToName(digest.id())) + "_hash", digest.finish());
    }
}

}  // namespace vantrel
