// What a Cert tells about its certificate.
#include <functional>

#include "api/pki/cls_cert.h"
#include "api/text/cls_date_time.h"
#include "core/ascii.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "text/charset/cls_encode.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

using ValidityGetter = std::optional<VantrelSysTime> (VantrelX509::*)(LogBase&) const;

VantrelSysTime validityOrNow(const ClsCert& cert, ValidityGetter getter) {
    const Certificate* certificate = cert.certificate().get();
    if (!certificate) cert.log().LogError("No certificate, returning current date/time.");
    const auto time = certificate ? (certificate->*getter)(cert.log()) : std::nullopt;
    return time.value_or(VantrelSysTime::getCurrentGmt());
}

std::optional<ByteView> hashedPart(const ClsCert& cert, std::string_view part) {
    const Ref<Certificate>& certificate = cert.certificate();
    if (equalsIgnoreCase(part, "SubjectPublicKey")) return certificate->getPublicKeyDer();
    if (equalsIgnoreCase(part, "SubjectDN")) return certificate->subjectDer();
    if (equalsIgnoreCase(part, "IssuerDN")) return certificate->issuerDer();
    return std::nullopt;
}

}  // namespace

// The getter takes the certificate, and the log if it wants one.
template <class Getter>
auto ClsCert::readField(Text property, Getter getter) {
    MethodFrame call(*this, property);
    const auto read = [&] {
        if constexpr (std::is_invocable_v<Getter, const Certificate&>) {
            return std::invoke(getter, *certificate_);
        } else {
            return std::invoke(getter, *certificate_, log());
        }
    };
    return loaded() ? read() : decltype(read())();
}

std::string ClsCert::get_AuthorityKeyId() {
    return readField("AuthorityKeyId", &Certificate::getAuthorityKeyId);
}

int ClsCert::get_CertVersion() {
    return readField("CertVersion", &Certificate::getCertVersion);
}

bool ClsCert::get_Expired() {
    return readField("Expired", &Certificate::isExpired);
}

std::string ClsCert::get_ExtendedKeyUsage() {
    return readField("ExtendedKeyUsage", &Certificate::getExtendedKeyUsage);
}

bool ClsCert::get_ForSecureEmail() {
    return readField("ForSecureEmail", &Certificate::isForSecureEmail);
}

uint32_t ClsCert::get_IntendedKeyUsage() {
    return readField("IntendedKeyUsage", &Certificate::getIntendedKeyUsage);
}

bool ClsCert::get_IsRoot() {
    return readField("IsRoot", &Certificate::isIssuerSelf);
}

std::string ClsCert::get_IssuerDN() {
    return readField("IssuerDN", &Certificate::getIssuerDN);
}

std::string ClsCert::get_OcspUrl() {
    return readField("OcspUrl", &Certificate::getOcspUrl);
}

std::string ClsCert::get_Rfc822Name() {
    return readField("Rfc822Name", &Certificate::getRfc822Name);
}

bool ClsCert::get_SelfSigned() {
    return readField("SelfSigned", &Certificate::isIssuerSelf);
}

std::string ClsCert::get_SerialDecimal() {
    return readField("SerialDecimal", &Certificate::getSerialDecimal);
}

std::string ClsCert::get_SerialNumber() {
    return readField("SerialNumber", &Certificate::getSerialNumber);
}

std::string ClsCert::get_Sha1Thumbprint() {
    return readField("Sha1Thumbprint", &Certificate::getSha1Thumbprint);
}

std::string ClsCert::get_SubjectAlternativeName() {
    return readField("SubjectAlternativeName", &Certificate::getSubjectAlternativeNameXml);
}

std::string ClsCert::get_SubjectDN() {
    return readField("SubjectDN", &Certificate::getSubjectDN);
}

std::string ClsCert::get_SubjectKeyId() {
    return readField("SubjectKeyId", &Certificate::getSubjectKeyId);
}

bool ClsCert::hasPurpose(Text property, KeyPurpose purpose) {
    return readField(property, [&](const Certificate& certificate) { return certificate.hasKeyPurpose(purpose); });
}

std::string ClsCert::issuerPart(Text part) {
    return readField("Issuer" + std::string(part), [&](const Certificate& certificate) {
        return certificate.getIssuerPart(part, log()).value_or("");
    });
}

std::string ClsCert::subjectPart(Text part) {
    return readField("Subject" + std::string(part), [&](const Certificate& certificate) {
        return certificate.getSubjectPart(part, log()).value_or("");
    });
}

std::string ClsCert::get_ValidFromStr() {
    MethodFrame call(*this, "get_ValidFrom");
    return formatRfc822Date(validityOrNow(*this, &VantrelX509::getValidFrom));
}

std::string ClsCert::get_ValidToStr() {
    MethodFrame call(*this, "ValidTo");
    return formatRfc822Date(validityOrNow(*this, &VantrelX509::getValidTo));
}

Ref<ClsDateTime> ClsCert::GetValidFromDt() {
    MethodFrame call(*this, "GetValidFromDt");
    return makeRef<ClsDateTime>(validityOrNow(*this, &VantrelX509::getValidFrom));
}

Ref<ClsDateTime> ClsCert::GetValidToDt() {
    MethodFrame call(*this, "GetValidToDt");
    return makeRef<ClsDateTime>(validityOrNow(*this, &VantrelX509::getValidTo));
}

bool ClsCert::GetExtensionAsText(Text oid, std::string& out) {
    MethodFrame call(*this, "GetExtensionAsText");
    log().LogData("oid", oid);
    const auto value = loaded() ? certificate_->getExtensionDer(oid) : std::nullopt;
    if (value) out = asText(*value);
    return call.finish(value.has_value());
}

bool ClsCert::GetExtensionAsXml(Text oid, std::string& out) {
    MethodFrame call(*this, "GetExtensionAsXml");
    log().LogData("oid", oid);
    const auto xml = loaded() ? certificate_->getExtensionXml(oid, log()) : std::nullopt;
    out = xml.value_or("");
    return call.finish(xml.has_value());
}

bool ClsCert::GetSpkiFingerprint(Text hashAlg, Text encoding, std::string& out) {
    MethodFrame call(*this, "GetSpkiFingerprint");
    if (log().verbose()) {
        log().LogData("hashAlg", hashAlg);
        log().LogData("encoding", encoding);
    }
    out = loaded() ? certificate_->getSpkiFingerprint(hashAlg, encoding) : "";
    return call.finish(!out.empty());
}

bool ClsCert::GetSubjectPart(Text part, std::string& out) {
    MethodFrame call(*this, "GetSubjectPart");
    const auto value = loaded() ? certificate_->getSubjectPart(part, log()) : std::nullopt;
    out = value.value_or("");
    return value.has_value();
}

bool ClsCert::HashOf(Text part, Text hashAlg, Text encoding, std::string& out) {
    MethodFrame call(*this, "HashOf");
    if (!certificate_) return call.fail("No cert loaded.");
    const bool ofIssuer = equalsIgnoreCase(part, "IssuerPublicKey");
    const Ref<Certificate> issuer = ofIssuer ? systemCerts().findIssuerCertificate(certificate_, log()) : nullptr;
    if (ofIssuer && !issuer) return call.fail("Failed to get issuer cert.");

    const std::optional<ByteView> bytes = issuer ? issuer->getPublicKeyDer() : hashedPart(*this, part);
    if (bytes) out = _clsEncode(encoding).encode(_vnHash::hashBytes(*bytes, _vnHash::hashId(hashAlg)));
    return call.finish(bytes.has_value());
}

}  // namespace vantrel
