#pragma once

#include "pki/pkcs/cert_identifier.h"
#include "pki/pkcs/cms_algorithms.h"
#include "pki/pkcs/cms_attributes.h"

namespace vantrel {

/// One signer of a SignedData (RFC 5652 section 5.3), as views into the message.
struct SignerInfo {
    CertIdentifier certificate;
    std::string digestAlgOid;
    /// The content of the two sets; empty for one that is absent.
    ByteView signedAttrs;
    ByteView unsignedAttrs;
    /// Read from signedAttrs, the very bytes that the signature covers. Without a content type both stay empty.
    std::string contentType;
    ByteView messageDigest;
    std::string signingTime;  ///< UTCTime
    std::string signingAlgOid;
    RsaPaddingParameters pss;
    DataBuffer signature;

    /// Refuses anything but the fields of the standard in their order.
    static std::optional<SignerInfo> read(ByteView element, LogBase& log);

    bool usesPss() const;
    Ref<Certificate> getSignerInfoCert(SystemCerts& sysCerts, LogBase& log) const;
    void toJson(const CmsReport& report, LogBase& log) const;
};

}  // namespace vantrel
