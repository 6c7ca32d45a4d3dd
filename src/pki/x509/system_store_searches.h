// The operating system's certificate stores, as a certificate finder searches them.
#pragma once

#include "pki/x509/cert_verification.h"
#include "pki/x509/certificate.h"

namespace vantrel {

/// The last source of a certificate finder. The certificate stores provide it, and whoever makes a finder hands it in.
/// Each search visits the stores that suit it, the user's before the machine's, and gives a certificate of the caller's
/// own, or null. A key that a store names for that certificate works in place. It keeps nothing, so every finder and
/// every thread may share one.
class SystemStoreSearches : public SystemRootStores {
public:
    virtual Ref<Certificate> findBySubjectKeyId(const std::string& keyIdBase64, LogBase& log) const = 0;
    /// The issuer is its common name or its whole name.
    virtual Ref<Certificate> findBySerialAndIssuer(std::string_view serialHex, std::string_view issuer,
                                                   LogBase& log) const = 0;
    /// An MD5 or SHA-1 digest.
    virtual Ref<Certificate> findByHash(ByteView hash, LogBase& log) const = 0;
    virtual Ref<Certificate> findByEmail(std::string_view address, LogBase& log) const = 0;
    virtual Ref<Certificate> findByCommonName(std::string_view commonName, LogBase& log) const = 0;
    /// A certificate that is valid now is preferred, in whichever store it is.
    virtual Ref<Certificate> findBySubjectOid(std::string_view oid, std::string_view value, LogBase& log) const = 0;
    virtual Ref<Certificate> findBySubjectDN(const std::string& tagFreeDN, std::string_view dn, LogBase& log) const = 0;
    /// By name alone.
    virtual Ref<Certificate> findIssuer(const VantrelX509& certificate, LogBase& log) const = 0;
    /// The certificate's privateKey(). One that has none first gets the key that a store names for it.
    virtual std::shared_ptr<const _vnPublicKey> reachPrivateKey(Certificate& certificate, LogBase& log) const = 0;

protected:
    ~SystemStoreSearches() = default;
};

}  // namespace vantrel
