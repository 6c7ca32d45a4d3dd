// The signing routine: the per-schema rules, the two scans, and the Signature inserted into the text in three steps.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"
#include "xml/xml_path.h"
#include "xmldsig/dsig_algorithms.h"
#include "xmldsig/dsig_generator.h"

namespace vantrel {
namespace {

// Written only when there is no input text: createXmlDSigCore then makes the Signature the root of
// a new document and puts this line in front of it.
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The slashes on both sides make the host match as the complete authority of a URL, not as the
// tail of a longer host name. Both users check first that the host is not empty, because just
// "///" would be left to search for.
std::string repositoryMarker() {
    return "//" + std::string(kAuthorityMarkers.polandRepository) + "/";
}

}  // namespace

// Reclassifies the references already in the list. The flag matters because it moves a reference
// to the second scan: KeyInfo is not in the text until the Signature has been inserted.
void DSigGenerator::setKeyInfoId(std::string_view id) {
    KeyInfoId = trimmed(id);
    for (_xmlSigReference& reference : references) {
        // The test for an empty id keeps a whole-document reference, whose sameDocId is empty,
        // from counting as a reference to KeyInfo.
        reference.isKeyInfoRef = !KeyInfoId.empty() && KeyInfoId == reference.sameDocId;
    }
}

// The URI is tested before the name: the XML Signature URI makes the name the signature's own
// prefix, and a name equal to that prefix replaces its URI. Other declarations go to the
// namespaces list.
void DSigGenerator::addSignatureNamespace(std::string_view prefix, std::string_view uri, LogBase& log) {
    log.LogData("nsPrefix", prefix);
    log.LogData("nsUri", uri);
    if (beginsWithIgnoreCase(prefix, "xmlns:")) prefix.remove_prefix(6);
    const std::string name(trimmed(prefix));
    const std::string value(trimmed(uri));
    if (equalsIgnoreCase(value, "http://www.w3.org/2000/09/xmldsig#")) {
        SigNamespacePrefix = name;
        SigNamespaceUri = value;
    } else if (name == SigNamespacePrefix) {
        SigNamespaceUri = value;
    } else {
        // A prefix already listed gets its new URI in place, because declaring one prefix twice on
        // an element is not well-formed XML.
        for (auto& [declared, declaredUri] : namespaces) {
            if (declared == name) {
                declaredUri = value;
                return;
            }
        }
        namespaces.emplace_back(name, value);
    }
}

// Sets the attribute on the first reference that matches and returns false if none does. An
// external reference is matched by externalUri, the others by the bare id in sameDocId.
bool DSigGenerator::setRefIdAttr(std::string_view uri, std::string_view id) {
    for (_xmlSigReference& reference : references) {
        if ((reference.isExternal() ? reference.externalUri : reference.sameDocId) == uri) {
            reference.IdAttr = id;
            return true;
        }
    }
    return false;
}

// Unless asGiven is set, the content loses its XML declaration and may be compacted before it is
// stored, because buildObjectElements later copies it into the signature unchanged.
void DSigGenerator::addObject(std::string_view id, std::string_view content, std::string_view mimeType,
                              std::string_view encoding, bool asGiven, LogBase& log) {
    std::string text(content);
    if (!asGiven) {
        // An XML declaration is allowed only at the very start of a document, so it cannot stay
        // inside an Object. Whatever stands in front of it, such as a byte order mark, is erased
        // with it.
        const size_t declaration = text.find("<?xml");
        const size_t end = declaration == std::string::npos ? declaration : text.find("?>", declaration);
        if (end != std::string::npos) text.erase(0, end + 2);
        // Once an object has matched, repositoryCompact stays set: later objects are compacted
        // without a marker of their own, and getCertDn writes names in the certificate's order.
        if (repositoryCompact || (!kAuthorityMarkers.polandRepository.empty() && hasMarker(text, repositoryMarker()))) {
            repositoryCompact = true;
            log.LogInfo("Object content of the Polish central document repository: signing compact XML.");
            // createXmlDSigCore reads this keyword to compact the document around the object as
            // well. The middle test keeps it from being listed twice.
            if (Behaviors.empty()) {
                Behaviors = "CompactSignedXml";
            } else if (!containsSubstringNoCase(Behaviors, "CompactSignedXml")) {
                Behaviors += ",CompactSignedXml";
            }
            // Content that does not parse as XML is kept as it is.
            if (const XmlHandle tree = parseXmlSb(text, {.trim = true})) {
                text = getXmlUtf8(*tree, {.compact = true, .omitDecl = true});
            }
        }
    }
    objects.push_back(
        {std::string(trimmed(id)), std::string(trimmed(mimeType)), std::string(trimmed(encoding)), std::move(text)});
}

// Runs after createXmlDSigCore has reset the flags and read the serial number keywords, so a rule
// here overrides them. At most one branch of the first chain applies, and the first match wins.
void DSigGenerator::applySchemaRules(std::string_view text, LogBase& log) {
    const DSigAuthorityMarkers& hosts = kAuthorityMarkers;
    if (hasMarker(text, hosts.colombiaTax) || hasMarker(text, hosts.colombiaService)) {
        log.LogInfo("Document of the Colombian tax authority (DIAN).");
        attributeOrder_ = true;
        flags_.dnStyle = 1;
    } else if (hasMarker(text, hosts.polandHealthIt)) {
        log.LogInfo("Document of the Polish health ministry's information centre.");
        // certificateOrder_ stops getCertDn from reversing names; a document that contains this
        // path is left with the order chosen elsewhere.
        if (!containsSubstring(text, std::string(hosts.polandHealthIt) + "/xsd/extPL/r2")) certificateOrder_ = true;
        log.LogInfo(kSortBugInfo);
        flags_.dupSortBug = true;
        localSigningTime_ = true;
        flags_.dnStyle = 2;
    } else if (hasMarker(text, hosts.polandFinance) || hasMarker(text, hosts.polandRepository)) {
        log.LogInfo("Document of the Polish finance ministry or central document repository.");
        log.LogInfo(kSortBugInfo);
        flags_.dupSortBug = true;
        // Switches the hexadecimal serial number off even if Behaviors asked for it.
        hexSerial_ = false;
    }
    // Has to follow the chain, because the health ministry branch may just have turned local time
    // on.
    if (containsSubstring(text, "UBLExtensions") && containsSubstring(text, "Invoice-2")) localSigningTime_ = false;
    bool ruleE = false;
    // ruleE is set only if this block itself turns the flag on, and it then blocks the e-health
    // rule below. A document that already has the flag skips this block and can still reach that
    // rule.
    if (!flags_.dupSortBug &&
        (hasMarker(text, hosts.polandFinanceApplication) ||
         (hasMarker(text, hosts.italyHealthRecord) && containsSubstring(text, "ClinicalDocument")))) {
        log.LogInfo(kSortBugInfo);
        flags_.dupSortBug = true;
        ruleE = true;
    }
    if (!ruleE && hasMarker(text, hosts.polandEHealth)) {
        log.LogInfo("Document of the Polish e-health platform.");
        // Besides putting X509IssuerSerial before X509SubjectName, this makes getCertDn keep the
        // certificate's own name order.
        issuerSerialFirst = true;
    }
}

// Returns the text that is scanned and signed. The original characters are kept when nothing has
// to change or the document does not parse, since writing out a tree can alter characters that are
// not part of the data.
std::string DSigGenerator::prepareDocument(std::string_view document, LogBase& log) {
    sigNsAlreadyDeclared_ = false;
    if (document.empty() || !containsChar(document, '<')) return std::string(document);
    // The tree is needed only to change the document or to read its root's declarations.
    const bool readsRoot = containsSubstringNoCase(Behaviors, "OmitAlreadyDefinedSigNamespace");
    if (!flags_.stpDocument && !compactOutput_ && !readsRoot) return std::string(document);
    XmlHandle tree = parseXmlSb(document, {.trim = false});
    if (!tree) return std::string(document);
    bool created = false;
    if (flags_.stpDocument && !navigatePath(*tree, "Body|AppHdr|Sgntr")) {
        log.LogInfo("Auto-creating Sgntr element...");
        (void)updateChildContentUtf8(*tree, "Body|AppHdr|Sgntr", "");
        created = true;
    }
    checkSigNamespaceDeclared(*tree);
    if (compactOutput_) {
        // Compact output overrules IndentedSignature, which createXmlDSigCore has read before this
        // call.
        indentSignature_ = false;
        // The first tree was parsed with its white space, so a trimmed one is built from the
        // original text. That text lacks the Sgntr element added above, hence the repeated
        // insertion.
        XmlHandle compact = parseXmlSb(document, {.trim = true});
        if (created) (void)updateChildContentUtf8(*compact, "Body|AppHdr|Sgntr", "");
        return getXmlUtf8(*compact, {.compact = true, .omitDecl = !containsSubstring(document, "<?xml")});
    }
    if (created) return getXmlUtf8(*tree, {.compact = false, .omitDecl = false});
    return std::string(document);
}

// Splits an empty element at the signing location into a start and an end tag and moves the offset
// between them. With SigLocation "a|b" and the text "<a><b/></a>" the scan leaves offset 7; the
// result is "<a><b></b></a>" with offset 6. Only mode 0 puts the signature inside the element, so
// the other modes return at once.
void DSigGenerator::expandEmptyElement(std::string& text, LogBase& log) {
    if (!locationIsEmptyElement_ || sigInsertOffset_ <= 2 || SigLocation.empty() || SigLocationMod != 0) return;
    LogContextExitor context(log, "expandEmptyElement");
    const size_t bar = SigLocation.rfind('|');
    const std::string tag = bar == std::string::npos ? SigLocation : SigLocation.substr(bar + 1);
    log.LogDataLong("sigLocOffset", sigInsertOffset_);
    log.LogData("tag", tag);
    if (text.compare(sigInsertOffset_ - 2, 2, "/>") != 0) return;
    text.replace(sigInsertOffset_ - 2, 2, "><");
    text.insert(sigInsertOffset_, "/" + tag + ">");
    // The offset now lies inside the range that the scan recorded for this element, so
    // assignBehaviors sees that a reference to it envelops the signature. One character further on
    // it would equal the end of the range and fail that test.
    sigInsertOffset_ -= 1;
}

void DSigGenerator::buildObjectElements(std::string& out, LogBase& log) {
    LogContextExitor context(log, "buildObjectElements");
    for (const _xmlSigObject& object : objects) {
        out += nl(2) + tagStart("Object");
        if (!object.id.empty()) {
            if (!kAuthorityMarkers.polandRepository.empty() && containsSubstring(object.content, repositoryMarker())) {
                repositoryCompact = true;
                if (SigNamespacePrefix == "ds") out += " xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";
            }
            out += " Id=\"" + xmlEscapedKeepingRefs(object.id) + "\"";
        }
        if (!object.mimeType.empty()) out += " MimeType=\"" + xmlEscapedKeepingRefs(object.mimeType) + "\"";
        if (!object.encoding.empty()) out += " Encoding=\"" + xmlEscapedKeepingRefs(object.encoding) + "\"";
        out += '>';
        // The line break is added only in front of markup. In front of plain or encoded text it
        // would change the data itself.
        if (indentSignature_ && trimmedLeft(object.content).starts_with('<')) out += nl(4);
        out += object.content;
        out += close("Object");
    }
}

// Digests of the document's own elements are taken first, then the Signature goes in without
// SignedInfo, then Object and KeyInfo are digested in place, and only then can SignedInfo be
// written, canonicalised and signed. Every offset must stay valid across these insertions, so
// their order is fixed. On failure out stays empty.
bool DSigGenerator::createXmlDSigCore(std::string_view document, bool signedInfoOnly, DSigSigningContext& context,
                                      std::string& out, LogBase& log) {
    out.clear();
    // One generator can sign several documents, so what the last one switched on is cleared before
    // anything reads it.
    attributeOrder_ = certificateOrder_ = localSigningTime_ = envelopedFirst_ = ebics_ = false;
    needsSignatureTimeStamp_ = false;
    flags_.dupSortBug = flags_.dodaFragment = flags_.peruUbl = flags_.stpDocument = false;
    flags_.dnStyle = 0;
    for (_xmlSigReference& reference : references) reference.resetForSigning();

    keyValueAfterX509_ = containsSubstring(document, "ticketbai");
    // A verifier applies the enveloped-signature transform to the document's node-set, which a canonicalisation
    // before it would already have turned into octets; the other order stays for peers that expect it.
    envelopedFirst_ = containsSubstringNoCase(Behaviors, "EnvelopedTransformFirst") ||
                      !containsSubstringNoCase(Behaviors, "EnvelopedTransformAfterC14N");
    hexSerial_ = hexSerialUpper_ = false;
    // "IssuerSerialHexLower" contains "IssuerSerialHex", so the longer keyword has to be tested
    // first.
    if (containsSubstringNoCase(Behaviors, "IssuerSerialHexLower")) {
        hexSerial_ = true;
    } else if (containsSubstringNoCase(Behaviors, "IssuerSerialHex")) {
        hexSerial_ = hexSerialUpper_ = true;
    }
    const bool sortBugAsked = containsSubstringNoCase(Behaviors, "AttributeSortingBug");
    if (sortBugAsked) log.LogInfo(kSortBugInfo);
    flags_.checkSpecialCases(document, log);
    // Set again after checkSpecialCases so that the caller's request holds whatever that call
    // decided, and before applySchemaRules, which reads the flag.
    if (sortBugAsked) flags_.dupSortBug = true;
    applySchemaRules(document, log);
    if (containsSubstringNoCase(Behaviors, "DnReverseOrder")) certificateOrder_ = true;
    // Both switches must be known before prepareDocument, which reads the second and may clear the
    // first.
    indentSignature_ = containsSubstringNoCase(Behaviors, "IndentedSignature");
    compactOutput_ = containsSubstringNoCase(Behaviors, "CompactSignedXml");

    std::string text = prepareDocument(document, log);
    // Only a text whose line feeds all lack a carriage return gets bare line feeds; a text without
    // line breaks gets CRLF.
    useCrlf_ = containsSubstring(text, "\r\n") || !containsChar(text, '\n');
    xadesSubstituteObjects(context, log);
    // Must precede the scan, because startElement relies on the whole-document flag that this
    // sets.
    calcNumSameDocIdsToFind(log);

    if (!text.empty()) {
        log.LogInfo("Doing first SAX parse...");
        scan(text, 1, log);
    } else {
        resetScan(1);
        sigInsertOffset_ = 0;
        locationFound_ = true;
    }
    if (!locationFound_) {
        log.LogError("The location of where to insert the Signature was not found.");
        log.LogData("SigLocation", SigLocation);
        log.LogDataLong("SigLocationMod", SigLocationMod);
        return false;
    }
    expandEmptyElement(text, log);
    if (!checkAllReferencesFound(1, log)) return false;
    // Needs the final insertion offset to see which references envelop the signature, and must
    // precede the digests, whose transforms depend on the result.
    assignBehaviors(Behaviors, log);
    // The text does not hold the Signature yet, so a reference around it is digested without it,
    // which is what the enveloped-signature transform gives a verifier later.
    if (!computeReferenceDigests(text, 1, log)) return false;

    std::string signature;
    appendSignatureStartTag(signature);
    // SignedInfo is inserted at this distance from the insertion offset, ahead of KeyInfo and
    // Object as the Signature schema requires.
    startTagLength_ = signature.size();
    if (!signedInfoOnly) {
        std::string keyInfo;
        if (!buildKeyInfo(keyInfo, context.finder, log)) return log.fail("Failed to build KeyInfo.");
        signature += keyInfo;
    }
    buildObjectElements(signature, log);
    if (indentSignature_) signature += useCrlf_ ? "\r\n" : "\n";
    signature += ebics_ ? std::string("</AuthSignature>") : close("Signature");

    // With no document the declaration takes 38 characters and the line break 2, so the Signature
    // starts at offset 40.
    if (sigInsertOffset_ == 0 && text.empty()) {
        text = std::string(kXmlDeclaration) + "\r\n";
        sigInsertOffset_ = text.size();
        text += signature;
    } else {
        text.insert(sigInsertOffset_, signature);
    }

    // Object and KeyInfo exist in the text only from here on. Their digests belong in SignedInfo,
    // so this pass has to finish before SignedInfo is written.
    if (countObjectKeyInfoRefs() > 0) {
        log.LogInfo("Doing 2nd SAX parse...");
        scan(text, 2, log);
        if (!checkAllReferencesFound(2, log)) return false;
        if (!computeReferenceDigests(text, 2, log)) return log.fail("Failed to compute reference digests...");
    }

    std::string signedInfo;
    createSignedInfo(signedInfo, log);
    if (log.verbose()) log.LogData("sbSignedInfo", signedInfo);
    const size_t signedInfoAt = sigInsertOffset_ + startTagLength_;
    // SignedInfo is canonicalised in its final place, because namespaces declared on its ancestors
    // can be part of the canonical form.
    text.insert(signedInfoAt, signedInfo);

    std::string canonical;
    if (!canonicalizeSignedInfo(text, signedInfoAt, canonical, log)) return false;
    if (log.verbose()) log.LogData("canonSignedInfo", "[" + canonical + "]");
    if (signedInfoOnly) {
        out = std::move(canonical);
        return true;
    }
    std::string value;
    if (!signatureValueElement(canonical, value, log)) return false;
    // Inserted behind SignedInfo, so the characters just signed do not move or change.
    text.insert(signedInfoAt + signedInfoLength_, value);

    if (needsSignatureTimeStamp_ && !addTimeStamp(text, context, log)) return false;
    out = std::move(text);
    return true;
}

}  // namespace vantrel
