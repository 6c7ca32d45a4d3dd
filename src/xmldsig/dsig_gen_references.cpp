// The signer's scan of the document, which finds where the signature goes and the elements its references name, and
// the digests of those references.
#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "crypto/hash/hash.h"
#include "fs/io/file_source.h"
#include "text/charset/code_pages.h"
#include "text/charset/text_conversion.h"
#include "xml/xml_canon.h"
#include "xml/xml_dtd.h"
#include "xmldsig/dsig_algorithms.h"
#include "xmldsig/dsig_generator.h"
#include "xmldsig/dsig_transforms.h"

namespace vantrel {
namespace {

// Selects elements by an attribute, not by an id, which is why the scan neither looks for such a
// reference nor counts it.
constexpr std::string_view kEbicsUri = "#xpointer(//*[@authenticate='true'])";
constexpr std::string_view kXPathAlgorithm = "http://www.w3.org/TR/1999/REC-xpath-19991116";
// The expression uses the SOAP-ENV prefix, so addTransforms declares it on the XPath element.
constexpr std::string_view kEbXmlXPath =
    "not(ancestor-or-self::node()[@SOAP-ENV:actor=\"urn:oasis:names:tc:ebxml-msg:actor:nextMSH\"] | "
    "ancestor-or-self::node()[@SOAP-ENV:actor=\"http://schemas.xmlsoap.org/soap/actor/next\"])";
// Leaves out the UBLDocumentSignatures element that holds this signature, with its content. For a
// node outside it the counts are 1 and 0, so the node stays; for a node inside they are 1 and 1,
// so it goes. The greater-than sign is already escaped because the text is copied straight into
// markup. The sig prefix is not declared here and must be in scope in the document.
constexpr std::string_view kUblXPath =
    "count(ancestor-or-self::sig:UBLDocumentSignatures | here()/ancestor::sig:UBLDocumentSignatures[1]) &gt; "
    "count(ancestor-or-self::sig:UBLDocumentSignatures)";

// Any prefix and any letter case will do: "Id", "ID", "xml:id" and "wsu:Id" match, while
// "AssertionID" does not.
bool isIdAttribute(std::string_view name) {
    const size_t colon = name.find(':');
    return equalsIgnoreCase(colon == std::string_view::npos ? name : name.substr(colon + 1), "Id");
}

}  // namespace

void _xmlSigReference::resetForSigning() {
    // What one signing located and wrote must not leak into the next document's.
    found = 0;
    startOffset = fragmentLength = 0;
    startDepth = 0;
    digestValue.clear();
    // Generated transforms must go, because computeReferenceDigests writes new ones only into an
    // empty string. Those given by the caller are kept for the next signing.
    if (!transformsGiven) transformsXml.clear();
    needEnvelopedTransform = useEbXmlTransform = useSubtractFilterTransform = false;
    useUblSignaturesTransform = useSignatureXPathTransform = useNotAncestorSelfTransform = false;
}

// Splits the references by where their target lies: pass 1 takes those into the document, pass 2
// those into the signature's own Object or KeyInfo. External ones belong to neither. The answer
// depends on saxPass_, so that has to be set first.
bool DSigGenerator::inPass(const _xmlSigReference& reference) const {
    if (reference.isExternal()) return false;
    const bool secondPass = reference.isObjectRef || reference.isKeyInfoRef;
    return saxPass_ == 2 ? secondPass : !secondPass;
}

void DSigGenerator::resetScan(int pass) {
    elementPath_.clear();
    depth_ = 0;
    saxPass_ = pass;
    found_ = closed_ = 0;
    toFind_ = 0;
    for (const _xmlSigReference& reference : references) {
        // Counts only references that an Id attribute can satisfy. The whole-document reference is
        // tied to the root element instead, and an EBICS reference names no id.
        if (inPass(reference) && !reference.isEbics && !(pass == 1 && reference.sameDocId.empty())) ++toFind_;
    }
    // The second pass must leave the insertion offset alone, because SignedInfo and the signature
    // value are still to be placed by it.
    if (pass == 1) {
        locationFound_ = false;
        sigInsertOffset_ = 0;
        locationIsEmptyElement_ = false;
    }
}

// The parser calls back into startElement, endElement and emptyElementEnd. Its own result is
// ignored: broken input shows up as a location, target or end tag that was not found, and
// createXmlDSigCore checks for these.
void DSigGenerator::scan(std::string_view text, int pass, LogBase& log) {
    resetScan(pass);
    scanText_ = text;
    _vnXmlDtd dtd;
    (void)saxParse(text, dtd, log);
    // The view must not outlive the scan, because the caller edits the text afterwards and may
    // move its storage.
    scanText_ = {};
}

// Ties the element to at most one reference. One already found is skipped, so the first element in
// the document with a given id is the one that counts.
void DSigGenerator::matchIdAttributes(size_t start, const XmlElementTag& tag) {
    for (const XmlRawAttribute& attribute : tag.attributes) {
        if (!isIdAttribute(attribute.name)) continue;
        for (_xmlSigReference& reference : references) {
            if (!inPass(reference) || reference.found || reference.isEbics) continue;
            // In the second pass a KeyInfo reference is compared with KeyInfoId; every other one
            // goes by its sameDocId.
            if (saxPass_ == 2 && reference.isKeyInfoRef ? KeyInfoId != attribute.value
                                                        : reference.sameDocId != attribute.value) {
                continue;
            }
            if (saxPass_ == 1 && reference.sameDocId.empty()) continue;
            reference.found = 1;
            reference.startOffset = start;
            // Zero marks the element as still open until closeReference fills in the length.
            reference.fragmentLength = 0;
            // Taken before startElement raises the depth, so it equals the depth that endOfElement
            // has restored when it handles the matching end tag.
            reference.startDepth = depth_;
            ++found_;
            return;
        }
    }
}

// Keeps the path of open elements joined by '|', such as "a|b", in the form that SigLocation uses.
bool DSigGenerator::startElement(size_t start, const XmlElementTag& tag, LogBase& log) {
    if (!elementPath_.empty()) elementPath_ += '|';
    elementPath_.append(tag.name);
    // Mode 2 puts the signature in front of the element. If the path occurs more than once, each
    // match overwrites the last, so the final one wins.
    if (saxPass_ == 1 && SigLocationMod == 2 && elementPath_ == SigLocation) {
        sigInsertOffset_ = start;
        locationFound_ = true;
    }
    // The root answers the whole-document reference without needing an Id attribute. It is not
    // added to found_, so endOfElement has to treat the end of the root separately.
    if (saxPass_ == 1 && depth_ == 0 && wholeDocumentPending_) {
        _xmlSigReference* whole = nullptr;
        for (_xmlSigReference& reference : references) {
            if (reference.isSameDocument() && !reference.isEbics && reference.sameDocId.empty()) {
                whole = &reference;
                break;
            }
        }
        if (!whole) {
            log.LogInfo("Did not find empty same doc reference.");
        } else if (!whole->found) {
            whole->startOffset = start;
            whole->startDepth = 0;
            whole->found = 1;
        }
        ++depth_;
        return true;
    }
    // Once each expected id has been found, attributes need no more comparing.
    if (found_ < toFind_ && (saxPass_ == 1 || !tag.isEmpty)) matchIdAttributes(start, tag);
    ++depth_;
    return true;
}

// Closes the reference whose element ends here. Elements nest, so only one element can be open at
// a given depth, and the depth is enough to recognise it.
void DSigGenerator::closeReference(size_t last) {
    for (_xmlSigReference& reference : references) {
        if (!inPass(reference) || !reference.found || reference.fragmentLength != 0) continue;
        if (reference.startDepth != depth_) continue;
        // Both ends are included. In "<a><b Id="x">1</b></a>" the element b starts at 3 and its
        // last character is at 17, which gives a length of 15.
        reference.fragmentLength = last - reference.startOffset + 1;
        ++closed_;
        return;
    }
}

// The order matters: the path is compared while it still names this element, then shortened, then
// the depth drops, and only after that can closeReference match it with startDepth.
void DSigGenerator::endOfElement(size_t start, size_t last, bool empty) {
    // For b in "<a><b>1</b></a>" mode 0 gives offset 7, in front of the end tag, and mode 1 gives
    // 11, behind it; mode 2, handled at the start tag, gives 3.
    if (saxPass_ == 1 && (SigLocationMod == 0 || SigLocationMod == 1) && elementPath_ == SigLocation) {
        locationFound_ = true;
        // An empty element has no inside, so the offset goes behind it for both modes. In mode 0
        // expandEmptyElement uses the flag to open the element up.
        if (empty) {
            sigInsertOffset_ = last + 1;
            locationIsEmptyElement_ = true;
        } else {
            sigInsertOffset_ = SigLocationMod == 0 ? start : last + 1;
            locationIsEmptyElement_ = false;
        }
    }
    const size_t bar = elementPath_.rfind('|');
    // "a|b" becomes "a", and a path with a single name becomes empty.
    elementPath_.resize(bar == std::string::npos ? 0 : bar);
    if (depth_ > 0) --depth_;
    // The whole-document reference is missing from found_, so the comparison of the counters alone
    // could leave it open at the end of the root.
    const bool pendingWhole = saxPass_ == 1 && wholeDocumentPending_ && depth_ == 0;
    if (closed_ < found_ || pendingWhole) closeReference(last);
}

bool DSigGenerator::endElement(size_t start, size_t last, LogBase&) {
    endOfElement(start, last, false);
    return true;
}

bool DSigGenerator::emptyElementEnd(size_t start, size_t last, LogBase&) {
    endOfElement(start, last, true);
    return true;
}

void DSigGenerator::logReference(const _xmlSigReference& reference, LogBase& log) const {
    LogContextExitor context(log, "reference");
    using External = _xmlSigReference::External;
    if (reference.isExternal()) {
        switch (reference.externalKind) {
            case External::File:
                log.LogInfo("external file reference.");
                log.LogData("localFilePath", reference.localFilePath);
                break;
            case External::Text: log.LogInfo("external text reference."); break;
            case External::Binary: log.LogInfo("external binary reference."); break;
            case External::Xml: log.LogInfo("external XML reference."); break;
            default: log.LogInfo("unknown external reference type."); break;
        }
        log.LogData("URI", reference.externalUri);
    } else {
        log.LogInfo(reference.isObjectRef    ? "Reference is within an Object."
                    : reference.isKeyInfoRef ? "Reference is to the KeyInfo."
                                             : "Same-doc reference.");
        log.LogData("URI", reference.sameDocId);
    }
    if (!reference.IdAttr.empty()) log.LogData("IdAttr", reference.IdAttr);
    log.LogData("digestMethod", reference.digestMethod);
    log.LogData("canonMethod", reference.canonMethod);
    log.LogData("prefixList", reference.prefixList);
    log.LogData("refType", reference.refType);
    log.LogDataLong("foundOffset", reference.found);
}

// Counts nothing, as resetScan does that. It sets the two facts needed later: whether a
// whole-document reference waits for the root element, and whether the signature is an EBICS one,
// which changes the name of its end tag.
void DSigGenerator::calcNumSameDocIdsToFind(LogBase& log) {
    LogContextExitor context(log, "calcNumSameDocIdsToFind");
    wholeDocumentPending_ = false;
    for (const _xmlSigReference& reference : references) {
        if (!reference.isSameDocument()) continue;
        if (log.verbose()) logReference(reference, log);
        if (reference.isEbics) {
            ebics_ = true;
            log.LogInfo("Has an EBICS reference: #xpointer(//*[@authenticate='true'])");
        } else if (reference.sameDocId.empty()) {
            wholeDocumentPending_ = true;
            log.LogInfo("Has same doc empty Id reference.");
        } else {
            log.LogData("URI", reference.sameDocId);
        }
    }
}

// A result of zero lets createXmlDSigCore skip the second scan.
int DSigGenerator::countObjectKeyInfoRefs() const {
    int count = 0;
    for (const _xmlSigReference& reference : references) {
        if (!reference.isExternal() && (reference.isObjectRef || reference.isKeyInfoRef)) ++count;
    }
    return count;
}

// Goes through all references before it answers, so that the log names each missing one. KeyInfo
// and EBICS references are not checked in either pass.
bool DSigGenerator::checkAllReferencesFound(int pass, LogBase& log) {
    LogContextExitor context(log, "checkAllReferencesFound");
    log.LogDataLong("passNumber", pass);
    bool all = true;
    for (const _xmlSigReference& reference : references) {
        if (reference.isExternal() || reference.isKeyInfoRef || reference.isEbics) continue;
        // Object references can be found only in pass 2, the remaining ones only in pass 1.
        if (reference.isObjectRef != (pass == 2)) continue;
        if (!reference.found) {
            log.LogError(pass == 1 ? "Did not find same-document Reference Id"
                                   : "Did not find Object or KeyInfo Reference Id");
            if (pass == 2) logReference(reference, log);
        } else if (reference.fragmentLength == 0) {
            // The start tag was seen but its end was not, as happens when the text breaks off
            // inside the element.
            log.LogError("Did not find the closing element for a Reference Id");
        } else {
            continue;
        }
        log.LogData("referenceId", reference.sameDocId);
        all = false;
    }
    return all;
}

// Turns the keywords and the scan's offsets into the switches that addTransforms reads. The tests
// build on each other: later ones rely on needEnvelopedTransform as the earlier ones left it.
void DSigGenerator::assignBehaviors(const std::string& behaviors, LogBase& log) {
    log.LogData("remainingBehaviors", behaviors);
    const auto has = [&](std::string_view keyword) { return containsSubstringNoCase(behaviors, keyword); };
    const bool force = has("ForceAddEnvelopedSignatureTransform");
    const bool noEnveloped = has("NoEnvelopedSignatureTransform");
    const bool ebXml = has("ebXmlTransform");
    const bool subtract = has("TransformSubtractSignature");
    const bool ubl = has("UBLDocumentSignatures");
    const bool signatureXPath = has("TransformSignatureXPath");
    const bool notAncestor = has("NotAncestorSelfSignature");
    if (signatureXPath) log.LogInfo("TransformSignatureXPath");
    for (_xmlSigReference& reference : references) {
        LogContextExitor context(log, "reference");
        log.LogDataBool("objectRef", reference.isObjectRef);
        log.LogDataBool("keyInfoRef", reference.isKeyInfoRef);
        log.LogDataBool("externalRef", reference.isExternal());
        // True if the signature will lie inside the referenced element. For a start of 3 and a
        // length of 15, offsets 4 to 17 count, while 18 is just behind the element and does not.
        // Object and KeyInfo references have not been found at this point, so they give false.
        reference.needEnvelopedTransform = reference.found && sigInsertOffset_ > reference.startOffset &&
                                           sigInsertOffset_ < reference.startOffset + reference.fragmentLength;
        if (reference.needEnvelopedTransform)
            log.LogInfo("Signature is enveloped, need enveloped-signature transform.");
        if (force) reference.needEnvelopedTransform = true;
        // The keyword against the transform wins over the one that forces it, whatever their order
        // in the string.
        if (reference.needEnvelopedTransform && (noEnveloped || flags_.stpDocument)) {
            reference.needEnvelopedTransform = false;
            log.LogInfo("Suppressing enveloped-signature transform.");
        }
        // Forcing can set the switch on any reference, but external data and parts of the
        // signature itself do not contain the signature.
        if (reference.needEnvelopedTransform &&
            (reference.isExternal() || reference.isObjectRef || reference.isKeyInfoRef)) {
            reference.needEnvelopedTransform = false;
            log.LogInfo("Suppressing enveloped-signature transform..");
        }
        if (ebXml && !reference.isExternal()) reference.useEbXmlTransform = true;
        // Both variants take the place of the plain enveloped-signature transform. The switch
        // stays on, and addTransforms writes the replacement because it tests for the variants
        // first; subtract wins if both are asked for.
        if (subtract && !reference.isExternal() && reference.needEnvelopedTransform) {
            reference.useSubtractFilterTransform = true;
        } else if (ubl && !reference.isExternal() && reference.needEnvelopedTransform) {
            reference.useUblSignaturesTransform = true;
        }
        const bool exclusive = containsSubstringNoCase(reference.canonMethod, "EXC");
        if (exclusive) {
            log.LogInfo("NeedExcTransform");
        } else if (containsSubstringNoCase(reference.canonMethod, "C14N")) {
            log.LogInfo("NeedC14NTransform");
        }
        if (signatureXPath) {
            if (reference.needEnvelopedTransform && !force) {
                reference.needEnvelopedTransform = false;
                log.LogInfo("Suppressing enveloped-signature transform...");
            }
            // Makes addTransforms write a fixed group of three transforms that brings its own
            // enveloped-signature step.
            if (reference.isSameDocument() && !exclusive) reference.useSignatureXPathTransform = true;
        }
        // The XPath expression already leaves signatures out, so the enveloped transform is kept
        // only if it was forced.
        if (notAncestor && reference.isSameDocument()) {
            reference.useNotAncestorSelfTransform = true;
            if (!force) reference.needEnvelopedTransform = false;
        }
    }
}

// The order in which the transforms are written is the order in which a verifier applies them. The
// caller passes the reference's own transformsXml as out, so that field must not be read here. If
// nothing applies, out stays empty and there is no Transforms element.
void DSigGenerator::addTransforms(const _xmlSigReference& reference, bool endTags, std::string& out, LogBase& log) {
    LogContextExitor context(log, "addTransforms_v1");
    const std::string_view canon = reference.canonMethod;
    // Tested first, because the name of an exclusive method may contain "C14N" as well.
    const bool exclusive = containsSubstringNoCase(canon, "EXC");
    const bool inclusive = !exclusive && containsSubstringNoCase(canon, "C14N");
    const bool base64 = containsSubstringNoCase(canon, "Base64");
    const bool anySwitch = reference.needEnvelopedTransform || reference.useEbXmlTransform ||
                           reference.useSubtractFilterTransform || reference.useUblSignaturesTransform ||
                           reference.useSignatureXPathTransform || reference.useNotAncestorSelfTransform;
    if (!exclusive && !inclusive && !base64 && !anySwitch) {
        log.LogInfo("No explicit transforms for this reference.");
        return;
    }
    const auto transform = [&](std::string_view algorithm, bool withEndTag) {
        log.LogData("transformAlgorithm", algorithm);
        out += nl(8);
        out += emptyElement("Transform", " Algorithm=\"" + xmlEscapedKeepingRefs(algorithm) + "\"");
        // Replaces the two characters of "/>" by ">" and an end tag, so the element is written in
        // the long form that canonical XML also uses.
        if (withEndTag && out.ends_with("/>")) {
            out.resize(out.size() - 2);
            out += ">" + close("Transform");
        }
    };
    const auto inclusiveTransform = [&] {
        const bool comments = containsSubstringNoCase(canon, "WithComments");
        const bool c14n11 = containsSubstringNoCase(canon, "C14N_11");
        transform(comments && c14n11 ? "http://www.w3.org/2006/12/xml-c14n11#WithComments"
                  : comments         ? "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments"
                  : c14n11           ? "http://www.w3.org/2006/12/xml-c14n11"
                                     : "http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
                  endTags);
    };
    const auto envelopedTransform = [&] {
        transform("http://www.w3.org/2000/09/xmldsig#enveloped-signature", endTags);
    };
    const std::string prefix = SigNamespacePrefix;
    // With prefix "ds" the expression is not(ancestor-or-self::ds:Signature). It removes every
    // signature in the document, where the enveloped transform removes just the one that contains
    // it. The prefix is declared on the XPath element so that the expression can be resolved
    // there.
    const auto notAncestorTransform = [&] {
        log.LogData("transformAlgorithm", kXPathAlgorithm);
        log.LogData("xPath", "not(ancestor-or-self::*:Signature)");
        const std::string step = prefix.empty() ? std::string("Signature") : prefix + ":Signature";
        const std::string declared = prefix.empty() ? std::string("SIG_NAMESPACE") : prefix;
        out += nl(8) + tagStart("Transform") + " Algorithm=\"" + std::string(kXPathAlgorithm) + "\">";
        out += "<" + (prefix.empty() ? std::string() : prefix + ":") + "XPath xmlns:" + declared +
               "=\"http://www.w3.org/2000/09/xmldsig#\">not(ancestor-or-self::" + step + ")" + close("XPath");
        out += close("Transform");
    };
    const auto xpathTransform = [&](std::string_view algorithm, std::string_view xpathStart, std::string_view text,
                                    std::string_view xpathEnd) {
        out += tagStart("Transform") + " Algorithm=\"" + std::string(algorithm) + "\">";
        out += xpathStart;
        out += text;
        out += xpathEnd;
        out += close("Transform");
    };

    out += nl(6) + open("Transforms");
    // This group is complete in itself, so the other switches are not looked at.
    if (reference.useSignatureXPathTransform) {
        inclusiveTransform();
        envelopedTransform();
        notAncestorTransform();
    } else {
        if (reference.useNotAncestorSelfTransform) notAncestorTransform();
        if (base64) {
            log.LogData("transformAlgorithm", "http://www.w3.org/2000/09/xmldsig#base64");
            out += nl(8) + tagStart("Transform") + " Algorithm=\"http://www.w3.org/2000/09/xmldsig#base64\"/>";
        }
        // The ebXML sequence wants the enveloped transform in front of its XPath filter, whatever
        // Behaviors says about the order. The member stays set for the references that follow in
        // this signing.
        if (reference.useEbXmlTransform) envelopedFirst_ = true;
        bool envelopedWritten = false;
        // The UBL and subtract variants have their own place further down, so they are kept out
        // here.
        if (reference.needEnvelopedTransform && envelopedFirst_ && !reference.useUblSignaturesTransform &&
            !reference.useSubtractFilterTransform) {
            envelopedTransform();
            envelopedWritten = true;
        }
        if (reference.useEbXmlTransform) {
            log.LogData("transformAlgorithm", kXPathAlgorithm);
            out += nl(8);
            xpathTransform(kXPathAlgorithm,
                           nl(10) + "<" + (prefix.empty() ? std::string() : prefix + ":") +
                               "XPath xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">",
                           kEbXmlXPath, nl(8) + close("XPath"));
        }
        if (inclusive) inclusiveTransform();
        // Reached after inclusive canonicalisation: this is where the enveloped transform goes if
        // it was not written before it. envelopedWritten prevents a second one.
        if (reference.needEnvelopedTransform || reference.useSubtractFilterTransform ||
            reference.useUblSignaturesTransform) {
            if (reference.useUblSignaturesTransform) {
                log.LogData("transformAlgorithm", kXPathAlgorithm);
                log.LogData("xPath", kUblXPath);
                xpathTransform(kXPathAlgorithm, open("XPath"), kUblXPath, close("XPath"));
            } else if (reference.useSubtractFilterTransform) {
                log.LogData("transformAlgorithm", "http://www.w3.org/2002/06/xmldsig-filter2");
                log.LogData("xPath", "Filter=\"subtract\", /descendant::SIG_NAMESPACE:Signature");
                xpathTransform(
                    "http://www.w3.org/2002/06/xmldsig-filter2",
                    "<dsig-xpath:XPath xmlns:dsig-xpath=\"http://www.w3.org/2002/06/xmldsig-filter2\" "
                    "Filter=\"subtract\">",
                    prefix.empty() ? std::string("/descendant::Signature") : "/descendant::" + prefix + ":Signature",
                    "</dsig-xpath:XPath>");
            } else if (!envelopedWritten) {
                envelopedTransform();
            }
        }
        // Exclusive canonicalisation comes last in either case, so the choice of order for the
        // enveloped transform makes a difference only for the inclusive methods.
        if (exclusive) {
            const std::string algorithm = containsSubstringNoCase(canon, "WithComments")
                                              ? "http://www.w3.org/2001/10/xml-exc-c14n#WithComments"
                                              : "http://www.w3.org/2001/10/xml-exc-c14n#";
            // A prefix list needs a child element, so the short form through transform cannot be
            // used for it.
            if (reference.prefixList.empty()) {
                transform(algorithm, endTags);
            } else {
                log.LogData("transformAlgorithm", algorithm);
                out += nl(8) + tagStart("Transform") + " Algorithm=\"" + algorithm + "\">";
                appendInclusiveNamespaces(reference.prefixList, out);
                out += close("Transform");
            }
        }
    }
    out += nl(6) + close("Transforms");
}

// Runs the transforms that the reference states and digests what comes out, as a verifier will, so
// transformsXml must be final before the call. On failure digestValue stays empty, as
// resetForSigning left it.
bool DSigGenerator::computeInternalRefDigest(std::string_view text, _xmlSigReference& reference, LogBase& log) {
    LogContextExitor context(log, "computeInternalRefDigest_v2");
    DSigReference described;
    described.noUri = reference.omitUri;
    // An EBICS reference has no id of its own to resolve, so the fixed expression stands in for
    // it.
    described.uri = reference.isEbics ? std::string(kEbicsUri) : reference.sameDocId;
    described.id = reference.IdAttr;
    described.digestMethod = reference.digestMethod;
    described.transformsXml = reference.transformsXml;
    DSigTransformContext transforms{flags_, SigId, true};
    std::string transformed;
    RefFail failure = RefFail::None;
    if (!transformReference(transforms, text, described, transformed, failure, log)) return false;
    const HashId hash = referenceSigningHash(reference.digestMethod);
    reference.digestValue = toBase64(_vnHash::hashBytes(asBytes(transformed), hash));
    log.LogData("calculatedDigest", reference.digestValue);
    return true;
}

// Works on data held by or named in the reference, not on the document. Binary data and files are
// digested byte for byte, text after conversion, and XML after canonicalisation.
bool DSigGenerator::computeExternalDigest(_xmlSigReference& reference, LogBase& log) {
    using External = _xmlSigReference::External;
    const HashId hash = referenceSigningHash(reference.digestMethod);
    switch (reference.externalKind) {
        case External::Binary: {
            LogContextExitor context(log, "computeExternalBinaryDigest");
            reference.digestValue = toBase64(_vnHash::hashBytes(reference.externalBytes, hash));
            return true;
        }
        case External::Text: {
            LogContextExitor context(log, "computeExternalTextDigest");
            // The digest depends on the charset and on the byte order mark, so a verifier must be
            // given the same bytes.
            DataBuffer bytes;
            (void)getConvertedName(reference.externalText, reference.charset, reference.includeBom, bytes);
            reference.digestValue = toBase64(_vnHash::hashBytes(bytes, hash));
            return true;
        }
        case External::File: {
            LogContextExitor context(log, "computeExternalFileDigest");
            _vnFileDataSource file;
            if (!file.openDataSourceFile(reference.localFilePath, log)) return false;
            DataBuffer digest;
            ProgressMonitor progress;
            if (!_vnHash::hashDataSource(file, hash, nullptr, digest, progress, log)) return false;
            reference.digestValue = toBase64(digest);
            return true;
        }
        // Takes every kind not listed above as XML. Without a recognised method name it falls back
        // to inclusive canonicalisation 1.0 without comments.
        default: {
            LogContextExitor context(log, "computeExternalXmlDigest");
            XmlCanon canon;
            canon.algorithm = containsSubstringNoCase(reference.canonMethod, "EXC") ? XmlCanonAlgorithm::kExclusive
                              : containsSubstringNoCase(reference.canonMethod, "C14N_11")
                                  ? XmlCanonAlgorithm::kInclusive11
                                  : XmlCanonAlgorithm::kInclusive;
            canon.withComments = containsSubstringNoCase(reference.canonMethod, "WithComments");
            if (flags_.dupSortBug) {
                log.LogInfo(kSortBugInfo);
                canon.qnameAttrSort = true;
            }
            std::string canonical;
            if (!canon.xmlCanonicalize(reference.externalText, "", 0, canonical, log)) return false;
            reference.digestValue = toBase64(_vnHash::hashBytes(asBytes(canonical), hash));
            return true;
        }
    }
}

// Called once per scan. External references are handled in the first pass only, so they are
// digested once. A failure does not end the loop, so the remaining references are still tried and
// their errors logged.
bool DSigGenerator::computeReferenceDigests(std::string_view text, int pass, LogBase& log) {
    LogContextExitor context(log, "computeReferenceDigests");
    bool all = true;
    for (_xmlSigReference& reference : references) {
        if (reference.isExternal()) {
            if (pass == 1 && !computeExternalDigest(reference, log)) all = false;
            continue;
        }
        // Set here because inPass goes by it.
        saxPass_ = pass;
        if (!inPass(reference)) continue;
        // Transforms given by the caller are used as they are, and the switches from
        // assignBehaviors then have no effect on this reference. Otherwise they are written first,
        // because the digest is computed from them.
        if (reference.transformsXml.empty()) {
            addTransforms(reference, true, reference.transformsXml, log);
            if (!computeInternalRefDigest(text, reference, log)) {
                log.LogError("Failed to compute internal reference digests (v2)");
                all = false;
            }
        } else if (!computeInternalRefDigest(text, reference, log)) {
            all = false;
        }
    }
    return all;
}

}  // namespace vantrel
