/*
 * Decides whether a client accepts the server's certificate, in two checks that report a refusal
 * through failWith. checkServerCert has the chain validated for server authentication and then
 * compares the names in the first certificate with the host. checkServerCertRequirement matches
 * one field of that same certificate, picked by name from a table, against a pattern in the
 * settings. Both treat the first entry of the list as the server's own certificate, so they refuse
 * an empty list before they read it.
 */
#include "net/tls/server_checks.h"

#include "asn1/der_reader.h"
#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "net/socket/ip_address.h"
#include "net/tls/chain_validation.h"
#include "net/tls/fail_reason.h"

namespace vantrel::tls {
namespace {

/// The bytes of an IP address; none for a name.
DataBuffer addressOf(std::string_view host) {
    // Square brackets are trimmed for the IPv6 attempt, so a host written as in a URL, "[::1]",
    // gives the same 16 bytes as "::1".
    if (const auto address = parseIpv4(host)) return DataBuffer(*address);
    if (const auto address = parseIpv6(trimmed(host, "[]"))) return DataBuffer(*address);
    return {};
}

/// A wildcard stands for the whole left-most label, and needs two labels after it (RFC 6125 section 6.4.3). A name
/// without the preferred syntax matches nothing.
bool dnsNameMatches(std::string_view pattern, std::string_view host) {
    // A final dot marks a fully qualified name and is left out of the comparison, so
    // "example.com." matches "example.com".
    if (host.ends_with('.')) host.remove_suffix(1);
    if (host.empty() || !isPreferredDnsName(pattern, DnsWildcard::Allowed)) return false;
    if (!pattern.starts_with("*.")) return equalsIgnoreCase(pattern, host);
    const auto labels = splitAtChar(host, '.');
    const std::string_view domain = pattern.substr(2);
    return labels && !labels->first.empty() && containsChar(domain, '.') && equalsIgnoreCase(domain, labels->second);
}

/// The common name counts only in a certificate without DNS names and IP addresses.
bool certificateNamesHost(const Certificate& cert, std::string_view host) {
    constexpr int kDnsName = 2;
    constexpr int kIpAddress = 7;
    const DataBuffer address = addressOf(host);
    bool hasNames = false;
    if (const auto extension = cert.getExtensionDer(kSubjectAltNameOid)) {
        DerReader outer(*extension);
        DerReader names = outer.sequence();
        while (names.hasMore()) {
            const DerElement name = names.element();
            const bool isDnsName = name.tag == asn::contextPrimitive(kDnsName);
            const bool isAddress = name.tag == asn::contextPrimitive(kIpAddress);
            // Either kind counts, whatever the host is: a certificate with DNS names alone cannot
            // match an IP address through its common name.
            hasNames |= isDnsName || isAddress;
            if (address.empty() ? isDnsName && dnsNameMatches(asText(name.content), host)
                                : isAddress && equalBytes(name.content, address))
                return true;
        }
        // A list that breaks off must not pass for one without names, which would let the common
        // name decide.
        if (!names.ok()) return false;
    }
    if (hasNames) return false;
    // Addresses are compared as bytes, so different spellings of one IPv6 address are equal. A
    // common name that is no address gives an empty buffer, which cannot equal the non-empty one
    // here.
    return address.empty() ? dnsNameMatches(cert.subjectCN(), host) : addressOf(cert.subjectCN()) == address;
}

bool checkHostName(const Certificate& cert, std::string_view host, LogBase& log) {
    if (certificateNamesHost(cert, host)) return true;
    log.LogData("hostname", host);
    return log.fail("The server certificate was not issued for this host name.");
}

// One certificate field that a requirement can name. An empty text from `read` counts as a missing
// field, and `missingError` is then logged.
struct RequirementField {
    std::string_view name;
    std::string_view logTag;
    std::string_view missingError;
    std::string (*read)(const Certificate& cert, LogBase& log);
};

// A new row also needs its name in the error text that ends meetsRequirement.
constexpr RequirementField kRequirementFields[] = {
    {"SAN", "SAN", "Failed to get SAN (Subject Alternative Name)",
     [](const Certificate& cert, LogBase& log) { return cert.getRfc822Name(log); }},
    {"SubjectDN", "subjectDN", "Failed to get subject DN",
     [](const Certificate& cert, LogBase& log) { return cert.getSubjectDN(log); }},
    {"IssuerDN", "issuerDN", "Failed to get issuer DN",
     [](const Certificate& cert, LogBase& log) { return cert.getIssuerDN(log); }},
    {"SubjectCN", "subjectCN", "Failed to get subject CN",
     [](const Certificate& cert, LogBase&) { return cert.subjectCN(); }},
    {"IssuerCN", "issuerCN", "Failed to get issuer CN",
     [](const Certificate& cert, LogBase&) { return cert.issuerCN(); }},
};

/// "*.name" also accepts the name itself.
bool matchesRequirement(std::string_view text, std::string_view value) {
    // For the value "*.example.com", substr(2) gives "example.com", which is accepted as an exact,
    // case-sensitive match.
    return vnMatchesWildcard(text, value, false) || (value.starts_with("*.") && text == value.substr(2));
}

bool anyAddressMatches(std::string_view addresses, std::string_view value, LogBase& log) {
    log.LogData("SAN", addresses);
    for (const std::string_view address : split(addresses, ',', {.quotes = true, .escapes = true})) {
        if (!matchesRequirement(address, value)) continue;
        log.LogData("sanMatched", address);
        return true;
    }
    return false;
}

bool meetsRequirement(const Certificate& cert, std::string_view name, std::string_view value, LogBase& log) {
    for (const RequirementField& field : kRequirementFields) {
        if (!equalsIgnoreCase(field.name, name)) continue;
        const std::string text = field.read(cert, log);
        if (text.empty()) return log.fail(field.missingError);
        if (field.name == "SAN" ? anyAddressMatches(text, value, log) : matchesRequirement(text, value)) return true;
        log.LogError("SSL server requirement does not match.");
        log.LogData(field.logTag, text);
        return false;
    }
    // A misspelt name ends here and refuses the server, so that the requirement is not silently
    // skipped.
    return log.fail("The requirement name must be SAN, SubjectDN, IssuerDN, SubjectCN or IssuerCN.");
}

}  // namespace

uint32_t serverKeyUsage(const CipherSuite& suite) {
    return suite.keyExchange == KeyExchange::Rsa ? kUsageKeyEncipherment : kUsageDigitalSignature;
}

bool checkServerCert(const CertList& certs, std::string_view host, const TlsSettings& settings, uint32_t keyUsage,
                     SocketParams& params, LogBase& log, ChainFault* fault) {
    LogContextExitor context(log, "checkServerCert");
    // `fault` is left untouched on this path; neither the chain nor the host name is looked at.
    if (!settings.RequireSslCertVerify) {
        if (log.verbose()) {
            log.LogInfo("Not verifying server certificate...");
            log.LogInfo("Set the RequireSslCertVerify property to enable verification.");
        }
        return true;
    }
    if (certs.empty()) {
        log.LogError("No server certificate is available.");
        return failWith(TlsFailReason::NoServerCertificate, params);
    }
    if (log.verbose()) log.LogInfo("Verifying server certificate...");
    const PathUse use{.purpose = KeyPurpose::ServerAuth,
                      .keyUsage = keyUsage,
                      .commonNameAddress = addressOf(certs.front()->subjectCN())};
    ChainFault chainFault = ChainFault::None;
    const bool chainHolds = validateServerCerts(certs, settings.systemCerts(), use, log, &chainFault);
    // The host name is checked only after the chain holds, so a failure has one cause. A chain
    // that holds has no fault of its own, and a name mismatch is therefore reported as Refused.
    if (!chainHolds || !checkHostName(*certs.front(), host, log)) {
        if (fault) *fault = chainHolds ? ChainFault::Refused : chainFault;
        log.LogError("SSL server certificate verification failed.");
        return failWith(TlsFailReason::CertificateNotValid, params);
    }
    if (log.verbose()) log.LogInfo("Server certificate is verified.");
    return true;
}

bool checkServerCertRequirement(const CertList& certs, const TlsSettings& settings, SocketParams& params,
                                LogBase& log) {
    LogContextExitor context(log, "checkServerCertRequirement");
    if (certs.empty()) {
        log.LogError("No server cert.");
        return failWith(TlsFailReason::NoServerCertificate, params);
    }
    // Either string being empty means that no requirement is set. The test for an empty list comes
    // first, so a missing certificate fails even then.
    if (settings.requirementName.empty() || settings.requirementValue.empty()) return true;
    log.LogData("reqName", settings.requirementName);
    log.LogData("reqValue", settings.requirementValue);
    if (!meetsRequirement(*certs.front(), settings.requirementName, settings.requirementValue, log))
        return failWith(TlsFailReason::RequirementNotMet, params);
    log.LogInfo("SSL server cert matches the requirement.");
    return true;
}

}  // namespace vantrel::tls
