// The attributes that SigningAttributes and the CAdES settings ask for.
#include <algorithm>

#include "asn1/asn_string.h"
#include "core/base64.h"
#include "core/string_edit.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cert_identifier.h"
#include "pki/pkcs/cms_algorithms.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/signer_writer.h"
#include "pki/pkcs/timestamp.h"

namespace vantrel {
namespace {

struct SignaturePolicy {
    std::string id;
    HashId hash = HashId::Sha1;
    DataBuffer digest;
    std::string uri;
};

// The AD-RB policy of ICP-Brasil, whose published digest is used whatever the caller gives.
constexpr std::string_view kBrazilianPolicy = "2.16.76.1.7.1.1.2.2";
constexpr std::string_view kBrazilianPolicyDigest = "D2+ixigZgXFslceYmQOYRFI7HGHCyWIonNrHgR/u4p4=";

// Anything else means SHA-1.
constexpr HashId kPolicyHashes[] = {HashId::Sha256, HashId::Sha384, HashId::Sha512, HashId::Md5};

template <class Predicate>
HashId findPolicyHash(Predicate fits) {
    const HashId* hash = std::ranges::find_if(kPolicyHashes, fits);
    return hash == std::end(kPolicyHashes) ? HashId::Sha1 : *hash;
}

/// The caller's attributes, or those of the SigningAttributes text loaded into `owned`.
const JsonObject& attributesAskedFor(const CmsSigning& how, JsonObject& owned, LogBase& log) {
    if (how.attributes) return *how.attributes;
    owned.loadJson(how.cades.SigningAttributes, log);
    return owned;
}

template <class Value>
void writeAttribute(DerWriter& out, std::string_view oid, Value&& value) {
    out.sequence([&] {
        out.oid(oid);
        out.set(value);
    });
}

class SignedAttributeWriter {
public:
    SignedAttributeWriter(const Certificate& certificate, const CmsSigning& how, LogBase& log)
        : certificate_(certificate), cades_(how.cades), log_(log), wanted_(attributesAskedFor(how, owned_, log)) {}

    std::optional<DataBuffer> write(const SignerChoices& choices, std::string_view signatureOid);

private:
    bool enabled(std::string_view name) const;
    bool anyMemberIsOne() const;
    std::string trimmedText(std::string_view path) const;
    std::optional<SignaturePolicy> namedPolicy() const;
    std::optional<SignaturePolicy> legacyPolicy() const;

    void writeRevocationInfo();
    void writeRevocationList(uint32_t tag, const std::vector<DataBuffer>& entries, std::string_view error);
    void writeAlgorithmProtection(HashId hash, std::string_view signatureOid);
    void writePolicy();
    void writeContentHint();
    void writeSigningCertificate();
    void writeEssCertId(HashId hash, bool withIssuerSerial);
    void writeSmimePreferences();

    template <class Value>
    void attribute(std::string_view oid, Value&& value) {
        writeAttribute(out_, oid, value);
    }
    template <class Fields>
    void sequenceAttribute(std::string_view oid, Fields&& fields) {
        attribute(oid, [&] { out_.sequence(fields); });
    }

    const Certificate& certificate_;
    const _clsCades& cades_;
    LogBase& log_;
    JsonObject owned_;
    const JsonObject& wanted_;
    DerWriter out_;
};

std::optional<DataBuffer> SignedAttributeWriter::write(const SignerChoices& choices, std::string_view signatureOid) {
    const bool needsBasics = anyMemberIsOne();
    if (cades_.ltvRevocationInfo && wanted_.boolOfPath("ltvOcsp")) writeRevocationInfo();
    if (needsBasics || enabled("contentType")) {
        attribute(cms::kContentType, [&] { out_.oid(cades_.digestDataOption() ? cms::kDigestedData : cms::kData); });
    }
    if (enabled("signingTime")) attribute(cms::kSigningTime, [&] { out_.string(asn::kUtcTime, utcTimeOrNow({})); });
    if (enabled("cmsAlgorithmProtection")) writeAlgorithmProtection(choices.hash, signatureOid);
    if (needsBasics || enabled("messageDigest")) {
        attribute(cms::kMessageDigest, [&] { out_.octetString(choices.digest); });
    }
    writePolicy();
    writeContentHint();
    writeSigningCertificate();
    writeSmimePreferences();
    if (!out_.ok()) return log_.fail("The signature policy or the content hint has a malformed object identifier.");
    return out_.take();
}

bool SignedAttributeWriter::enabled(std::string_view name) const {
    const std::optional<std::string> value = wanted_.stringOfPath(name);
    return value == "1" || value == "true";
}

bool SignedAttributeWriter::anyMemberIsOne() const {
    for (int index = 0; index < wanted_.size(); ++index) {
        if (wanted_.intAt(index) == 1) return true;
    }
    return false;
}

std::string SignedAttributeWriter::trimmedText(std::string_view path) const {
    return std::string(trimmed(wanted_.stringOfPath(path).value_or("")));
}

std::optional<SignaturePolicy> SignedAttributeWriter::namedPolicy() const {
    log_.LogInfo("CAdES-EPES enabled -- adding Signature Policy Identifier authenticated attribute (new method)...");
    const std::string id = trimmedText("policyId.id");
    if (id == kBrazilianPolicy) return SignaturePolicy{id, HashId::Sha256, decodeBase64(kBrazilianPolicyDigest)};
    const std::string digest = trimmedText("policyId.hash");
    const std::string hashName = trimmedText("policyId.hashAlg");
    if (id.empty() || digest.empty() || hashName.empty()) return std::nullopt;
    const HashId hash = findPolicyHash([&](HashId candidate) { return candidate == _vnHash::hashId(hashName); });
    return SignaturePolicy{id, hash, decodeBase64(digest), trimmedText("policyId.uri")};
}

std::optional<SignaturePolicy> SignedAttributeWriter::legacyPolicy() const {
    if (!cades_.hasLegacyPolicy()) return std::nullopt;
    log_.LogInfo("CAdES-EPES enabled -- adding Signature Policy Identifier authenticated attribute (legacy method)...");
    const DataBuffer digest = decodeBase64(cades_.CadesSigPolicyHash);
    const HashId hash = findPolicyHash([&](HashId candidate) { return _vnHash::hashLen(candidate) == digest.size(); });
    return SignaturePolicy{cades_.CadesSigPolicyId, hash, digest, cades_.CadesSigPolicyUri};
}

void SignedAttributeWriter::writeRevocationInfo() {
    if (log_.verbose()) {
        log_.LogDataLong("numCrlResponses", cades_.crlResponses.size());
        log_.LogDataLong("numOcspResponses", cades_.ocspResponses.size());
    }
    sequenceAttribute(cms::kRevocationInfo, [&] {
        writeRevocationList(0, cades_.crlResponses, {});
        writeRevocationList(1, cades_.ocspResponses, "Failed to decode OCSP response to ASN.1");
    });
}

void SignedAttributeWriter::writeRevocationList(uint32_t tag, const std::vector<DataBuffer>& entries,
                                                std::string_view error) {
    if (entries.empty()) return;
    out_.context(tag, [&] {
        for (const DataBuffer& entry : entries) {
            if (const ByteView element = DerReader(entry).element().raw; !element.empty()) {
                out_.primitive(asn::kSequence, element);
            } else if (!error.empty()) {
                log_.LogError(error);
            }
        }
    });
}

void SignedAttributeWriter::writeAlgorithmProtection(HashId hash, std::string_view signatureOid) {
    sequenceAttribute(cms::kAlgorithmProtection, [&] {
        writeDigestAlgorithm(out_, hash, true);
        out_.context(1, [&] {
            out_.oid(signatureOid);
            out_.null();
        });
    });
}

void SignedAttributeWriter::writePolicy() {
    std::optional<SignaturePolicy> policy = wanted_.findAtPath("policyId") ? namedPolicy() : legacyPolicy();
    if (!policy) return;
    sequenceAttribute(cms::kSignaturePolicy, [&] {
        out_.oid(policy->id);
        out_.sequence([&] {
            writeDigestAlgorithm(out_, policy->hash, false);
            out_.octetString(policy->digest);
        });
        if (policy->uri.empty()) return;
        dropHighBytes(policy->uri);
        out_.sequence([&] {
            out_.sequence([&] {
                out_.oid(cms::kPolicyUriQualifier);
                out_.string(asn::kIa5String, policy->uri);
            });
        });
    });
}

void SignedAttributeWriter::writeContentHint() {
    const std::string text = trimmedText("contentHint.text");
    const std::string oid = trimmedText("contentHint.oid");
    if (text.empty() || oid.empty()) return;
    sequenceAttribute(cms::kContentHint, [&] {
        out_.string(asn::kUtf8String, text);
        out_.oid(oid);
    });
}

void SignedAttributeWriter::writeSigningCertificate() {
    if (cades_.icpBrasil() || enabled("signingCertificateV2")) {
        LogContextExitor context(log_, "signingCertificateV2");
        log_.LogInfo("adding SigningCertificateV2 authenticated attribute...");
        const bool withIssuerSerial = !log_.hasUncommonOption("NoSigningCertV2IssuerSerial");
        sequenceAttribute(cms::kSigningCertificateV2,
                          [&] { out_.sequence([&] { writeEssCertId(HashId::Sha256, withIssuerSerial); }); });
    } else if (cades_.CadesEnabled || enabled("signingCertificate")) {
        log_.LogInfo("CAdES enabled -- adding SigningCertificate authenticated attribute...");
        sequenceAttribute(cms::kSigningCertificate,
                          [&] { out_.sequence([&] { writeEssCertId(HashId::Sha1, true); }); });
    }
}

// RFC 5035. The first version knows only SHA-1, and does not name it.
void SignedAttributeWriter::writeEssCertId(HashId hash, bool withIssuerSerial) {
    constexpr uint32_t kDirectoryName = 4;
    out_.sequence([&] {
        if (hash != HashId::Sha1) writeDigestAlgorithm(out_, hash, true);
        out_.octetString(_vnHash::hashBytes(certificate_.der(), hash));
        if (!withIssuerSerial) return;
        out_.sequence([&] {
            out_.sequence([&] { out_.primitive(asn::context(kDirectoryName), certificate_.issuerDer()); });
            out_.primitive(asn::kInteger, certificate_.serialBytes());
        });
    });
}

void SignedAttributeWriter::writeSmimePreferences() {
    static constexpr std::pair<std::string_view, int> kCiphers[] = {
        {cms::kAes128Cbc, 0}, {cms::kTripleDesCbc, 0}, {cms::kRc2Cbc, 128},
        {cms::kRc2Cbc, 64},   {cms::kDesCbc, 0},       {cms::kRc2Cbc, 40},
    };
    if (enabled("sMIMECapabilities")) {
        sequenceAttribute(cms::kSmimeCapabilities, [&] {
            for (const auto& [oid, keyBits] : kCiphers) {
                DerWriter parameters;
                if (keyBits != 0) parameters.integer(keyBits);
                out_.algorithm(oid, parameters.bytes());
            }
        });
    }
    if (enabled("microsoftRecipientInfo")) {
        attribute(cms::kMicrosoftRecipientInfo, [&] { writeIssuerAndSerial(out_, certificate_); });
    }
    if (enabled("encrypKeyPref")) {
        attribute(cms::kEncryptionKeyPreference, [&] { writeIssuerAndSerial(out_, certificate_, asn::context(0)); });
    }
}

}  // namespace

std::optional<DataBuffer> createAuthenticatedAttributes(const SignerChoices& choices, std::string_view signatureOid,
                                                        const Certificate& certificate, const CmsSigning& how,
                                                        LogBase& log) {
    LogContextExitor context(log, "createAuthenticatedAttributes");
    return SignedAttributeWriter(certificate, how, log).write(choices, signatureOid);
}

std::optional<DataBuffer> createUnauthenticatedAttributes(ByteView signature, const CmsSigning& how, LogBase& log) {
    LogContextExitor context(log, "createUnauthenticatedAttributes");
    JsonObject owned;
    const JsonObject& wanted = how.attributes ? *how.attributes : (owned.loadJson(how.cades.SigningAttributes), owned);
    if (!wanted.boolOfPath("timestampToken.enabled")) return DataBuffer();
    const std::optional<DataBuffer> token =
        getTimestampToken(wanted, signature, how.cades, how.sysCerts.stores(), how.progress, log);
    if (!token) return std::nullopt;
    DerWriter out;
    writeAttribute(out, cms::kTimestampToken, [&] { out.raw(*token); });
    return out.take();
}

}  // namespace vantrel
