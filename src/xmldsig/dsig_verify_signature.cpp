// The check of a signature's value over its canonical SignedInfo.
#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "xml/xml_canon.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"
#include "xmldsig/dsig_algorithms.h"
#include "xmldsig/dsig_verifier.h"

namespace vantrel {
namespace {

// A null node, a missing attribute and an empty attribute all come back as an empty string, so
// callers test for emptiness alone and may pass the unchecked result of getChildWithTag.
std::string attributeOf(const TreeNode* node, std::string_view name) {
    const std::string* const value = node ? node->getAttributeValueByName(name) : nullptr;
    return value ? *value : std::string();
}

// The prefix list stays one space-separated string here and is split by canonicalSignedInfo; it is
// empty when the method has no InclusiveNamespaces child.
struct CanonicalizationMethod {
    std::string algorithm;
    std::string prefixList;
};

// Nothing is returned only when the element itself is absent. A missing Algorithm attribute passes
// through as an empty string.
std::optional<CanonicalizationMethod> canonicalizationMethodOf(const TreeNode& signedInfo, LogBase& log) {
    const TreeNode* const method = signedInfo.getChildWithTag("*:CanonicalizationMethod");
    if (!method) {
        log.LogData("childNotFound", "*:CanonicalizationMethod");
        return std::nullopt;
    }
    const TreeNode* const inclusive = method->getChildWithTag("*:InclusiveNamespaces");
    return CanonicalizationMethod{attributeOf(method, "Algorithm"), attributeOf(inclusive, "PrefixList")};
}

// The mask generation hash of PSS follows the digest hash, so a single hash from the method URI
// drives both. The caller picks rawNumbers, because the key types differ in how the signature
// value is laid out.
SignatureOptions optionsFor(const DSigSignatureMethod& method, bool rawNumbers) {
    SignatureOptions how;
    how.hash = method.hash;
    how.usePss = method.pss;
    how.mgfHash = method.hash;
    how.rawNumbers = rawNumbers;
    return how;
}

}  // namespace

// Works on text at a byte offset, not on the tree: the tree supplies only the method and its
// prefixes, while parts.signedInfoLoc says where canonicalization starts. That offset counts from
// the start of xml_, so each branch that canonicalizes a smaller fragment must first rebase it.
bool DSigVerifier::canonicalSignedInfo(const SignatureParts& parts, std::string& out, LogBase& log) {
    LogNull quiet;
    const TreeNode* const info = signedInfo(log);
    if (!info) return false;
    const std::optional<CanonicalizationMethod> method = canonicalizationMethodOf(*info, log);
    if (!method) return log.fail("Unable to get SignedInfo CanonicalizationMethod.");
    XmlCanon canon;
    // Two spaces in a row give an empty piece, which must not end up as an inclusive prefix.
    for (const std::string_view prefix : split(method->prefixList, ' ')) {
        if (!prefix.empty()) canon.inclusivePrefixes.emplace_back(prefix);
    }
    // "xml-exc-c14n" does not contain "xml-c14n", so the exclusive form needs its own test.
    // "xml-c14n11" does contain it, so the check further down accepts both inclusive versions and
    // reports only other URIs.
    if (containsSubstring(method->algorithm, "xml-exc-c14n")) {
        canon.algorithm = XmlCanonAlgorithm::kExclusive;
    } else {
        canon.algorithm = containsSubstring(method->algorithm, "xml-c14n11") ? XmlCanonAlgorithm::kInclusive11
                                                                             : XmlCanonAlgorithm::kInclusive;
        if (!containsSubstring(method->algorithm, "xml-c14n")) {
            log.LogError("Unrecognized canonicalization method.");
            log.LogData("canonicalizationMethod", method->algorithm);
        }
    }
    canon.withComments = containsSubstringNoCase(method->algorithm, "WithComments");
    canon.processPis = false;
    if (flags_.sortBug()) {
        log.LogInfo(kSortBugInfo);
        canon.qnameAttrSort = true;
    }
    canon.emitInheritedNamespaces = !flags_.skXmlSignedDoc;

    // The offset must lie beyond dteOffset, or the unsigned subtraction would wrap. With dteOffset
    // 1200 and the SignedInfo at 1500, canonicalization starts at 300 within dteXml.
    if (flags_.chileDte && !flags_.dteXml.empty() && flags_.dteOffset != 0 && parts.signedInfoLoc > flags_.dteOffset) {
        if (!canon.xmlCanonicalize(flags_.dteXml, "", parts.signedInfoLoc - flags_.dteOffset, out, log)) {
            return log.fail(
                "Failed to canonicalize the SignedInfo fragment of the Chilean tax authority's (www.sii.cl) DTE.");
        }
    } else if (!flags_.dodaFragment) {
        if (!canon.xmlCanonicalize(xml_, "", parts.signedInfoLoc, out, log)) {
            return log.fail("Failed to canonicalize SignedInfo fragment.");
        }
    } else {
        // The offset is rebased to the '<' of the opening doda tag, so the fragment has to begin
        // with that tag. With the tag at 100 and the SignedInfo at 350, the start is 250. A
        // missing tag, or a SignedInfo before it, fails before the subtraction is made.
        const size_t doda = xml_.find("<doda>");
        const std::string_view fragment = getBetweenOpt(xml_, "<doda>", "</doda>", true);
        if (doda == std::string::npos || parts.signedInfoLoc < doda ||
            !canon.xmlCanonicalize(fragment, "", parts.signedInfoLoc - doda, out, log)) {
            return log.fail("Failed to canonicalize doda SignedInfo fragment.");
        }
    }
    if (log.verbose()) log.LogData("canonicalizedSignedInfo", out);
    return true;
}

// Relies on verifySignature having established that a signature and its single SignedInfo exist;
// neither pointer is tested again here.
bool DSigVerifier::checkSignatureValue(std::string_view canonical, LogBase& log) {
    const TreeNode* const selected = signature();
    const TreeNode* const valueNode = selected->getChildWithTag("*:SignatureValue");
    std::string valueText = valueNode ? valueNode->getContent() : std::string();
    // Carriage returns written as character references must go before decoding: their "13" and
    // "xD" are letters of the base64 alphabet and would be decoded as data.
    replaceAllOccurances(valueText, "&#13;", "");
    replaceAllOccurances(valueText, "&#xD;", "");
    if (trimmed(valueText).empty()) return log.fail("Unable to find the SignatureValue element.");
    const DataBuffer signatureBytes = decodeBase64(valueText);
    if (signatureBytes.empty()) return log.fail("Failed to decode base64 SignatureValue.");

    LogNull quiet;
    const TreeNode* const info = signedInfo(quiet);
    const TreeNode* const methodNode = info->getChildWithTag("*:SignatureMethod");
    const std::string uri = attributeOf(methodNode, "Algorithm");
    // An absent SignatureMethod also gives an empty URI, so past this line methodNode is not null
    // and can be searched for HMACOutputLength.
    if (uri.empty()) return log.fail("Unable to location the SignatureMethod algorithm within the SignedInfo.");
    log.LogData("SignatureMethod", uri);
    const DSigSignatureMethod method = parseSignatureMethod(uri);
    // Without a known hash nothing would be digested, and an empty digest needs no private key to sign.
    if (method.hash == HashId::None) return log.fail("Hash algorithm not implemented yet by Vantrel.");
    if (method.keyType == DSigKeyType::Unsupported) return log.fail("Key type not implemented yet by Vantrel.");
    // Only the public key branches use this digest. The HMAC branch starts again from the
    // canonical bytes, since the key has to enter the hashing itself.
    const DigestValue digest = _vnHash::hashBytes(asBytes(canonical), method.hash);

    if (method.keyType == DSigKeyType::Hmac) {
        if (hmacKey_.empty()) return log.fail("No HMAC key available to verify signature.");
        const TreeNode* const outputLength = methodNode->getChildWithTag("*:HMACOutputLength");
        if (outputLength) {
            const std::string bits(trimmed(outputLength->getContent()));
            // A shortened HMAC is as good as none: of length 0 it matches anything.
            if (bits != std::to_string(_vnHash::hashLen(method.hash) * 8)) {
                log.LogError("An HMACOutputLength shorter than the hash is refused.");
                log.LogData("HMACOutputLength", bits);
                return false;
            }
        }
        DataBuffer mac;
        if (!Hmac::doHmacToDb(asBytes(canonical), hmacKey_, method.hash, mac, log))
            return log.fail("HMAC verify failed.");
        // The comparison takes a time that does not depend on where the first difference lies.
        if (!constantTimeEqual(mac, signatureBytes)) return log.fail("HMAC validation failed.");
        return true;
    }

    const std::vector<_vnPublicKey> keys = candidateKeys(false, log);
    if (keys.empty()) return log.fail("No public key available to verify signature.");
    if (method.keyType == DSigKeyType::Rsa) {
        log.LogDataLong("numRsaKeys", keys.size());
        // The first key that can carry out the check decides. Keys of another type and keys
        // reported as Unusable are passed over, but an invalid result ends the loop. With an EC
        // key, an unusable RSA key and a fitting RSA key, the third one settles the outcome.
        for (const _vnPublicKey& key : keys) {
            if (!key.isRsa()) {
                log.LogError("Public key is not an RSA key.");
                continue;
            }
            const SignatureCheck check = key.verifyHash(signatureBytes, digest.view(), optionsFor(method, false), log);
            if (check == SignatureCheck::Unusable) {
                log.LogInfo("Not the correct key.");
                continue;
            }
            if (check == SignatureCheck::Valid) {
                log.LogInfo("The RSA signature was verified.");
                return true;
            }
            log.LogError("RSA verify hash found the signature to be invalid.");
            log.LogDataHex("signedInfoHash", digest.view());
            log.LogData("canonicalizedSignedInfo", canonical);
            return false;
        }
        return log.fail("RSA verify hash failed.");
    }
    const bool dsa = method.keyType == DSigKeyType::Dsa;
    log.LogDataLong(dsa ? "numDsaKeys" : "numEcdsaKeys", keys.size());
    // Unlike the RSA loop, a failed check here does not end the search: each key of the right type
    // is tried until one verifies. Single failures are therefore expected and go to the quiet log,
    // with one message at the end.
    for (const _vnPublicKey& key : keys) {
        if (dsa ? !key.isDsa() : !key.isEcc()) continue;
        // XML signatures store r and s as plain numbers side by side, so that layout is tried
        // first. Only ECDSA gets a second attempt with rawNumbers clear.
        if (key.verifyHash(signatureBytes, digest.view(), optionsFor(method, true), quiet) == SignatureCheck::Valid) {
            return true;
        }
        if (!dsa &&
            key.verifyHash(signatureBytes, digest.view(), optionsFor(method, false), quiet) == SignatureCheck::Valid) {
            return true;
        }
    }
    return log.fail(dsa ? "DSA verify hash failed." : "ECDSA verify hash found the signature to be invalid.");
}

// Both sides are written out with the same compact options, so the strings differ only if the
// parsed content does. Parsing without trimming keeps whitespace inside the slice significant. A
// slice that does not parse counts as a mismatch.
bool DSigVerifier::isSelectedSignedInfo(const SignatureParts& parts, LogBase& log) {
    // The references were checked in the tree and the value is checked over the text: both must be one SignedInfo.
    LogNull quiet;
    const TreeNode* const info = signedInfo(quiet);
    const XmlHandle located =
        parseXmlSb(std::string_view(xml_).substr(parts.signedInfoLoc, parts.signedInfoLen), {.trim = false});
    const XmlEmitOptions compact{.compact = true, .omitDecl = true};
    if (located && info && getXmlUtf8(*located, compact) == getXmlUtf8(*info, compact)) return true;
    return log.fail("The SignedInfo found in the text is not the one of the selected signature.");
}

// The order matters: the tree checks come first because later steps dereference what they
// establish, and the located SignedInfo is matched to the tree before its offsets are used. Those
// offsets index xml_, which must not change until canonicalSignedInfo is done. With
// verifyReferenceDigests clear, a true result covers the SignedInfo alone and says nothing about
// the referenced data.
bool DSigVerifier::verifySignature(bool verifyReferenceDigests, LogBase& log) {
    log.LogDataBool("verifyReferenceDigests", verifyReferenceDigests);
    log.LogDataLong("selector", selector_);
    if (!signature()) return log.fail("There are no signatures.");
    log.LogData("SignatureId", signatureId());
    if (!signedInfo(log)) return false;
    // Refused even when digests are not to be checked, since a SignedInfo without references
    // covers no content.
    if (numReferences() == 0) return log.fail("There are no references.");
    if (verifyReferenceDigests && !checkReferences(log)) return false;

    XmlSigLocate locator;
    const std::optional<SignatureParts> parts = locateSignature(locator, log);
    if (!parts) return false;
    if (!isSelectedSignedInfo(*parts, log)) return false;
    if (verifyEncapsulatedTimeStamp) {
        LogContextExitor context(log, "checkEncapsulatedTimeStamp");
        const std::string_view signatureText = std::string_view(xml_).substr(parts->signatureLoc, parts->signatureLen);
        if (log.verbose()) log.LogData("signature", signatureText);
        // A signature without this text is not failed for lacking a time stamp; the option only
        // makes an existing one count.
        if (containsSubstring(signatureText, "EncapsulatedTimeStamp") && !verifyTimeStamp(signatureText, log)) {
            return log.fail("Verification of encapsulated timestamp failed.");
        }
    }
    log.LogData("signedInfo", std::string_view(xml_).substr(parts->signedInfoLoc, parts->signedInfoLen));
    std::string canonical;
    if (!canonicalSignedInfo(*parts, canonical, log)) return false;
    return checkSignatureValue(canonical, log);
}

}  // namespace vantrel
