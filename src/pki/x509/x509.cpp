#include "pki/x509/x509.h"

#include <algorithm>

#include "asn1/asn_xml.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/dsa_formats.h"
#include "crypto/keys/ecc_formats.h"
#include "crypto/keys/ed25519_formats.h"
#include "crypto/keys/pem_armour.h"
#include "crypto/pubkey/bignum/mp_radix.h"
#include "text/charset/cls_encode.h"
#include "text/encoding/base64_forms.h"

namespace vantrel {
namespace {

constexpr std::string_view kGostKeyOid = "1.2.804.2.1.1.1.1.3.1.1";

std::string xmlOf(ByteView der, LogBase& log) {
    std::string xml;
    return der_to_xml(der, {}, xml, log) ? xml : std::string();
}

std::optional<VantrelSysTime> readTime(const DerElement& time, LogBase& log) {
    if (time.tag == asn::kUtcTime || time.tag == asn::kGeneralizedTime) {
        const auto value = VantrelSysTime::fromAsnDigits(asText(time.content), time.tag == asn::kGeneralizedTime);
        if (value) return value;
    }
    log.LogError("Unexpected date/time content.");
    log.LogData("dateTimeXml", xmlOf(time.raw, log));
    return std::nullopt;
}

std::optional<std::string> findPart(ByteView name, std::string_view part, std::string_view whenUnknown, LogBase& log) {
    static constexpr std::pair<std::string_view, std::string_view> kParts[] = {
        {"CN", dnOid::kCommonName},
        {"C", dnOid::kCountry},
        {"L", dnOid::kLocality},
        {"O", dnOid::kOrganization},
        {"OU", dnOid::kOrganizationalUnit},
        {"S", dnOid::kState},
        {"ST", dnOid::kState},
        {"E", dnOid::kEmailAddress},
    };
    for (const auto& [known, oid] : kParts) {
        if (part == known) return dnValueByOid(name, oid);
    }
    if (auto value = dnValueByOid(name, part)) return value;
    log.LogError(whenUnknown);
    log.LogData("part", part);
    return std::nullopt;
}

Failure reportGost(LogBase& log) {
    LogContextExitor context(log, "unsupportedAlgorithm");
    log.LogData("oid", kGostKeyOid);
    log.LogData("algorithmName", "Gost34310WithGost34311");
    return log.fail("Vantrel does not support Gost34310WithGost34311");
}

}  // namespace

bool VantrelX509::loadX509Der(ByteView der, LogBase& log) {
    DerReader whole(der);
    der_.assign(whole.element().raw);
    if (!whole.ok()) return log.fail("Failed to convert DER to XML.");

    DerReader certificate = DerReader(der_).sequence();
    if (!certificate.hasMore()) return log.fail("Cert XML is empty.");
    readToBeSigned(certificate.sequence());
    signatureAlgorithm_ = certificate.algorithm();
    signature_ = certificate.bitString();
    if (!certificate.ok()) return log.fail("The ASN.1 is not an X.509 certificate.");
    return true;
}

void VantrelX509::readToBeSigned(DerReader fields) {
    toBeSigned_ = fields.raw();
    if (auto version = fields.optional(asn::context(0))) {
        version_ = static_cast<int>(std::clamp<int64_t>(version->smallInteger(), 0, INT16_MAX)) + 1;
    }
    serial_ = fields.element(asn::kInteger).content;
    fields.element(asn::kSequence);  // the signature algorithm, which is repeated outside
    issuer_ = fields.element(asn::kSequence).raw;
    DerReader validity = fields.sequence();
    notBefore_ = validity.element();
    notAfter_ = validity.element();
    subject_ = fields.element(asn::kSequence).raw;

    DerReader keyInfo = fields.sequence();
    keyInfo_ = keyInfo.raw();
    keyAlgorithmOid_ = keyInfo.algorithm().oid;
    keyBits_ = keyInfo.bitString();

    while (fields.hasMore()) {
        const DerElement field = fields.element();
        if (field.tag == asn::context(3) || field.tag == asn::context(0)) extensions_ = field.content;
    }
}

std::string VantrelX509::getCertXml(LogBase& log) const {
    return xmlOf(der_, log);
}

std::string VantrelX509::getSha1Thumbprint() const {
    return toHex(_vnHash::hashBytes(der_, HashId::Sha1));
}

std::string VantrelX509::getBase64Lines() const {
    std::string lines;
    encodeBase64Lines(der_, lines, kPemLineLength);
    return lines;
}

void VantrelX509::appendPem(std::string& out) const {
    appendPemBlock("CERTIFICATE", der_, out);
}

std::string VantrelX509::getSerialNumber() const {
    return toHex(serial_);
}

std::string VantrelX509::getSerialDecimal() const {
    return serial_.empty() ? std::string() : mp_toradix(mp_int::fromBytes(serial_), 10);
}

std::optional<VantrelSysTime> VantrelX509::getValidFrom(LogBase& log) const {
    return readTime(notBefore_, log);
}

std::optional<VantrelSysTime> VantrelX509::getValidTo(LogBase& log) const {
    return readTime(notAfter_, log);
}

bool VantrelX509::isExpired(LogBase& log) const {
    const auto from = getValidFrom(log);
    const auto to = getValidTo(log);
    const VantrelSysTime now = VantrelSysTime::getCurrentGmt();
    return !from || !to || from->isAfter(now) || now.isAfter(*to);
}

std::optional<std::string> VantrelX509::getSubjectPart(std::string_view part, LogBase& log) const {
    if (part == "SERIALNUMBER") return dnValueByOid(subject_, dnOid::kSerialNumber);
    return findPart(subject_, part, "Unrecognized certificate subject part", log);
}

std::optional<std::string> VantrelX509::getIssuerPart(std::string_view part, LogBase& log) const {
    return findPart(issuer_, part, "Unrecognized certificate issuer part", log);
}

bool VantrelX509::isIssuerSelf() const {
    return equalBytes(issuer_, subject_) || getIssuerDN_noTags() == getSubjectDN_noTags();
}

bool VantrelX509::matchesIssuer(const VantrelX509& candidate) const {
    const ByteView wanted = authorityKeyIdBytes();
    const ByteView offered = candidate.subjectKeyIdBytes();
    if (!wanted.empty() && !offered.empty()) return equalBytes(wanted, offered);

    const auto serialNumber = dnValueByOid(issuer_, dnOid::kSerialNumber);
    if (serialNumber && serialNumber != dnValueByOid(candidate.subject_, dnOid::kSerialNumber)) return false;
    return issuerCN() == candidate.subjectCN();
}

ByteView VantrelX509::getPublicKeyDer() const {
    return keyAlgorithmOid_ == kDsaKeyOid || keyAlgorithmOid_ == kEccKeyOid ? keyInfo_ : keyBits_;
}

const _vnPublicKey* VantrelX509::getCertPublicKey(LogBase& log) const {
    const std::lock_guard lock(publicKeyLock_);
    if (publicKey_) return publicKey_.get();
    if (keyAlgorithmOid_ == kGostKeyOid) {
        reportGost(log);
        return log.fail("Unable to get certificate's public key DER.");
    }
    auto key = std::make_unique<_vnPublicKey>();
    if (!key->loadAnyDer(keyAlgorithmOid_ == kEd25519Oid ? keyInfo_ : getPublicKeyDer(), log)) {
        return log.fail("Unable to load public key DER.");
    }
    publicKey_ = std::move(key);
    return publicKey_.get();
}

std::string VantrelX509::getKeyModulus(LogBase& log) const {
    const _vnPublicKey* key = getCertPublicKey(log);
    return key ? key->getKeyMatchString() : std::string();
}

bool VantrelX509::isForKey(const _vnPublicKey& key) const {
    LogNull quiet;
    const _vnPublicKey* own = getCertPublicKey(quiet);
    return own && !key.isEmpty() && own->toSubjectPublicKeyInfo(quiet) == key.toSubjectPublicKeyInfo(quiet);
}

std::string VantrelX509::getSpkiFingerprint(std::string_view hashName, std::string_view encoding) const {
    return _clsEncode(encoding).encode(_vnHash::hashBytes(keyInfo_, _vnHash::hashId(hashName)));
}

bool VantrelX509::matchesPinSet(std::string_view pinSet, LogBase& log) const {
    LogContextExitor context(log, "matchesPinSet");
    constexpr size_t kFirstPin = 2;
    const std::vector<std::string_view> items = splitAndTrim(pinSet, ',', {.quotes = true});
    if (items.size() <= kFirstPin) {
        log.LogError("Not enough strings in the pinset.");
        log.LogData("pinset", pinSet);
        return false;
    }
    const std::string_view hashName = items[0];
    const std::string_view encoding = items[1];
    const bool isHexadecimal = beginsWithIgnoreCase(encoding, "hex");
    const auto comparable = [&](std::string_view text) { return isHexadecimal ? lowerAscii(text) : std::string(text); };

    const std::string fingerprint = comparable(getSpkiFingerprint(hashName, encoding));
    if (fingerprint.empty()) return false;
    if (log.verboseTls()) {
        log.LogData("hashAlg", hashName);
        log.LogData("encoding", encoding);
        log.LogData("server_spki_fingerprint", fingerprint);
    }
    for (const std::string_view pin : std::span(items).subspan(kFirstPin)) {
        if (log.verboseTls()) log.LogData("acceptablePin", pin);
        if (comparable(pin) != fingerprint) continue;
        if (log.verboseTls()) log.LogData("spki_pinning_match", fingerprint);
        return true;
    }
    return log.fail("No SPKI pinning match found.");
}

}  // namespace vantrel
