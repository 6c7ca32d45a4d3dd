// A CMS (PKCS#7) message as it is read. Writers: cms_signing.h, enveloped_data.h, encrypted_data.h, content_info.h.
#pragma once

#include "pki/pkcs/encrypted_data.h"
#include "pki/pkcs/enveloped_data.h"
#include "pki/pkcs/signed_data.h"

namespace vantrel {

/// The last arc of the content type.
enum class CmsType { None, Data, SignedData, EnvelopedData, SignedAndEnvelopedData, DigestedData, EncryptedData };

struct CmsLoading {
    /// What a content of version 0 is taken for when it comes without its ContentInfo.
    CmsType bareContentType = CmsType::Data;
    /// Receives the certificates that a SignedData carries.
    SystemCerts* sysCerts = nullptr;
    /// Opens an EncryptedData.
    PbePassword password = {kNullPassword};
};

/// It holds views into the bytes that it was loaded from, which must outlive it. What it finds goes into the log's
/// report too, under "pkcs7".
class Pkcs7 {
public:
    Pkcs7() = default;
    Pkcs7(const Pkcs7&) = delete;

    /// DER or BER; bytes after the message are ignored. A failure leaves the object empty.
    [[nodiscard]] bool loadPkcs7Der(ByteView der, const CmsLoading& how, LogBase& log);

    CmsType type() const { return type_; }
    void logContentType(LogBase& log) const;
    /// The content of a Data, or of an EncryptedData after its decryption.
    ByteView getData(LogBase& log) const;

    /// Each is null unless the message is of that type.
    Pkcs7_SignedData* signedData() { return std::get_if<Pkcs7_SignedData>(&content_); }
    const Pkcs7_SignedData* signedData() const { return std::get_if<Pkcs7_SignedData>(&content_); }
    const Pkcs7_EnvelopedData* envelopedData() const { return std::get_if<Pkcs7_EnvelopedData>(&content_); }
    const Pkcs7_EncryptedData* encryptedData() const { return std::get_if<Pkcs7_EncryptedData>(&content_); }

    /// See Pkcs7_SignedData::verifySignature. _clsLastSignerCerts keeps what they find.
    [[nodiscard]] bool verifyDetachedSignature(Pkcs7_SignedData::Content content, const _clsCades& cades,
                                               SystemCerts& sysCerts, LogBase& log);
    /// These two replace `content` whatever the outcome.
    [[nodiscard]] bool verifyOpaqueSignature(DataBuffer& content, const _clsCades& cades, SystemCerts& sysCerts,
                                             LogBase& log);
    [[nodiscard]] bool unOpaqueSign(const _clsCades& cades, SystemCerts& sysCerts, DataBuffer& content, LogBase& log);

    /// Decrypts with the first recipient whose key the finder has, loaded or external, and gives that certificate.
    Ref<Certificate> unEnvelopeEncrypted(SystemCerts& sysCerts, DataBuffer& out, LogBase& log) const;
    /// Decrypts for the recipient that names the certificate or, when none does, for the last.
    [[nodiscard]] bool unEnvelope2(const VantrelX509& certificate, const _vnPublicKey& key, DataBuffer& out,
                                   LogBase& log) const;

private:
    bool loadContentInfo(ByteView der, const CmsLoading& how, LogBase& log);
    bool loadContent(DerReader wrapper, const CmsLoading& how, LogBase& log);
    bool loadData(DerReader wrapper, LogBase& log);
    bool requireSignedData(std::string_view kind, LogBase& log) const;

    CmsType type_ = CmsType::None;
    std::variant<std::monostate, CmsOctets, Pkcs7_SignedData, Pkcs7_EnvelopedData, Pkcs7_EncryptedData> content_;
};

}  // namespace vantrel
