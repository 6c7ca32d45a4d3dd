#pragma once

#include "pki/x509/system_certs.h"

namespace vantrel {

class DerWriter;

/// How a message names the certificate of a signer or a recipient: by key identifier, or by issuer and serial number.
struct CertIdentifier {
    std::string subjectKeyIdentifier;  ///< base64
    std::string serialNumber;          ///< hex
    std::string issuerCN;
    ByteView issuer;  ///< the Name

    /// Takes the next element, and makes the reader fail unless it has one of the two forms.
    static CertIdentifier read(DerReader& in);

    std::string issuerDN(LogBase& log) const { return dnToText(issuer, {}, log); }
    /// By issuer and serial number.
    Ref<Certificate> findCertificate(SystemCerts& sysCerts, LogBase& log) const;
    Ref<Certificate> findPrivateKey(SystemCerts& sysCerts, LogBase& log) const;
};

/// The two fields of an IssuerAndSerialNumber, exactly as the certificate has them.
void writeIssuerAndSerial(DerWriter& out, const VantrelX509& certificate, AsnTag tag = asn::kSequence);
/// The same for a signer or recipient, with its log lines.
[[nodiscard]] bool buildIssuerAndSerial(DerWriter& out, const VantrelX509& certificate, LogBase& log);

}  // namespace vantrel
