/*
 * Produces the exact bytes that a Reference's digest covers. transformReference copies the
 * document and runs the listed transforms over that one text in order, then supplies signature
 * removal and canonicalization where the Reference leaves them out. XPath is not evaluated: known
 * expressions are recognised by their wording and answered by cutting pieces out of the text. The
 * shared context carries the schema flags, a remembered signature location, and whether the text
 * is still the unchanged document, on which reuse of that location depends.
 */
#include "xmldsig/dsig_transforms.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "xml/xml_canon.h"
#include "xml/xml_parser.h"
#include "xmldsig/sig_locate.h"

namespace vantrel {
namespace {

// Bounds the loops that handle one piece per round; pieces beyond the limit stay in the text.
constexpr int kMaxCuts = 100;
constexpr std::string_view kInclusiveC14n = "REC-xml-c14n-20010315";
constexpr std::string_view kFilter2 = "http://www.w3.org/2002/06/xmldsig-filter2";

/// Removes from the first `start` through the first `end` after it.
bool removeFirstChunk(std::string& text, std::string_view start, std::string_view end) {
    // False means that nothing was cut, which is what ends the callers' loops.
    const size_t from = text.find(start);
    if (from == std::string::npos) return false;
    const size_t to = text.find(end, from + start.size());
    if (to == std::string::npos) return false;
    text.erase(from, to + end.size() - from);
    return true;
}

// Tries each start tag in turn and cuts the first chunk that holds the needle. With
// "<a>1</a><a>2</a>" and the needle "2", the first chunk is passed over and the second removed.
bool removeChunkContaining(std::string& text, std::string_view start, std::string_view end, std::string_view needle) {
    for (size_t from = text.find(start); from != std::string::npos; from = text.find(start, from + 1)) {
        const size_t to = text.find(end, from + start.size());
        if (to == std::string::npos) return false;
        const size_t length = to + end.size() - from;
        if (std::string_view(text).substr(from, length).find(needle) != std::string_view::npos) {
            text.erase(from, length);
            return true;
        }
    }
    return false;
}

// Removes elements addressed to one of two SOAP actors. It finds the attribute, goes back to the
// '<' of its tag, reads the element name, and cuts through the matching end tag. Offsets shift
// with each cut, so every round searches again from the beginning.
void removeNextActorElements(std::string& text) {
    for (int round = 0; round < 13; ++round) {
        size_t at = text.find("actor=\"http://schemas.xmlsoap.org/soap/actor/next\"");
        if (at == std::string::npos) at = text.find("actor=\"urn:oasis:names:tc:ebxml-msg:actor:nextMSH\"");
        if (at == std::string::npos) return;
        const size_t open = text.rfind('<', at);
        // An element at offset 0 has the rest of the document inside it and is not cut.
        if (open == std::string::npos || open == 0) return;
        const size_t nameEnd = text.find_first_of(" \t>", open);
        if (nameEnd == std::string::npos) return;
        // The closing '>' is left out, so that an end tag with a blank before its '>' is found
        // too; the '>' is looked up separately.
        const std::string endTag = "</" + text.substr(open + 1, nameEnd - open - 1);
        const size_t close = text.find(endTag, open);
        if (close == std::string::npos) return;
        const size_t last = text.find('>', close);
        if (last == std::string::npos) return;
        text.erase(open, last + 1 - open);
    }
}

// The result is built in a second string, so the text is unchanged if the removal fails.
bool replaceBySignatureRemoval(std::string& text, LogBase& log) {
    std::string without;
    if (!removeSignatures(text, without, log)) return false;
    text = std::move(without);
    return true;
}

/// not(//ancestor-or-self::*[*ID='*']): the QR document reference of some invoice schemas.
void removeMarkedChunks(std::string& text, std::string_view xpath, LogBase& log) {
    log.LogInfo("Matched not(//ancestor-or-self::*[*ID='*'])");
    // The separators are tokens too, which explains the odd indexes. For
    // not(//ancestor-or-self::cac:Ref[cbc:ID='QR']) tokens 3 and 5 are "cac" and "Ref", 7 and 9
    // are "cbc" and "ID", and 11 is the quoted 'QR'. Each <cac:Ref> chunk that contains
    // <cbc:ID>QR</cbc:ID> is then removed.
    const std::vector<std::string_view> tokens = tokenize(xpath, ":[=]");
    if (tokens.size() < 12) return;
    const std::string startTag = "<" + std::string(tokens[3]) + ":" + std::string(tokens[5]) + ">";
    const std::string endTag = "</" + std::string(tokens[3]) + ":" + std::string(tokens[5]) + ">";
    std::string value(tokens[11]);
    std::erase(value, '\'');
    const std::string element = std::string("<").append(tokens[7]).append(":").append(tokens[9]).append(">");
    const std::string mustContain =
        element + value + std::string("</").append(tokens[7]).append(":").append(tokens[9]).append(">");
    log.LogData("startTag", startTag);
    log.LogData("endTag", endTag);
    log.LogData("mustContain", mustContain);
    for (int round = 0; round < kMaxCuts && removeChunkContaining(text, startTag, endTag, mustContain); ++round) {
    }
}

void removeNamedChunks(std::string& text, std::string_view xpath, LogBase& log) {
    log.LogInfo("Matched not(//ancestor-or-self::*)");
    std::string name(xpath);
    // From not(//ancestor-or-self::ext:Info) this leaves "ext:Info)", and the last character, the
    // closing parenthesis, is dropped next. The tags built from the name match only elements
    // without attributes.
    replaceFirstOccurance(name, "not(//ancestor-or-self::", "");
    if (!name.empty()) name.pop_back();
    const std::string startTag = "<" + name + ">";
    const std::string endTag = "</" + name + ">";
    log.LogData("startTag", startTag);
    log.LogData("endTag", endTag);
    for (int round = 0; round < kMaxCuts && removeFirstChunk(text, startTag, endTag); ++round) {
    }
}

// An XPath Filter 2.0 step may also intersect or unite, and cutting out the match is the right
// answer for subtract only. A null node or a missing attribute gives false.
bool filterIsSubtract(const TreeNode* node) {
    const std::string* const filter = node ? node->getAttributeValueByName("Filter") : nullptr;
    return filter && *filter == "subtract";
}

/// Whether a start tag named Signature, with or without a prefix, begins at `at`.
bool startsSignatureElement(std::string_view text, size_t at) {
    if (at >= text.size() || text[at] != '<') return false;
    // An end tag gives an empty name here, because the search stops at its slash, and
    // "<SignatureValue>" gives a longer name, so neither is taken for a Signature.
    const size_t end = text.find_first_of(" \t\r\n/>", at + 1);
    return end != std::string_view::npos && tagMatchesLocal(text.substr(at + 1, end - at - 1), "Signature");
}

/// The first '<' at or after `from` that is the start of a whole Signature element ending at a span's end.
size_t signatureEndingAfter(const std::vector<std::pair<size_t, size_t>>& spans, size_t from) {
    // Only a span starting exactly at `from` counts, so even a line break between two signatures
    // gives npos.
    for (const auto& [start, end] : spans) {
        if (start == from) return end;
    }
    return std::string::npos;
}

// For a Chilean DTE, narrows the text to the DTE element around the Documento that the Reference
// names. It works backwards from the ID attribute to "<Documento " and from there to "<DTE ". If a
// step finds nothing, the text stays whole.
void preprocessXmlToTransform(DSigTransformContext& context, std::string_view uri, std::string& text, LogBase& log) {
    DSigSchemaFlags& flags = context.flags;
    if (!flags.chileDte) return;
    LogContextExitor scope(log, "preprocessXmlToTransform");
    log.LogInfo("Chilean tax authority document: digesting its DTE element.");
    const size_t idAt = text.find("ID=\"" + std::string(uri) + "\"");
    if (idAt == std::string::npos) return;
    const size_t documento = text.rfind('<', idAt);
    // The blank at the end of the compared text makes sure that the element name ends there.
    // Offset 0 is refused because a DTE tag must come before it, and the next search starts at
    // documento - 1.
    if (documento == std::string::npos || text.compare(documento, 11, "<Documento ") != 0 || documento == 0) return;
    const size_t dte = text.rfind('<', documento - 1);
    if (dte == std::string::npos || text.compare(dte, 5, "<DTE ") != 0) return;
    // Counted in the text as it was before the cut below.
    flags.dteOffset = dte;
    const size_t end = text.find("</DTE>", dte);
    if (end == std::string::npos) return;
    text = text.substr(dte, end + 6 - dte);
    flags.dteXml = text;
}

// Removes the LAU block from documents that carry the SWIFT namespace outside it; other texts pass
// through unchanged.
void postProcessTransformedXml(std::string& text, LogBase& log) {
    constexpr std::string_view kSaaNamespace = "urn:swift:saa:xsd:saa.2.0";
    const size_t start = text.find("<LAU");
    const size_t end = text.find("</LAU>");
    if (start == std::string::npos || end == std::string::npos || start == 0 || start >= end) return;
    // The namespace must mark the document itself: text inside the block does not count.
    const std::string_view view = text;
    // The 6 is the length of "</LAU>", so the second search begins right behind the block.
    const bool marked = view.substr(0, start).find(kSaaNamespace) != std::string_view::npos ||
                        view.substr(end + 6).find(kSaaNamespace) != std::string_view::npos;
    if (!marked) return;
    LogContextExitor scope(log, "postProcessTransformedXml");
    log.LogInfo("Adjusting XML to canonicalized by removing <LAU ... </LAU>");
    text.erase(start, end + 6 - start);
}

// Replaces an element by the bytes that its base64 content stands for. The text is no longer XML
// afterwards, so no step that reads markup can follow.
bool base64TransformBytes(std::string& text, LogBase& log) {
    LogContextExitor scope(log, "base64Transform");
    const XmlHandle root = parseXmlSb(text, {.trim = true});
    if (!root) return log.fail("Expected an element holding base64.");
    if (root->getNumChildren() > 0) {
        log.LogError("Expected 0 XML children.");
        log.LogDataLong("numChildren", root->getNumChildren());
    }
    const std::string content = root->getContent();
    log.LogDataLong("base64_string_length", content.size());
    const DataBuffer decoded = decodeBase64(content);
    if (decoded.empty() && !content.empty()) {
        log.LogError("base64 decoding failed.  Maybe this was not actually base64?");
        log.LogData("base64_string", content.size() > 200 ? content.substr(0, 200) + "..." : content);
    }
    log.LogDataLong("decodedSize", decoded.size());
    text.assign(asText(decoded));
    return true;
}

}  // namespace

// Tells from the text alone whether the sorting quirk could matter: some tag must have at least
// two attributes besides namespace declarations, one of them prefixed. <a b="1" x:c="2"> gives
// true; <a b="1" c="2"> and <a xmlns:x="u" x:c="2"> give false.
bool attributeOrderCanDiffer(std::string_view text) {
    for (size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
        if (open + 1 >= text.size() || text[open + 1] == '/' || text[open + 1] == '!' || text[open + 1] == '?')
            continue;
        const size_t close = text.find('>', open);
        // An unfinished tag cannot be judged, so the cautious answer is that the order may differ.
        if (close == std::string_view::npos) return true;
        const std::string_view tag = text.substr(open, close - open);
        size_t attributes = 0;
        bool prefixed = false;
        // Counting '=' signs can overcount, since one inside a value is taken for another
        // attribute, but an extra count can only move the answer towards true.
        for (size_t equals = tag.find('='); equals != std::string_view::npos; equals = tag.find('=', equals + 1)) {
            const size_t nameStart = tag.find_last_of(" \t\r\n", equals);
            if (nameStart == std::string_view::npos) continue;
            const std::string_view name = trimmed(tag.substr(nameStart + 1, equals - nameStart - 1));
            if (name.empty() || name.starts_with("xmlns")) continue;
            ++attributes;
            if (containsChar(name, ':')) prefixed = true;
        }
        if (prefixed && attributes > 1) return true;
    }
    return false;
}

// Cuts out the signature being verified, which cannot be covered by its own digest. It is
// identified by Id if the context has one, otherwise as the signature that contains this
// Reference's digest value. If it is not found, the error is logged and the text stays as it is.
void transformEnvelopedSignature(DSigTransformContext& context, std::string& text, const DSigReference& reference,
                                 LogBase& log) {
    LogContextExitor scope(log, "transformEnvelopedSignature");
    const bool byId = !context.signatureId.empty();
    const std::string_view key = byId ? context.signatureId : std::string_view(reference.digestValue);
    // A stored location is an offset into the unchanged document, so it may be read or written
    // only while the text still equals it. The key comparison below keeps the location of a
    // different signature from being used.
    const bool reuse = context.located && context.textIsDocument;
    std::optional<SignatureParts> parts;
    if (reuse && context.located->valid && context.located->key == key) parts = context.located->parts;
    if (!parts) {
        XmlSigLocate locator;
        if (byId) {
            if (log.verbose()) log.LogData("removeSignatureWithId", context.signatureId);
            if (locator.locateById(context.signatureId, text, log)) parts = locator.found;
        } else {
            if (log.verbose()) log.LogData("removeSignatureHavingDigest", reference.digestValue);
            if (locator.locateByDigest(reference.digestValue, text, log)) parts = locator.found;
        }
        if (parts && reuse) *context.located = {std::string(key), *parts, true};
    }
    if (!parts) {
        if (byId) {
            log.LogError("Unable to find the Signature by Id.");
            log.LogData("signatureId", context.signatureId);
        } else {
            log.LogError("Unable to find Signature by digest value for enveloped-signature..");
        }
        return;
    }
    const size_t start = parts->signatureLoc;
    size_t end = start + parts->signatureLen;
    // Signatures written back to back after this one go with it, but only whole Signature elements.
    if (startsSignatureElement(text, end)) {
        const std::vector<std::pair<size_t, size_t>> spans = signatureSpans(text, log);
        // Each round extends the cut by one adjoining signature. With spans 100 to 200, 200 to 260
        // and 270 to 300, a cut that ends at 200 grows to 260 and stops, because no span starts
        // there.
        for (int round = 0; round < kMaxCuts && end < text.size(); ++round) {
            const size_t next = signatureEndingAfter(spans, end);
            if (next == std::string::npos) break;
            end = next;
        }
    }
    text.erase(start, end - start);
    // Offsets found in the document no longer fit the shortened text, so later steps must search
    // again.
    context.textIsDocument = false;
}

// Matches the expression against known wordings, and the first branch that fits decides. An
// unknown expression gives false, which fails the Reference instead of digesting text that was not
// transformed.
bool transformXPath(const TreeNode& transform, std::string& text, std::string_view algorithm, std::string_view xpath,
                    LogBase& log) {
    LogContextExitor scope(log, "transformXPath");
    log.LogData("transformAlgorithm", algorithm);
    log.LogData("xPath", xpath);
    bool success = true;
    if (containsSubstring(xpath, "Signature") &&
        (containsSubstring(xpath, "not(ancestor-or-self") || containsSubstring(xpath, "not(//ancestor-or-self"))) {
        // The name "cac:Signature" also contains "Signature", so it has to be told apart first. It
        // is a business element of UBL, and the XML signatures must stay in place when only that
        // element is excluded.
        if (containsSubstring(xpath, "cac:Signature")) {
            for (int round = 0; round < kMaxCuts && removeFirstChunk(text, "<cac:Signature>", "</cac:Signature>");
                 ++round) {
            }
        } else {
            log.LogInfo("removing all Signatures from the XML to be canonicalized");
            success = replaceBySignatureRemoval(text, log);
        }
    } else if (containsSubstring(xpath, "ebxml-msg:actor:next")) {
        removeNextActorElements(text);
    } else if (containsSubstring(xpath, "ancestor-or-self::sig:UBLDocumentSignatures")) {
        // An absent element is no failure: there is nothing to exclude, and success stays true.
        if (removeFirstChunk(text, "<sig:UBLDocumentSignatures>", "</sig:UBLDocumentSignatures>")) {
            log.LogInfo("Found UBLDocumentSignatures transform.");
        }
    } else if (containsSubstring(algorithm, kFilter2) &&
               (containsSubstring(xpath, "/descendant::ds:Signature") ||
                containsSubstring(xpath, "/descendant::*[name()='ds:Signature']"))) {
        if (filterIsSubtract(transform.getFirstChild())) {
            success = replaceBySignatureRemoval(text, log);
        } else {
            log.LogDataLong("unhandledXPath", 1);
            success = false;
        }
    } else if (containsSubstring(algorithm, kFilter2)) {
        // Here it is the second filter that decides. If there is none, filterIsSubtract gives
        // false for the null pointer, and the && keeps it from being dereferenced.
        const TreeNode* const second = transform.getChild(1);
        if (filterIsSubtract(second) &&
            containsSubstring(second->getContent(), "ancestor::ext:UBLExtensions/ext:UBLExtension")) {
            (void)removeFirstChunk(text, "<ext:UBLExtensions>", "</ext:UBLExtensions>");
        } else {
            log.LogDataLong("unhandledXPath", 3);
            success = false;
        }
    } else if (vnMatchesWildcard(xpath, "not(//ancestor-or-self::*[*ID='*'])", true)) {
        // This form must be tested before the wider pattern below, whose '*' would also match the
        // name together with its bracketed condition.
        removeMarkedChunks(text, xpath, log);
    } else if (vnMatchesWildcard(xpath, "not(//ancestor-or-self::*)", true)) {
        removeNamedChunks(text, xpath, log);
    } else {
        log.LogDataLong("unhandledXPath", 2);
        success = false;
    }
    log.LogDataBool("transformXPathSuccess", success);
    return success;
}

// Canonicalizes the text, or the element that the URI names, as the algorithm and the schema flags
// demand. The transform is null when the caller supplies the default canonicalization, and then
// there is no prefix list to read.
bool transformCanonicalize(DSigTransformContext& context, const TreeNode* transform, std::string& text,
                           std::string_view algorithm, std::string_view uri, LogBase& log) {
    LogContextExitor scope(log, "transformCanonicalize");
    XmlCanon canon;
    // An algorithm with neither of these substrings is treated as inclusive canonicalization 1.0,
    // which is also how kInclusiveC14n gets its meaning.
    canon.algorithm = containsSubstring(algorithm, "xml-exc-c14n") ? XmlCanonAlgorithm::kExclusive
                      : containsSubstring(algorithm, "xml-c14n11") ? XmlCanonAlgorithm::kInclusive11
                                                                   : XmlCanonAlgorithm::kInclusive;
    canon.withComments = containsSubstringNoCase(algorithm, "WithComments");
    // A PrefixList is defined for exclusive canonicalization only; it names the prefixes to be
    // treated in the inclusive way.
    if (transform && canon.algorithm == XmlCanonAlgorithm::kExclusive) {
        if (const TreeNode* inclusive = transform->getChildWithTag("*:InclusiveNamespaces")) {
            const std::string* const list = inclusive->getAttributeValueByName("PrefixList");
            if (list) {
                if (log.verbose()) log.LogData("inclusiveNamespacesPrefixList", *list);
                for (const std::string_view prefix : split(*list, ' ')) {
                    // Two blanks in a row give an empty piece, which is not a prefix.
                    if (!prefix.empty()) canon.inclusivePrefixes.emplace_back(prefix);
                }
            }
        }
    }
    if (context.flags.sortBug()) {
        log.LogInfo(kSortBugInfo);
        canon.qnameAttrSort = true;
    }
    std::string canonical;
    if (containsSubstring(uri, "xpointer") && containsSubstring(uri, "authenticate") &&
        containsSubstring(uri, "true")) {
        log.LogInfo("Canonicalizeing for EBICS...");
        canon.authenticateMode = true;
        for (int occurrence = 0; occurrence < 100; ++occurrence) {
            canon.authenticateIndex = occurrence;
            if (!canon.xmlCanonicalize(text, "ebics", 0, canonical, log)) {
                // The marked elements are requested by index until one is missing. Only a miss on
                // the very first is an error; a later one just means that the set is complete.
                if (occurrence == 0) return log.fail("Failed to canonicalize XML fragment.");
                break;
            }
        }
        text = std::move(canonical);
        return true;
    }
    if (context.flags.stpDocument && uri.empty()) {
        const size_t start = text.find("<Document ");
        // If the start tag is missing, the end is sought from 0 merely to have a valid offset, and
        // the test below then leaves the text alone. The 11 is the length of "</Document>".
        const size_t end = text.find("</Document>", start == std::string::npos ? 0 : start);
        if (start != std::string::npos && end != std::string::npos) text = text.substr(start, end + 11 - start);
    }
    if (!canon.xmlCanonicalize(text, uri, 0, canonical, log)) return log.fail("Failed to canonicalize XML fragment.");
    text = std::move(canonical);
    return true;
}

// Works on out directly, so after a failure it may hold partly transformed text and must not be
// used. The failure code starts as Other so that early returns report it, becomes Canonicalization
// where that step fails, and is None only at the very end.
bool transformReference(DSigTransformContext& context, std::string_view document, const DSigReference& reference,
                        std::string& out, RefFail& failure, LogBase& log) {
    const std::string uri = reference.sameDocumentId();
    failure = RefFail::Other;
    std::string& text = out;
    if (context.flags.dodaFragment) {
        log.LogInfo("Canonicalizing fragment from <doda> to </doda>");
        text.assign(getBetweenOpt(document, "<doda>", "</doda>", true));
    } else {
        text.assign(document);
    }
    preprocessXmlToTransform(context, uri, text, log);
    // Comparing sizes is enough, because preprocessing either leaves the text alone or cuts it
    // down to a part of itself.
    context.textIsDocument = !context.flags.dodaFragment && text.size() == document.size();

    bool enveloped = false;
    bool canonicalized = false;
    bool base64 = false;
    if (!reference.transformsXml.empty()) {
        const XmlHandle transforms = parseXmlSb(reference.transformsXml, {.trim = true});
        if (!transforms) return log.fail("Failed to load transforms XML");
        for (const TreeNode* transform : transforms->children()) {
            const std::string* const algorithmAttr = transform->getAttributeValueByName("Algorithm");
            const std::string algorithm = algorithmAttr ? *algorithmAttr : std::string();
            LogContextExitor scope(log, "Transform");
            log.LogData("transformAlgorithm", algorithm);
            if (containsSubstring(algorithm, "REC-xpath") || containsSubstring(algorithm, "2002/06/xmldsig-filter2")) {
                const TreeNode* const xpath = transform->getChildWithTag("*:XPath");
                if (!xpath) return log.fail("No XPath found in transform.");
                // Cleared before the text changes, so that a later enveloped-signature transform
                // does not apply document offsets to it.
                context.textIsDocument = false;
                if (!transformXPath(*transform, text, algorithm, xpath->getContent(), log)) return false;
            } else if (containsSubstring(algorithm, "enveloped-signature")) {
                // When signing, the transform is accepted but cuts nothing.
                if (!context.signing) transformEnvelopedSignature(context, text, reference, log);
                enveloped = true;
            } else if (containsSubstring(algorithm, "xml-c14n") || containsSubstring(algorithm, "xml-exc-c14n")) {
                context.textIsDocument = false;
                if (!transformCanonicalize(context, transform, text, algorithm, uri, log)) {
                    failure = RefFail::Canonicalization;
                    return false;
                }
                canonicalized = true;
            } else if (containsSubstring(algorithm, "xmldsig#base64")) {
                // Only noted here, because decoding must wait until canonicalization and the LAU
                // adjustment, which still need markup, are done.
                base64 = true;
            } else {
                // Skipping an unknown transform would give a digest over the wrong bytes, so the
                // whole Reference fails.
                log.LogData("unrecognizedTransform", algorithm);
                return false;
            }
        }
    }
    // An empty URI means the whole document, signature included, so when verifying the signature
    // is removed even if no transform asks for it.
    if (!enveloped && uri.empty() && !context.signing) transformEnvelopedSignature(context, text, reference, log);
    // A Reference that lists no canonicalization gets inclusive 1.0 without comments, the default
    // of XML Signature for turning nodes into bytes.
    if (!canonicalized && !transformCanonicalize(context, nullptr, text, kInclusiveC14n, uri, log)) {
        failure = RefFail::Canonicalization;
        return false;
    }
    postProcessTransformedXml(text, log);
    if (base64 && !base64TransformBytes(text, log)) return false;
    failure = RefFail::None;
    return true;
}

}  // namespace vantrel
