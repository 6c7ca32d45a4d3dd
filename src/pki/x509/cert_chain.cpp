#include "pki/x509/cert_chain.h"

#include <algorithm>
#include <unordered_set>

#include "asn1/der_writer.h"
#include "core/base64.h"
#include "json/last_json_data.h"
#include "pki/x509/cert_verification.h"
#include "pki/x509/trusted_roots.h"

namespace vantrel {
namespace {

constexpr size_t kMaxChainLength = 32;

Ref<Certificate> nextIssuer(const Certificate& current, SystemCerts& finder, LogBase& log) {
    LogNull quiet(log);
    Ref<Certificate> issuer = finder.sysCertsFindIssuer(current, log.verbose() ? log : quiet);
    if (!issuer && log.verbose()) {
        log.LogInfo("Did not find the issuer.");
        log.LogData("currentCert", current.getSubjectDN(log));
    }
    return issuer;
}

// Only a failure is worth the details, unless the log is verbose.
bool verifyLink(const Certificate& current, const Certificate* issuer, const SystemRootStores& systemRoots,
                LogBase& log) {
    LogNull quiet(log);
    const bool passedQuietly = !log.verbose() && verifyX509CertSignature(current, issuer, systemRoots, quiet);
    if (!passedQuietly && !verifyX509CertSignature(current, issuer, systemRoots, log)) {
        return log.fail("Certificate signature verification failed.");
    }
    log.LogInfo("Certificate signature verified.");
    return true;
}

/// Two certificates of one name are one link only where they have one key too: an authority that rolls its key over
/// has one name for both.
std::string linkName(const Certificate& cert, LogBase& log) {
    return cert.getSubjectDN(log) + '\n' + std::string(asText(cert.getPublicKeyDer()));
}

ChainEnd followIssuers(Ref<Certificate> current, SystemCerts& finder, ChainOptions options, CertList& chain,
                       LogBase& log) {
    std::unordered_set<std::string> visited{linkName(*current, log)};
    while (visited.size() <= kMaxChainLength) {
        const bool isRoot = isSelfSigned(*current);
        // A verified chain ends at a trusted certificate, self-signed or not (RFC 5280, 6.1).
        const bool isAnchor = !isRoot && !options.skipVerify && isTrustAnchor(*current);
        Ref<Certificate> issuer = isRoot || isAnchor ? nullptr : nextIssuer(*current, finder, log);
        const bool isVerifiable = isRoot || issuer;
        if (!options.skipVerify && isVerifiable && !verifyLink(*current, issuer.get(), finder.rootStores(), log))
            return ChainEnd::Failed;
        if (options.includeRoot || !isRoot) chain.push_back(current);
        if (!issuer) return isRoot || isTrustAnchor(*current) ? ChainEnd::Root : ChainEnd::MissingIssuer;

        current = std::move(issuer);
        log.LogData("nextCertDN", current->getSubjectDN(log));
        if (!visited.insert(linkName(*current, log)).second) {
            log.LogError("Detected an infinite certificate issuer loop.");
            return ChainEnd::Failed;
        }
    }
    log.LogError("Aborting because cert chain is too long.");
    return ChainEnd::Failed;
}

}  // namespace

ChainEnd buildCertChain(const Ref<Certificate>& start, SystemCerts& finder, ChainOptions options, CertList& chain,
                        LogBase& log) {
    LogContextExitor context(log, "buildCertChain");
    if (!start) {
        log.LogInfo("Internal error.");
        return ChainEnd::Failed;
    }
    log.LogData("startCertDN", start->getSubjectDN(log));
    if (log.verbose()) log.LogDataLong("initialCertChainSize", chain.size());
    const ChainEnd end = followIssuers(start, finder, options, chain, log);
    if (end == ChainEnd::Failed) return end;
    if (log.verbose()) log.LogDataLong("finalCertChainSize", chain.size());
    log.LogInfo(end == ChainEnd::Root ? "Certificate chain completed to root."
                                      : "Unable to build certificate chain to root.");
    return end;
}

std::optional<CertList> constructCertChain(const Ref<Certificate>& start, SystemCerts& finder, bool mustReachRoot,
                                           bool includeRoot, LogBase& log) {
    LogContextExitor context(log, "constructCertChain");
    log.LogDataLong("bMustReachRoot", int{mustReachRoot});
    CertList chain;
    const ChainEnd end = buildCertChain(start, finder, {.includeRoot = includeRoot, .skipVerify = true}, chain, log);
    if (end != ChainEnd::Failed) {
        log.LogDataLong("completedChainToRoot", int{end == ChainEnd::Root});
        if (mustReachRoot && end != ChainEnd::Root) {
            log.LogError("Chain not completed to root certificate (this is not an error).");
        } else {
            log.LogDataLong("numCertsInChain", chain.size());
            if (!chain.empty()) return chain;
        }
    }
    return log.fail("Failed to construct certificate chain.");
}

CertList trustedPathOf(const CertList& chain) {
    const auto anchor = std::ranges::find_if(chain, [](const Ref<Certificate>& cert) { return isTrustAnchor(*cert); });
    return {chain.begin(), anchor == chain.end() ? anchor : anchor + 1};
}

bool verifyCertSignatures(const CertList& chain, bool checkExpiry, const SystemRootStores& systemRoots, LogBase& log) {
    LogContextExitor context(log, "verifyCertSignatures");
    if (log.verbose()) log.LogDataLong("numCertsInChain", chain.size());
    const CertList path = trustedPathOf(chain);
    for (size_t i = 0; i < path.size(); ++i) {
        const Certificate& cert = *path[i];
        const bool isLast = i + 1 == path.size();
        // A trusted certificate that no key of its own signed is taken as it is.
        if (isLast && !isSelfSigned(cert) && isTrustAnchor(cert)) {
            if (log.verbose()) log.LogInfo("The chain reaches a trusted certificate.");
        } else if (!verifyX509CertSignature(cert, isLast ? nullptr : path[i + 1].get(), systemRoots, log)) {
            return false;
        }
        if (checkExpiry && cert.isExpired(log)) return log.fail("Certificate is expired.");
    }
    return !path.empty();
}

bool isRootTrusted(const CertList& chain, LogBase& log) {
    if (chain.empty()) return false;
    log.LogData("rootSubjectDN", chain.back()->getSubjectDN_noTags());
    const auto roots = activeTrustedRoots();
    return roots && roots->holds(*chain.back());
}

bool loadX5C(const JsonObject& jwk, CertList& chain, LogBase& log) {
    LogContextExitor context(log, "loadX5C");
    const int count = jwk.sizeOfArrayPath("x5c");
    if (log.verbose()) log.LogDataLong("numCerts", count);
    for (int i = 0; i < count; ++i) {
        const std::optional<std::string> text = jwk.stringOfPath("x5c[" + std::to_string(i) + "]");
        Ref<Certificate> certificate = text ? Certificate::createFromEncodedText(*text, nullptr, log) : nullptr;
        if (!certificate) {
            log.LogError(text ? "Failed to parse cert at index." : "Failed to get cert at index.");
            log.LogDataLong("index", i);
            return false;
        }
        if (log.verbose()) log.LogData("subjectDN", certificate->getSubjectDN(log));
        chain.push_back(std::move(certificate));
    }
    return true;
}

std::string getX509PKIPathv1(const CertList& chain) {
    DerWriter out;
    out.sequence([&] {
        for (const Ref<Certificate>& certificate : chain) out.raw(certificate->der());
    });
    return toBase64(out.bytes());
}

void logCertChain(const CertList& chain, LogBase& log) {
    if (chain.empty()) log.LogInfo("The certificate chain is empty..");
    for (const Ref<Certificate>& certificate : chain) log.LogData("subjectDN", certificate->getSubjectDN(log));
}

void reportCertChainJson(const CertList& chain, std::string_view prefix, LogBase& log) {
    for (size_t i = 0; i < chain.size(); ++i) {
        const std::string path = std::string(prefix) + ".clientCertChain[" + std::to_string(i) + "].";
        lastJsonData(log).updateString(path + "subject", chain[i]->subjectCN());
        lastJsonData(log).updateString(path + "serial", chain[i]->getSerialNumber());
    }
}

}  // namespace vantrel
