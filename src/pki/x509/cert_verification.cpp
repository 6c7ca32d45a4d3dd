#include "pki/x509/cert_verification.h"

#include "asn1/pss_params.h"
#include "crypto/hash/hash.h"
#include "crypto/pubkey/rsa/rsa_signature.h"
#include "pki/x509/signature_oids.h"
#include "pki/x509/trusted_roots.h"

namespace vantrel {
namespace {

struct Signed {
    ByteView bytes;
    const AsnAlgorithm& algorithm;
    ByteView signature;
};

struct Verdicts {
    std::string_view unusable;
    std::string_view invalid;
    std::string_view valid;
};

constexpr Verdicts kDsaVerdicts{"Failed to verify DSA signature.", "DSA signature is invalid.",
                                "DSA signature verified."};
constexpr Verdicts kEccVerdicts{"Failed to verify ECC signature.", "x509 ECC signature is invalid.",
                                "ECC signature verified."};
constexpr Verdicts kEd25519Verdicts{"Failed to verify Ed25519 signature.", "Ed25519 signature is invalid.",
                                    "Ed25519 signature verified."};

bool verifyWithHash(const Signed& data, const _vnPublicKey& key, HashId hash, const Verdicts& verdicts, LogBase& log) {
    const SignatureCheck check = key.verifyData(data.signature, data.bytes, {.hash = hash}, log);
    if (check == SignatureCheck::Unusable) return log.fail(verdicts.unusable);
    if (check == SignatureCheck::Invalid) return log.fail(verdicts.invalid);
    if (log.verbose()) log.LogInfo(verdicts.valid);
    return true;
}

HashId ecdsaHash(std::string_view oid) {
    if (oid == signatureOid::kEcdsaSha1) return HashId::Sha1;
    if (oid == signatureOid::kEcdsaSha384) return HashId::Sha384;
    return oid == signatureOid::kEcdsaSha512 ? HashId::Sha512 : HashId::Sha256;
}

/// The hash that a PKCS#1 v1.5 signature algorithm names; None for one we do not know.
HashId pkcs1Hash(std::string_view oid) {
    using namespace signatureOid;
    for (const auto& [known, hash] : {std::pair{kRsaMd5, HashId::Md5},
                                      {kRsaSha1, HashId::Sha1},
                                      {kRsaSha256, HashId::Sha256},
                                      {kRsaSha384, HashId::Sha384},
                                      {kRsaSha512, HashId::Sha512}}) {
        if (oid == known) return hash;
    }
    return HashId::None;
}

bool verifyPss(const Signed& data, const rsa_key& key, LogBase& log) {
    const std::optional<RsaSsaPssParams> parameters = parseRsaSsaPssParams(data.algorithm, log);
    if (!parameters) log.LogError("Failed to parse RSASSA-PSS params.");
    HashId hash = parameters ? _vnHash::oidToHashId(parameters->hashOid) : HashId::None;
    if (hash == HashId::None) hash = HashId::Sha1;
    return Rsa2::verifyRsaPss(data.signature, _vnHash::hashBytes(data.bytes, hash), hash, hash, key, log);
}

bool verifyPkcs1(const Signed& data, const rsa_key& key, LogBase& log) {
    const std::optional<DataBuffer> content = Rsa2::unsignSslSig(data.signature, key, log);
    if (!content) return log.fail("Failed to unsign certificate signature.");
    const std::optional<DigestInfo> info = DigestInfo::decode(*content, log);
    if (!info) return log.fail("Failed to decode signature ASN.1.");
    if (log.verbose()) log.LogData("HashAlgorithmOid", _vnHash::hashIdToOidText(info->hash));
    // The signature must be over the hash that the certificate's signature algorithm names.
    if (const HashId named = pkcs1Hash(data.algorithm.oid); named != HashId::None && named != info->hash) {
        log.LogError("The signature is over another hash algorithm than the one the certificate names.");
        log.LogData("named", _vnHash::hashName(named));
        log.LogData("signed", _vnHash::hashName(info->hash));
        return false;
    }

    const DigestValue computed = _vnHash::hashBytes(data.bytes, info->hash);
    // Some signers drop the leading zeros of the digest.
    DataBuffer embedded(computed.size() - std::min(computed.size(), info->digest.size()));
    embedded.append(info->digest);
    const bool verified = equalBytes(computed, embedded);
    if (log.verbose()) log.LogDataLong("signatureVerified", int{verified});
    if (verified) return true;
    log.LogDataHex("computedHash", computed);
    log.LogDataHex("embeddedHash", embedded);
    return log.fail("Failed to verify certificate's signature.");
}

bool matchesExplicitRoot(const VantrelX509& root, const TrustedRootList& trusted, LogBase& log) {
    if (log.verbose()) log.LogInfo("This is an explicitly trusted root certificate.");
    if (!trusted.holds(root)) {
        return log.fail(
            "The public key of the root cert in the chain is not the same as the public key of the explicitly trusted "
            "root cert.");
    }
    log.LogInfo(
        "The public key was successfully validated against the public key of the explicitly trusted root cert.");
    return true;
}

bool isTrustedRoot(const VantrelX509& root, RootTrust trust, const SystemRootStores& systemRoots, LogBase& log) {
    if (const auto active = activeTrustedRoots()) {
        if (!active->findBySubjectDN(root.getSubjectDN_noTags()).empty())
            return matchesExplicitRoot(root, *active, log);
    } else if (trust == RootTrust::Implicit) {
        if (log.verbose()) log.LogInfo("This is an implicitly trusted root certificate.");
        return true;
    }
    if (trustSettings.trustSystemCaRoots && systemRoots.isFoundInAnyTrustedCaRootsStore(root, log)) {
        if (log.verbose()) log.LogInfo("This cert was found in a trusted CA roots store on this Windows system.");
        return true;
    }
    return log.fail("This is not a trusted root certificate.");
}

}  // namespace

bool verifySignedBytes(ByteView toBeSigned, const AsnAlgorithm& algorithm, ByteView signature, const _vnPublicKey& key,
                       LogBase& log) {
    if (signature.empty()) return log.fail("Failed to get signature bytes.");
    const Signed data{toBeSigned, algorithm, signature};
    if (key.isRsa()) {
        return algorithm.oid == signatureOid::kRsaPss ? verifyPss(data, *key.rsa(), log)
                                                      : verifyPkcs1(data, *key.rsa(), log);
    }
    if (key.isDsa()) {
        const HashId hash = algorithm.oid == signatureOid::kDsaSha256 ? HashId::Sha256 : HashId::Sha1;
        return verifyWithHash(data, key, hash, kDsaVerdicts, log);
    }
    if (key.isEcc()) {
        log.LogDataLong("modulusBitLen", key.getBitLength());
        return verifyWithHash(data, key, ecdsaHash(algorithm.oid), kEccVerdicts, log);
    }
    if (key.isEd25519()) return verifyWithHash(data, key, HashId::None, kEd25519Verdicts, log);
    return log.fail("Unrecognized public key type.");
}

bool verifyX509CertSignature(const VantrelX509& certificate, const VantrelX509* issuer,
                             const SystemRootStores& systemRoots, LogBase& log, RootTrust trust) {
    LogContextExitor context(log, "verifyX509CertSignature");
    const bool selfIssued = certificate.isIssuerSelf();
    if (log.verbose()) log.LogData("certSubject", certificate.getSubjectDN_noTags());
    if (selfIssued) {
        if (log.verbose()) log.LogInfo("Verifying the signature of a self-signed/root certificate.");
        if (!issuer) issuer = &certificate;
    } else if (!issuer) {
        return log.fail("Cannot verify certificate without issuer's public key.");
    } else if (log.verbose()) {
        log.LogData("issuerDN", issuer->getSubjectDN(log));
        log.LogData("issuerSerialNumber", issuer->getSerialNumber());
    }

    const AsnAlgorithm& algorithm = certificate.signatureAlgorithm();
    if (log.verbose()) log.LogData("CertSignatureAlgorithmOid", algorithm.oid);
    const _vnPublicKey* key = issuer->getCertPublicKey(log);
    if (!key) return log.fail("Invalid DER public key.");
    if (!verifySignedBytes(certificate.toBeSigned(), algorithm, certificate.getSignatureBits(), *key, log))
        return false;
    // A self-issued certificate that another key of its authority signed, as when the authority rolls its key over,
    // is a link like any other; only one that its own key signed is a root.
    const bool signedItself = issuer == &certificate || issuer->hasSameKeyAs(certificate);
    return !selfIssued || !signedItself || isTrustedRoot(certificate, trust, systemRoots, log);
}

bool isSelfSigned(const VantrelX509& certificate) {
    if (!certificate.isIssuerSelf()) return false;
    const ByteView authorityKeyId = certificate.authorityKeyIdBytes();
    const ByteView subjectKeyId = certificate.subjectKeyIdBytes();
    if (!authorityKeyId.empty() && !subjectKeyId.empty()) return equalBytes(authorityKeyId, subjectKeyId);
    return isSignedByKeyOf(certificate, certificate);
}

bool isSignedByKeyOf(const VantrelX509& certificate, const VantrelX509& issuer) {
    LogNull quiet;
    const _vnPublicKey* key = issuer.getCertPublicKey(quiet);
    return key && verifySignedBytes(certificate.toBeSigned(), certificate.signatureAlgorithm(),
                                    certificate.getSignatureBits(), *key, quiet);
}

}  // namespace vantrel
