// Making CMS signatures (RFC 5652 section 5).
#pragma once

#include "pki/pkcs/cades.h"

namespace vantrel {

class _vnDataSource;
class JsonObject;
class ProgressMonitor;

struct CmsSigning {
    const _clsCades& cades;
    SystemCerts& sysCerts;  ///< where issuers are sought, and the key of a certificate that has none
    ProgressMonitor& progress;
    HashId hash = HashId::Sha256;
    bool usePss = false;
    bool includeCertChain = true;
    bool includeRootCert = true;
    /// The attributes asked for, in place of the SigningAttributes text of `cades`.
    const JsonObject* attributes = nullptr;
};

/// Whether the content goes into the message.
enum class CmsContent { Attached, Detached };

/// The whole ContentInfo, with one signer for each certificate.
std::optional<DataBuffer> createPkcs7Signature(ByteView content, CmsContent placement, const CertList& signers,
                                               const CmsSigning& how, LogBase& log);
std::optional<DataBuffer> createPkcs7Signature(_vnDataSource& content, CmsContent placement, const CertList& signers,
                                               const CmsSigning& how, LogBase& log);
/// A detached signature of content that the caller has digested with `how.hash`.
std::optional<DataBuffer> createPkcs7SignatureOfDigest(ByteView digest, const CertList& signers, const CmsSigning& how,
                                                       LogBase& log);

/// The message with one more signer, who takes the digest and its algorithm from the first.
std::optional<DataBuffer> coSign(ByteView message, const Ref<Certificate>& signer, const CmsSigning& how, LogBase& log);

}  // namespace vantrel
