/*
 * Gathers from the KeyInfo element of an XML signature either public keys or base64 certificates,
 * whichever `want` asks for. The walk takes KeyValue first, then X509Data, then
 * SecurityTokenReference. Certificates embedded in the XML go through takeCertBase64 and those
 * returned by the finder through takeFound, and both end in takeCertificate, which stores the
 * result. Embedded certificates are also noted in `seen_`, so that X509Data does not look up again
 * one it already carries. Without a finder the lookups are skipped, while a security token that
 * has to be located in the document makes the walk fail if there is no document.
 */
#include "xmldsig/dsig_keyinfo.h"

#include <algorithm>

#include "asn1/der_reader.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "crypto/hash/hash.h"
#include "crypto/pubkey/bignum/mp_radix.h"
#include "pki/x509/certificate.h"
#include "pki/x509/distinguished_name.h"
#include "pki/x509/system_certs.h"
#include "xml/tree_search.h"
#include "xml/tree_walk.h"
#include "xml/xml_emitter.h"
#include "xml/xml_text.h"

namespace vantrel {
namespace {

// One form of key below KeyValue: its tag, with * standing for whatever prefix the signer chose,
// and the messages for success and failure.
struct KeyValueKind {
    std::string_view tag;
    std::string_view loaded;
    std::string_view failed;
};

constexpr KeyValueKind kKeyValueKinds[] = {
    {"*:RSAKeyValue", "Loaded public key from RSA XML in KeyInfo.", "Failed to parse public key RSA XML"},
    {"*:DSAKeyValue", "Loaded public key from DSA XML in KeyInfo.", "Failed to parse public key DSA XML"},
    {"*:ECKeyValue", "Loaded public key from ECDSA XML in KeyInfo.", "Failed to parse public key ECDSA XML"},
};

// Accepts null, so the result of a child lookup can be passed straight in; a missing element then
// reads as empty text.
std::string contentOf(const TreeNode* node) {
    return node ? node->getContent() : std::string();
}

// A missing attribute and an empty one give the same result, and callers treat them alike.
std::string attributeOf(const TreeNode& node, std::string_view name) {
    const std::string* const value = node.getAttributeValueByName(name);
    return value ? *value : std::string();
}

/// "CN=a, O=b, C=c" becomes "C=c, O=b, CN=a", the order in which a finder keeps names.
std::string reversedDn(std::string_view name) {
    // Quotes and escapes are honoured so that a comma inside a value, as in O="a, b", does not
    // split it. A name of fewer than two parts is returned as it came.
    std::vector<std::string_view> parts = splitAndTrim(name, ',', {.quotes = true, .escapes = true});
    if (parts.size() < 2) return std::string(name);
    std::reverse(parts.begin(), parts.end());
    std::string out;
    for (const std::string_view part : parts) {
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

/// The first element below `top` with this tag whose attribute matches.
TreeNode* findTokenWithAttr(TreeNode& top, std::string_view tag, std::string_view attribute, std::string_view pattern) {
    // Attribute names are compared by local name and without regard to case, so "*:Id" finds
    // wsu:Id as well as a plain ID. The value is tested against a wildcard pattern, not for plain
    // equality.
    return walkBreadthFirst(top, [&](TreeNode& node) {
        if (!node.tagMatches(tag)) return WalkStep::kContinue;
        for (const XmlAttribute& candidate : node.attributes()) {
            const std::string_view local = xmlLocalNameOf(candidate.name);
            if (equalsIgnoreCase(local, xmlLocalNameOf(attribute)) &&
                vnMatchesWildcard(candidate.value, pattern, true)) {
                return WalkStep::kStop;
            }
        }
        return WalkStep::kContinue;
    });
}

}  // namespace

// Reads the token as one DER SEQUENCE of certificates and returns the last as base64. A PKIPath
// runs from the issuing end towards the subject, so the last certificate is the end entity's.
std::optional<std::string> pkiPathV1ToCert(std::string_view tokenBase64, LogBase& log) {
    const DataBuffer der = decodeBase64(tokenBase64);
    DerReader path(der);
    DerReader certificates = path.sequence();
    if (!path.ok()) {
        log.LogError("Invalid binary security token content.");
        return std::nullopt;
    }
    // Points into `der`, so it has to be encoded before this function returns.
    ByteView last;
    while (certificates.hasMore()) last = certificates.element().raw;
    // Malformed elements show up in ok() only after the loop, and an empty sequence leaves `last`
    // empty; both are refused.
    if (!certificates.ok() || last.empty()) {
        log.LogError("Invalid binary security token content..");
        return std::nullopt;
    }
    log.LogInfo("Getting last cert from X509PKIPathv1...");
    return toBase64(last);
}

// The list holds two shapes of key: "issuer CN:serial" and the short text of a subject name.
// Callers must build theirs in the same way.
bool KeyInfoWalk::seen(const std::string& key) const {
    return std::ranges::find(seen_, key) != seen_.end();
}

// When certificates are wanted the DER is stored as it is and its key is not parsed. When keys are
// wanted, a key that cannot be loaded is logged and nothing is added, without the caller being
// told.
void KeyInfoWalk::takeCertificate(const VantrelX509& certificate, LogBase& log) {
    if (want == Want::Certificates) {
        certificates.push_back(toBase64(certificate.der()));
        return;
    }
    _vnPublicKey key;
    if (!key.loadAnyDer(certificate.subjectPublicKeyInfo(), log)) {
        log.LogError("Failed to parse public key DER");
        return;
    }
    log.LogInfo("Loaded public key from X.509 certificate in KeyInfo.");
    keys.push_back(std::move(key));
}

bool KeyInfoWalk::takeCertBase64(std::string text, LogBase& log) {
    // Carriage return references can survive as literal text. They must go before decoding,
    // because characters such as the "13" in them belong to the base64 alphabet and would alter
    // the bytes.
    replaceAllOccurances(text, "&#13;", "");
    replaceAllOccurances(text, "&#xD;", "");
    const DataBuffer der = decodeBase64(text);
    if (der.empty()) return log.fail("Failed to decode base64 cert.");
    VantrelX509 certificate;
    if (!certificate.loadX509Der(der, log)) return log.fail("Failed to parse X.509 certificate.");
    // Noted before the key is taken, so that X509IssuerSerial and X509SubjectName entries
    // describing this certificate cause no second lookup.
    seen_.push_back(certificate.issuerCN() + ":" + certificate.getSerialNumber());
    seen_.push_back(DistinguishedName::dnToShortDnText(certificate.getSubjectDN(log)));
    if (certificate.subjectPublicKeyInfo().empty()) return log.fail("Failed to get public key from X.509 certificate.");
    takeCertificate(certificate, log);
    return true;
}

// Null means that the finder had no match, which is not an error.
void KeyInfoWalk::takeFound(Ref<Certificate> certificate, LogBase& log) {
    if (certificate) takeCertificate(*certificate, log);
}

// Fails only if a key element is present but cannot be loaded. No KeyValue, or a walk for
// certificates, counts as success.
bool KeyInfoWalk::keyValues(const TreeNode& keyInfo, LogBase& log) {
    const TreeNode* const keyValue = keyInfo.getChildWithTag("*:KeyValue");
    if (!keyValue || want != Want::Keys) return true;
    // The loop goes on after a match, so each kind present adds its own key.
    for (const KeyValueKind& kind : kKeyValueKinds) {
        const TreeNode* const element = keyValue->getChildWithTag(kind.tag);
        if (!element) continue;
        _vnPublicKey key;
        if (!key.loadAnyXml(getXmlUtf8(*element, {.compact = true, .omitDecl = true}), log))
            return log.fail(kind.failed);
        log.LogInfo(kind.loaded);
        keys.push_back(std::move(key));
    }
    return true;
}

// Nothing here can fail the walk: a bad certificate is logged and passed over, and a lookup
// without a match adds nothing.
void KeyInfoWalk::x509Data(const TreeNode& keyInfo, LogBase& log) {
    const TreeNode* const data = keyInfo.getChildWithTag("*:X509Data");
    if (!data) return;
    log.LogDataLong(want == Want::Keys ? "numX509Certificates" : "NumX509Certificates",
                    data->numChildrenHavingTag("*:X509Certificate"));
    // Embedded certificates come first because the lookups below depend on what they leave in
    // `seen_`.
    for (const TreeNode* child : data->children()) {
        if (child->tagMatches("*:X509Certificate")) (void)takeCertBase64(child->getContent(), log);
    }
    if (const TreeNode* issuerSerial = data->getChildWithTag("*:X509IssuerSerial")) {
        const std::string issuer = contentOf(issuerSerial->getChildWithTag("*:X509IssuerName"));
        const std::string serial = std::string(trimmed(contentOf(issuerSerial->getChildWithTag("*:X509SerialNumber"))));
        // The XML gives the serial in decimal, while the finder and `seen_` work with hex: "4660"
        // becomes "1234". Text that is not a decimal number is ignored.
        if (!issuer.empty() && !serial.empty() && isDecimalNumber(serial)) {
            log.LogData("sbSerialNumber_dec", serial);
            const std::string serialHex = mp_toHexMin(mp_read_radix(serial, 10));
            log.LogData("sbSerialNumber_hex", serialHex);
            const std::string commonName(trimmed(DistinguishedName::getDnPart(issuer, "CN").value_or("")));
            // An issuer without a CN is not looked up, since the CN is half of the search key.
            if (!commonName.empty() && !seen(commonName + ":" + serialHex) && finder) {
                takeFound(finder->findCertificate(serialHex, commonName, "", log), log);
            }
        }
    }
    const std::string subject = contentOf(data->getChildWithTag("*:X509SubjectName"));
    // Compared in the order the document gives, as both sides pass through dnToShortDnText; only
    // the finder needs the reversed name.
    if (!subject.empty() && finder && !seen(DistinguishedName::dnToShortDnText(subject))) {
        const std::string reversed = reversedDn(subject);
        takeFound(finder->findBySubjectDN(DistinguishedName::stripDnTags(reversed), reversed, log), log);
    }
    // Signers indent the identifier like any other element text.
    const std::string ski(trimmed(contentOf(data->getChildWithTag("*:X509SKI"))));
    if (!ski.empty() && finder) takeFound(finder->findBySubjectKeyId(ski, log), log);
}

// Resolves only references within the document, of the form "#id", whose ValueType names an X509
// token. Other kinds are logged and fail the walk.
bool KeyInfoWalk::tokenByReference(const TreeNode& reference, LogBase& log) {
    const std::string uri = attributeOf(reference, "URI");
    const std::string valueType = attributeOf(reference, "ValueType");
    if (!uri.starts_with('#') || !containsSubstring(valueType, "#X509")) {
        log.LogError("Unhandled security token reference.");
        log.LogData("uri", uri);
        log.LogData("valueType", valueType);
        return false;
    }
    log.LogInfo(want == Want::Keys ? "Need to locate BinarySecurityToken within XML..."
                                   : "Need to locate BinarySecurityToken within XML....");
    log.LogData("uri", uri);
    if (!document) return false;
    // substr(1) drops the '#', so URI "#X1" looks for a token whose Id is "X1".
    TreeNode* token = findTokenWithAttr(*document, "*:BinarySecurityToken", "*:Id", uri.substr(1));
    // Only a walk for keys falls back to another token; a walk for certificates fails when the Id
    // is not found.
    if (!token && want == Want::Keys) {
        log.LogInfo(
            "Did not find a BinarySecurityToken with the specified URI.  Looking for any BinarySecurityToken...");
        token = searchForTag(*document, nullptr, "*:BinarySecurityToken");
    }
    if (!token) return log.fail("Failed to find the wsse:BinarySecurityToken element");
    std::string certificate = token->getContent();
    // A PKIPath token holds several certificates, so it is reduced to its last one before the
    // common path for a single certificate.
    if (containsSubstring(valueType, "X509PKIPathv1")) {
        std::optional<std::string> last = pkiPathV1ToCert(certificate, log);
        if (!last) return false;
        certificate = std::move(*last);
    }
    if (!takeCertBase64(certificate, log)) return log.fail("Failed to get public key from cert.");
    return true;
}

// An identifier that is not a SHA-1 thumbprint is no failure, as the caller has already tried it
// as a subject key identifier.
bool KeyInfoWalk::tokenByThumbprint(const TreeNode& identifier, LogBase& log) {
    log.LogInfo("We have a *:SecurityTokenReference/KeyIdentifier...");
    if (!containsSubstring(attributeOf(identifier, "ValueType"), "ThumbprintSHA1")) return true;
    log.LogInfo("Need to find the cert from the binary security token with a given SHA1 thumbprint...");
    const std::string thumbprint(trimmed(identifier.getContent()));
    log.LogData("sbKeyIdentData", thumbprint);
    log.LogInfo("Need to locate BinarySecurityToken within XML...");
    if (!document) return false;
    TreeNode* const token = findTokenWithAttr(*document, "*:BinarySecurityToken", "*:ValueType", "*#X509v3");
    if (!token) return log.fail("Failed to find the wsse:BinarySecurityToken element");
    const DataBuffer der = decodeBase64(token->getContent());
    // The thumbprint is the SHA-1 of the decoded DER, compared as base64 text; hence the trimming
    // of the identifier above.
    const std::string digest = toBase64(_vnHash::hashBytes(der, HashId::Sha1));
    log.LogData("sbSha1Base64", digest);
    if (digest != thumbprint) return log.fail("Failed to find the wsse:BinarySecurityToken element");
    if (!takeCertBase64(token->getContent(), log)) return log.fail("Failed to get public key from cert.");
    log.LogInfo("Got public key from base64 cert.");
    return true;
}

// A KeyIdentifier is first offered to the finder, whatever its ValueType. A Reference is resolved
// next and its failure ends the walk; a walk for keys then also checks the identifier as a
// thumbprint.
bool KeyInfoWalk::securityTokenReference(const TreeNode& keyInfo, LogBase& log) {
    const TreeNode* const tokenReference = keyInfo.getChildWithTag("*:SecurityTokenReference");
    if (!tokenReference) return true;
    if (log.verbose()) log.LogInfo("Check for and handle SecurityTokenReference cases..");
    const TreeNode* const identifier = tokenReference->getChildWithTag("*:KeyIdentifier");
    if (identifier && finder)
        takeFound(finder->findBySubjectKeyId(std::string(trimmed(identifier->getContent())), log), log);
    if (const TreeNode* reference = tokenReference->getChildWithTag("*:Reference")) {
        if (log.verbose()) log.LogInfo("We have a *:Reference...");
        if (!tokenByReference(*reference, log)) return false;
        if (want == Want::Certificates) return true;
    }
    if (identifier && want == Want::Keys) return tokenByThumbprint(*identifier, log);
    return true;
}

// Only `seen_` is reset. `keys` and `certificates` are appended to, so results of an earlier walk
// on the same object remain. Keys from KeyValue precede those from certificates, which matters to
// a caller that takes the first.
bool KeyInfoWalk::walk(const TreeNode& keyInfo, LogBase& log) {
    seen_.clear();
    if (!keyValues(keyInfo, log)) return false;
    x509Data(keyInfo, log);
    return securityTokenReference(keyInfo, log);
}

}  // namespace vantrel
