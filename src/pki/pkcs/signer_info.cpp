#include "pki/pkcs/signer_info.h"

#include "asn1/asn_string.h"
#include "core/base64.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/cms_report.h"

namespace vantrel {
namespace {

std::string_view signingAlgName(std::string_view oid) {
    if (oid == cms::kRsaPss) return "RSASSA-PSS";
    if (oid == cms::kRsaEncryption) return "RSA-PKCSV-1_5";
    if (oid == cms::kSha256WithRsa) return "RSA-SHA256-PKCSV-1_5";
    return oid == "1.3.14.3.2.29" ? " SHA1 with RSA signature" : "";
}

bool readSignerIdentifier(DerReader& in, SignerInfo& signer, LogBase& log) {
    if (!in.hasMore()) return log.fail("Failed to get SignerIdentifier in SignerInfo");
    signer.certificate = CertIdentifier::read(in);
    if (!in.ok()) return log.fail("Failed to get signing certificate's serial number from SignerInfo.");
    if (signer.certificate.issuer.empty()) return true;
    if (log.verbose()) log.LogData("serialNumber2", signer.certificate.serialNumber);
    if (signer.certificate.issuerCN.empty()) {
        log.LogError("Warning: The IssuerCN is not present in the SignerInfo.");
        log.LogData("issuerDN", signer.certificate.issuerDN(log));
    }
    if (log.verbose()) log.LogData("issuerCN", signer.certificate.issuerCN);
    return true;
}

void readSignedAttributes(SignerInfo& signer, LogBase& log) {
    const std::vector<CmsAttribute> attributes = readCmsAttributes(signer.signedAttrs);
    const auto valueOf = [&](std::string_view oid) { return DerReader(findAttributeValue(attributes, oid)); };
    signer.signingTime = asnDisplayText(asn::kUtcTime, valueOf(cms::kSigningTime).element(asn::kUtcTime).content);
    signer.contentType = valueOf(cms::kContentType).oid();
    if (signer.contentType.empty()) return;
    log.LogData("contentType", signer.contentType);
    signer.messageDigest = valueOf(cms::kMessageDigest).octetString();
    if (signer.messageDigest.empty()) log.LogError("No SignerInfo message digest found.");
    if (!signer.signingTime.empty()) log.LogData("signingTime", signer.signingTime);
}

bool readSignatureAlgorithm(DerReader& in, SignerInfo& signer, LogBase& log) {
    const AsnAlgorithm algorithm = in.algorithm();
    if (!in.ok()) return log.fail("Failed to get digest encryption algorithm identifier in SignerInfo");
    signer.signingAlgOid = algorithm.oid;
    if (log.verbose()) log.LogData("signerAlgorithmOid", algorithm.oid);
    if (!signer.usesPss()) return true;
    signer.pss = RsaPaddingParameters::read(algorithm);
    log.LogData("m_pssHashAlg", signer.pss.hashOid);
    log.LogData("m_maskGenAlg", signer.pss.maskGenOid);
    log.LogData("m_maskGenHashAlg", signer.pss.maskGenHashOid);
    log.LogDataLong("m_pssSaltLen", signer.pss.saltLength);
    return true;
}

}  // namespace

std::optional<SignerInfo> SignerInfo::read(ByteView element, LogBase& log) {
    LogContextExitor context(log, "signerInfoLoadXml");
    SignerInfo signer;
    DerReader in = DerReader(element).sequence();
    in.integer();
    if (!readSignerIdentifier(in, signer, log)) return std::nullopt;
    signer.digestAlgOid = in.algorithm().oid;
    if (!in.ok()) return log.fail("Failed to get digest algorithm identifier in SignerInfo");
    if (log.verbose()) log.LogData("digestAlgorithmOid", signer.digestAlgOid);

    if (const auto attributes = in.optionalElement(asn::context(0))) signer.signedAttrs = attributes->content;
    readSignedAttributes(signer, log);
    if (!readSignatureAlgorithm(in, signer, log)) return std::nullopt;

    DataBuffer joined;
    signer.signature.assign(in.berOctetString(joined));
    if (!in.ok()) return log.fail("Failed to get encrypted digest bytes in SignerInfo");
    if (const auto attributes = in.optionalElement(asn::context(1))) signer.unsignedAttrs = attributes->content;
    if (!in.finished()) return log.fail("The SignerInfo has parts that do not belong there.");
    return signer;
}

bool SignerInfo::usesPss() const {
    return signingAlgOid == cms::kRsaPss;
}

Ref<Certificate> SignerInfo::getSignerInfoCert(SystemCerts& sysCerts, LogBase& log) const {
    LogContextExitor context(log, "getSignerInfoCert");
    if (!certificate.subjectKeyIdentifier.empty()) {
        log.LogInfo("Finding cert by the Subject Key Identifier...");
        log.LogData("subjectKeyIdentifier", certificate.subjectKeyIdentifier);
        if (auto found = sysCerts.findBySubjectKeyId(certificate.subjectKeyIdentifier, log)) return found;
    }
    if (certificate.issuerCN.empty()) {
        log.LogInfo("Warning: Issuer CN is emtpy.");
        log.LogData("issuerDN", certificate.issuerDN(log));
    } else {
        log.LogData("issuerCN", certificate.issuerCN);
    }
    if (certificate.serialNumber.empty()) {
        log.LogInfo("Serial number is emtpy.");
        return nullptr;
    }
    log.LogData("serialNum", certificate.serialNumber);
    Ref<Certificate> found = certificate.findCertificate(sysCerts, log);
    if (!found) log.LogInfo("Cannot find the signing certificate.");
    return found;
}

void SignerInfo::toJson(const CmsReport& report, LogBase& log) const {
    const CmsReport cert = report.member("cert");
    cert.setTextIfAny("subjectKeyIdentifier", certificate.subjectKeyIdentifier);
    cert.setTextIfAny("serialNumber", certificate.serialNumber);
    cert.setTextIfAny("issuerCN", certificate.issuerCN);
    if (certificate.issuerCN.empty()) cert.setTextIfAny("issuerDN", certificate.issuerDN(log));
    cert.setText("digestAlgOid", digestAlgOid);
    if (const HashId hash = _vnHash::oidToHashId(digestAlgOid); hash != HashId::None) {
        cert.setText("digestAlgName", _vnHash::hashNameCompact(hash));
    }
    report.setTextIfAny("contentType", contentType);
    if (!contentType.empty()) report.setTextIfAny("signingTime", signingTime);
    report.setTextIfAny("messageDigest", toBase64(messageDigest));
    report.setText("signingAlgOid", signingAlgOid);
    report.setTextIfAny("signingAlgName", signingAlgName(signingAlgOid));
    if (!usesPss()) return;
    report.setText("pss.hashAlg", pss.hashOid);
    report.setText("pss.maskGenAlg", pss.maskGenOid);
    report.setText("pss.maskGenHashAlg", pss.maskGenHashOid);
    report.setNumber("pss.saltLen", pss.saltLength);
}

}  // namespace vantrel
