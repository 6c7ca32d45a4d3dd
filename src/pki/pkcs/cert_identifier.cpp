/*
 * Reads, resolves and writes the reference by which a CMS message names a certificate.
 */
#include "pki/pkcs/cert_identifier.h"

#include "asn1/der_writer.h"
#include "core/base64.h"
#include "core/hex.h"

namespace vantrel {

CertIdentifier CertIdentifier::read(DerReader& in) {
    CertIdentifier identifier;
    // Whatever is not a SEQUENCE is read as a key identifier under context tag 0. The issuer and
    // serial fields then stay empty.
    if (!in.nextIs(asn::kSequence)) {
        DataBuffer joined;
        identifier.subjectKeyIdentifier = toBase64(in.berOctetString(joined, asn::contextPrimitive(0)));
        return identifier;
    }
    DerReader fields = in.sequence();
    // The issuer is a view of the encoded Name with its header, not a copy, so the message must
    // outlive the identifier.
    identifier.issuer = fields.element(asn::kSequence).raw;
    identifier.serialNumber = toHex(fields.integer());
    identifier.issuerCN = dnValueByOid(identifier.issuer, dnOid::kCommonName).value_or("");
    return identifier;
}

Ref<Certificate> CertIdentifier::findCertificate(SystemCerts& sysCerts, LogBase& log) const {
    return sysCerts.findCertificate(serialNumber, issuerCN, dnToTagFreeText(issuer), log);
}

Ref<Certificate> CertIdentifier::findPrivateKey(SystemCerts& sysCerts, LogBase& log) const {
    return sysCerts.findPrivateKey(serialNumber, issuerCN, dnToTagFreeText(issuer), log);
}

void writeIssuerAndSerial(DerWriter& out, const VantrelX509& certificate, AsnTag tag) {
    out.element(tag, [&] {
        // The bytes of the certificate are copied unchanged, because a re-encoded Name might no
        // longer match byte for byte.
        out.raw(certificate.issuerDer());
        out.primitive(asn::kInteger, certificate.serialBytes());
    });
}

bool buildIssuerAndSerial(DerWriter& out, const VantrelX509& certificate, LogBase& log) {
    log.LogData("issuerSerialNum", certificate.getSerialNumber());
    // This is tested before anything is written, so a failure leaves the output as it was.
    if (certificate.serialBytes().empty()) {
        log.LogError("Failed to get certificate's serial number");
        return log.fail("Failed to create IssuerAndSerial ASN.1");
    }
    writeIssuerAndSerial(out, certificate);
    return true;
}

}  // namespace vantrel
