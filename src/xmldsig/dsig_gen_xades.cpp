// The values of a XAdES template that depend on the moment of signing and on the signing certificate, and the
// signature time stamp that follows the signature value.
#include "asn1/der_writer.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "json/json_object.h"
#include "pki/x509/crl.h"
#include "pki/x509/http_fetcher.h"
#include "pki/x509/ocsp.h"
#include "pki/x509/system_certs.h"
#include "text/time/date_text.h"
#include "text/time/sys_time.h"
#include "xml/tree_search.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"
#include "xml/xml_path.h"
#include "xmldsig/dsig_algorithms.h"
#include "xmldsig/dsig_generator.h"
#include "xmldsig/dsig_verifier.h"

namespace vantrel {
namespace {

constexpr int kMaxIssuers = 3;
constexpr int kMaxCertificateRefs = 7;
constexpr std::string_view kDefaultDigest = "http://www.w3.org/2000/09/xmldsig#sha1";
constexpr std::string_view kSignedSignatureProperties = "*:SignedProperties|*:SignedSignatureProperties|";
constexpr std::string_view kUnsignedSignatureProperties = "*:UnsignedProperties|*:UnsignedSignatureProperties|";

/// The signing certificate and up to three issuers above it, as far as the stores hold them.
std::vector<Ref<Certificate>> chainOf(const Ref<Certificate>& certificate, SystemCerts* finder, int issuers,
                                      LogBase& log) {
    std::vector<Ref<Certificate>> chain{certificate};
    for (int level = 0; level < issuers && finder && !chain.back()->isIssuerSelf(); ++level) {
        Ref<Certificate> issuer = finder->findIssuerCertificate(chain.back(), log);
        if (!issuer) break;
        chain.push_back(std::move(issuer));
    }
    return chain;
}

/// RFC 5035 IssuerSerial: the issuer as a directoryName, and the serial number.
DataBuffer issuerSerialDer(const VantrelX509& certificate) {
    DerWriter der;
    der.sequence([&] {
        der.sequence([&] { der.context(4, [&] { der.raw(certificate.issuerDer()); }); });
        der.unsignedInteger(certificate.serialBytes());
    });
    return der.take();
}

std::string digestAlgorithmAt(TreeNode& root, std::string_view path, const XmlPathContext& context = {}) {
    return getChildAttrUtf8(root, path, "Algorithm", context).value_or("");
}

std::string prefixWithColon(const TreeNode& node) {
    const size_t colon = node.getTag().find(':');
    return colon == std::string::npos ? std::string() : node.getTag().substr(0, colon + 1);
}

/// A path of the reference lists, in which "xades:" stands for the list's own prefix.
std::string listPath(std::string_view path, std::string_view prefix) {
    std::string out(path);
    for (size_t at = out.find("xades:"); at != std::string::npos; at = out.find("xades:", at + prefix.size())) {
        out.replace(at, 6, prefix);
    }
    return out;
}

}  // namespace

void DSigGenerator::fetchCrlRefs(TreeNode& list, std::string_view prefix, std::string_view algorithm,
                                 DSigSigningContext& context, LogBase& log) {
    const std::optional<std::string> extension = certificate->getExtensionXml("2.5.29.31", log);
    const XmlHandle points = extension ? parseXmlSb(*extension, {.trim = true}) : XmlHandle();
    if (!points) return;
    for (size_t i = 0; i < points->getNumChildren(); ++i) {
        const XmlPathContext at{.i = static_cast<int>(i)};
        const std::optional<std::string> encoded =
            getChildContentUtf8(*points, "sequence[i]|contextSpecific|contextSpecific|contextSpecific", at);
        if (!encoded) continue;
        const std::string url(asText(decodeBase64(*encoded)));
        log.LogData("sbDistPoint", url);
        if (!beginsWithIgnoreCase(url, "http://") && !beginsWithIgnoreCase(url, "https://")) {
            log.LogError("Warning: Non-HTTP CRL distribution point. Cannot update values.");
            return;
        }
        if (!fetchCrlRevocationRef(list, static_cast<int>(i), url, prefix, algorithm, context, log)) return;
    }
}

bool DSigGenerator::fetchCrlRevocationRef(TreeNode& list, int index, std::string_view url, std::string_view prefix,
                                          std::string_view algorithm, DSigSigningContext& context, LogBase& log) {
    log.LogData("crlDistributionPoint", url);
    if (!context.http) return log.fail("Unable to create HTTP object.");
    ProgressMonitor quietProgress;
    const std::optional<HttpFetcher::Response> response =
        context.http->get({.url = url}, context.progress ? *context.progress : quietProgress, log);
    const int status = response ? response->statusCode : 0;
    log.LogDataLong("responseStatusCode", status);
    if (status != 200) {
        if (response) log.LogDataHex("responseData", response->body);
        return false;
    }
    log.LogDataLong("responseSize", response->body.size());
    const std::optional<_vnCrl> crl = _vnCrl::loadCrlDer(response->body, log);
    if (!crl) return false;
    const XmlPathContext at{.i = index};
    const auto put = [&](std::string_view path, std::string_view value) {
        (void)updateChildContentUtf8(list, listPath(path, prefix), value, at);
    };
    (void)addAttributeAtPath(list, listPath("xades:CRLRef[i]|xades:DigestAlgAndValue|DigestMethod", prefix), true,
                             "Algorithm", algorithm, at);
    put("xades:CRLRef[i]|xades:DigestAlgAndValue|DigestValue", digestBase64ByMethod(algorithm, response->body, log));
    put("xades:CRLRef[i]|xades:CRLIdentifier|xades:Issuer", crl->issuer);
    put("xades:CRLRef[i]|xades:CRLIdentifier|xades:IssueTime", crl->thisUpdate);
    put("xades:CRLRef[i]|xades:CRLIdentifier|xades:Number", crl->crlNumber);
    return true;
}

/// What the Behaviors keywords and the switches of the per-schema rules ask of the XAdES values.
struct DSigGenerator::XadesOptions {
    bool compact = false;
    bool updateSigningTime = true;
    /// NoReplaceSigningTime: a signing time that the template already holds is kept.
    bool keepTemplateSigningTime = false;
    bool localSigningTime = false;
    bool fractionalSeconds = false;
    /// SigningTimeAdjust-N and SigningTimeAdjust+N, in seconds.
    int64_t secondsEarlier = 0;
    int64_t secondsLater = 0;
    bool hexSerial = false;
    bool hexSerialUpper = false;
    bool fetchCrls = true;
    bool checkOcsp = true;
};

namespace {

/// The number of seconds after a case-sensitive keyword of the Behaviors, 0 without one.
int64_t secondsAfter(std::string_view behaviors, std::string_view keyword) {
    const size_t at = behaviors.find(keyword);
    if (at == std::string_view::npos) return 0;
    int64_t seconds = 0;
    for (size_t end = at + keyword.size(); end < behaviors.size() && isDigit(behaviors[end]) && seconds < 100000000;)
        seconds = seconds * 10 + (behaviors[end++] - '0');
    return seconds;
}

void warnNoCertificate(std::string_view what, LogBase& log) {
    log.LogError("Warning: No certificate for signing has been set.  Cannot update " + std::string(what) +
                 " XAdES values...");
}

}  // namespace

DSigGenerator::XadesOptions DSigGenerator::xadesOptions(LogBase& log) const {
    XadesOptions options;
    const auto has = [this](std::string_view keyword) { return containsSubstringNoCase(Behaviors, keyword); };
    options.compact = repositoryCompact || has("CompactSignedXml");
    options.updateSigningTime = !has("KeepSigningTime");
    options.keepTemplateSigningTime = has("NoReplaceSigningTime");
    options.fractionalSeconds = attributeOrder_ || has("FullLocalSigningTime");
    options.localSigningTime = options.fractionalSeconds || localSigningTime_ || has("LocalSigningTime");
    options.secondsEarlier = secondsAfter(Behaviors, "SigningTimeAdjust-");
    options.secondsLater = secondsAfter(Behaviors, "SigningTimeAdjust+");
    options.hexSerial = hexSerial_;
    options.hexSerialUpper = hexSerialUpper_;
    options.fetchCrls = !log.hasUncommonOption("NoXmlDsigFetchCrls");
    options.checkOcsp = !log.hasUncommonOption("NoXmlDsigOcsp");
    return options;
}

std::string DSigGenerator::serialText(const VantrelX509& cert, const XadesOptions& options) {
    if (!options.hexSerial) return cert.getSerialDecimal();
    std::string hex = cert.getSerialNumber();
    return options.hexSerialUpper ? hex : lowerAscii(hex);
}

void DSigGenerator::xadesSubstituteObjects(DSigSigningContext& context, LogBase& log) {
    const XadesOptions options = xadesOptions(log);
    for (_xmlSigObject& object : objects) xadesSubstitute(object, options, context, log);
}

void DSigGenerator::xadesSubstitute(_xmlSigObject& object, const XadesOptions& options, DSigSigningContext& context,
                                    LogBase& log) {
    LogContextExitor scope(log, "xadesSubstitute");
    const bool qualifying = containsSubstring(object.content, "QualifyingProperties");
    if (!qualifying && !containsSubstring(object.content, "SignatureProperties")) {
        const std::string_view content = trimmedLeft(object.content);
        if (options.compact && content.starts_with('<')) {
            const XmlHandle tree = parseXmlSb(object.content, {.trim = true});
            if (tree) object.content = getXmlUtf8(*tree, {.compact = true, .omitDecl = true});
        }
        return;
    }
    XmlHandle tree = parseXmlSb(object.content, {.trim = true});
    if (!tree) return;
    TreeNode& root = *tree;
    if (log.verbose())
        log.LogData(qualifying ? "xadesQualifyingProperties" : "xadesSignatureProperties", object.content);
    const std::vector<Ref<Certificate>> chain =
        certificate ? chainOf(certificate, context.finder, kMaxIssuers, log) : std::vector<Ref<Certificate>>{};
    if (qualifying) {
        if (options.updateSigningTime) xadesSigningTime(root, options, log);
        xadesSigningCertificate(root, true, chain, options, log);
        xadesSigningCertificate(root, false, chain, options, log);
        xadesCompleteCertificateRefs(root, options, context, log);
        if (options.fetchCrls) xadesCrlRefs(root, context, log);
        if (options.checkOcsp) xadesOcspRefs(root, context, log);
        xadesSignatureTimeStamp(root, log);
    } else {
        xadesIssuerCertificate(root, chain, log);
    }
    object.content = options.compact ? getXmlUtf8(root, {.compact = true, .omitDecl = true})
                                     : getXmlUtf8(root, {.compact = false, .omitDecl = true});
}

void DSigGenerator::xadesSigningTime(TreeNode& root, const XadesOptions& options, LogBase& log) const {
    LogContextExitor step(log, "xadesSub_signingTime");
    TreeNode* const time = navigatePath(root, std::string(kSignedSignatureProperties) + "*:SigningTime");
    if (!time) return;
    log.LogInfo("updating SigningTime...");
    VantrelSysTime now = VantrelSysTime::getCurrentGmt();
    if (options.secondsEarlier > 0) log.LogDataLong("SigningTimeAdjustSeconds", options.secondsEarlier);
    now.addSeconds(-options.secondsEarlier);
    if (options.secondsLater > 0) log.LogDataLong("SigningTimeAdjustSeconds", options.secondsLater);
    now.addSeconds(options.secondsLater);
    if (log.verbose()) log.LogData("behaviors", Behaviors);
    log.LogDataBool("bLocal", options.localSigningTime);
    log.LogDataBool("bSecFrac", options.fractionalSeconds);
    const std::string stamp =
        options.localSigningTime ? sysTimeToIso8601(now, true, options.fractionalSeconds) : formatIso8601Utc(now);
    const std::string current = time->getContent();
    if (options.keepTemplateSigningTime && !containsSubstringNoCase(current, "gener") &&
        !containsSubstringNoCase(current, "vantrel") && containsChar(current, '-') && containsChar(current, ':')) {
        log.LogInfo("Not updating the SigningTime because of the NoReplaceSigningTime behavior.");
        return;
    }
    if (log.verbose()) log.LogData("timestamp", stamp);
    time->setContent(stamp);
}

void DSigGenerator::xadesSigningCertificate(TreeNode& root, bool v2, const std::vector<Ref<Certificate>>& chain,
                                            const XadesOptions& options, LogBase& log) const {
    LogContextExitor step(log, v2 ? "xadesSub_signingCertV2" : "xadesSub_signingCert");
    TreeNode* const signing = navigatePath(
        root, std::string(kSignedSignatureProperties) + (v2 ? "*:SigningCertificateV2" : "*:SigningCertificate"));
    if (!signing) return;
    if (!certificate) {
        warnNoCertificate(v2 ? "SigningCertificateV2" : "SigningCertificate", log);
        return;
    }
    log.LogInfo(v2 ? "updating SigningCertificateV2..." : "updating SigningCertificate...");
    for (size_t n = 0; n < chain.size(); ++n) {
        const XmlPathContext at{.i = static_cast<int>(n)};
        const std::string cert = n == 0 ? "*:Cert" : "*:Cert[i]";
        const std::string algorithm = digestAlgorithmAt(*signing, cert + "|*:CertDigest|*:DigestMethod", at);
        if (!algorithm.empty()) {
            if (TreeNode* value = navigatePath(*signing, cert + "|*:CertDigest|*:DigestValue", at)) {
                value->setContent(digestBase64ByMethod(algorithm, chain[n]->der(), log));
            }
        }
        if (v2) {
            if (TreeNode* serial = navigatePath(*signing, cert + "|*:IssuerSerialV2", at)) {
                serial->setContent(toBase64(issuerSerialDer(*chain[n])));
            }
        } else if (TreeNode* serial = navigatePath(*signing, cert + "|*:IssuerSerial", at)) {
            if (TreeNode* name = serial->getChildWithTag("*:X509IssuerName")) {
                name->setContent(getCertDn(*chain[n], false, log));
            }
            if (TreeNode* number = serial->getChildWithTag("*:X509SerialNumber")) {
                number->setContent(serialText(*chain[n], options));
            }
        }
    }
}

void DSigGenerator::xadesCompleteCertificateRefs(TreeNode& root, const XadesOptions& options,
                                                 DSigSigningContext& context, LogBase& log) const {
    TreeNode* const list =
        navigatePath(root, std::string(kUnsignedSignatureProperties) + "*:CompleteCertificateRefs|*:CertRefs");
    if (!list) return;
    LogContextExitor step(log, "xadesSub_completeCertificateRefs");
    const std::string prefix = prefixWithColon(*list);
    std::string algorithm = digestAlgorithmAt(*list, "*:Cert|*:CertDigest|*:DigestMethod");
    if (algorithm.empty()) {
        log.LogError("Unable to get the digest algorithm for CompleteCertificateRefs. Using default sha1.");
        algorithm = kDefaultDigest;
    }
    list->removeAllChildren();
    if (!certificate) {
        warnNoCertificate("CompleteCertificateRefs", log);
        return;
    }
    log.LogInfo("updating CompleteCertificateRefs...");
    const std::vector<Ref<Certificate>> all = chainOf(certificate, context.finder, kMaxCertificateRefs, log);
    for (size_t i = 1; i < all.size(); ++i) {
        const XmlPathContext at{.i = static_cast<int>(i - 1)};
        const VantrelX509& cert = *all[i];
        (void)addAttributeAtPath(*list, listPath("xades:Cert[i]|xades:CertDigest|DigestMethod", prefix), true,
                                 "Algorithm", algorithm, at);
        (void)updateChildContentUtf8(*list, listPath("xades:Cert[i]|xades:CertDigest|DigestValue", prefix),
                                     digestBase64ByMethod(algorithm, cert.der(), log), at);
        (void)updateChildContentUtf8(*list, listPath("xades:Cert[i]|xades:IssuerSerial|X509IssuerName", prefix),
                                     getCertDn(cert, false, log), at);
        (void)updateChildContentUtf8(*list, listPath("xades:Cert[i]|xades:IssuerSerial|X509SerialNumber", prefix),
                                     serialText(cert, options), at);
    }
}

void DSigGenerator::xadesCrlRefs(TreeNode& root, DSigSigningContext& context, LogBase& log) {
    TreeNode* const list =
        navigatePath(root, std::string(kUnsignedSignatureProperties) + "*:CompleteRevocationRefs|*:CRLRefs");
    if (!list) return;
    LogContextExitor step(log, "xadesSub_completeRevocationRefs_crls");
    const std::string prefix = prefixWithColon(*list);
    std::string algorithm = digestAlgorithmAt(*list, "*:CRLRef|*:DigestAlgAndValue|DigestMethod");
    if (algorithm.empty()) algorithm = digestAlgorithmAt(*list, "*:CRLRef|*:DigestAlgAndValue|*:DigestMethod");
    if (algorithm.empty()) {
        log.LogError("Unable to get the digest algorithm for CRLRefs. Using default sha1.");
        algorithm = kDefaultDigest;
    }
    list->removeAllChildren();
    if (!certificate) {
        log.LogError(
            "Warning: No certificate for signing has been set.  Cannot update CompleteRevocationRefs XAdES value...");
        return;
    }
    fetchCrlRefs(*list, prefix, algorithm, context, log);
}

void DSigGenerator::xadesOcspRefs(TreeNode& root, DSigSigningContext& context, LogBase& log) const {
    TreeNode* const list =
        navigatePath(root, std::string(kUnsignedSignatureProperties) + "*:CompleteRevocationRefs|*:OCSPRefs");
    if (!list) return;
    LogContextExitor step(log, "xadesSub_completeRevocationRefs_ocsp");
    list->removeAllChildren();
    if (!certificate) {
        log.LogError(
            "Warning: No certificate for signing has been set.  Cannot update CompleteRevocationRefs/OCSP XAdES value...");
        return;
    }
    if (certificate->getOcspUrl(log).empty()) {
        log.LogError("Certificate has no OCSP URL.");
        list->detachFromTree();
        return;
    }
    if (certificate->isExpired(log)) {
        log.LogError("This certificate is expired. Skipping OCSP...");
        list->detachFromTree();
        return;
    }
    if (!context.http || !context.finder) {
        log.LogError(context.http ? "Cert has no sys certs ref." : "Unable to create HTTP object.");
        return;
    }
    const std::string url = certificate->getOcspUrl(log);
    log.LogData("OcspUrl", url);
    log.LogInfo("Doing OCSP check...");
    DataBuffer reply;
    ProgressMonitor quietProgress;
    if (!doOcspCheck(certificate, *context.http, url, *context.finder, reply,
                     context.progress ? *context.progress : quietProgress, log) ||
        reply.empty()) {
        log.LogError("Failed to do OCSP check for this certificate.");
        return;
    }
    JsonObject json;
    const int status = parseOcspReply(reply, json, nullptr, log);
    if (status != 0) {
        log.LogDataLong("ocspStatus", status);
        log.LogError("OCSP request failed.");
        return;
    }
    if (!json.findAtPath("response.cert[0].status")) {
        log.LogError("Could not find cert status in OCSP response.");
        log.LogData("ocspResponseJson", json.emit());
        return;
    }
    const int certStatus = json.intOfPath("response.cert[0].status");
    if (certStatus == 0) {
        log.LogInfo("OCSP reply indicates certificate status is Good.");
    } else if (certStatus == 1) {
        log.LogError("OCSP reply indicates certificate status is Revoked.");
    } else {
        log.LogError("OCSP reply indicates certificate status is Unknown.");
    }
}

// A template with an EncapsulatedTimeStamp asks for a time stamp after signing.
void DSigGenerator::xadesSignatureTimeStamp(TreeNode& root, LogBase& log) {
    TreeNode* const stamp = navigatePath(root, std::string(kUnsignedSignatureProperties) + "*:SignatureTimeStamp");
    if (!stamp) return;
    LogContextExitor step(log, "xadesSub_hasEncapsulatedTimeStamp");
    if (!stamp->getChildWithTag("*:EncapsulatedTimeStamp")) {
        log.LogError("No EncapsulatedTimeStamp found.");
        return;
    }
    stamp->detachFromTree();
    needsSignatureTimeStamp_ = true;
}

void DSigGenerator::xadesIssuerCertificate(TreeNode& root, const std::vector<Ref<Certificate>>& chain,
                                           LogBase& log) const {
    TreeNode* const issuer = navigatePath(root, "*:SignatureProperty|*:issuerCertificate");
    if (!issuer) return;
    LogContextExitor step(log, "xadesSub_issuerCertificate");
    if (!certificate) {
        log.LogError(
            "Warning: No certificate for signing has been set.  Cannot update issuerCertificate XAdES value...");
        return;
    }
    log.LogInfo("updating issuerCertificate...");
    if (chain.size() < 2) {
        log.LogError(
            "Warning: Unable to find the issuer of the signing certificate.  Cannot update issuerCertificate XAdES value...");
        return;
    }
    issuer->setContent(toBase64(chain[1]->der()));
}

bool DSigGenerator::addTimeStamp(std::string& text, DSigSigningContext& context, LogBase& log) {
    LogContextExitor scope(log, "addingEncapsulatedTimeStamp");
    DSigVerifier verifier;
    verifier.finder = context.finder;
    if (!verifier.load(text, log)) {
        return log.fail("Failed to load the signature we just created to apply the EncapsulatedTimeStamp..");
    }
    if (!verifier.selectBySignatureId(SigId, log)) {
        log.LogError("Failed to select the signature by signature Id");
        log.LogData("signatureId", SigId);
        return false;
    }
    JsonObject settings;
    (void)settings.loadJson(tsaJson.empty() ? std::string_view("{}") : std::string_view(tsaJson), log);
    ProgressMonitor quietProgress;
    std::string stamped;
    if (!context.cades ||
        !verifier.addEncapsulatedTimeStamp(settings, *context.cades, stamped,
                                           context.progress ? *context.progress : quietProgress, log)) {
        return false;
    }
    text = std::move(stamped);
    return true;
}

}  // namespace vantrel
