// XAdES SignatureTimeStamp: a time stamp over the SignatureValue, added to a signature and checked.
#include "core/base64.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cades.h"
#include "pki/pkcs/pkcs7.h"
#include "pki/pkcs/timestamp.h"
#include "pki/pkcs/tst_info.h"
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

std::string attributeOf(const TreeNode* node, std::string_view name) {
    const std::string* const value = node ? node->getAttributeValueByName(name) : nullptr;
    return value ? *value : std::string();
}

std::string prefixOf(const TreeNode* node) {
    if (!node) return {};
    const size_t colon = node->getTag().find(':');
    return colon == std::string::npos ? std::string() : node->getTag().substr(0, colon + 1);
}

/// The text content of the element that follows the first occurrence of `marker`.
std::string contentAfter(std::string_view text, std::string_view marker) {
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
    for (char& c : tag) {
        if (c == '\r' || c == '\t' || c == '\n') c = ' ';
    }
    trimInsideSpaces(tag);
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

struct TimeStampPlan {
    size_t at = 0;
    std::string fragment;
    /// "<X/>" at `at` is opened around the fragment.
    bool openEmpty = false;
    std::string emptyTag;
};

}  // namespace

bool DSigVerifier::hasEncapsulatedTimeStamp(LogBase& log) {
    log.LogDataLong("numSignatures", numSignatures());
    log.LogDataLong("selector", selector_);
    TreeNode* const selected = signature();
    if (!selected) return log.fail("No signature at the selector index.");
    if (searchForTag(*selected, nullptr, "*:EncapsulatedTimeStamp")) return true;
    return log.fail("No EncapsulatedTimestamp.");
}

bool DSigVerifier::verifyTimeStamp(std::string_view signatureText, LogBase& log) {
    LogContextExitor context(log, "verifyEncapsulatedTimeStamp");
    const std::string token = contentAfter(signatureText, "EncapsulatedTimeStamp");
    if (token.empty()) return true;
    const DataBuffer der = decodeBase64(token);
    SystemCerts ownCerts;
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
    std::optional<std::string> canonical = canonicalSignatureValue(xml_, *id, exclusive, log);
    if (!canonical) return false;
    log.LogData("sbCanonSigValue", *canonical);
    const HashId hash = info->imprintHash();
    log.LogData("hashAlg", _vnHash::hashName(hash));
    const DigestValue computed = _vnHash::hashBytes(asBytes(*canonical), hash);
    log.LogDataBase64("computed_hash", computed.view());
    if (equalBytes(computed.view(), info->imprint)) {
        log.LogInfo("The computed hash is equal to the expected hash.");
        return true;
    }
    toCRLF(*canonical);
    const DigestValue withCrlf = _vnHash::hashBytes(asBytes(*canonical), hash);
    log.LogDataBase64("computed_hash_with_CRLF", withCrlf.view());
    if (equalBytes(withCrlf.view(), info->imprint)) {
        log.LogInfo("The computed hash is equal to the expected hash.");
        return true;
    }
    return log.fail("Computed hash not equal to the expected hash.");
}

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
    if (parts.signatureValueLoc == 0) return log.fail("No SignatureValue location found.");

    std::string valueId = attributeOf(valueNode, "Id");
    if (valueId.empty()) {
        valueId = "signature-value-";
        appendRandomId(valueId);
        valueNode->addAttribute("Id", valueId);
        const size_t tagEnd = xml_.find('>', parts.signatureValueLoc);
        const std::string attribute = " Id=\"" + valueId + "\"";
        const size_t insertAt = xml_[tagEnd - 1] == '/' ? tagEnd - 1 : tagEnd;
        xml_.insert(insertAt, attribute);
        located_ = {};
        for (size_t* loc :
             {&parts.qualifyingPropertiesLoc, &parts.unsignedPropertiesLoc, &parts.unsignedSignaturePropertiesLoc,
              &parts.signedPropertiesLoc, &parts.keyInfoLoc, &parts.objectLoc}) {
            if (*loc > insertAt) *loc += attribute.size();
        }
        parts.signatureLen += attribute.size();
    }

    // What the new elements are written with: the signature's own prefix, and that of its XAdES elements.
    const std::string dsPrefix = prefixOf(selected);
    TreeNode* const qualifying = searchForTag(*selected, nullptr, "*:QualifyingProperties");
    const std::string xades = qualifying ? prefixOf(qualifying) : "xades:";
    const std::string canonicalization =
        "<" + dsPrefix + "CanonicalizationMethod" +
        (dsPrefix.empty() ? std::string(" xmlns=\"") + std::string(kDsigNamespace) + "\"" : std::string()) +
        " Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>";
    std::string stampId;
    appendRandomId(stampId);
    const std::string block =
        "<" + xades + "SignatureTimeStamp Id=\"signature-timestamp-" + stampId + "\">" + canonicalization + "<" +
        xades + "EncapsulatedTimeStamp Encoding=\"http://uri.etsi.org/01903/v1.2.2#DER\">" +
        std::string(kTokenPlaceholder) + "</" + xades + "EncapsulatedTimeStamp></" + xades + "SignatureTimeStamp>";
    const auto wrap = [&](std::string_view tag, const std::string& inner) {
        return "<" + xades + std::string(tag) + ">" + inner + "</" + xades + std::string(tag) + ">";
    };
    const std::string usp = wrap("UnsignedSignatureProperties", block);
    const std::string up = wrap("UnsignedProperties", usp);
    const std::string qpOpen = "<xades:QualifyingProperties xmlns:xades=\"" + std::string(kXadesNamespace) + "\"" +
                               (id.empty() ? std::string() : " Target=\"#" + id + "\"") + ">";
    std::string newObjectId;
    appendRandomId(newObjectId);

    // An Object that a reference covers is signed: nothing may be added inside it.
    bool objectCovered = false;
    if (const TreeNode* object = selected->getChildWithTag("*:Object")) {
        const std::string objectId = attributeOf(object, "Id");
        LogNull quiet;
        const TreeNode* const info = signedInfo(quiet);
        for (size_t index = 0; info && !objectId.empty(); ++index) {
            const TreeNode* const reference = info->getNthChildWithTag(index, "*:Reference");
            if (!reference) break;
            if (attributeOf(reference, "URI") == "#" + objectId) objectCovered = true;
        }
    }
    const auto after = [&](size_t loc) { return xml_.find('>', loc) + 1; };
    TimeStampPlan plan;
    const auto openOrAfter = [&](size_t loc, bool empty, std::string fragment, std::string_view tag) {
        plan.fragment = std::move(fragment);
        if (empty) {
            plan.at = loc;
            plan.openEmpty = true;
            plan.emptyTag = std::string(tag);
        } else {
            plan.at = after(loc);
        }
    };
    // The time-stamp block uses the XAdES prefix of the found containers; a new QualifyingProperties declares its own.
    std::string blockForNew = block;
    if (!qualifying) {
        replaceAllOccurances(blockForNew, "<" + xades, "<xades:");
        replaceAllOccurances(blockForNew, "</" + xades, "</xades:");
    }
    if (!objectCovered && parts.unsignedSignaturePropertiesLoc != 0) {
        openOrAfter(parts.unsignedSignaturePropertiesLoc, parts.unsignedSignaturePropertiesIsEmpty, block,
                    xades + "UnsignedSignatureProperties");
    } else if (!objectCovered && parts.unsignedPropertiesLoc != 0) {
        openOrAfter(parts.unsignedPropertiesLoc, parts.unsignedPropertiesIsEmpty, usp, xades + "UnsignedProperties");
    } else if (!objectCovered && parts.signedPropertiesLoc != 0 && parts.signedPropertiesLen != 0) {
        plan.at = parts.signedPropertiesLoc + parts.signedPropertiesLen;
        plan.fragment = up;
    } else if (!objectCovered && parts.qualifyingPropertiesLoc != 0) {
        openOrAfter(parts.qualifyingPropertiesLoc, parts.qualifyingPropertiesIsEmpty, up,
                    xades + "QualifyingProperties");
    } else {
        // A new Object, after KeyInfo or else as the signature's last child.
        const std::string qp =
            qpOpen + "<xades:UnsignedProperties><xades:UnsignedSignatureProperties>" + blockForNew +
            "</xades:UnsignedSignatureProperties></xades:UnsignedProperties></xades:QualifyingProperties>";
        plan.fragment =
            "<" + dsPrefix + "Object Id=\"signature-object-" + newObjectId + "\">" + qp + "</" + dsPrefix + "Object>";
        const size_t signatureEnd = parts.signatureLoc + parts.signatureLen;
        plan.at = parts.keyInfoLoc != 0 && parts.keyInfoLen != 0 ? parts.keyInfoLoc + parts.keyInfoLen
                                                                 : xml_.rfind('<', signatureEnd - 1);
    }

    const std::optional<std::string> canonical = canonicalSignatureValue(xml_, valueId, true, log);
    if (!canonical) return false;
    const std::optional<DataBuffer> token = getTimestampToken(settings, asBytes(*canonical), cades, progress, log);
    if (!token) return false;
    replaceFirstOccurance(plan.fragment, kTokenPlaceholder, toBase64(*token));
    out = xml_;
    if (plan.openEmpty) {
        const size_t close = out.find("/>", plan.at);
        out.replace(close, 2, ">" + plan.fragment + "</" + plan.emptyTag + ">");
    } else {
        out.insert(plan.at, plan.fragment);
    }
    return true;
}

}  // namespace vantrel
