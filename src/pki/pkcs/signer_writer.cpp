#include "pki/pkcs/signer_writer.h"

#include "core/ascii.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cert_identifier.h"
#include "pki/pkcs/cms_algorithms.h"
#include "pki/pkcs/cms_attributes.h"
#include "pki/pkcs/cms_oids.h"

namespace vantrel {
namespace {

struct SignatureAlgorithm {
    KeyType key;
    HashId hash;  // None stands for all that are not listed before
    std::string_view oid;
};

constexpr SignatureAlgorithm kSignatureAlgorithms[] = {
    {KeyType::Rsa, HashId::Sha256, cms::kSha256WithRsa},      {KeyType::Rsa, HashId::Sha384, "1.2.840.113549.1.1.12"},
    {KeyType::Rsa, HashId::Sha512, "1.2.840.113549.1.1.13"},  {KeyType::Rsa, HashId::None, cms::kRsaEncryption},
    {KeyType::Ecc, HashId::Sha256, "1.2.840.10045.4.3.2"},    {KeyType::Ecc, HashId::Sha384, "1.2.840.10045.4.3.3"},
    {KeyType::Ecc, HashId::Sha512, "1.2.840.10045.4.3.4"},    {KeyType::Ecc, HashId::None, "1.2.840.10045.4.1"},
    {KeyType::Dsa, HashId::Sha256, "2.16.840.1.101.3.4.3.2"}, {KeyType::Dsa, HashId::None, "1.2.840.10040.4.3"},
};

// Empty for a kind of key that cannot sign.
std::string_view signatureOidFor(const _vnPublicKey& key, const SignerChoices& choices, const LogBase& log) {
    if (key.isRsa() && choices.usePss) return cms::kRsaPss;
    if (key.isRsa() && log.hasUncommonOption("CmsForceSha1Oid")) return cms::kRsaEncryption;
    for (const SignatureAlgorithm& row : kSignatureAlgorithms) {
        if (row.key == key.getKeyType() && (row.hash == choices.hash || row.hash == HashId::None)) return row.oid;
    }
    return {};
}

void buildSignatureAlgId(DerWriter& out, std::string_view oid, const _vnPublicKey& key, const SignerChoices& choices) {
    if (oid == cms::kRsaPss) {
        writePssAlgorithm(out, choices.hash, Pkcs1::pssSaltLength(choices.hash, key.rsa()->get_ModulusBitLen()));
    } else {
        out.algorithm(oid, key.isRsa() && choices.includeNull ? ByteView(DerWriter::kNullParameters) : ByteView());
    }
}

std::shared_ptr<const _vnPublicKey> findSigningKey(const Certificate& certificate, SystemCerts& sysCerts,
                                                   LogBase& log) {
    if (auto key = certificate.privateKey()) return key;
    const Ref<Certificate> known = sysCerts.findPrivateKey(certificate.getSerialNumber(), certificate.issuerCN(),
                                                           certificate.getIssuerDN_noTags(), log);
    if (known && known->hasSameKeyAs(certificate)) return known->privateKey();
    log.LogError("Certificate does not have the associated private key.");
    log.LogData("CertDN", certificate.getSubjectDN(log));
    return nullptr;
}

/// The RSA DigestInfo always carries the NULL parameter: leaving it out is an option for the CMS algorithm fields
/// only, and verifiers refuse a DigestInfo without it.
std::optional<DataBuffer> signDigest(ByteView digest, const _vnPublicKey& key, const SignerChoices& choices,
                                     LogBase& log) {
    return key.signHash(digest, {.hash = choices.hash, .usePss = choices.usePss}, log);
}

std::optional<DataBuffer> sign(ByteView signedAttrs, const _vnPublicKey& key, const SignerChoices& choices,
                               LogBase& log) {
    std::optional<DataBuffer> signature;
    if (signedAttrs.empty()) {
        log.LogDataHex("signerInfo_messageDigest", choices.digest);
        signature = signDigest(choices.digest, key, choices, log);
    } else {
        signature = signDigest(digestOfAttributes(signedAttrs, choices.hash), key, choices, log);
    }
    const std::string kind(key.keyTypeProperty());
    if (!signature) return log.fail("Failed to " + upperAscii(kind) + " sign digest of authenticated attributes.");
    log.LogDataLong(kind + "SigLen", signature->size());
    return signature;
}

}  // namespace

bool addSignerInfo(DerWriter& signerInfos, const Certificate& certificate, const SignerChoices& choices,
                   const CmsSigning& how, LogBase& log) {
    LogContextExitor context(log, "addSignerInfo");
    const auto key = findSigningKey(certificate, how.sysCerts, log);
    DerWriter out;
    out.integer(1);
    if (!key || !buildIssuerAndSerial(out, certificate, log)) return false;
    writeDigestAlgorithm(out, choices.hash, choices.includeNull);
    const std::string_view signatureOid = signatureOidFor(*key, choices, log);
    if (signatureOid.empty()) return log.fail("Failed to get signerInfo AlgorithmIdentifier.");

    const auto signedAttrs = createAuthenticatedAttributes(choices, signatureOid, certificate, how, log);
    const auto signature = signedAttrs ? sign(*signedAttrs, *key, choices, log) : std::nullopt;
    if (!signature) return false;
    const auto unsignedAttrs = createUnauthenticatedAttributes(*signature, how, log);
    if (!unsignedAttrs) return log.fail("Some or all of the unauthenticated attributes could not be created.");

    if (!signedAttrs->empty()) out.primitive(asn::context(0), *signedAttrs);
    buildSignatureAlgId(out, signatureOid, *key, choices);
    out.octetString(*signature);
    if (!unsignedAttrs->empty()) out.primitive(asn::context(1), *unsignedAttrs);
    signerInfos.primitive(asn::kSequence, out.bytes());
    return true;
}

}  // namespace vantrel
