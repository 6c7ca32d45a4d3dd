// A certificate signing request (PKCS#10, RFC 2986).
#pragma once

#include "crypto/keys/public_key.h"
#include "pki/x509/distinguished_name.h"

namespace vantrel {

/// A hash that the key's kind has no signature algorithm for means SHA-256.
struct RequestSigning {
    HashId hash = HashId::Sha256;
    bool usePss = false;
    HashId mgfHash = HashId::Sha256;
};

class CertRequest {
public:
    /// An empty subject, without key or signature.
    CertRequest();

    /// A failure leaves the request as it was.
    [[nodiscard]] bool loadDer(ByteView der, LogBase& log);
    ByteView der() const { return der_; }

    /// A value of the subject or else, in a loaded request, the names in the requested extension with that OID.
    std::optional<std::string> getSubjectFieldByOid(std::string_view oid, LogBase& log) const;
    [[nodiscard]] bool setSubjectField(std::string_view oid, AsnTag stringType, std::string_view value, LogBase& log);
    /// RSA and EC keys only.
    std::optional<_vnPublicKey> getPublicKey(LogBase& log) const;

    /// `alternativeNames` is the DER of the GeneralNames to ask for; when empty, the attributes stay as they are.
    [[nodiscard]] bool sign(const _vnPublicKey& key, ByteView alternativeNames, const RequestSigning& how,
                            LogBase& log);
    /// With the RSA or EC key that the request itself holds.
    [[nodiscard]] bool verify(LogBase& log) const;

private:
    std::optional<std::string> findRequestedNames(std::string_view oid, LogBase& log) const;

    DataBuffer der_;  // always well formed
    std::optional<DataBuffer> requestedExtensions_;
};

}  // namespace vantrel
