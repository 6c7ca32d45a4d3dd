// The standard security handler: the file key from the empty user password, and the ciphers of strings and streams.
#pragma once

#include "core/secret_buffer.h"
#include "pdf/objects/pdf_value.h"

namespace vantrel {

class LogBase;

class PdfSecurity {
public:
    /// Reads the encryption dictionary and derives the key from the empty user password. Only a dictionary that
    /// cannot be read fails; a wrong password or an unsupported revision leaves the key invalid.
    [[nodiscard]] bool init(const PdfValue& encryptDict, std::string_view fileId1, LogBase& log);
    void clear();

    bool encrypted() const { return encrypted_; }
    bool keyValid() const { return keyValid_; }
    bool encryptMetadata() const { return encryptMetadata_; }

    /// Without a valid key the bytes come back as they are. A failure of AES (a short or badly padded input) gives
    /// nothing.
    std::optional<std::string> decrypt(PdfObjectId id, std::string_view bytes, LogBase& log) const;
    /// The same cipher the other way, with a fresh IV for AES.
    std::string encrypt(PdfObjectId id, std::string_view bytes) const;

private:
    enum class Cipher { Rc4, Aes };

    bool deriveKeyRevision2to4(LogBase& log);
    bool deriveKeyRevision6(LogBase& log);
    DataBuffer objectKey(PdfObjectId id) const;

    bool encrypted_ = false;
    bool keyValid_ = false;
    bool encryptMetadata_ = true;
    Cipher cipher_ = Cipher::Rc4;
    int v_ = 0;
    int r_ = 0;
    int32_t p_ = 0;
    uint32_t keyBits_ = 0;
    std::string o_, u_, oe_, ue_, perms_;
    std::string fileId1_;
    DataBuffer key_;
};

}  // namespace vantrel
