// The content of a PKCS#12 file (RFC 7292), also known as PFX.
#pragma once

#include "pki/x509/certificate.h"

namespace vantrel {

/// Certificates and private keys, each with its bag attributes. Reading is in pkcs12_reader.cpp and writing in
/// pkcs12_writer.cpp. It relies on its owner's lock.
class Pkcs12 {
public:
    static constexpr std::string_view kTripleDesSchemeName = "pbeWithSHAAnd3_KeyTripleDES_CBC";

    /// How keys and certificates are encrypted in writing. A load sets these from the last key that it reads.
    std::string AlgorithmId{kTripleDesSchemeName};
    std::string Pbes2CryptAlg = "aes256-cbc";
    std::string Pbes2HmacAlg = "hmacWithSha256";

    /// Replaces the content, and gives each key to its certificate; a failure leaves what was read before it. One DER
    /// certificate also loads. The password may be a JSON object with "integrity", "privKeys" or "skipPrivateKeys".
    [[nodiscard]] bool pkcs12FromDb(ByteView pfx, std::string_view password, LogBase& log);
    std::optional<DataBuffer> pkcs12ToDb(std::string_view password, LogBase& log) const;
    void clearAll();

    const CertList& certificates() const { return certificates_; }
    const std::vector<_vnPublicKey>& privateKeys() const { return privateKeys_; }
    std::span<_vnPublicKey> editablePrivateKeys() { return privateKeys_; }
    Ref<Certificate> findCertByLocalKeyId(ByteView localKeyId) const;
    /// The first certificate that has a private key; else the first; null without any.
    Ref<Certificate> getPrimaryCert() const;

    /// The chain begins with the key's certificate. A key that is here already is not added again, nor is an issuer
    /// whose name was in the file that was loaded.
    [[nodiscard]] bool addUnshroudedKey(_vnPublicKey key, const CertList& chain, LogBase& log);
    /// For one without a key. The same certificate is not added twice.
    void addCertificate(const Ref<Certificate>& certificate);

    std::optional<std::string> getSafeBagAttribute(bool forPrivateKey, int index, std::string_view name,
                                                   LogBase& log) const;
    [[nodiscard]] bool setSafeBagAttribute(bool forPrivateKey, int index, std::string_view name, std::string_view value,
                                           std::string_view encoding, LogBase& log);

private:
    class Reader;

    void populateWithKeys(LogBase& log);
    void mergeAdditionalCerts(const _vnPublicKey& key, const CertList& chain, LogBase& log);
    bool certAlreadyPresent(const Certificate& certificate, LogBase& log) const;
    std::optional<SafeBagAttributes> attributesAt(bool forPrivateKey, int index, LogBase& log) const;

    CertList certificates_;
    std::vector<_vnPublicKey> privateKeys_;
    size_t numLoadedCerts_ = 0;
    /// Some writers derive keys from only the first 64 bytes of the password. The MAC of the last load tells.
    bool truncate64_ = true;
};

}  // namespace vantrel
