#include "pki/x509/cert_request.h"

#include <algorithm>
#include <climits>

#include "asn1/asn_string.h"
#include "asn1/asn_xml.h"
#include "asn1/der_writer.h"
#include "core/string_split.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/ecc_formats.h"
#include "crypto/keys/ed25519_formats.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/rsa_formats.h"
#include "pki/x509/signature_oids.h"
#include "pki/x509/x509.h"

namespace vantrel {
namespace {

constexpr std::string_view kMgf1Oid = "1.2.840.113549.1.1.8";
constexpr std::string_view kExtensionRequestOid = "1.2.840.113549.1.9.14";
constexpr size_t kPreferredSaltLength = 222;

struct HashRow {
    HashId hash;
    std::string_view rsaOid;
    std::string_view ecdsaOid;
};

// The first row stands in for every hash that has none.
constexpr HashRow kHashes[] = {
    {HashId::Sha256, signatureOid::kRsaSha256, signatureOid::kEcdsaSha256},
    {HashId::Sha384, signatureOid::kRsaSha384, signatureOid::kEcdsaSha384},
    {HashId::Sha512, signatureOid::kRsaSha512, signatureOid::kEcdsaSha512},
    {HashId::Sha1, signatureOid::kRsaSha1, {}},
};

template <class Value>
const HashRow& hashRow(Value HashRow::*column, const std::type_identity_t<Value>& value) {
    const auto* row = std::ranges::find(kHashes, value, column);
    return row == std::end(kHashes) ? kHashes[0] : *row;
}

// Views into an encoded request; all but the key bits and the signature are whole elements.
struct RequestFields {
    ByteView info;
    ByteView version;
    ByteView subject;
    ByteView keyInfo;
    AsnAlgorithm keyAlgorithm;
    ByteView keyBits;
    ByteView attributes;
    AsnAlgorithm signatureAlgorithm;
    ByteView signature;
};

std::optional<RequestFields> readFields(ByteView der) {
    RequestFields fields;
    DerReader request = DerReader(der).sequence();
    DerReader info = request.sequence();
    fields.info = info.raw();
    fields.version = info.element(asn::kInteger).raw;
    fields.subject = info.element(asn::kSequence).raw;
    DerReader keyInfo = info.sequence();
    fields.keyInfo = keyInfo.raw();
    fields.keyAlgorithm = keyInfo.algorithm();
    fields.keyBits = keyInfo.bitString();
    if (info.hasMore()) fields.attributes = info.element().raw;
    fields.signatureAlgorithm = request.algorithm();
    fields.signature = request.bitString();
    if (!request.ok()) return std::nullopt;
    return fields;
}

DataBuffer encodeInfo(const RequestFields& fields) {
    DerWriter out;
    out.sequence([&] {
        for (const ByteView element : {fields.version, fields.subject, fields.keyInfo, fields.attributes}) {
            out.raw(element);
        }
    });
    return out.take();
}

DataBuffer encodeRequest(ByteView info, ByteView signatureAlgorithm, ByteView signature) {
    DerWriter out;
    out.sequence([&] {
        out.raw(info);
        out.raw(signatureAlgorithm);
        out.bitString(signature);
    });
    return out.take();
}

DataBuffer encodeAlgorithm(std::string_view oid, ByteView parameters = {}) {
    DerWriter out;
    out.algorithm(oid, parameters);
    return out.take();
}

void logAsXml(std::string_view tag, ByteView der, LogBase& log) {
    if (std::string xml; der_to_xml(der, {}, xml, log)) log.LogData(tag, xml);
}

// The content of the SET of the extension request: one Extensions SEQUENCE.
std::optional<ByteView> findExtensionRequest(ByteView attributes) {
    for (DerReader list = DerReader(attributes).context(0); list.hasMore();) {
        DerReader attribute = list.sequence();
        if (attribute.oid() == kExtensionRequestOid) return attribute.element(asn::kSet).content;
    }
    return std::nullopt;
}

// Copies a list of attributes or extensions, each of which begins with its OID.
void copyAllBut(std::string_view oid, DerReader list, DerWriter& out) {
    while (list.hasMore()) {
        DerReader item = list.sequence();
        if (item.oid() != oid && item.ok()) out.raw(item.raw());
    }
}

DataBuffer withAlternativeNames(ByteView attributes, ByteView names) {
    DerWriter extensions;
    extensions.sequence([&] {
        extensions.sequence([&] {
            extensions.oid(kSubjectAltNameOid);
            extensions.octetString(names);
        });
        const ByteView earlier = findExtensionRequest(attributes).value_or(ByteView());
        copyAllBut(kSubjectAltNameOid, DerReader(earlier).sequence(), extensions);
    });

    DerWriter out;
    out.begin(asn::context(0));
    copyAllBut(kExtensionRequestOid, DerReader(attributes).context(0), out);
    out.sequence([&] {
        out.oid(kExtensionRequestOid);
        out.primitive(asn::kSet, extensions.bytes());
    });
    out.endSorted();
    return out.take();
}

struct Signature {
    DataBuffer algorithm;
    std::optional<DataBuffer> value;
};

DataBuffer encodePssAlgorithm(HashId hash, HashId mgfHash, size_t saltLength) {
    DerWriter parameters;
    parameters.sequence([&] {
        parameters.context(0, [&] { parameters.algorithm(_vnHash::hashIdToOidText(hash)); });
        parameters.context(1,
                           [&] { parameters.algorithm(kMgf1Oid, encodeAlgorithm(_vnHash::hashIdToOidText(mgfHash))); });
        parameters.context(2, [&] { parameters.integer(static_cast<int64_t>(saltLength)); });
    });
    return encodeAlgorithm(signatureOid::kRsaPss, parameters.bytes());
}

Signature signWithPss(ByteView info, const rsa_key& key, HashId hash, HashId mgfHash, LogBase& log) {
    const size_t bits = key.get_ModulusBitLen();
    const size_t saltLength = std::min(kPreferredSaltLength, Pkcs1::maxPssSaltLength(hash, bits));
    const std::optional<DataBuffer> block =
        Pkcs1::pss_encode(_vnHash::hashBytes(info, hash), hash, static_cast<int>(saltLength), bits, log, mgfHash);
    return {encodePssAlgorithm(hash, mgfHash, saltLength),
            block ? Rsa2::rsa_exptmod(*block, KeyHalf::Private, key, log) : std::nullopt};
}

Signature signInfo(ByteView info, const _vnPublicKey& key, const RequestSigning& how, LogBase& log) {
    const HashRow& row = hashRow(&HashRow::hash, how.hash);
    if (key.isEd25519()) return {encodeAlgorithm(kEd25519Oid), key.signData(info, {}, log)};
    if (key.isEcc()) {
        const HashRow& usable = row.ecdsaOid.empty() ? kHashes[0] : row;
        return {encodeAlgorithm(usable.ecdsaOid), key.signData(info, {.hash = usable.hash}, log)};
    }
    if (how.usePss) return signWithPss(info, *key.rsa(), row.hash, hashRow(&HashRow::hash, how.mgfHash).hash, log);
    return {encodeAlgorithm(row.rsaOid, DerWriter::kNullParameters), key.signData(info, {.hash = row.hash}, log)};
}

std::optional<DataBuffer> encodeKeyInfo(const _vnPublicKey& key, bool usePss, LogBase& log) {
    if (key.isEmpty() || key.isDsa()) return log.fail("Private key must be an RSA, ECC, or EdDSA private key.");
    if (key.isEd25519() && !key.canSign()) return log.fail("No Ed25519 private key..");
    if (key.isRsa() && usePss)
        return subjectPublicKeyInfo(signatureOid::kRsaPss, {}, toRsaPkcs1PublicKeyDer(*key.rsa()));
    if (auto keyInfo = key.toSubjectPublicKeyInfo(log)) return keyInfo;
    return log.fail("Failed to get public key DER.");
}

std::optional<SignatureOptions> readPssOptions(ByteView parameters, LogBase& log) {
    const auto known = [](const std::string& oid) { return hashRow(&HashRow::hash, _vnHash::oidToHashId(oid)).hash; };
    DerReader fields = DerReader(parameters).sequence();
    const std::string hashOid = fields.context(0).algorithm().oid;
    if (hashOid.empty()) return log.fail("Invalid CSR. No RSAPSS hash OID found.");
    const std::string mgfOid = DerReader(fields.context(1).algorithm().parameters).algorithm().oid;
    return SignatureOptions{
        .hash = known(hashOid), .usePss = true, .mgfHash = known(mgfOid.empty() ? hashOid : mgfOid)};
}

// By the curve that the request names: several curves have points of one size.
bool loadEccKey(const RequestFields& fields, _vnPublicKey& key, LogBase& log) {
    return fields.keyAlgorithm.oid == kEccKeyOid && key.loadAnyDer(fields.keyInfo, log);
}

// Loads the key that the signature algorithm calls for.
std::optional<SignatureOptions> prepareVerification(const RequestFields& fields, _vnPublicKey& key, LogBase& log) {
    const std::string& oid = fields.signatureAlgorithm.oid;
    if (oid.starts_with("1.2.840.10045.4.3.")) {
        if (!loadEccKey(fields, key, log)) return log.fail("Invalid ECDSA public key contained in CSR.");
        return SignatureOptions{.hash = hashRow(&HashRow::ecdsaOid, oid).hash};
    }
    if (!oid.starts_with("1.2.840.113549.1.1.")) return log.fail("Public key is not RSA or ECDSA.");
    if (!key.adopt(loadRsaDer(fields.keyBits, log))) return log.fail("Invalid RSA public key contained in CSR.");
    if (oid == signatureOid::kRsaPss) return readPssOptions(fields.signatureAlgorithm.parameters, log);
    return SignatureOptions{.hash = hashRow(&HashRow::rsaOid, oid).hash};
}

}  // namespace

CertRequest::CertRequest() {
    DerWriter info;
    info.sequence([&] {
        info.integer(0);
        info.raw(DistinguishedName().der());
        info.raw(subjectPublicKeyInfo(kRsaEncryptionOid, DerWriter::kNullParameters, {}));
        info.context(0, [] {});
    });
    der_ = encodeRequest(info.bytes(), encodeAlgorithm(signatureOid::kRsaSha1, DerWriter::kNullParameters), {});
}

bool CertRequest::loadDer(ByteView der, LogBase& log) {
    const std::optional<RequestFields> fields = readFields(der);
    if (!fields) return log.fail("Failed to decode DER.");
    if (log.verbose()) logAsXml("csr_xml", der, log);
    requestedExtensions_.reset();
    if (const std::optional<ByteView> extensions = findExtensionRequest(fields->attributes)) {
        requestedExtensions_.emplace(*extensions);
        log.LogInfo("Found PKCS9 extensions..");
    }
    der_.assign(der);
    return true;
}

std::optional<std::string> CertRequest::getSubjectFieldByOid(std::string_view oid, LogBase& log) const {
    std::optional<std::string> value = dnValueByOid(readFields(der_)->subject, oid);
    return value || !requestedExtensions_ ? value : findRequestedNames(oid, log);
}

std::optional<std::string> CertRequest::findRequestedNames(std::string_view oid, LogBase& log) const {
    log.LogInfo("Did not find the OID in the typical location.  Checking PKCS9 extensions...");
    if (requestedExtensions_->empty()) return log.fail("set has no children.");
    const DerElements extensions = sequenceElements(*requestedExtensions_);
    log.LogDataLong("numExt", extensions.size());
    for (const DerElement& extension : extensions) log.LogData("extensionOid", DerReader(extension.content).oid());

    const std::optional<ByteView> value = findExtension(*requestedExtensions_, oid);
    if (!value) return std::nullopt;
    if (value->empty()) return log.fail("did not find PKCS9 extension octets");
    if (log.verbose()) logAsXml("extensions_xml", *value, log);
    std::vector<std::string> names;
    for (const DerElement& name : sequenceElements(*value)) {
        const bool isText = name.tag == asn::contextPrimitive(name.tag.number) && !name.content.empty();
        if (isText) names.push_back(asnDisplayText(asn::kUtf8String, name.content));
    }
    return join(names, ",");
}

bool CertRequest::setSubjectField(std::string_view oid, AsnTag stringType, std::string_view value, LogBase& log) {
    RequestFields fields = *readFields(der_);
    DistinguishedName subject;
    if (!subject.loadDer(fields.subject, log) || !subject.setValueByOid(oid, stringType, value, log)) return false;
    fields.subject = subject.der();
    der_ = encodeRequest(encodeInfo(fields), fields.signatureAlgorithm.raw, fields.signature);
    return true;
}

std::optional<_vnPublicKey> CertRequest::getPublicKey(LogBase& log) const {
    const RequestFields fields = *readFields(der_);
    log.LogData("key_type_oid", fields.keyAlgorithm.oid);
    if (fields.keyBits.empty()) {
        log.LogError("Failed to get the public key bits.");
        logAsXml("csr_xml", der_, log);
        return std::nullopt;
    }
    _vnPublicKey key;
    if (fields.keyAlgorithm.oid == kRsaEncryptionOid && key.adopt(loadRsaDer(fields.keyBits, log))) return key;
    if (fields.keyAlgorithm.oid == kEccKeyOid) {
        log.LogData("curve_oid", DerReader(fields.keyAlgorithm.parameters).oid());
        if (loadEccKey(fields, key, log)) return key;
    }
    return log.fail("Failed to load DER.");
}

bool CertRequest::sign(const _vnPublicKey& key, ByteView alternativeNames, const RequestSigning& how, LogBase& log) {
    const std::optional<DataBuffer> keyInfo = encodeKeyInfo(key, how.usePss, log);
    if (!keyInfo) return false;
    RequestFields fields = *readFields(der_);
    const DataBuffer attributes = alternativeNames.empty() ? DataBuffer(fields.attributes)
                                                           : withAlternativeNames(fields.attributes, alternativeNames);
    fields.keyInfo = *keyInfo;
    fields.attributes = attributes;
    log.LogDataLong("numPubKeyBits", bitStringOf(sequenceElements(*keyInfo).back()).size() * CHAR_BIT);

    const DataBuffer info = encodeInfo(fields);
    const Signature signature = signInfo(info, key, how, log);
    if (!signature.value) return log.fail("Failed to sign certificateRequestInfo.");
    der_ = encodeRequest(info, signature.algorithm, *signature.value);
    if (log.verbose()) logAsXml("signedCsr", der_, log);
    return true;
}

bool CertRequest::verify(LogBase& log) const {
    const RequestFields fields = *readFields(der_);
    log.LogData("signatureAlgorithmOid", fields.signatureAlgorithm.oid);
    if (fields.keyBits.empty()) return log.fail("Invalid CSR. No public key bits found.");
    log.LogDataHex("publicKeyBits", fields.keyBits);
    _vnPublicKey key;
    const std::optional<SignatureOptions> how = prepareVerification(fields, key, log);
    if (!how) return false;

    const SignatureCheck check = key.verifyData(fields.signature, fields.info, *how, log);
    const std::string kind(key.keyTypeName());
    if (check == SignatureCheck::Unusable || (key.isEcc() && log.verbose())) logAsXml("xml", der_, log);
    if (check == SignatureCheck::Unusable) return log.fail(kind + " signature verification failed.");
    if (check == SignatureCheck::Invalid) return log.fail(kind + " signature does not match.");
    log.LogInfo(kind + " signature verified.");
    return true;
}

}  // namespace vantrel
