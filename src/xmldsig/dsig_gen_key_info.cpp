// The KeyInfo of a new signature: a key name, the key's value, the certificate, or the caller's own XML.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/xml_escape.h"
#include "crypto/keys/ecc_formats.h"
#include "pki/x509/distinguished_name.h"
#include "pki/x509/system_certs.h"
#include "text/charset/named_encodings.h"
#include "xmldsig/dsig_algorithms.h"
#include "xmldsig/dsig_generator.h"

namespace vantrel {
namespace {

// Counts the issuers added to the signer's certificate, so a chain holds at most nine
// certificates.
constexpr int kMaxChain = 8;

/// A name from a certificate is text: every '&' in it is one.
std::string escapedText(std::string_view text) {
    std::string out(text);
    escapeXml(out);
    return out;
}

/// Every tag of the key's XML gets the signature's prefix.
void prefixTags(std::string& text, std::string_view prefix) {
    if (prefix.empty()) return;
    // End tags are parked as "@/" so that the second replacement does not turn them into "<ds:/".
    // With prefix "ds", "</P>" becomes "@/P>" and finally "</ds:P>". This relies on '@' not
    // occurring in the key's XML, whose values are Base64.
    replaceAllOccurances(text, "</", "@/");
    replaceAllOccurances(text, "<", "<" + std::string(prefix) + ":");
    replaceAllOccurances(text, "@/", "</" + std::string(prefix) + ":");
}

}  // namespace

// Used for both the subject and the issuer, so one signature writes its names in one style. The
// clamp keeps dnStyle within the four values 0 to 3 before the cast.
std::string DSigGenerator::getCertDn(const VantrelX509& cert, bool subject, LogBase& log) const {
    DnFormat format;
    format.oidForm = static_cast<DnOidForm>(std::clamp(flags_.dnStyle, 0, 3));
    // The usual string order puts the most specific name first; some schemas want the certificate's own order.
    format.reverse = !(repositoryCompact || issuerSerialFirst || certificateOrder_);
    return dnToText(subject ? cert.subjectDer() : cert.issuerDer(), format, log);
}

// Appends a complete KeyValue element, or nothing at all if the key cannot be written, so a caller
// may ignore a failure without leaving half an element behind.
bool DSigGenerator::keyValueText(const _vnPublicKey& key, std::string& out, LogBase& log) const {
    std::string text;
    if (key.isEcc()) {
        // Its elements keep the namespace that it declares for them, without the signature's prefix.
        text = toEccPublicKeyXmlDSig(*key.ecc());
    } else {
        std::optional<std::string> xml = key.toPubKeyXml(log);
        if (!xml) return false;
        text = std::move(*xml);
        // Removes white space everywhere, also inside tags, so it suits only elements without
        // attributes.
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
        // The renaming hits start and end tags alike and has to come before the prefix is added to
        // them.
        replaceAllOccurances(text, "RSAPublicKey", "RSAKeyValue");
        replaceAllOccurances(text, "DSAPublicKey", "DSAKeyValue");
        prefixTags(text, SigNamespacePrefix);
    }
    out += nl(4) + open("KeyValue") + nl(6) + text + nl(4) + close("KeyValue");
    return true;
}

// Fails only without a certificate. X509Type is searched for keywords, not compared, so one value
// can ask for several children.
bool DSigGenerator::buildX509Data(bool withKeyValue, SystemCerts* finder, std::string& out, LogBase& log) {
    LogContextExitor context(log, "buildX509Data");
    if (!certificate)
        return log.fail("The SetX509Cert method needs to be called to provide a certificate for the KeyInfo.");
    const auto certKeyValue = [&] {
        LogContextExitor inner(log, "addCertKeyValue");
        // KeyValue is optional here: if the certificate's key cannot be read or written, X509Data
        // is still built without it.
        if (const _vnPublicKey* key = certificate->getCertPublicKey(log)) (void)keyValueText(*key, out, log);
    };
    // KeyValue normally stands before X509Data; createXmlDSigCore moves it behind for documents
    // that contain "ticketbai".
    if (withKeyValue && !keyValueAfterX509_) certKeyValue();
    out += nl(4) + open("X509Data");
    // Affects only how the certificates are encoded, not the other children.
    const std::string_view encoding = containsSubstringNoCase(Behaviors, "Base64CrEntity")     ? "base64_crEntity"
                                      : containsSubstringNoCase(Behaviors, "Base64Cr13Entity") ? "base64_cr13Entity"
                                                                                               : "base64";
    // "CertChain" does not contain "Certificate", so both have to be tested. Only "Chain" together
    // with a finder adds issuers; otherwise the signer's certificate stands alone.
    if (containsSubstringNoCase(X509Type, "Certificate") || containsSubstringNoCase(X509Type, "CertChain")) {
        std::vector<Ref<Certificate>> chain{certificate};
        if (containsSubstringNoCase(X509Type, "Chain") && finder) {
            // Climbs from the signer towards the root and stops at a self-issued certificate, at a
            // missing issuer or at the limit, which also ends a loop of certificates that name
            // each other as issuer.
            for (int depth = 0; depth < kMaxChain && !chain.back()->isIssuerSelf(); ++depth) {
                Ref<Certificate> issuer = finder->findIssuerCertificate(chain.back(), log);
                if (!issuer) break;
                chain.push_back(std::move(issuer));
            }
        }
        for (const Ref<Certificate>& member : chain) {
            out += nl(6) + open("X509Certificate") + encodeDB(encoding, member->der()) + close("X509Certificate");
        }
    }
    // Names are escaped because they may hold characters such as '&', which would break the
    // markup.
    const auto subjectName = [&] {
        out += nl(6) + open("X509SubjectName") + escapedText(getCertDn(*certificate, true, log)) +
               close("X509SubjectName");
    };
    const auto issuerSerial = [&] {
        out += nl(6) + open("X509IssuerSerial") + nl(8) + open("X509IssuerName") +
               escapedText(getCertDn(*certificate, false, log)) + close("X509IssuerName") + nl(8) +
               open("X509SerialNumber") + certificate->getSerialDecimal() + close("X509SerialNumber") + nl(6) +
               close("X509IssuerSerial");
    };
    const bool wantSubject = containsSubstringNoCase(X509Type, "SubjectName");
    const bool wantIssuerSerial = containsSubstringNoCase(X509Type, "IssuerSerial");
    if (issuerSerialFirst) {
        if (wantIssuerSerial) issuerSerial();
        if (wantSubject) subjectName();
    } else {
        if (wantSubject) subjectName();
        if (wantIssuerSerial) issuerSerial();
    }
    // This keyword is case-sensitive, unlike the ones above.
    if (containsSubstring(X509Type, "SKI")) {
        out += nl(6) + open("X509SKI") + certificate->getSubjectKeyId() + close("X509SKI");
    }
    out += nl(4) + close("X509Data");
    if (withKeyValue && keyValueAfterX509_) certKeyValue();
    return true;
}

// An empty result with true means that the signature gets no KeyInfo. On false out may hold an
// unfinished element, so the caller must drop it, as createXmlDSigCore does by giving up.
bool DSigGenerator::buildKeyInfo(std::string& out, SystemCerts* finder, LogBase& log) {
    LogContextExitor context(log, "buildKeyInfo");
    out.clear();
    const std::string type(trimmed(KeyInfoType));
    if (type.empty() || equalsIgnoreCase(type, "None")) return true;
    std::string start = nl(2) + tagStart("KeyInfo");
    // The second scan compares this attribute with KeyInfoId to find the element for a KeyInfo
    // reference.
    if (!KeyInfoId.empty()) start += " Id=\"" + xmlEscapedKeepingRefs(KeyInfoId) + "\"";
    start += '>';
    const std::string end = nl(2) + close("KeyInfo");
    if (equalsIgnoreCase(type, "KeyName")) {
        LogContextExitor inner(log, "buildKeyName");
        if (KeyInfoKeyName.empty()) {
            return log.fail("The KeyInfoKeyName property needs to be set if the KeyInfoType equals \"KeyName\"");
        }
        out = start + nl(4) + open("KeyName") + xmlEscapedKeepingRefs(KeyInfoKeyName) + close("KeyName") + end;
        return true;
    }
    if (equalsIgnoreCase(type, "KeyValue")) {
        LogContextExitor inner(log, "buildKeyValue");
        if (!privateKey || privateKey->isEmpty()) {
            // An HMAC key has no public half to publish, so signing goes on without a KeyInfo.
            if (!hmacKey.empty()) return true;
            return log.fail("No private key.");
        }
        out = start;
        if (!keyValueText(*privateKey, out, log)) return false;
        out += end;
        return true;
    }
    // Both names are compared as a whole; the second only adds the KeyValue element to what
    // X509Data writes.
    if (equalsIgnoreCase(type, "X509Data") || equalsIgnoreCase(type, "X509Data+KeyValue")) {
        out = start;
        if (!buildX509Data(equalsIgnoreCase(type, "X509Data+KeyValue"), finder, out, log)) return false;
        out += end;
        return true;
    }
    if (equalsIgnoreCase(type, "Custom")) {
        LogContextExitor inner(log, "buildCustomKeyInfo");
        // The caller's XML goes between the KeyInfo tags as it is, without escaping or a prefix,
        // so it must be well-formed and hold only the children of KeyInfo.
        std::string_view custom = trimmed(CustomKeyInfoXml);
        if (custom.empty())
            return log.fail("The CustomKeyInfoXml property needs to be set if the KeyInfoType equals \"Custom\"");
        // A declaration may not stand inside an element, so it is cut off. If it is never closed,
        // nothing of the text is left and an empty KeyInfo is written.
        if (custom.starts_with("<?xml ")) {
            const size_t end = custom.find("?>");
            custom = trimmed(end == std::string_view::npos ? std::string_view() : custom.substr(end + 2));
        }
        out = start + std::string(custom) + end;
        return true;
    }
    // An unknown type stops the signing; a signature is not made with its KeyInfo silently left
    // out.
    log.LogError("Unrecognized KeyInfoType");
    log.LogData("keyInfoType", type);
    return false;
}

}  // namespace vantrel
