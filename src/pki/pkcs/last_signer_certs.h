#pragma once

#include "pki/pkcs/signed_data.h"

namespace vantrel {

class Pkcs7;

/// What the last verification found: a mixin of the public classes that verify CMS signatures.
class _clsLastSignerCerts {
public:
    void setLastSigningCertInfo(const Pkcs7& message, LogBase& log);
    void clearLastSigningCertInfo(LogBase& log);

    int get_NumSignerCerts() const { return static_cast<int>(signers_.size()); }
    Ref<Certificate> getSignerCert(int index, LogBase& log) const;
    /// As far as the finder knows the issuers, with the root. No signature is checked.
    std::optional<CertList> getSignerCertChain(int index, SystemCerts& sysCerts, LogBase& log) const;
    bool hasSignatureSigningTime(int index, LogBase& log) const;
    std::optional<VantrelSysTime> getSignatureSigningTime(int index, LogBase& log) const;
    /// The signers of the time-stamp token.
    const CertList& tstCerts() const { return tstCerts_; }

private:
    std::optional<std::string> signingTimeText(int index, LogBase& log) const;

    std::vector<FoundSigner> signers_;
    CertList tstCerts_;
};

}  // namespace vantrel
