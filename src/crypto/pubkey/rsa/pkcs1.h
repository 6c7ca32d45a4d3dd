// The paddings of PKCS#1 (RFC 8017). Decoders take whole blocks, as long as the modulus.
#pragma once

#include "core/data_buffer.h"
#include "crypto/hash/hash_id.h"
#include "crypto/pubkey/signature_check.h"

namespace vantrel::Pkcs1 {

enum class BlockType : uint8_t { Signature = 1, Encryption = 2 };

struct OaepSettings {
    HashId hash = HashId::Sha1;
    HashId mgfHash = HashId::Sha1;
    ByteView label;
};

/// Asks for a salt as long as the hash, or as long as fits.
inline constexpr int kDefaultSaltLength = -1;

std::optional<DataBuffer> Pkcs1_5_encode(ByteView message, BlockType type, size_t modulusBits, LogBase& log);
/// The message, as a view into the block.
std::optional<ByteView> Pkcs1_5_decode(ByteView block, BlockType type, size_t modulusBits, LogBase& log);

/// XORs the MGF1 stream of the seed into `target`. HashId::None means SHA-256.
void mgf1(HashId hash, ByteView seed, MutableByteView target);

std::optional<DataBuffer> oaep_encode(ByteView message, const OaepSettings& settings, size_t modulusBits, LogBase& log);
std::optional<DataBuffer> oaep_decode(ByteView block, const OaepSettings& settings, size_t modulusBits, LogBase& log);

/// The length that kDefaultSaltLength stands for.
size_t pssSaltLength(HashId hash, size_t modulusBits);
size_t maxPssSaltLength(HashId hash, size_t modulusBits);
/// MGF1 uses the same hash unless another is named. A salt that is too long is shortened.
std::optional<DataBuffer> pss_encode(ByteView digest, HashId hash, int saltLength, size_t modulusBits, LogBase& log,
                                     HashId mgfHash = HashId::None);
/// Takes a salt of any length with kDefaultSaltLength, and else one of exactly `saltLength` bytes.
SignatureCheck pss_decode(ByteView digest, HashId hash, ByteView block, HashId mgfHash, size_t modulusBits,
                          LogBase& log, int saltLength = kDefaultSaltLength);
/// After a well-formed block that does not match, also tries MGF1 with the message hash, SHA-256 and SHA-1.
SignatureCheck pss_decode_anyMgf(ByteView digest, HashId hash, ByteView block, HashId mgfHash, size_t modulusBits,
                                 LogBase& log, int saltLength = kDefaultSaltLength);
/// Whether the block ends as every PSS block does.
bool hasPssTrailer(ByteView block);

}  // namespace vantrel::Pkcs1
