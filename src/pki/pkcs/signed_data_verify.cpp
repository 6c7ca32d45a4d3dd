// Verifying the signers of a SignedData, and the time-stamp tokens among their attributes.
#include "asn1/asn_string.h"
#include "asn1/asn_xml.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "crypto/hash/hash.h"
#include "crypto/pubkey/rsa/rsa_signature.h"
#include "pki/pkcs/cades.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/content_digests.h"
#include "pki/pkcs/pkcs7.h"

namespace vantrel {
namespace {

// A token may itself be stamped, but no real message goes deeper than this.
constexpr int kMaxTokenDepth = 8;

// The digest that a signature is about, and for RSA PKCS#1 v1.5 the value found in it.
struct SignedDigest {
    std::string oid;
    DataBuffer recovered;
};

// Some signers name a signature algorithm where a digest belongs.
HashId listedHash(std::string_view oid) {
    return oid == cms::kSha1WithRsa ? HashId::Sha1 : ContentDigests::supportedHash(oid);
}

// The default hash of PSS is not written.
std::string pssHashOid(const SignerInfo& signer) {
    return signer.pss.hashOid.empty() ? std::string(_vnHash::hashIdToOidText(HashId::Sha1)) : signer.pss.hashOid;
}

std::optional<SignedDigest> unsignSignature(const SignerInfo& signer, const _vnPublicKey& key, LogBase& log) {
    LogContextExitor context(log, "unsignSignature");
    // These schemes give back no digest, so the hash comes from the SignerInfo and recovered stays
    // empty. The signature itself is tested later, in checkDss.
    if (key.isDsa() || key.isEcc()) return SignedDigest{signer.digestAlgOid};
    if (!key.isRsa()) return log.fail("Unrecognized key");
    // For RSA with PKCS#1 v1.5 the public key opens the signature to a DigestInfo, which holds
    // both the hash algorithm and the digest. checkRecovered later compares that digest with the
    // computed one.
    const std::optional<DataBuffer> content = Rsa2::unsignSslSig(signer.signature, *key.rsa(), log);
    if (!content) return log.fail("Failed to RSA unsign digest.");
    const std::optional<DigestInfo> info = DigestInfo::decode(*content, log);
    if (!info) {
        log.LogError("Invalid digest ASN.1");
        log.LogDataHex("ASN1_data", *content);
        return std::nullopt;
    }
    // The signature must be over the digest algorithm that the SignerInfo names.
    if (const HashId named = listedHash(signer.digestAlgOid); named != HashId::None && named != info->hash) {
        log.LogError("The signature is over another hash algorithm than the one the SignerInfo names.");
        log.LogData("named", _vnHash::hashName(named));
        log.LogData("signed", _vnHash::hashName(info->hash));
        return std::nullopt;
    }
    // The identifier comes from the DigestInfo and not from the SignerInfo: where the latter names
    // SHA-1 with RSA, checkSignature still receives plain SHA-1.
    return SignedDigest{std::string(_vnHash::hashIdToOidText(info->hash)), DataBuffer(info->digest)};
}

// One signature against the digest of what it covers: the signed attributes or, without them, the content.
class SignatureTest {
public:
    SignatureTest(const SignerInfo& signer, const _vnPublicKey& key, const SignedDigest& signedDigest, LogBase& log)
        : signer_(signer), key_(key), signed_(signedDigest), overAttributes_(!signer.signedAttrs.empty()), log_(log) {}

    // The key type decides first and PSS second, so a DSA or ECC key goes to checkDss even if the
    // signer names PSS. The digest is that of the attributes or of the content, already computed
    // with the given hash.
    bool holdsFor(ByteView digest, HashId hash) const {
        if (!key_.isRsa()) return checkDss(digest, hash);
        return signer_.usesPss() ? checkPss(digest, hash) : checkRecovered(digest);
    }

private:
    bool checkDss(ByteView digest, HashId hash) const {
        if (!key_.isDsa() && !key_.isEcc()) return log_.fail("Unrecognized key");
        const std::string name = key_.isDsa() ? "DSA signature" : "ECC signature";
        const std::string end = overAttributes_ ? "." : "..";
        const SignatureCheck check = key_.verifyHash(signer_.signature, digest, {.hash = hash}, log_);
        if (check == SignatureCheck::Unusable) return log_.fail("Failed to verify " + name + end);
        if (check == SignatureCheck::Invalid) return log_.fail(name + " is invalid" + end);
        log_.LogInfo(name + " verified" + end);
        return true;
    }

    bool checkPss(ByteView digest, HashId hash) const {
        // PSS gives back no digest to compare, so the computed one goes into the check, along with
        // the hash of the mask generation. key_.rsa() can be dereferenced because holdsFor has
        // tested the key type.
        if (!Rsa2::verifyRsaPss(signer_.signature, digest, hash, signer_.pss.maskGenHash(), *key_.rsa(), log_)) {
            return log_.fail(overAttributes_ ? "RSASSA-PSS signature of authenticated attributes is invalid."
                                             : "RSASSA-PSS signature validation failed.");
        }
        if (overAttributes_) log_.LogInfo("RSASSA-PSS signature of authenticated attributes is valid.");
        return true;
    }

    bool checkRecovered(ByteView digest) const {
        // A SHA-1 digest 00 A1 B2 and so on, 20 bytes long, may come back as the 19 bytes from A1
        // on, which then match from the second byte. One lost zero is forgiven, and only for a
        // signature over attributes; over the content the two must be equal.
        const bool matches = equalBytes(digest, signed_.recovered);
        if (!overAttributes_) return matches || log_.fail("Calculated digest does not match the decrypted digest.");
        // Some signers treat the digest as a number, and so lose a leading zero.
        if (matches || (digest[0] == 0 && equalBytes(digest.subspan(1), signed_.recovered))) {
            log_.LogInfo("Digest of authenticated attributes DER matches.");
            return true;
        }
        log_.LogError("Authenticated attributes DER digest does not match the decrypted digest.");
        log_.LogDataHex("aaDigest", digest);
        log_.LogDataLong("aaDigestSize", digest.size());
        log_.LogDataHex("unsignedSignature", signed_.recovered);
        log_.LogDataLong("unsignedSignatureSize", signed_.recovered.size());
        return false;
    }

    const SignerInfo& signer_;
    const _vnPublicKey& key_;
    const SignedDigest& signed_;
    const bool overAttributes_;
    LogBase& log_;
};

// True when the token stamps the signature.
bool reportTstInfo(const TstInfo& info, ByteView signature, const CmsReport& report, LogBase& log) {
    const HashId hash = info.imprintHash();
    report.setText("tsaPolicyId", info.policyOid);
    report.setText("messageImprint.hashAlg",
                   hash == HashId::None ? info.imprintOid : lowerAscii(_vnHash::hashNameCompact(hash)));
    report.setText("messageImprint.digest", toBase64(info.imprint));
    // An empty signature counts as no match. The report is filled in before the first return, so a
    // token that fails here is still fully described.
    const bool matches = !signature.empty() && info.stamps(signature);
    report.setFlag("messageImprint.digestMatches", matches);
    report.setText("serialNumber", toHex(info.serialNumber));
    report.setText("genTime", asnDisplayText(asn::kVisibleString, asBytes(info.genTime)));

    if (signature.empty()) return log.fail("Unable to get the signer's signature bytes.");
    if (!matches) return log.fail("imprint hash does not match the hash of the signature.");
    log.LogInfo("imprint hash is correctly equal to the hash of the signature.");
    return true;
}

}  // namespace

// Carries out one verification in four stages: choose the hashes, digest the content once, compare
// the message digests, then check the signatures. The signers and time-stamp certificates that it
// finds are written into the message, whose private members it can reach as a nested class.
class Pkcs7_SignedData::Verifier {
public:
    Verifier(Pkcs7_SignedData& message, const CmsVerification& how, LogBase& log)
        : message_(message), how_(how), log_(log) {}

    bool run(Content content);

private:
    // Unknown means that no certificate was found; such a signer neither proves nor spoils the
    // result. Failed spoils it for the whole message.
    enum class Outcome { Unknown, Failed, Verified };

    CmsReport signerReport(size_t index) const { return how_.report.member("signerInfo").item(index); }
    bool switchOn(HashId hash, std::string_view lineEnd = ".");
    void chooseListedDigests();
    bool chooseSignerDigests();
    bool checkMessageDigest(const SignerInfo& signer);
    bool signsTokenFor(const SignerInfo& signer, HashId hash, ByteView contentDigest) const;
    Outcome checkSigner(const SignerInfo& signer, const CmsReport& report);
    bool checkSignature(const SignerInfo& signer, const _vnPublicKey& key, const SignedDigest& signedDigest,
                        const CmsReport& report);
    bool processUnsignedAttributes(const SignerInfo& signer, const CmsReport& report);
    bool validateTimestampToken(ByteView der, ByteView signature, const CmsReport& report);

    Pkcs7_SignedData& message_;
    const CmsVerification& how_;
    LogBase& log_;
    // Hashes must be switched on before the content is digested, or their values are not there to
    // compare.
    ContentDigests digests_;
};

bool Pkcs7_SignedData::Verifier::run(Content content) {
    // The content is digested in a single call, so each hash that a signer may need from it has to
    // be chosen before that.
    chooseListedDigests();
    if (!chooseSignerDigests()) return false;
    if (const ByteView* bytes = std::get_if<ByteView>(&content)) {
        digests_.digest(*bytes, log_);
    } else if (!digests_.digest(*std::get<_vnDataSource*>(content), log_)) {
        return false;
    }

    bool allDigestsMatched = true;
    for (const SignerInfo& signer : message_.signerInfos_) allDigestsMatched &= checkMessageDigest(signer);

    bool anyVerified = false;
    bool anyFailed = false;
    for (size_t index = 0; index < message_.signerInfos_.size(); ++index) {
        const Outcome outcome = checkSigner(message_.signerInfos_[index], signerReport(index));
        anyVerified |= outcome == Outcome::Verified;
        anyFailed |= outcome == Outcome::Failed;
    }

    if (allDigestsMatched) {
        log_.LogInfo("All digests verified.");
    } else {
        log_.LogError("One more more digests did not match.");
    }
    // At least one signer must verify and none may fail. One verified and one unknown signer pass
    // this test; two unknown ones do not, nor does one verified with one failed. A message without
    // signers ends here too, as anyVerified stays false.
    if (!anyVerified || anyFailed) return log_.fail("Failed to verify signature.");
    // A digest mismatch fails the message even if the signatures hold, since a signature over
    // attributes does not cover the content directly.
    return allDigestsMatched;
}

bool Pkcs7_SignedData::Verifier::switchOn(HashId hash, std::string_view lineEnd) {
    if (hash == HashId::None || !digests_.switchOn(hash)) return false;
    log_.LogInfo("Computing " + _vnHash::hashNameCompact(hash) + " message digest" + std::string(lineEnd));
    return true;
}

void Pkcs7_SignedData::Verifier::chooseListedDigests() {
    const CmsReport list = how_.report.member("digestAlgorithms");
    for (const std::string& oid : message_.digestAlgorithms_) {
        const HashId hash = listedHash(oid);
        if (hash == HashId::None) {
            list.nextItem().setText(oid);
            log_.LogError("Unsupported PKCS7 digest algorithm.");
            log_.LogData("digestOid", oid);
        } else if (switchOn(hash, hash == HashId::Sha256 ? ".." : ".")) {
            list.nextItem().setText(_vnHash::hashIdToName(hash));
        }
    }
}

// The list of the message is only a hint: what a signer uses is computed whether it is listed or not.
bool Pkcs7_SignedData::Verifier::chooseSignerDigests() {
    for (size_t index = 0; index < message_.signerInfos_.size(); ++index) {
        const SignerInfo& signer = message_.signerInfos_[index];
        signer.toJson(signerReport(index), log_);
        // checkMessageDigest takes the value of this hash without asking whether it exists, so an
        // unsupported algorithm has to stop the run here. A signer without a message digest is let
        // through, as that comparison is then not made.
        if (!signer.messageDigest.empty() && ContentDigests::supportedHash(signer.digestAlgOid) == HashId::None) {
            log_.LogInfo("Unrecognized sigInfo digest algorithm");
            log_.LogData("sigInfoDigestAlgOid", signer.digestAlgOid);
            return false;
        }
        // listedHash serves here so that a signer naming SHA-1 with RSA gets its SHA-1 computed,
        // which a signature over the content needs.
        switchOn(listedHash(signer.digestAlgOid));
        // With PSS and no attributes the signature covers the content under the PSS hash, which
        // may differ from the signer's digest algorithm. With attributes, digestOfAttributes does
        // its own hashing and needs nothing more from the content.
        if (signer.usesPss() && signer.signedAttrs.empty()) switchOn(listedHash(pssHashOid(signer)));
    }
    return true;
}

bool Pkcs7_SignedData::Verifier::checkMessageDigest(const SignerInfo& signer) {
    log_.LogData("signerDigestAlgOid", signer.digestAlgOid);
    log_.LogDataLong("messageDigestSize", signer.messageDigest.size());
    if (signer.messageDigest.empty()) {
        log_.LogError("SignerInfo message digest is empty.");
        // Signed attributes without a message digest fail, because nothing would then tie the
        // signature to the content.
        return signer.signedAttrs.empty();  // then the signature is over the content itself
    }
    const HashId hash = ContentDigests::supportedHash(signer.digestAlgOid);
    if (hash == HashId::Sha256) {
        log_.LogDataLong("sigInfo_messageDigest_len", signer.messageDigest.size());
        log_.LogDataHex("sigInfo_messageDigest", signer.messageDigest);
    }
    const DigestValue computed = digests_.valueOf(hash).value();
    if (equalBytes(computed, signer.messageDigest) || signsTokenFor(signer, hash, computed)) return true;
    if (hash == HashId::Sha1) {
        log_.LogDataHex("computedHash", computed);
        log_.LogDataHex("receivedHash", signer.messageDigest);
    }
    return log_.fail(_vnHash::hashNameCompact(hash) + " message digest does not match.");
}

// A time-stamp token verifies against the data that it stamps, provided that its TSTInfo is what was signed.
bool Pkcs7_SignedData::Verifier::signsTokenFor(const SignerInfo& signer, HashId hash, ByteView contentDigest) const {
    const std::optional<TstInfo>& info = message_.tstInfo_;
    if (!info || hash == HashId::Md5 || hash == HashId::Md2) return false;
    // Say the caller passes the stamped file: its digest equals the imprint but not the signer's
    // message digest, which is that of the embedded TSTInfo. Both links must hold, file to imprint
    // and TSTInfo to message digest, under the same hash, and the signer must name TSTInfo as the
    // content type.
    return info->imprintHash() == hash && equalBytes(info->imprint, contentDigest) &&
           signer.contentType == cms::kTstInfo &&
           equalBytes(signer.messageDigest, _vnHash::hashBytes(message_.content(), hash));
}

auto Pkcs7_SignedData::Verifier::checkSigner(const SignerInfo& signer, const CmsReport& report) -> Outcome {
    LogContextExitor context(log_, "Signer");
    const Ref<Certificate> certificate = signer.getSignerInfoCert(how_.sysCerts, log_);
    if (!certificate) {
        log_.LogInfo("Cannot find the signing certificate.");
        return Outcome::Unknown;
    }
    const _vnPublicKey* key = certificate->getCertPublicKey(log_);
    if (!key) {
        log_.LogInfo("Failed to get public key..");
        return Outcome::Failed;
    }
    const auto signedDigest = signer.usesPss() ? SignedDigest{pssHashOid(signer)} : unsignSignature(signer, *key, log_);
    if (!signedDigest) {
        log_.LogInfo("Failed to unsign digest.");
        return Outcome::Failed;
    }
    if (key->isDsa()) log_.LogInfo("Verifying DSA signature...");
    if (key->isEcc()) log_.LogInfo("Verifying ECC signature...");
    log_.LogData("digestOid", signedDigest->oid);

    const bool signatureHolds = checkSignature(signer, *key, *signedDigest, report);
    // A signer counts as one only once its signature holds.
    if (signatureHolds) message_.foundSigners_.push_back({certificate, signer.signingTime});
    // The call stands on the left of the || so that tokens are checked and reported even when
    // cades does not ask for it; a bad token then does not count against the signer. It runs after
    // a failed signature too.
    const bool tokensHold = processUnsignedAttributes(signer, report) || !how_.cades.validateTimestampTokens();
    return signatureHolds && tokensHold ? Outcome::Verified : Outcome::Failed;
}

bool Pkcs7_SignedData::Verifier::checkSignature(const SignerInfo& signer, const _vnPublicKey& key,
                                                const SignedDigest& signedDigest, const CmsReport& report) {
    const bool overAttributes = !signer.signedAttrs.empty();
    LogContextExitor context(log_, overAttributes ? "authenticatedAttributes" : "noAuthenticatedAttributes");
    // The attributes are entered in the report before the signature is checked, so their presence
    // there says nothing about its validity.
    for (const CmsAttribute& attribute : readCmsAttributes(signer.signedAttrs)) {
        processAuthAttr(attribute, attributeReport(report, true, attribute.oid));
    }
    const HashId hash = ContentDigests::supportedHash(signedDigest.oid);
    if (hash == HashId::None) {
        log_.LogError("Unrecognized signature digest OID");
        log_.LogData("digestOID", signedDigest.oid);
        return false;
    }
    // Signed attributes are hashed here from their encoded bytes; their message digest, compared
    // in checkMessageDigest, links them to the content. Without them the digest taken in run is
    // used, and if the signature's hash was not switched on there is none, which ends in the
    // failure below.
    const auto digest = overAttributes ? digestOfAttributes(signer.signedAttrs, hash) : digests_.valueOf(hash);
    if (!digest) return log_.fail("Calculated digest does not match the decrypted digest.");
    return SignatureTest(signer, key, signedDigest, log_).holdsFor(*digest, hash);
}

// False when a time-stamp token does not hold.
bool Pkcs7_SignedData::Verifier::processUnsignedAttributes(const SignerInfo& signer, const CmsReport& report) {
    if (signer.unsignedAttrs.empty()) return true;
    LogContextExitor context(log_, "unauthenticatedAttributes");
    bool tokensHold = true;
    for (const CmsAttribute& attribute : readCmsAttributes(signer.unsignedAttrs)) {
        const CmsReport place = attributeReport(report, false, attribute.oid);
        processUnauthAttr(attribute, place);
        if (attribute.oid == cms::kTimestampToken) {
            // A token stamps the signature value and not the content. Each token resets
            // timestampCerts_, so what remains afterwards comes from the last one.
            tokensHold &= validateTimestampToken(attribute.value, signer.signature, place);
        }
    }
    return tokensHold;
}

bool Pkcs7_SignedData::Verifier::validateTimestampToken(ByteView der, ByteView signature, const CmsReport& report) {
    LogContextExitor context(log_, "validateTimestampToken");
    message_.timestampCerts_.reset();
    // A token can have tokens among the attributes of its own signers, and verifying it then comes
    // back here with the depth one higher. The outermost message is at 0, so tokens are followed
    // from depths 0 to 7 and refused at 8.
    if (how_.tokenDepth >= kMaxTokenDepth) return log_.fail("Time-stamp tokens are nested too deeply.");
    Pkcs7 loaded;
    // The finder is the one used for the verification below, so the certificates that the token
    // carries can be found for its signers. The bytes of der have to stay valid while loaded is in
    // use, as Pkcs7 keeps views into them.
    if (!loaded.loadPkcs7Der(der, {.bareContentType = CmsType::SignedData, .sysCerts = &how_.sysCerts}, log_)) {
        return log_.fail("Failed to create PKCS7 from DER.");
    }
    Pkcs7_SignedData* token = loaded.signedData();
    if (!token) return log_.fail("The timestamp token is not a CMS SignedData.");

    const CmsVerification nested{how_.cades, how_.sysCerts, report.member("verify"), how_.tokenDepth + 1};
    const bool verified = token->verifySignature(token->content(), nested, log_);
    report.setFlag("timestampSignatureVerified", verified);
    // Set even if the verification failed: a list that is there but empty means that the token was
    // read and none of its signatures held, while an absent list means that no token was read.
    CertList& authorities = message_.timestampCerts_.emplace();
    for (const FoundSigner& authority : token->foundSigners_) authorities.push_back(authority.certificate);

    bool stampsSignature = false;
    if (verified && token->tstInfo_) {
        stampsSignature = reportTstInfo(*token->tstInfo_, signature, report.member("tstInfo"), log_);
        LogContextExitor infoContext(log_, "TstInfo", log_.verbose());
        if (log_.verbose()) logDerAsXml(token->content(), log_);
    } else if (verified) {
        log_.LogError("The timestamp token holds no TSTInfo.");
    }
    log_.LogDataLong("timestampTokenValidated", int{verified});
    // A token can verify and still stamp something else. The log then shows
    // timestampTokenValidated as 1 while the result is false.
    return stampsSignature;
}

bool Pkcs7_SignedData::verifySignature(Content content, const CmsVerification& how, LogBase& log) {
    LogContextExitor context(log, "verifySignature");
    // checkSigner appends to foundSigners_, so without this a second verification would keep the
    // signers of the first.
    foundSigners_.clear();
    timestampCerts_.reset();
    log.LogDataLong("numSigners", signerInfos_.size());
    log.LogDataLong("numDigestAlgorithms", digestAlgorithms_.size());
    if (fromConstructed_) how.report.setFlag("useConstructedOctets", true);
    return Verifier(*this, how, log).run(content);
}

}  // namespace vantrel
