// The Signature start tag, SignedInfo, its canonical form where it stands, and the SignatureValue.
#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "pki/x509/distinguished_name.h"
#include "text/charset/named_encodings.h"
#include "xml/tree_node.h"
#include "xml/xml_canon.h"
#include "xmldsig/dsig_algorithms.h"
#include "xmldsig/dsig_generator.h"

namespace vantrel {
namespace {

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + xmlEscapedKeepingRefs(value) + "\"";
}

DSigKeyType keyTypeOf(const _vnPublicKey& key) {
    if (key.isDsa()) return DSigKeyType::Dsa;
    if (key.isEcc()) return DSigKeyType::Ecdsa;
    return DSigKeyType::Rsa;
}

}  // namespace

std::string DSigGenerator::tagStart(std::string_view tag) const {
    return "<" + (SigNamespacePrefix.empty() ? std::string() : SigNamespacePrefix + ":") + std::string(tag);
}

std::string DSigGenerator::open(std::string_view tag) const {
    return tagStart(tag) + ">";
}

std::string DSigGenerator::close(std::string_view tag) const {
    return "</" + (SigNamespacePrefix.empty() ? std::string() : SigNamespacePrefix + ":") + std::string(tag) + ">";
}

std::string DSigGenerator::nl(int blanks) const {
    if (!indentSignature_) return {};
    return std::string(useCrlf_ ? "\r\n" : "\n") + std::string(static_cast<size_t>(blanks), ' ');
}

bool DSigGenerator::shorthand() const {
    return !containsSubstringNoCase(Behaviors, "NoXmlShorthand");
}

std::string DSigGenerator::emptyElement(std::string_view tag, std::string_view attributes) const {
    std::string out = tagStart(tag);
    out += attributes;
    out += shorthand() ? "/>" : ">" + close(tag);
    return out;
}

void DSigGenerator::checkSigNamespaceDeclared(const TreeNode& root) {
    sigNsAlreadyDeclared_ = false;
    if (!containsSubstringNoCase(Behaviors, "OmitAlreadyDefinedSigNamespace")) return;
    for (const XmlAttribute& declared : root.attributes()) {
        if (declared.name.starts_with("xmlns:") && std::string_view(declared.name).substr(6) == SigNamespacePrefix) {
            sigNsAlreadyDeclared_ = true;
        }
    }
}

void DSigGenerator::appendSignatureStartTag(std::string& out) {
    out += ebics_ ? std::string("<AuthSignature") : tagStart("Signature");
    if (SigId.empty()) {
        SigId = "signature-";
        appendRandomId(SigId);
    }
    if (attributeOrder_) out += attribute("Id", SigId);
    if (SigNamespacePrefix.empty()) {
        out += attribute("xmlns", SigNamespaceUri);
    } else if (!sigNsAlreadyDeclared_) {
        out += attribute("xmlns:" + SigNamespacePrefix, SigNamespaceUri);
    }
    for (const auto& [prefix, uri] : namespaces) {
        if (prefix == SigNamespacePrefix) continue;
        out += attribute(prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix, uri);
    }
    if (!attributeOrder_) out += attribute("Id", SigId);
    out += '>';
}

void DSigGenerator::appendInclusiveNamespaces(std::string_view prefixList, std::string& out) const {
    std::string prefix(trimmed(IncNamespacePrefix));
    std::erase(prefix, ':');
    const std::string list = prefixList == "_EMPTY_" ? std::string() : std::string(prefixList);
    const std::string tag = prefix.empty() ? std::string("InclusiveNamespaces") : prefix + ":InclusiveNamespaces";
    const std::string declaration =
        attribute(prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix, IncNamespaceUri);
    const std::string prefixes = attribute("PrefixList", list);
    out += "<" + tag + (attributeOrder_ ? prefixes + declaration : declaration + prefixes) + "/>";
}

std::string DSigGenerator::getSignatureMethodUri() const {
    DSigKeyType keyType = DSigKeyType::Rsa;
    if (privateKey && !privateKey->isEmpty()) {
        keyType = keyTypeOf(*privateKey);
    } else if (!hmacKey.empty()) {
        keyType = DSigKeyType::Hmac;
    } else if (providerKey && !providerKey->isEmpty()) {
        keyType = keyTypeOf(*providerKey);
    } else if (certificate) {
        LogNull quiet;
        const _vnPublicKey* const key = certificate->getCertPublicKey(quiet);
        if (key) keyType = keyTypeOf(*key);
    }
    const bool pss = keyType == DSigKeyType::Rsa && containsSubstringNoCase(SigningAlg, "PSS");
    const bool ownKey = privateKey && !privateKey->isEmpty();
    HashId hash = ownKey ? signingHashFor(keyType, pss, SignedInfoDigestMethod) : signingHash(SignedInfoDigestMethod);
    // There is no identifier for DSA with SHA-512; such a key signs with SHA-256 then.
    if (keyType == DSigKeyType::Dsa && hash == HashId::Sha512) hash = HashId::Sha256;
    return std::string(signatureMethodUri(keyType, pss, hash));
}

void DSigGenerator::createSignedInfo(std::string& out, LogBase& log) {
    LogContextExitor context(log, "createSignedInfo");
    const size_t begin = out.size();
    out += nl(2) + tagStart("SignedInfo");
    if (repositoryCompact && !SigNamespacePrefix.empty() && !sigNsAlreadyDeclared_) {
        out += attribute("xmlns:" + SigNamespacePrefix, SigNamespaceUri);
    }
    if (!SignedInfoId.empty()) out += attribute("Id", SignedInfoId);
    out += '>';
    if (flags_.peruUbl) SignedInfoCanonAlg = "C14N";

    out += nl(4);
    const std::string_view canon = SignedInfoCanonAlg;
    const bool comments = containsSubstringNoCase(canon, "WithComments");
    if (containsSubstringNoCase(canon, "EXC")) {
        const std::string algorithm = comments ? "http://www.w3.org/2001/10/xml-exc-c14n#WithComments"
                                               : "http://www.w3.org/2001/10/xml-exc-c14n#";
        if (SignedInfoPrefixList.empty()) {
            out += emptyElement("CanonicalizationMethod", attribute("Algorithm", algorithm));
        } else {
            out += tagStart("CanonicalizationMethod") + attribute("Algorithm", algorithm) + ">";
            appendInclusiveNamespaces(SignedInfoPrefixList, out);
            out += close("CanonicalizationMethod");
        }
    } else {
        const bool c14n11 = containsSubstring(canon, "11");
        const std::string algorithm = c14n11
                                          ? (comments ? "http://www.w3.org/2006/12/xml-c14n11#WithComments"
                                                      : "http://www.w3.org/2006/12/xml-c14n11")
                                          : (comments ? "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments"
                                                      : "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
        out += emptyElement("CanonicalizationMethod", attribute("Algorithm", algorithm));
    }
    out += nl(4) + emptyElement("SignatureMethod", attribute("Algorithm", getSignatureMethodUri()));
    log.LogDataLong("sigLocOffset", sigInsertOffset_);

    for (const _xmlSigReference& reference : references) {
        LogContextExitor building(log, "buildingReference");
        out += nl(4) + tagStart("Reference");
        if (!reference.IdAttr.empty()) {
            log.LogData("Id", reference.IdAttr);
            out += attribute("Id", reference.IdAttr);
        }
        if (!reference.refType.empty() || containsSubstringNoCase(Behaviors, "EmptyTypeAttrs")) {
            log.LogData("Type", reference.refType);
            out += attribute("Type", reference.refType);
        }
        if (reference.isExternal()) {
            log.LogData("external_URI", reference.externalUri);
            out += attribute("URI", reference.externalUri);
        } else if (reference.isEbics) {
            out += attribute("URI", "#xpointer(//*[@authenticate='true'])");
        } else if (!reference.sameDocId.empty()) {
            log.LogData("URI", reference.sameDocId);
            out += attribute("URI", "#" + reference.sameDocId);
        } else if (reference.omitUri || flags_.stpDocument) {
            log.LogInfo("Omitting empty URI.");
        } else {
            log.LogInfo("Empty URI.");
            out += attribute("URI", "");
        }
        out += '>';
        if (!reference.transformsXml.empty()) {
            log.LogData("transformsXml", reference.transformsXml);
            out += reference.transformsXml;
        } else {
            addTransforms(reference, !shorthand(), out, log);
        }
        out +=
            nl(6) + emptyElement("DigestMethod",
                                 attribute("Algorithm", digestMethodUri(referenceSigningHash(reference.digestMethod))));
        out += nl(6) + open("DigestValue") + reference.digestValue + close("DigestValue");
        out += nl(4) + close("Reference");
    }
    out += nl(2) + close("SignedInfo") + nl(2);
    signedInfoLength_ = out.size() - begin;
}

bool DSigGenerator::canonicalizeSignedInfo(std::string_view text, size_t offset, std::string& out, LogBase& log) {
    LogContextExitor context(log, "canonicalizeSignedInfo");
    XmlCanon canon;
    canon.algorithm = containsSubstringNoCase(SignedInfoCanonAlg, "EXC") ? XmlCanonAlgorithm::kExclusive
                      : containsSubstring(SignedInfoCanonAlg, "11")      ? XmlCanonAlgorithm::kInclusive11
                                                                         : XmlCanonAlgorithm::kInclusive;
    canon.withComments = containsSubstringNoCase(SignedInfoCanonAlg, "WithComments");
    for (const std::string_view prefix : split(SignedInfoPrefixList, ' ')) {
        if (!prefix.empty() && prefix != "_EMPTY_") canon.inclusivePrefixes.emplace_back(prefix);
    }
    if (flags_.dupSortBug) {
        log.LogInfo(kSortBugInfo);
        canon.qnameAttrSort = true;
    }
    // The indentation before SignedInfo is not part of it.
    while (offset < text.size() && text[offset] != '<') ++offset;
    std::string_view scope = text;
    if (flags_.dodaFragment) {
        const size_t doda = text.find("<doda>");
        const size_t end = text.find("</doda>");
        if (doda == std::string_view::npos || end == std::string_view::npos || offset < doda) {
            return log.fail("Failed to canonicalize doda SignedInfo fragment.");
        }
        scope = text.substr(doda, end + 7 - doda);
        offset -= doda;
    }
    out.clear();
    if (!canon.xmlCanonicalize(scope, "", offset, out, log)) return log.fail("Failed to canonicalize SignedInfo.");
    return true;
}

std::optional<DataBuffer> DSigGenerator::signCanonical(std::string_view canonical, LogBase& log) {
    HashId hash = signingHash(SignedInfoDigestMethod);
    const bool pss = containsSubstringNoCase(SigningAlg, "PSS");

    if ((!privateKey || privateKey->isEmpty()) && !hmacKey.empty()) {
        DataBuffer mac;
        if (!Hmac::doHmacToDb(asBytes(canonical), hmacKey, hash, mac, log)) {
            log.LogError("HMAC failed.");
            return std::nullopt;
        }
        return mac;
    }
    if ((!privateKey || privateKey->isEmpty()) && certificate && providerKey && hmacKey.empty()) {
        return signWithProviderKey(hash, canonical, log);
    }
    if (!privateKey || privateKey->isEmpty() || !privateKey->canSign()) return DataBuffer();
    hash = signingHashFor(keyTypeOf(*privateKey), pss, SignedInfoDigestMethod);
    if (privateKey->isDsa() && hash == HashId::Sha512) hash = HashId::Sha256;
    const DigestValue digest = _vnHash::hashBytes(asBytes(canonical), hash);
    if (log.verbose()) log.LogDataHex("signedInfoHash", digest.view());
    if (certificate) {
        log.LogData("signingCertDN", getCertDn(*certificate, true, log));
        if (!containsSubstringNoCase(Behaviors, "NoVerifySameCert") && !certificate->isForKey(*privateKey)) {
            log.LogError("Trying to sign with a private key that does not match the certificate.");
            return std::nullopt;
        }
    }
    SignatureOptions how;
    how.hash = hash;
    how.mgfHash = hash;
    how.usePss = privateKey->isRsa() && pss;
    // DSA and ECDSA values are r and s side by side, each as long as the group order.
    how.rawNumbers = true;
    std::optional<DataBuffer> value = privateKey->signHash(digest.view(), how, log);
    if (!value) {
        log.LogError(privateKey->isRsa()   ? "Failed to RSA sign."
                     : privateKey->isDsa() ? "Unable to create DSA signature."
                                           : "Unable to create ECDSA signature.");
    }
    return value;
}

std::optional<DataBuffer> DSigGenerator::signWithProviderKey(HashId hash, std::string_view canonical, LogBase& log) {
    LogContextExitor context(log, "signWithProviderKey");
    log.LogData("signingCertDN", getCertDn(*certificate, true, log));
    const _vnPublicKey& key = *providerKey;
    if (key.isDsa() && hash == HashId::Sha512) hash = HashId::Sha256;
    const DigestValue digest = _vnHash::hashBytes(asBytes(canonical), hash);
    SignatureOptions how;
    how.hash = hash;
    how.mgfHash = hash;
    how.usePss = key.isRsa() && containsSubstringNoCase(SigningAlg, "PSS");
    how.rawNumbers = true;
    std::optional<DataBuffer> value = key.signHash(digest.view(), how, log);
    if (!value) {
        log.LogError("Failed to sign with the certificate's key.");
        return std::nullopt;
    }
    if (!key.isRsa()) return value;
    // A key that signs out of sight is checked against the certificate once it has.
    LogContextExitor verify(log, "immediateVerifyWithCert");
    const _vnPublicKey* const certKey = certificate->getCertPublicKey(log);
    if (!certKey) {
        log.LogError("Unable to get public key from certificate.");
        return value;
    }
    const SignatureCheck check = certKey->verifyHash(*value, digest.view(), how, log);
    if (check == SignatureCheck::Unusable) {
        log.LogError("Failed to verify the RSA signature.");
        return std::nullopt;
    }
    if (check != SignatureCheck::Valid) {
        log.LogError(
            "The RSA signature was not valid.  It was likely signed with a private key NOT matching the certificate's public key.");
        return std::nullopt;
    }
    log.LogInfo("The immediate RSA signature validation using the certificate's public key succeeded.");
    return value;
}

bool DSigGenerator::signatureValueElement(std::string_view canonical, std::string& out, LogBase& log) {
    const std::optional<DataBuffer> value = signCanonical(canonical, log);
    if (!value) return false;
    if (value->empty()) {
        log.LogError("No signature was created because no certificate, private key, or HMAC key was provided.");
        log.LogError("If your application called SetX509Cert, make sure it returned a success status.");
        log.LogError(
            "Make sure all previous calls to Vantrel methods involving private keys, certificates, etc, returned successful.");
        return false;
    }
    const std::string_view encoding = attributeOrder_ || containsSubstringNoCase(Behaviors, "Base64CrEntity")
                                          ? "base64_crEntity"
                                      : containsSubstringNoCase(Behaviors, "Base64Cr13Entity") ? "base64_cr13Entity"
                                                                                               : "base64";
    out += tagStart("SignatureValue");
    if (!SigValueId.empty()) out += attribute("Id", SigValueId);
    out += '>' + encodeDB(encoding, *value) + close("SignatureValue");
    return true;
}

}  // namespace vantrel
