#pragma once

#include <optional>
#include <string>

#include "core/byte_reader.h"
#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

struct UnsealedKey {
    std::string algorithm;  ///< Java's name, such as "AES"
    DataBuffer key;
};

/// A secret key as JCEKS stores it: a serialized Java SealedObject, which holds a serialized SecretKeySpec under
/// PBEWithMD5AndTripleDES. Only these two fixed layouts are understood, not Java's serialization at large.
class JksSealedKey {
public:
    static std::optional<JksSealedKey> sealKey(std::string_view password, ByteView key, std::string_view algorithm,
                                               LogBase& log);
    std::optional<UnsealedKey> unsealKey(std::string_view password, LogBase& log) const;

    static std::optional<JksSealedKey> readSecretKey(ByteReader& in, LogBase& log);
    void write(DataBuffer& out) const;

private:
    template <class Stream, class Self>
    static void walkSealedObject(Stream& stream, Self& self);

    DataBuffer encodedParams_;
    DataBuffer encryptedContent_;
    std::string paramsAlg_;
    std::string sealAlg_;
};

inline constexpr size_t kMaxJavaUtfBytes = 0xFFFF;

/// Java's form of a text: a 16-bit count and the bytes, of which there must be no more than it can count.
void appendJavaUtf(DataBuffer& out, std::string_view text);
/// The bytes after a 32-bit count.
void appendJavaBytes(DataBuffer& out, ByteView bytes);

}  // namespace vantrel
