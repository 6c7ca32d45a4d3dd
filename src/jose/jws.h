// JSON Web Signature (RFC 7515).
#pragma once

#include "jose/jose_common.h"
#include "jose/jose_signer.h"

namespace vantrel {

/// A payload with its signatures, to be written or as loaded. Keys outlast loading.
class Jws {
public:
    struct Signature {
        JoseHeader protectedHeader;
        JoseHeader unprotectedHeader;
        std::optional<DataBuffer> macKey;
        std::optional<_vnPublicKey> privateKey;
        std::optional<_vnPublicKey> publicKey;
        // As they stood in the loaded text, in base64url.
        std::string loadedProtected;
        std::optional<std::string> loadedSignature;
    };

    DataBuffer payloadData;
    std::vector<Signature> signatures;
    bool preferCompact = true;
    bool preferFlattened = true;

    size_t numSignatures() const;
    /// In the shortest serialisation that the preferences allow.
    std::optional<std::string> createJws(LogBase& log) const;
    /// In the general JSON serialisation.
    std::optional<std::string> createJwsJson(LogBase& log) const;
    [[nodiscard]] bool load(std::string_view text, LogBase& log);
    JoseVerdict validate(int index, LogBase& log);

private:
    bool writeSignatureMembers(size_t index, const std::string& payload, JsonObject& out, LogBase& log) const;
    std::optional<std::string> genBase64UrlSig(size_t index, const std::string& input, LogBase& log) const;
    void clearLoaded();
    bool loadCompactJws(std::string_view text, LogBase& log);
    bool loadJwsJson(std::string_view text, LogBase& log);
    bool loadSignatureJson(const JsonObject& members, int index, LogBase& log);

    std::string loadedPayload_;  ///< in base64url
};

}  // namespace vantrel
