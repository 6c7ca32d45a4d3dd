// JWE content encryption: AES-GCM and AES-CBC with HMAC (RFC 7518, section 5).
#pragma once

#include <optional>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

struct SealedContent {
    DataBuffer iv, ciphertext, tag;
};

/// The size of the content key for an "enc"; nothing for an unknown one.
std::optional<size_t> contentKeySize(std::string_view enc);
DataBuffer genRandomContentEncryptionKey(std::string_view enc);

/// Chooses a random IV.
std::optional<SealedContent> encryptContent(std::string_view enc, ByteView cek, std::string_view aad,
                                            ByteView plaintext, LogBase& log);
/// Gives nothing unless the whole tag matches.
std::optional<DataBuffer> decryptContent(std::string_view enc, ByteView cek, std::string_view aad,
                                         const SealedContent& sealed, LogBase& log);

}  // namespace vantrel
