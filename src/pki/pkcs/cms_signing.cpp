/*
 * Builds a SignedData message, either from scratch or by adding a signer to an existing one. The
 * creating functions differ in how they come by the digest, then share one builder that makes the
 * SignerInfos, collects certificates and wraps the content from the inside out. Co-signing cuts
 * the old message into views, takes hash and digest from its first signer, and puts the pieces
 * together again around the longer signer list. Failures are logged and come back as an empty
 * optional, so no partial message is returned.
 */
#include "pki/pkcs/cms_signing.h"

#include "crypto/hash/hash.h"
#include "pki/pkcs/cms_algorithms.h"
#include "pki/pkcs/cms_attributes.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/content_info.h"
#include "pki/pkcs/embedded_certificates.h"
#include "pki/pkcs/signer_writer.h"

namespace vantrel {
namespace {

// Shared by the three creating functions, so that their log entries stand under the same context
// whichever way the content came in.
constexpr std::string_view kSigningContext = "createPkcs7Signature";

// One card that cannot do it turns PSS off for all signers.
bool choosePss(const CertList& signers, bool wanted, LogBase& log) {
    for (const Ref<Certificate>& certificate : signers) {
        const auto key = certificate->privateKey();
        // Leaves the choice as it is when PSS is off already, the certificate has no key at hand,
        // the key is a software key, or the card can do PSS. Testing `wanted` first also keeps the
        // message below from being logged twice.
        if (!wanted || !key || key->isPrivateKey() || key->externalKey()->supportsPss()) continue;
        log.LogInfo("This card does not support PSS.  Using PKCSv1_5 instead.");
        wanted = false;
    }
    return wanted;
}

// Runs before any content is hashed: a hash without an algorithm identifier could not be named in
// the message, so the work would be wasted.
bool checkHash(HashId hash, LogBase& log) {
    log.LogData("hashAlgorithm", _vnHash::hashIdToName(hash));
    return !_vnHash::hashIdToAlgId(hash).empty() || log.fail("The hash algorithm cannot be used in a CMS signature.");
}

// Makes the inner SEQUENCE of content type and optional content. Enclosing goes from the inside
// out: the octets, then [0], then the SEQUENCE with the type in front. For a detached signature
// there is no [0] element at all, which is how a reader tells it from attached content that is
// empty.
EnclosedContent encapsulate(std::optional<ByteView> content, const _clsCades& cades, LogBase& log) {
    EnclosedContent message;
    if (content) {
        // Any one of these four settings is enough to switch to the chunked form.
        const bool inChunks = cades.constructedOctetsOption() || writesConstructedOctets() ||
                              cades.signingAttrsHaveIcpBrasil() || log.hasUncommonOption("UseConstructedOctets");
        if (log.verbose()) {
            log.LogInfo(inChunks ? "Using ASN.1 constructed octets for data in 1.2.840.113549.1.7.1."
                                 : "Using ASN.1 octet string for data in 1.2.840.113549.1.7.1.");
        }
        message = {*content, inChunks ? EnclosedContent::Form::Chunks : EnclosedContent::Form::OctetString};
        message.enclose(asn::context(0));
    }
    DerWriter type;
    type.oid(cades.digestDataOption() ? cms::kDigestedData : cms::kData);
    message.enclose(asn::kSequence, type.bytes());
    return message;
}

// The digest must already be that of the content under `how.hash`; it is not computed or compared
// here. A `content` without a value means detached, while one that is present but empty is still
// attached.
std::optional<DataBuffer> buildSignedData(ByteView digest, std::optional<ByteView> content, const CertList& signers,
                                          const CmsSigning& how, LogBase& log) {
    const SignerChoices choices{digest, how.hash, choosePss(signers, how.usePss, log), how.cades.includeAlgIdNull(log)};
    log.LogDataLong("isDetachedSignature", int{!content});
    if (content) log.LogDataLong("dataContentSize", content->size());
    log.LogDataLong("numSigningCerts", signers.size());

    DerWriter signerInfos;
    // Starting from the list being non-empty makes a call without signers fail, instead of giving
    // a message that nobody signed.
    bool allSigned = !signers.empty();
    // `&=` does not short-circuit, so the signers after a failed one are still tried and can log
    // their own problems before the whole call fails.
    for (const Ref<Certificate>& signer : signers) allSigned &= addSignerInfo(signerInfos, *signer, choices, how, log);
    if (!allSigned) return log.fail("Failed to create one or more SignerInfos...");
    EmbeddedCertificates certificates(how, log);
    if (!certificates.addSigners(signers)) return std::nullopt;

    DerWriter opening;
    // The version follows the content type that encapsulate() writes, so both have to test the
    // same option.
    opening.integer(how.cades.digestDataOption() ? 3 : 1);
    opening.set([&] { writeDigestAlgorithm(opening, how.hash, choices.includeNull); });
    // What follows the content, in the order that SignedData prescribes: certificates under [0],
    // then the SET of signers.
    DerWriter closing;
    closing.primitive(asn::context(0), certificates.elements());
    closing.primitive(asn::kSet, signerInfos.bytes());
    EnclosedContent message = encapsulate(content, how.cades, log);
    message.enclose(asn::kSequence, opening.bytes(), closing.bytes());
    return message.finish(cms::kSignedData);
}

// A SignedData cut where a co-signer adds to it.
struct ExistingMessage {
    ByteView opening;  // the version, the digest algorithms and the content
    ByteView certificates;
    ByteView revocationLists;  // the whole element
    ByteView signerInfos;
    std::optional<CmsOctets> content;  // when it is attached
};

// Steps through the ContentInfo and its [0] wrapper, and returns a reader placed at the version
// field of the SignedData.
std::optional<DerReader> enterSignedData(ByteView message, LogBase& log) {
    DerReader in = DerReader(message).sequence();
    if (!in.hasMore()) return log.fail("No ContentType (Object-Identifier) found in CMS.");
    const std::string oid = in.oid();
    if (!in.ok()) return log.fail("No ContentType (Object-Identifier) found in CMS..");
    if (oid != cms::kSignedData) {
        log.LogError("The ContentInfo OID must equal 1.2.840.113549.1.7.2 (SignedData)");
        log.LogData("oid", oid);
        return std::nullopt;
    }
    DerReader wrapper = in.context(0);
    if (!in.ok()) return log.fail("No ContextSpecific found in CMS.");
    const DerReader signedData = wrapper.sequence();
    if (!in.ok()) return log.fail("No SignedData found in CMS.");
    return signedData;
}

// Splits the message without decoding more than it must. The parts other than the content are
// views into `message`, which has to stay alive while they are used.
std::optional<ExistingMessage> cutMessage(ByteView message, LogBase& log) {
    std::optional<DerReader> in = enterSignedData(message, log);
    if (!in) return std::nullopt;
    ExistingMessage parts;
    const ByteView fields = in->remaining();
    in->integer();
    in->element(asn::kSet);
    DerReader info = in->sequence();
    info.oid();
    // A detached message has no [0] here, and `content` then stays without a value; coSign() takes
    // that as having nothing to compare the digest with.
    if (std::optional<DerReader> wrapper = info.optional(asn::context(0))) parts.content.emplace().readAll(*wrapper);
    // The length of the opening is what has been consumed so far: if 5000 bytes of fields had 1200
    // left, it is the first 3800. This has to come before the certificates are read, or they would
    // be counted in too.
    parts.opening = fields.first(fields.size() - in->remaining().size());
    parts.certificates = in->element(asn::context(0)).content;
    if (!in->ok()) return log.fail("No certificates found in SignedData.");
    // Kept with its header, because it is written back as it stands; certificates and signers are
    // kept as bare contents, since more elements join them and need a new header.
    if (const auto lists = in->optionalElement(asn::context(1))) parts.revocationLists = lists->raw;
    parts.signerInfos = in->element(asn::kSet).content;
    if (!in->finished()) return log.fail("No SignerInfos found.");
    return parts;
}

// Reads the first SignerInfo alone; later signers are not looked at. `usePss` is left at its
// default for the caller to fill in.
std::optional<SignerChoices> choicesOfFirstSigner(ByteView signerInfos, LogBase& log) {
    DerReader in = DerReader(signerInfos).sequence();
    if (!in.ok()) return log.fail("Needs one or more existing signatures to CoSign.");
    in.skip();  // version
    in.skip();  // sid
    if (!in.hasMore()) return log.fail("Existing (1st) SignerInfo has no DigestAlgorithm");
    const AsnAlgorithm algorithm = in.algorithm();
    if (!in.ok()) return log.fail("Existing (1st) SignerInfo has invalid DigestAlgorithm OID");
    SignerChoices choices{.hash = _vnHash::oidToHashId(algorithm.oid)};
    if (choices.hash == HashId::None) {
        log.LogError("Existing (1st) SignerInfo has unrecognizable DigestAlgorithm OID");
        log.LogData("oid", algorithm.oid);
        return std::nullopt;
    }
    log.LogData("existingOid", algorithm.oid);
    log.LogData("hashAlg", _vnHash::hashIdToName(choices.hash));
    // True just when a parameters element is present and counts as no parameters, so that the new
    // signer writes its digest algorithm in the same form as the first.
    choices.includeNull = !algorithm.parameters.empty() && algorithm.hasNoParameters();

    // The digest can be had only from the signed attributes, so a first signer that signed the
    // content directly, without them, is refused.
    const ByteView attributes = in.element(asn::context(0)).content;
    if (!in.ok()) return log.fail("Existing (1st) SignerInfo has invalid authenticated attributes");
    const ByteView value = findAttributeValue(readCmsAttributes(attributes), cms::kMessageDigest);
    if (value.empty()) return log.fail("MessageDigest authenticated attribute contains no digest.");
    // The attribute value is a whole element, so its OCTET STRING header has to come off to reach
    // the digest itself.
    choices.digest = DerReader(value).octetString();
    if (choices.digest.empty()) return log.fail("MessageDigest authenticated attribute contains no content.");
    log.LogDataBase64("digest", choices.digest);
    return choices;
}

}  // namespace

std::optional<DataBuffer> createPkcs7Signature(ByteView content, CmsContent placement, const CertList& signers,
                                               const CmsSigning& how, LogBase& log) {
    LogContextExitor context(log, kSigningContext);
    if (!checkHash(how.hash, log)) return std::nullopt;
    const auto attached = placement == CmsContent::Attached ? std::optional(content) : std::nullopt;
    return buildSignedData(_vnHash::hashBytes(content, how.hash), attached, signers, how, log);
}

std::optional<DataBuffer> createPkcs7Signature(_vnDataSource& content, CmsContent placement, const CertList& signers,
                                               const CmsSigning& how, LogBase& log) {
    LogContextExitor context(log, kSigningContext);
    if (!checkHash(how.hash, log)) return std::nullopt;
    const bool attached = placement == CmsContent::Attached;
    // Filled while hashing, and only for attached content, so that the source is read once. The
    // builder gets a view of it, which is why it lives here until the message is finished.
    DataBuffer copy;
    DataBuffer digest;
    if (!_vnHash::hashDataSource(content, how.hash, attached ? &copy : nullptr, digest, how.progress, log)) {
        return log.fail("Failed to digest data for PKCS7 signature.");
    }
    return buildSignedData(digest, attached ? std::optional(copy.view()) : std::nullopt, signers, how, log);
}

std::optional<DataBuffer> createPkcs7SignatureOfDigest(ByteView digest, const CertList& signers, const CmsSigning& how,
                                                       LogBase& log) {
    LogContextExitor context(log, kSigningContext);
    if (!checkHash(how.hash, log)) return std::nullopt;
    // With the digest alone there is nothing to embed, so the result is always detached.
    return buildSignedData(digest, std::nullopt, signers, how, log);
}

// The hash is not checked against `how.hash`, as the creating functions do: it comes from the
// first signer.
std::optional<DataBuffer> coSign(ByteView message, const Ref<Certificate>& signer, const CmsSigning& how,
                                 LogBase& log) {
    LogContextExitor context(log, "coSign");
    const bool usePss = choosePss({signer}, how.usePss, log);
    const std::optional<ExistingMessage> existing = cutMessage(message, log);
    if (!existing) return std::nullopt;
    EmbeddedCertificates certificates(how, log);
    // Has to precede addCoSigner(), so that a certificate the message already holds is recognized
    // and not embedded again.
    certificates.keepExisting(existing->certificates);
    if (!certificates.addCoSigner(signer)) return std::nullopt;

    std::optional<SignerChoices> choices = choicesOfFirstSigner(existing->signerInfos, log);
    if (!choices) return std::nullopt;
    // A co-signer signs the first signer's digest, so it must be that of the content it is shown.
    if (existing->content &&
        !equalBytes(_vnHash::hashBytes(existing->content->bytes(), choices->hash), choices->digest)) {
        return log.fail("The message digest of the existing signer does not match the content.");
    }
    choices->usePss = usePss;
    DerWriter signerInfos;
    // The earlier SignerInfos go in byte for byte, ahead of the new one, so their signatures stay
    // as they were made.
    signerInfos.raw(existing->signerInfos);
    if (!addSignerInfo(signerInfos, *signer, *choices, how, log)) return std::nullopt;

    DerWriter closing;
    closing.primitive(asn::context(0), certificates.elements());
    closing.raw(existing->revocationLists);
    closing.primitive(asn::kSet, signerInfos.bytes());
    // The opening is reused unchanged, its digest algorithms included: the co-signer uses the
    // first signer's hash and adds none of its own. It consists of complete elements, hence the
    // form that adds no header; the SEQUENCE around it is written anew because its length has
    // grown.
    EnclosedContent extended(existing->opening, EnclosedContent::Form::Encoded);
    extended.enclose(asn::kSequence, {}, closing.bytes());
    return extended.finish(cms::kSignedData);
}

}  // namespace vantrel
