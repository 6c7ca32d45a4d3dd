/*
 * Spreads entropy over hash pools in turn, hashes the pools into a key, and gives out the
 * encryption of a running counter under that key. genRandom decides when to reseed, and replaces
 * the key after each request that wants bytes. The cipher holds its own schedule, so each change
 * of key_ must be followed by a new cipher_. The counter runs on across changes of key.
 */
#include "crypto/pubkey/random/fortuna.h"

#include "core/base64.h"
#include "core/secret_buffer.h"

namespace vantrel {
namespace {

constexpr size_t kEventBytes = 32;
constexpr size_t kRequestsPerReseed = 10;
constexpr size_t kFirstPoolBytesPerReseed = 64;

// Appends the pool's digest and starts the pool again from it.
void drain(Digest& pool, DataBuffer& out) {
    DigestValue digest = pool.finalize();
    pool = Digest(HashId::Sha256);
    pool.update(digest.view());
    out.append(digest.view());
    secureWipe(digest.data(), digest.size());
}

}  // namespace

_vnPrngFortuna::~_vnPrngFortuna() {
    secureWipe(key_.data(), key_.size());
    for (auto& pool : pools_) {
        if (pool) pool->wipe();
    }
}

void _vnPrngFortuna::addEntropy(ByteView entropy) {
    // An empty event does not use up a turn of the pools.
    if (entropy.empty()) return;
    const ByteView event = entropy.first(std::min(entropy.size(), kEventBytes));
    // The length marks where an event ends, so "ab" then "c" in a pool differs from "a" then "bc".
    const uint8_t sourceAndLength[] = {0, static_cast<uint8_t>(event.size())};
    auto& pool = pools_[nextPool_];
    if (!pool) pool.emplace(HashId::Sha256);
    pool->update(sourceAndLength).update(event);
    // Only the event's own bytes count. With events of 32 bytes the first pool reaches 64 at the
    // 33rd call.
    if (nextPool_ == 0) bytesInFirstPool_ += event.size();
    nextPool_ = (nextPool_ + 1) % kPoolCount;
}

void _vnPrngFortuna::reseed() {
    ++reseedCount_;
    DataBuffer seed = secretBuffer();
    // Pool i takes part in every 2^i-th reseed, so higher pools gather for longer: reseed 12
    // drains pools 0, 1 and 2.
    for (size_t i = 0; i < kPoolCount && reseedCount_ % (uint64_t{1} << i) == 0; ++i) {
        if (pools_[i]) drain(*pools_[i], seed);
    }
    mixIntoKey({seed});
    ++counter_;
    bytesInFirstPool_ = 0;
    requestsSinceReseed_ = 0;
}

void _vnPrngFortuna::mixIntoKey(std::initializer_list<ByteView> pieces) {
    Digest hash(HashId::Sha256);
    // The old key goes in first, so new pieces add to the state instead of replacing it.
    hash.update(key_);
    for (const ByteView piece : pieces) hash.update(piece);
    copyBytes(key_.data(), hash.finalize().view());
    hash.wipe();
    cipher_ = Aes(key_);
}

void _vnPrngFortuna::encryptCounters(MutableByteView wholeBlocks) {
    // Each step writes a whole block, so the length must be a multiple of the block size.
    for (size_t offset = 0; offset < wholeBlocks.size(); offset += Aes::kBlockSize) {
        storeLe64(&wholeBlocks[offset], counter_++);
        storeLe64(&wholeBlocks[offset + sizeof counter_], 0);
    }
    cipher_.ecbEncrypt(wholeBlocks, wholeBlocks.data());
}

void _vnPrngFortuna::genRandom(MutableByteView out) {
    if (out.empty()) return;
    // Reseeding comes before the output, at the tenth request since the last reseed or as soon as
    // the first pool holds enough.
    if (++requestsSinceReseed_ == kRequestsPerReseed || bytesInFirstPool_ >= kFirstPoolBytesPerReseed) reseed();
    // For 40 bytes, 32 are made in place and 8 are copied from a block of their own.
    const MutableByteView tail = out.last(out.size() % Aes::kBlockSize);
    encryptCounters(out.first(out.size() - tail.size()));
    if (!tail.empty()) {
        std::array<uint8_t, Aes::kBlockSize> block;
        encryptCounters(block);
        copyBytes(tail.data(), ByteView(block).first(tail.size()));
        secureWipe(block.data(), block.size());
    }
    // A new key, so that the state does not give away what came before.
    encryptCounters(key_);
    cipher_ = Aes(key_);
}

std::string _vnPrngFortuna::exportEntropy() {
    DataBuffer digests = secretBuffer();
    for (auto& pool : pools_) {
        if (pool) drain(*pool, digests);
    }
    return toBase64(digests);
}

void _vnPrngFortuna::importEntropy(std::string_view text) {
    DataBuffer digests = secretBuffer();
    appendBase64Decoded(text, digests);
    // An incomplete digest at the end is dropped. In a new generator digest i goes to pool i, as
    // the turns start at 0.
    for (size_t i = 0; i < std::min(kPoolCount, digests.size() / kEventBytes); ++i) {
        addEntropy(digests.view().subspan(i * kEventBytes, kEventBytes));
    }
}

}  // namespace vantrel
