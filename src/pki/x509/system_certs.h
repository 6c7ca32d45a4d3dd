// The certificate finder that every certificate-using object owns through a SystemCertsHolder.
#pragma once

#include "pki/x509/cert_repository.h"
#include "pki/x509/cert_verification.h"
#include "pki/x509/system_store_searches.h"

namespace vantrel {

/// Answers from what was added to it, then from the trusted roots and the system stores; whatever it finds there it
/// keeps. It never asks the network. Objects may share one finder between threads. Chains are built in cert_chain.h.
class SystemCerts final : public RefCountedObject {
public:
    /// The stores outlive the finder.
    explicit SystemCerts(const SystemStoreSearches& stores) : stores_(stores) {}

    bool addCertificate(const Ref<Certificate>& certificate, LogBase& log);
    /// Stops at the first that is refused.
    bool addCertificates(const CertList& certificates, LogBase& log);
    bool addCertDer(ByteView der, LogBase& log);
    bool mergeSysCerts(const SystemCerts& other, LogBase& log);
    /// Everything that was added or found.
    CertList certificates() const;

    // Each gives null for a certificate that is not known.

    Ref<Certificate> findBySubjectKeyId(const std::string& keyIdBase64, LogBase& log);
    Ref<Certificate> findByEmailAddr(std::string_view address, LogBase& log);
    /// The same name without and with its attribute names.
    Ref<Certificate> findBySubjectDN(const std::string& tagFreeDN, std::string_view dn, LogBase& log);
    /// Either name may be empty.
    Ref<Certificate> findCertificate(std::string_view serialHex, std::string_view issuerCN, std::string_view issuerDN,
                                     LogBase& log);

    /// These ask the system stores only. The hash is an MD5 or SHA-1 digest.
    Ref<Certificate> findByCommonName(std::string_view commonName, LogBase& log);
    Ref<Certificate> findBySubjectOid(std::string_view oid, std::string_view value, LogBase& log);
    Ref<Certificate> findByHash(ByteView hash, LogBase& log);

    /// The same searches for a certificate whose privateKey() can be used.
    Ref<Certificate> findPrivateKeyBySubjectKeyId(const std::string& keyIdBase64, LogBase& log);
    Ref<Certificate> findPrivateKey(std::string_view serialHex, std::string_view issuerCN, std::string_view issuerDN,
                                    LogBase& log);

    /// By key identifier or else, for a certificate that was added here, by name, or among the trusted roots. Null for
    /// a self-signed certificate. No signature is checked, except to choose between trusted roots of one name.
    Ref<Certificate> sysCertsFindIssuer(const VantrelX509& certificate, LogBase& log);
    /// The same, except that a self-signed certificate is its own issuer.
    Ref<Certificate> findIssuerCertificate(const Ref<Certificate>& certificate, LogBase& log);
    /// The system stores, which this finder searches last.
    const SystemStoreSearches& stores() const { return stores_; }
    /// Their stores of trusted roots.
    const SystemRootStores& rootStores() const { return stores_; }

private:
    /// Adds the certificate that a store search found, if any.
    Ref<Certificate> keep(const Ref<Certificate>& found, LogBase& log);
    bool addFromTrustedRootsBySubjectDN(const std::string& tagFreeDN, LogBase& log);
    /// Among the trusted roots of the issuer's name, the one whose key identifier fits, or else whose key signed it.
    Ref<Certificate> findTrustedIssuer(const VantrelX509& certificate, LogBase& log);
    Ref<Certificate> findIssuerByKeyId(const VantrelX509& certificate, LogBase& log);

    const SystemStoreSearches& stores_;
    mutable std::recursive_mutex lock_;
    CertRepository repository_;
};

}  // namespace vantrel
