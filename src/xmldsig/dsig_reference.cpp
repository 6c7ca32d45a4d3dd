/*
 * Turns one Reference element into plain strings, so that later steps need no tree. parseReference
 * overwrites every field, and so an object can be used for one Reference after another. The other
 * methods compute their answer from the stored strings at each call, and therefore need the fields
 * to have been filled first, by parsing or by a signer.
 */
#include "xmldsig/dsig_reference.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "xml/tree_node.h"
#include "xml/xml_emitter.h"
#include "xmldsig/dsig_algorithms.h"

namespace vantrel {

void DSigReference::parseReference(const TreeNode& reference, LogBase& log) {
    LogContextExitor context(log, "parseReference");
    const std::string* const idAttr = reference.getAttributeValueByName("Id");
    id = idAttr ? *idAttr : std::string();
    const std::string* const uriAttr = reference.getAttributeValueByName("URI");
    noUri = uriAttr == nullptr;
    uri = uriAttr ? *uriAttr : std::string();
    if (log.verbose()) {
        log.LogData("Id", id);
        log.LogData("URI", uri);
    }
    transformsXml.clear();
    if (const TreeNode* transforms = reference.getChildWithTag("*:Transforms")) {
        transformsXml = getXmlUtf8(*transforms, {.compact = true, .omitDecl = true});
    }
    const TreeNode* const method = reference.getChildWithTag("*:DigestMethod");
    const std::string* const algorithm = method ? method->getAttributeValueByName("Algorithm") : nullptr;
    digestMethod = algorithm ? *algorithm : std::string();
    const TreeNode* const value = reference.getChildWithTag("*:DigestValue");
    digestValue = value ? value->getContent() : std::string();
    // Base64 may be wrapped over several lines, and the enveloped-signature search needs it as one
    // unbroken run.
    std::erase_if(digestValue, [](char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; });
    if (log.verbose()) {
        log.LogData("DigestMethod", digestMethod);
        log.LogData("DigestValue", digestValue);
    }
}

HashId DSigReference::getHashAlg() const {
    return referenceDigestHash(digestMethod);
}

std::string DSigReference::sameDocumentId() const {
    std::string_view trimmedUri = trimmed(uri);
    // Only one leading '#' goes: " #abc " gives "abc", while "#" and an empty URI both give an
    // empty string.
    if (trimmedUri.starts_with('#')) trimmedUri.remove_prefix(1);
    return std::string(trimmedUri);
}

}  // namespace vantrel
