// XAdES SignatureTimeStamp: a time stamp over the SignatureValue, added to a signature and checked.
#include <algorithm>

#include "core/base64.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/xml_escape.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cades.h"
#include "pki/pkcs/pkcs7.h"
#include "pki/pkcs/timestamp.h"
#include "pki/pkcs/tst_info.h"
#include "pki/store/system_stores.h"
#include "xml/tree_search.h"
#include "xml/xml_canon.h"
#include "xml/xml_text.h"
#include "xmldsig/dsig_algorithms.h"
#include "xmldsig/dsig_verifier.h"

namespace vantrel {
namespace {

constexpr std::string_view kXadesNamespace = "http://uri.etsi.org/01903/v1.3.2#";
constexpr std::string_view kDsigNamespace = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kTokenPlaceholder = "ENCAP_TIMESTAMP_BASE64";

// A null node, a missing attribute and an empty attribute all give an empty string, so callers can
// chain lookups without testing each step.
std::string attributeOf(const TreeNode* node, std::string_view name) {
    const std::string* const value = node ? node->getAttributeValueByName(name) : nullptr;
    return value ? *value : std::string();
}

// The colon stays on the prefix, so that it can be pasted straight before a local name:
// "ds:Signature" gives "ds:" and "Signature" gives an empty string.
std::string prefixOf(const TreeNode* node) {
    if (!node) return {};
    const size_t colon = node->getTag().find(':');
    return colon == std::string::npos ? std::string() : node->getTag().substr(0, colon + 1);
}

/// The text content of the element that follows the first occurrence of `marker`.
std::string contentAfter(std::string_view text, std::string_view marker) {
    // This is a text scan, not a parse. In <x:Stamp a="1"> QUJD </x:Stamp> the marker "Stamp" is
    // met in the start tag, the next '>' ends that tag, the next '<' bounds the text, and the
    // result is "QUJD". A missing piece gives an empty string.
    const size_t at = text.find(marker);
    if (at == std::string_view::npos) return {};
    const size_t open = text.find('>', at);
    if (open == std::string_view::npos) return {};
    const size_t close = text.find('<', open);
    if (close == std::string_view::npos) return {};
    return std::string(trimmed(text.substr(open + 1, close - open - 1)));
}

/// The Id of the SignatureValue start tag that follows `marker`.
std::optional<std::string> signatureValueId(std::string_view text, LogBase& log) {
    const size_t at = text.find("SignatureValue");
    const size_t end = at == std::string_view::npos ? at : text.find('>', at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string tag(text.substr(at, end - at));
    // With line ends and tabs turned into blanks, the searches below need to allow for only one
    // kind of white space.
    for (char& c : tag) {
        if (c == '\r' || c == '\t' || c == '\n') c = ' ';
    }
    trimInsideSpaces(tag);
    // Together with the skipping of blanks below, this accepts blanks around the equals sign: Id =
    // "sv-1" becomes Id= "sv-1", the blank before the quote is passed over, and the result is
    // sv-1.
    replaceFirstOccurance(tag, "Id =", "Id=");
    size_t value = tag.find("Id=");
    const auto failWith = [&](std::string_view error) -> std::optional<std::string> {
        log.LogError(error);
        log.LogData("sb", tag);
        return std::nullopt;
    };
    if (value == std::string::npos) return failWith("Failed to find SignatureValue Id");
    value += 3;
    while (value < tag.size() && tag[value] == ' ') ++value;
    // Only double quotes are accepted as delimiters; an Id in single quotes ends in this error.
    if (value >= tag.size() || tag[value] != '"') return failWith("Expected open double quote");
    const size_t close = tag.find('"', value + 1);
    if (close == std::string::npos) return failWith("Expected end double quote");
    return tag.substr(value + 1, close - value - 1);
}

/// The canonical SignatureValue, with LF line ends.
std::optional<std::string> canonicalSignatureValue(std::string_view xml, std::string_view id, bool exclusive,
                                                   LogBase& log) {
    XmlCanon canon;
    canon.algorithm = exclusive ? XmlCanonAlgorithm::kExclusive : XmlCanonAlgorithm::kInclusive;
    std::string out;
    if (!canon.xmlCanonicalize(xml, id, 0, out, log)) return std::nullopt;
    replaceAllOccurances(out, "\r\n", "\n");
    return out;
}

/// The Ids that the References name within the document.
std::vector<std::string> referencedIds(const TreeNode* signedInfo) {
    std::vector<std::string> ids;
    // A null SignedInfo skips the loop and gives no Ids. Otherwise the walk ends at the first
    // index that has no Reference.
    for (size_t index = 0; signedInfo; ++index) {
        const TreeNode* const reference = signedInfo->getNthChildWithTag(index, "*:Reference");
        if (!reference) break;
        const std::string uri(trimmed(attributeOf(reference, "URI")));
        // Only fragment URIs name an element: "#obj-1" adds "obj-1", while an empty URI or one to
        // an outside resource adds nothing.
        if (uri.starts_with('#')) ids.push_back(uri.substr(1));
    }
    return ids;
}

/// Whether the node, or an element around it inside the signature, carries one of the Ids.
bool insideSigned(const TreeNode& node, const TreeNode& signature, const std::vector<std::string>& ids) {
    // The walk stops before the signature itself, so an Id on the Signature element does not count
    // as covering what is inside it.
    for (const TreeNode* at = &node; at && at != &signature; at = at->getParent()) {
        const std::string* const id = at->getAttributeValueByName("Id");
        if (id && std::ranges::find(ids, *id) != ids.end()) return true;
    }
    return false;
}

/// The signature's last Object, which the locator also reports.
const TreeNode* lastObject(const TreeNode& signature) {
    const TreeNode* last = nullptr;
    for (const TreeNode* child : signature.children()) {
        if (child->tagMatches("*:Object")) last = child;
    }
    return last;
}

// The place and the text of the insertion, worked out before the token is requested and carried
// out after it has arrived. The offset counts in xml_ as it stands once the SignatureValue has its
// Id, so xml_ must not change in between.
struct TimeStampPlan {
    size_t at = 0;
    std::string fragment;
    /// "<X/>" at `at` is opened around the fragment.
    bool openEmpty = false;
    std::string emptyTag;
};

}  // namespace

// Only the signature that selector_ picks is searched; a time stamp in another signature of the
// same document gives false.
bool DSigVerifier::hasEncapsulatedTimeStamp(LogBase& log) {
    log.LogDataLong("numSignatures", numSignatures());
    log.LogDataLong("selector", selector_);
    TreeNode* const selected = signature();
    if (!selected) return log.fail("No signature at the selector index.");
    if (searchForTag(*selected, nullptr, "*:EncapsulatedTimeStamp")) return true;
    return log.fail("No EncapsulatedTimestamp.");
}

// Checks two things in turn: that the token's own CMS signature holds, and that the imprint inside
// it is the hash of this signature's canonical SignatureValue. Neither is enough alone, since a
// token issued for other data would pass the first check.
bool DSigVerifier::verifyTimeStamp(std::string_view signatureText, LogBase& log) {
    LogContextExitor context(log, "verifyEncapsulatedTimeStamp");
    const std::string token = contentAfter(signatureText, "EncapsulatedTimeStamp");
    // Without token text there is nothing to check and the result is true, so a caller that
    // requires a time stamp has to ask hasEncapsulatedTimeStamp as well.
    if (token.empty()) return true;
    const DataBuffer der = decodeBase64(token);
    SystemCerts ownCerts(SystemStores::searches());
    // The object's own finder takes precedence. The local one is declared in the same scope as the
    // reference, so that it lives as long as the reference is used.
    SystemCerts& certs = finder ? *finder : ownCerts;
    Pkcs7 cms;
    if (!cms.loadPkcs7Der(der, {.sysCerts = &certs}, log))
        return log.fail("Failed to parse ASN.1 of encapsulated timestamp.");
    DataBuffer content;
    const _clsCades cades;
    if (!cms.verifyOpaqueSignature(content, cades, certs, log))
        return log.fail("Verification of encapsulated timestamp failed.");
    log.LogDataHex("extractedAsn", content);
    const std::optional<TstInfo> info = TstInfo::read(content);
    if (!info) return log.fail("Failed to decoded ASN.1 extracted from the encapsulated timestamp signature.");
    log.LogData("hashOid", info->imprintOid);
    log.LogDataBase64("expected_hash", info->imprint);

    const std::optional<std::string> id = signatureValueId(signatureText, log);
    if (!id) return false;
    log.LogData("signatureValue", contentAfter(signatureText, "SignatureValue"));
    bool exclusive = false;
    if (TreeNode* stamp = searchForTag(*signature(), nullptr, "*:SignatureTimeStamp")) {
        if (const TreeNode* method = stamp->getChildWithTag("*:CanonicalizationMethod")) {
            const std::string algorithm = attributeOf(method, "Algorithm");
            log.LogData("encapsulatedTimestampCanonMethod", algorithm);
            exclusive = containsSubstring(algorithm, "exc-");
        } else {
            log.LogInfo("Did not find CanonicalizationMethod tag.");
        }
    } else {
        log.LogInfo("Did not find SignatureTimeStamp tag.");
    }
    // The whole document is passed, not signatureText, because inclusive canonicalization also
    // takes in namespace declarations from elements around the signature.
    std::optional<std::string> canonical = canonicalSignatureValue(xml_, *id, exclusive, log);
    if (!canonical) return false;
    log.LogData("sbCanonSigValue", *canonical);
    // The token names the hash algorithm of its imprint, so the same one has to be used here.
    const HashId hash = info->imprintHash();
    log.LogData("hashAlg", _vnHash::hashName(hash));
    const DigestValue computed = _vnHash::hashBytes(asBytes(*canonical), hash);
    log.LogDataBase64("computed_hash", computed.view());
    if (equalBytes(computed.view(), info->imprint)) {
        log.LogInfo("The computed hash is equal to the expected hash.");
        return true;
    }
    // Second attempt, with CRLF in place of the LF that canonicalSignatureValue leaves. It matters
    // only if the element contains line ends, as with wrapped base64; otherwise both attempts hash
    // the same bytes.
    toCRLF(*canonical);
    const DigestValue withCrlf = _vnHash::hashBytes(asBytes(*canonical), hash);
    log.LogDataBase64("computed_hash_with_CRLF", withCrlf.view());
    if (equalBytes(withCrlf.view(), info->imprint)) {
        log.LogInfo("The computed hash is equal to the expected hash.");
        return true;
    }
    return log.fail("Computed hash not equal to the expected hash.");
}

// Works in a fixed order: locate the parts, make sure the SignatureValue has an Id, choose the
// place, fetch the token, write the result. The stamped document goes to out alone, which stays
// empty on failure. xml_ never receives the stamp, but it keeps an Id added here even if a later
// step fails.
bool DSigVerifier::addEncapsulatedTimeStamp(const JsonObject& settings, const _clsCades& cades, std::string& out,
                                            ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "addEncapsulatedTimeStamp");
    out.clear();
    TreeNode* const selected = signature();
    if (!selected) return log.fail("No signature at the selector.");
    const std::string id = signatureId();
    log.LogData("SignatureId", id);
    XmlSigLocate locator;
    locator.trackXades = true;
    std::optional<SignatureParts> located = locateSignature(locator, log);
    if (!located) return false;
    SignatureParts parts = *located;
    log.LogDataLong("m_signatureValueLoc", parts.signatureValueLoc);
    log.LogDataLong("m_qualifyingPropertiesLoc", parts.qualifyingPropertiesLoc);
    log.LogDataLong("m_unsignedPropertiesLoc", parts.unsignedPropertiesLoc);
    log.LogDataLong("m_unsignedSignaturePropertiesLoc", parts.unsignedSignaturePropertiesLoc);
    log.LogDataLong("m_signedPropertiesLoc", parts.signedPropertiesLoc);
    log.LogDataLong("m_signedPropertiesLen", parts.signedPropertiesLen);
    TreeNode* const valueNode = selected->getChildWithTag("*:SignatureValue");
    if (!valueNode) return log.fail("No SignatureValue found.");
    // Zero stands for "not found" in these offsets. That is unambiguous, because these elements
    // lie inside the Signature and so cannot begin at offset 0.
    if (parts.signatureValueLoc == 0) return log.fail("No SignatureValue location found.");

    // Canonicalization finds the SignatureValue by its Id, here and again in verifyTimeStamp, so
    // an element without one is given a random Id. The tree and xml_ must both receive it, since
    // the code below reads from both.
    std::string valueId = attributeOf(valueNode, "Id");
    if (valueId.empty()) {
        valueId = "signature-value-";
        appendRandomId(valueId);
        valueNode->addAttribute("Id", valueId);
        const size_t tagEnd = xml_.find('>', parts.signatureValueLoc);
        const std::string attribute = " Id=\"" + valueId + "\"";
        // In a self-closing tag the attribute has to go before the slash, otherwise directly
        // before the '>'.
        const size_t insertAt = xml_[tagEnd - 1] == '/' ? tagEnd - 1 : tagEnd;
        xml_.insert(insertAt, attribute);
        // The remembered location was measured before the insertion and no longer fits xml_.
        located_ = {};
        for (size_t* loc :
             {&parts.qualifyingPropertiesLoc, &parts.unsignedPropertiesLoc, &parts.unsignedSignaturePropertiesLoc,
              &parts.signedPropertiesLoc, &parts.keyInfoLoc, &parts.objectLoc}) {
            // Only offsets behind the insertion move: with 30 characters added at 500, an element
            // at 800 is now at 830, while one at 300 stays. The Signature encloses the insertion,
            // so its length grows instead.
            if (*loc > insertAt) *loc += attribute.size();
        }
        parts.signatureLen += attribute.size();
    }

    // The new elements take the prefix of the container they go into, or declare their own in a new Object.
    const std::string dsPrefix = prefixOf(selected);
    // A prefixed name relies on the declaration already in scope at the Signature. An unprefixed
    // one must declare the namespace itself, because the XAdES element around it may have another
    // default namespace.
    const std::string canonicalization =
        "<" + dsPrefix + "CanonicalizationMethod" +
        (dsPrefix.empty() ? std::string(" xmlns=\"") + std::string(kDsigNamespace) + "\"" : std::string()) +
        " Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>";
    std::string stampId;
    appendRandomId(stampId);
    const auto wrap = [](const std::string& xades, std::string_view tag, const std::string& inner) {
        return "<" + xades + std::string(tag) + ">" + inner + "</" + xades + std::string(tag) + ">";
    };
    // The builders nest: block makes the time stamp, usp wraps it in UnsignedSignatureProperties,
    // up adds UnsignedProperties, and qp adds QualifyingProperties. The container that already
    // exists decides how many of these levels are inserted.
    const auto block = [&](const std::string& xades) {
        return "<" + xades + "SignatureTimeStamp Id=\"signature-timestamp-" + stampId + "\">" + canonicalization + "<" +
               xades + "EncapsulatedTimeStamp Encoding=\"http://uri.etsi.org/01903/v1.2.2#DER\">" +
               std::string(kTokenPlaceholder) + "</" + xades + "EncapsulatedTimeStamp></" + xades +
               "SignatureTimeStamp>";
    };
    const auto usp = [&](const std::string& xades) { return wrap(xades, "UnsignedSignatureProperties", block(xades)); };
    const auto up = [&](const std::string& xades) { return wrap(xades, "UnsignedProperties", usp(xades)); };
    std::string target;
    if (!id.empty()) {
        target = id;
        // The Id goes into a quoted attribute value, where a quote or ampersand would break the
        // markup.
        escapeXmlWithQuot(target);
        target = " Target=\"#" + target + "\"";
    }
    const std::string qp = "<xades:QualifyingProperties xmlns:xades=\"" + std::string(kXadesNamespace) + "\"" + target +
                           ">" + up("xades:") + "</xades:QualifyingProperties>";

    // What a reference signs may not change: a container inside an element with a referenced Id is passed over.
    LogNull quiet;
    const std::vector<std::string> signedIds = referencedIds(signedInfo(quiet));
    const auto usable = [&](std::string_view tag) -> const TreeNode* {
        const TreeNode* const node = searchForTag(*selected, nullptr, tag);
        return node && !insideSigned(*node, *selected, signedIds) ? node : nullptr;
    };
    const auto after = [&](size_t loc) { return xml_.find('>', loc) + 1; };
    TimeStampPlan plan;
    // An element written as "<X/>" has no inside to insert into, so its start and tag name are
    // kept and it is opened at the end. For any other element the fragment goes right behind the
    // start tag and becomes the first child.
    const auto openOrAfter = [&](size_t loc, bool empty, std::string fragment, const TreeNode& container) {
        plan.fragment = std::move(fragment);
        if (empty) {
            plan.at = loc;
            plan.openEmpty = true;
            plan.emptyTag = container.getTag();
        } else {
            plan.at = after(loc);
        }
    };
    // The tests run from the innermost container outwards, so that as much existing structure as
    // possible is reused. Each one assigns container within its condition, and the prefix for the
    // new elements is read from it.
    const TreeNode* container = nullptr;
    if (parts.unsignedSignaturePropertiesLoc != 0 && (container = usable("*:UnsignedSignatureProperties"))) {
        openOrAfter(parts.unsignedSignaturePropertiesLoc, parts.unsignedSignaturePropertiesIsEmpty,
                    block(prefixOf(container)), *container);
    } else if (parts.unsignedPropertiesLoc != 0 && (container = usable("*:UnsignedProperties"))) {
        openOrAfter(parts.unsignedPropertiesLoc, parts.unsignedPropertiesIsEmpty, usp(prefixOf(container)), *container);
    } else if (parts.signedPropertiesLoc != 0 && parts.signedPropertiesLen != 0 &&
               (container = searchForTag(*selected, nullptr, "*:SignedProperties")) &&
               !insideSigned(*container->getParent(), *selected, signedIds)) {
        // Signed itself, but what follows it is not.
        plan.at = parts.signedPropertiesLoc + parts.signedPropertiesLen;
        // UnsignedProperties becomes the next sibling of SignedProperties and shares its
        // namespace, so its prefix fits.
        plan.fragment = up(prefixOf(container));
    } else if (parts.qualifyingPropertiesLoc != 0 && (container = usable("*:QualifyingProperties"))) {
        openOrAfter(parts.qualifyingPropertiesLoc, parts.qualifyingPropertiesIsEmpty, up(prefixOf(container)),
                    *container);
    } else if (const TreeNode* object = lastObject(*selected);
               parts.objectLoc != 0 && object && !insideSigned(*object, *selected, signedIds)) {
        openOrAfter(parts.objectLoc, parts.objectIsEmpty, qp, *object);
    } else {
        // A new Object, after KeyInfo or else as the signature's last child.
        std::string newObjectId;
        appendRandomId(newObjectId);
        plan.fragment =
            "<" + dsPrefix + "Object Id=\"signature-object-" + newObjectId + "\">" + qp + "</" + dsPrefix + "Object>";
        // This is one past the signature's last '>', so the backward search for '<' below meets
        // the signature's end tag and the Object lands just before it.
        const size_t signatureEnd = parts.signatureLoc + parts.signatureLen;
        plan.at = parts.keyInfoLoc != 0 && parts.keyInfoLen != 0 ? parts.keyInfoLoc + parts.keyInfoLen
                                                                 : xml_.rfind('<', signatureEnd - 1);
    }

    // This has to follow the insertion of the Id, which is part of the canonical text, and has to
    // be exclusive, because the CanonicalizationMethod in the fragment says so. Otherwise
    // verifyTimeStamp would compute a different hash.
    const std::optional<std::string> canonical = canonicalSignatureValue(xml_, valueId, true, log);
    if (!canonical) return false;
    const std::optional<DataBuffer> token =
        getTimestampToken(settings, asBytes(*canonical), cades, SystemStores::searches(), progress, log);
    if (!token) return false;
    replaceFirstOccurance(plan.fragment, kTokenPlaceholder, toBase64(*token));
    out = xml_;
    if (plan.openEmpty) {
        const size_t close = out.find("/>", plan.at);
        // Only the "/>" is replaced, so the attributes of the tag survive: <X a="1"/> becomes <X
        // a="1">, the fragment, then </X>.
        out.replace(close, 2, ">" + plan.fragment + "</" + plan.emptyTag + ">");
    } else {
        out.insert(plan.at, plan.fragment);
    }
    return true;
}

}  // namespace vantrel
