// The entries of a Java keystore, of the kind JKS or JCEKS.
#pragma once

#include "pki/pkcs/jks_sealed_key.h"
#include "pki/x509/certificate.h"

namespace vantrel {

struct JksEntry {
    std::string alias;  ///< not necessarily unique
    uint64_t timestampMs = 0;
};

// In these a certificate that does not parse is null: that fails its use, but not the load.

struct JksTrustedCert : JksEntry {
    Ref<Certificate> certificate;
    std::string certType;
};

struct JksPrivateKey : JksEntry {
    std::vector<Ref<Certificate>> chain;
    DataBuffer protectedKey;  ///< an EncryptedPrivateKeyInfo

    std::optional<_vnPublicKey> getPrivateKey(std::string_view password, LogBase& log) const;
    std::optional<CertList> getCertChain(LogBase& log) const;
    /// The key is then under the JKS protector, whatever it was under before.
    [[nodiscard]] bool reKey(std::string_view oldPassword, std::string_view newPassword, LogBase& log);
};

struct JksSecretKey : JksEntry {
    JksSealedKey sealed;
};

/// It keeps no password: one protects the whole file, and each key has its own. The file format is in jks_file.cpp.
class JksStore {
public:
    std::vector<JksTrustedCert> trustedCerts;
    std::vector<JksPrivateKey> privateKeys;
    std::vector<JksSecretKey> secretKeys;
    bool VerifyKeyedDigest = true;
    bool RequireCompleteChain = true;

    /// Replaces the entries; a failure leaves those that were read before it.
    [[nodiscard]] bool loadJksBinary(std::string_view password, ByteView file, LogBase& log);
    /// JCEKS when there is a secret key, else JKS.
    std::optional<DataBuffer> jksToDb(std::string_view password, LogBase& log) const;
    void clearEntries();

    // Aliases are stored as they are given here.

    void appendTrustedCert(std::string alias, const Ref<Certificate>& certificate);
    /// The entry that accompanies an imported key: its certificate, under the subject in lower case.
    void appendTrustedCertBySubject(const Ref<Certificate>& certificate, LogBase& log);
    [[nodiscard]] bool appendPrivateKey(std::string alias, const _vnPublicKey& key, CertList chain,
                                        std::string_view password, LogBase& log);
    /// The same, but quotes are removed from the alias, and an empty one stands for the subject in lower case.
    [[nodiscard]] bool addPrivateKey2(std::string alias, const _vnPublicKey& key, const CertList& chain,
                                      std::string_view password, LogBase& log);
    [[nodiscard]] bool addSecretKey(std::string_view encodedKey, std::string_view encoding, std::string_view algorithm,
                                    std::string alias, std::string_view password, LogBase& log);

private:
    uint32_t version_ = 2;
};

}  // namespace vantrel
