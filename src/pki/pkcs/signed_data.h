// SignedData (RFC 5652 section 5): reading and verification. Signatures are made in cms_signing.h.
#pragma once

#include <variant>

#include "pki/pkcs/cms_report.h"
#include "pki/pkcs/content_info.h"
#include "pki/pkcs/signer_info.h"
#include "pki/pkcs/tst_info.h"

namespace vantrel {

class _clsCades;
class _vnDataSource;

/// A signer whose certificate was found, whatever became of its signature.
struct FoundSigner {
    Ref<Certificate> certificate;
    std::string signingTime;  ///< UTCTime; empty when the signer states none
};

/// What a verification works with.
struct CmsVerification {
    const _clsCades& cades;
    SystemCerts& sysCerts;
    CmsReport report;
    int tokenDepth = 0;  ///< how many time-stamp tokens enclose the message
};

class Pkcs7_SignedData {
public:
    /// The bytes that were signed.
    using Content = std::variant<ByteView, _vnDataSource*>;

    [[nodiscard]] bool load(DerReader in, LogBase& log);
    /// Reports the embedded certificates and hands them to `sysCerts`, if given.
    void extractCerts(SystemCerts* sysCerts, LogBase& log) const;

    /// Empty for a detached signature.
    ByteView content() const { return content_.bytes(); }
    const std::vector<SignerInfo>& signerInfos() const { return signerInfos_; }
    /// For a time-stamp token.
    const std::optional<TstInfo>& tstInfo() const { return tstInfo_; }

    /// True when at least one signer's certificate is found, every such signer's signature holds, and the content is
    /// what each signer names. Whether a certificate can be trusted is not asked.
    [[nodiscard]] bool verifySignature(Content content, const CmsVerification& how, LogBase& log);

    /// What the last verification found: the signers, and those of the last time-stamp token among their attributes.
    const std::vector<FoundSigner>& foundSigners() const { return foundSigners_; }
    const std::optional<CertList>& timestampCerts() const { return timestampCerts_; }

private:
    class Verifier;

    bool loadDigestAlgorithms(DerReader& in, LogBase& log);
    bool loadEncapsulatedContent(DerReader& in, LogBase& log);
    void loadTstInfo(LogBase& log);
    bool loadSignerInfos(ByteView elements, LogBase& log);

    std::vector<std::string> digestAlgorithms_;
    CmsOctets content_;
    bool fromConstructed_ = false;
    std::optional<TstInfo> tstInfo_;
    ByteView certificates_;
    std::vector<SignerInfo> signerInfos_;
    std::vector<FoundSigner> foundSigners_;
    std::optional<CertList> timestampCerts_;
};

}  // namespace vantrel
