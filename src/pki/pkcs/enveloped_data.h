// EnvelopedData (RFC 5652 section 6) for the holders of RSA certificates.
#pragma once

#include "pki/pkcs/cert_identifier.h"
#include "pki/pkcs/cms_algorithms.h"
#include "pki/pkcs/content_info.h"

namespace vantrel {

struct CmsEncryption {
    CipherId cipher = CipherId::Aes;  ///< or Des, Rc2, Arc4
    int keyLength = 256;              ///< in bits; with Des, 40 means single DES and all else triple
    RsaEncryption keyTransport;       ///< an OAEP label is not written, so it must be empty
};

/// The whole ContentInfo, with one RecipientInfo for each certificate.
std::optional<DataBuffer> createPkcs7Enveloped(ByteView content, const CertList& recipients, const CmsEncryption& how,
                                               LogBase& log);

/// A KeyTransRecipientInfo, as views into the message.
struct RecipientInfo {
    CertIdentifier certificate;
    AsnAlgorithm keyEncryptionAlg;
    DataBuffer encryptedKey;

    static std::optional<RecipientInfo> read(const DerElement& element, LogBase& log);
};

/// It is opened through Pkcs7, which describes the two ways.
class Pkcs7_EnvelopedData {
public:
    [[nodiscard]] bool load(DerReader in, LogBase& log);

    const std::vector<RecipientInfo>& recipientInfos() const { return recipientInfos_; }
    void logRecipientInfos(LogBase& log) const;

    /// Both replace `out`, and leave it empty when they fail.
    Ref<Certificate> unEnvelope_encrypted(SystemCerts& sysCerts, DataBuffer& out, LogBase& log) const;
    [[nodiscard]] bool unEnvelope2(const VantrelX509& certificate, const _vnPublicKey& key, DataBuffer& out,
                                   LogBase& log) const;

private:
    struct Match {
        const RecipientInfo* recipient = nullptr;
        Ref<Certificate> certificate;
    };

    bool loadEncryptedContent(DerReader& in, LogBase& log);
    Match findMatchingPrivateKeyFromSysCerts(SystemCerts& sysCerts, LogBase& log) const;
    const RecipientInfo* findMatchingRecipientInfo(const VantrelX509& certificate, LogBase& log) const;
    /// `route` is the number by which log lines tell the callers apart.
    bool decryptFor(const RecipientInfo& recipient, const _vnPublicKey& key, const std::string& route, DataBuffer& out,
                    LogBase& log) const;

    std::vector<RecipientInfo> recipientInfos_;
    ContentEncryptionAlg contentEncryptionAlg_;
    CmsOctets encryptedContent_;
};

}  // namespace vantrel
