// The payload that follows the runtime program in a self-extractor. All integers are little-endian.
//
//   marker(8)  format(4)  encrypted(1)  keyLengthCode(1)
//   { nameLength(2) name valueLength(2) value }  0(2)           the arguments, never encrypted
//   [ length(1) passwordCheck ]                                 when encrypted
//   { entryMarker(4) type(1) nameLength(2) name time(8) attributes(4) [ { chunkHeader(4) chunk } 0(4) ] }
//   entryMarker(4) 0(1)
//
// A chunk is a raw deflate stream or, when its header has the top bit, a stored piece of the file. The password check,
// each name and each chunk are encrypted on their own: AES-CBC with a zero IV and PKCS#7 padding.
#pragma once

#include <array>
#include <optional>

#include "core/data_buffer.h"
#include "crypto/cipher/aes.h"

namespace vantrel {

/// What the writer and the reader of a payload share.
class SimpleArchive {
public:
    /// The argument that holds the settings (SfxConfig).
    static constexpr std::string_view kConfigArgument = "xmlConfig";

    bool isEncrypted() const { return encrypted_; }
    /// The key comes from the UTF-8 text without the white space around it.
    void setPassword(std::string_view password);

protected:
    enum class EntryType : uint8_t { end = 0, directory = 1, file = 2 };
    /// As the header records it.
    enum class KeyLength : uint8_t { bits128 = 0, bits192 = 1, bits256 = 2 };

    static constexpr uint32_t kEntryMarker = 0x6D27E59B;
    static constexpr uint32_t kStoredChunk = 0x80000000;
    static constexpr std::string_view kPasswordCheck = "vnOK";

    /// The two words that open a payload. They are put together at run time, as a reader takes the first it finds in
    /// the file, which must not be a constant of the runtime program.
    static std::array<uint32_t, 2> payloadMarker();

    SimpleArchive() { password_.setSecure(); }

    size_t keySize() const;
    void deriveKey();
    /// These two leave the item as it is when the payload is not encrypted.
    void encrypt(DataBuffer& item) const;
    [[nodiscard]] bool decrypt(DataBuffer& item) const;

    bool encrypted_ = false;
    KeyLength keyLength_ = KeyLength::bits256;
    DataBuffer password_;

private:
    std::optional<Aes> cipher_;
};

}  // namespace vantrel
