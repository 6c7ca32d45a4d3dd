// JSON Web Encryption (RFC 7516).
#pragma once

#include "crypto/keys/public_key.h"
#include "jose/jose_common.h"

namespace vantrel {

/// Headers and keys for encrypting, or a loaded JWE for decrypting. Keys outlast loading, and headers encrypting.
class Jwe {
public:
    struct Recipient {
        JoseHeader header;
        std::optional<DataBuffer> wrapKey;  ///< that of recipient 0 is also the content key for "dir"
        std::optional<DataBuffer> password;
        std::optional<_vnPublicKey> publicKey;
        std::optional<_vnPublicKey> privateKey;
    };

    JoseHeader protectedHeader;
    JoseHeader unprotectedHeader;
    std::vector<Recipient> recipients = std::vector<Recipient>(1);  ///< never empty
    DataBuffer aadData;
    bool preferCompact = true;
    bool preferFlattened = true;

    size_t numRecipients() const;
    /// In its JSON form, however it was serialised.
    const JoseHeader& loadedJwe() const { return loadedJwe_; }
    /// From the protected header, or else the shared unprotected one.
    std::optional<std::string> getSharedParam(std::string_view name) const;

    std::optional<std::string> createJwe(ByteView content, LogBase& log);
    [[nodiscard]] bool loadJwe(std::string_view text, LogBase& log);
    std::optional<DataBuffer> decryptJwe(int index, LogBase& log);

private:
    enum class Form { Compact, Flattened, General };

    Form chooseForm() const;
    bool isCompressed() const;
    std::string authenticatedData(const std::string& encodedHeader) const;
    void clearLoaded();
    bool setHeadersAfterLoading(LogBase& log);
    std::optional<DataBuffer> getEncryptedCEK(int index, LogBase& log) const;
    bool getLoadedParamDecoded(std::string_view name, DataBuffer& out, LogBase& log) const;

    JoseHeader loadedJwe_;
};

}  // namespace vantrel
