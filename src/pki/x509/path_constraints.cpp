#include "pki/x509/path_constraints.h"

#include <algorithm>
#include <array>

#include "asn1/asn_string.h"
#include "asn1/der_reader.h"
#include "core/ascii.h"
#include "pki/x509/distinguished_name.h"

namespace vantrel {
namespace {

constexpr std::string_view kBasicConstraintsOid = "2.5.29.19";
constexpr std::string_view kKeyUsageOid = "2.5.29.15";
constexpr std::string_view kExtendedKeyUsageOid = "2.5.29.37";
constexpr std::string_view kNameConstraintsOid = "2.5.29.30";
constexpr std::string_view kAnyExtendedKeyUsage = "2.5.29.37.0";

/// The extensions that may be critical: those checked here and by the rest of verification, and the policy
/// extensions, which verification leaves unprocessed: a path is not judged by its policies.
constexpr std::array kUnderstoodExtensions = {
    std::string_view("2.5.29.14"),  // subject key identifier
    kKeyUsageOid,
    kSubjectAltNameOid,
    std::string_view("2.5.29.18"),  // issuer alternative name
    kBasicConstraintsOid,
    kNameConstraintsOid,
    std::string_view("2.5.29.31"),  // CRL distribution points
    std::string_view("2.5.29.32"),  // certificate policies
    std::string_view("2.5.29.33"),  // policy mappings
    std::string_view("2.5.29.35"),  // authority key identifier
    std::string_view("2.5.29.36"),  // policy constraints
    kExtendedKeyUsageOid,
    std::string_view("2.5.29.54"),          // inhibit any policy
    std::string_view("1.3.6.1.5.5.7.1.1"),  // authority information access
};

// The kinds of GeneralName that constraints are checked for.
enum class NameKind { Email = 1, Dns = 2, Directory = 4, Uri = 6, Ip = 7 };

struct GeneralName {
    uint32_t kind;      ///< the context tag number
    std::string value;  ///< the bytes of the name
    /// False for an alternative DNS name that does not have the preferred syntax, which no constraint can judge.
    bool wellFormed = true;
};

bool hasCriticalUnknownExtension(const Certificate& cert, LogBase& log) {
    for (DerReader list = DerReader(cert.extensionsDer()).sequence(); list.hasMore();) {
        DerReader extension = list.sequence();
        const std::string oid = extension.oid();
        const bool critical = extension.nextIs(asn::kBoolean) && extension.boolean();
        if (!critical || std::ranges::count(kUnderstoodExtensions, oid) != 0) continue;
        log.LogError("A certificate of the path has a critical extension that is not understood.");
        log.LogData("extensionOid", oid);
        log.LogData("subjectDN", cert.getSubjectDN(log));
        return true;
    }
    return false;
}

/// The pathLenConstraint of a certificate authority, if it sets one.
std::optional<int64_t> pathLength(const Certificate& cert) {
    const auto extension = cert.getExtensionDer(kBasicConstraintsOid);
    if (!extension) return std::nullopt;
    DerReader fields = DerReader(*extension).sequence();
    if (fields.nextIs(asn::kBoolean)) fields.boolean();
    if (!fields.nextIs(asn::kInteger)) return std::nullopt;
    return fields.smallInteger();
}

bool hasKeyUsage(const Certificate& cert) {
    return cert.getExtensionDer(kKeyUsageOid).has_value();
}

bool issuersMayIssue(const CertList& path, LogBase& log) {
    // Certificates between an authority and the end certificate that are not self-issued count against its limit.
    int64_t below = 0;
    for (size_t index = 1; index < path.size(); ++index) {
        const Certificate& issuer = *path[index];
        LogNull quiet;
        // Every issuer must say that it is an authority, a self-issued one and the trust anchor too; only an anchor
        // of version 1 cannot say it, having no extensions.
        const bool isOldAnchor = index + 1 == path.size() && issuer.getCertVersion() == 1;
        if (!isOldAnchor && !issuer.isCertificateAuthority()) {
            log.LogError("The issuer is not a certificate authority.");
            log.LogData("issuerDN", issuer.getSubjectDN(log));
            return false;
        }
        if (hasKeyUsage(issuer) && (issuer.getIntendedKeyUsage(quiet) & kUsageKeyCertSign) == 0) {
            log.LogError("An issuer's key usage does not allow it to sign certificates.");
            log.LogData("issuerDN", issuer.getSubjectDN(log));
            return false;
        }
        if (const auto limit = pathLength(issuer); limit && below > *limit) {
            log.LogError("The path is longer than an issuer's pathLenConstraint allows.");
            log.LogData("issuerDN", issuer.getSubjectDN(log));
            log.LogDataLong("pathLenConstraint", *limit);
            return false;
        }
        if (index + 1 < path.size() && !issuer.isIssuerSelf()) ++below;
    }
    return true;
}

// Names and their constraints

std::vector<GeneralName> generalNames(DerReader list) {
    std::vector<GeneralName> names;
    while (list.hasMore()) {
        const DerElement name = list.element();
        if (name.tag.tagClass != AsnClass::ContextSpecific) continue;
        const auto kind = static_cast<NameKind>(name.tag.number);
        const ByteView value = kind == NameKind::Directory ? DerReader(name.content).element().raw : name.content;
        names.push_back({name.tag.number, std::string(asText(value)),
                         kind != NameKind::Dns || isPreferredDnsName(asText(value), DnsWildcard::Allowed)});
    }
    return names;
}

/// The alternative names of a certificate and its subject.
std::vector<GeneralName> namesOf(const Certificate& cert) {
    std::vector<GeneralName> names;
    const auto alternatives = cert.getExtensionDer(kSubjectAltNameOid);
    if (alternatives) names = generalNames(DerReader(*alternatives).sequence());
    if (DerReader(cert.subjectDer()).sequence().hasMore()) {
        names.push_back({static_cast<uint32_t>(NameKind::Directory), std::string(asText(cert.subjectDer()))});
    }
    return names;
}

/// A server's common name is matched against the host, dotted or not; elsewhere only a dotted one looks like a host.
/// One of digits and dots is an address, which the address constraints judge.
bool isHostName(std::string_view text, bool forServer) {
    return !text.empty() && text.find_first_of(" @:/") == std::string_view::npos &&
           text.find_first_not_of("0123456789.") != text.npos && (forServer || text.find('.') != text.npos);
}

/// The common name stands for the host only where no alternative name is a DNS name or an IP address.
bool hasHostNames(const std::vector<GeneralName>& names) {
    return std::ranges::any_of(names, [](const GeneralName& name) {
        return name.kind == static_cast<uint32_t>(NameKind::Dns) || name.kind == static_cast<uint32_t>(NameKind::Ip);
    });
}

/// The host name "a.b.example" is within "example" and "b.example", not within "b.example" spelt otherwise.
bool dnsWithin(std::string_view name, std::string_view constraint) {
    if (name.ends_with('.')) name.remove_suffix(1);
    if (equalsIgnoreCase(name, constraint)) return true;
    return name.size() > constraint.size() && endsWithIgnoreCase(name, constraint) &&
           name[name.size() - constraint.size() - 1] == '.';
}

/// A wildcard name stands for names that an excluded subtree may hold, even where the wildcard itself is outside.
bool dnsMayReach(std::string_view name, std::string_view constraint) {
    return dnsWithin(name, constraint) || (name.starts_with("*.") && dnsWithin(constraint, name.substr(2)));
}

/// "host" is that host alone, ".host" every host below it.
bool hostWithin(std::string_view host, std::string_view constraint) {
    if (constraint.starts_with('.')) return host.size() > constraint.size() && endsWithIgnoreCase(host, constraint);
    return equalsIgnoreCase(host, constraint);
}

/// "user@host" names one mailbox, "host" every mailbox there and ".host" every mailbox below it.
bool emailWithin(std::string_view address, std::string_view constraint) {
    const size_t at = address.rfind('@');
    if (at == address.npos) return false;
    if (constraint.find('@') != constraint.npos) {
        const size_t constraintAt = constraint.rfind('@');
        return address.substr(0, at) == constraint.substr(0, constraintAt) &&
               equalsIgnoreCase(address.substr(at + 1), constraint.substr(constraintAt + 1));
    }
    return hostWithin(address.substr(at + 1), constraint);
}

/// The host of an address with an authority, as "scheme://user@host:port/path" has it; nothing for one without, or
/// with an address in brackets, which no host constraint judges.
std::optional<std::string_view> uriHost(std::string_view uri) {
    const size_t schemeEnd = uri.find("://");
    if (schemeEnd == uri.npos || schemeEnd == 0) return std::nullopt;
    std::string_view authority = uri.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != authority.npos) authority.remove_prefix(at + 1);
    const std::string_view host = authority.substr(0, authority.find(':'));
    if (!isPreferredDnsName(host, DnsWildcard::Refused)) return std::nullopt;
    return host;
}

std::optional<bool> uriWithin(std::string_view uri, std::string_view constraint) {
    const auto host = uriHost(uri);
    if (!host) return std::nullopt;
    return hostWithin(*host, constraint);
}

/// The constraint is an address and a mask of the same family.
std::optional<bool> ipWithin(ByteView address, ByteView constraint) {
    if (constraint.size() != 8 && constraint.size() != 32) return std::nullopt;
    if (address.size() * 2 != constraint.size()) return false;
    for (size_t i = 0; i < address.size(); ++i) {
        const uint8_t mask = constraint[address.size() + i];
        if ((address[i] & mask) != (constraint[i] & mask)) return false;
    }
    return true;
}

bool isCharacterString(const AsnTag& tag) {
    return std::ranges::count(std::array{asn::kUtf8String, asn::kNumericString, asn::kPrintableString, asn::kT61String,
                                         asn::kIa5String, asn::kVisibleString, asn::kUniversalString, asn::kBmpString},
                              tag) != 0;
}

/// An attribute as names are compared (RFC 5280, 7.1): a string whatever its type, without the case of its letters,
/// its leading and trailing spaces and the length of a run of spaces; any other value as it is encoded.
std::string comparedAttribute(DerReader pair) {
    const std::string oid = pair.oid();
    const DerElement value = pair.element();
    if (!isCharacterString(value.tag)) return oid + '#' + std::string(asText(value.raw));
    std::string text;
    for (const char c : asnDisplayText(value.tag, value.content)) {
        if (!isWhitespace(c)) {
            text += toLowerAscii(c);
        } else if (!text.empty() && !text.ends_with(' ')) {
            text += ' ';
        }
    }
    if (text.ends_with(' ')) text.pop_back();
    return oid + '=' + text;
}

/// The attributes of a relative name, in an order of their own, so that two sets can be compared.
std::vector<std::string> comparedRdn(ByteView rdn) {
    std::vector<std::string> attributes;
    for (DerReader pairs = DerReader(rdn).set(); pairs.hasMore();)
        attributes.push_back(comparedAttribute(pairs.sequence()));
    std::ranges::sort(attributes);
    return attributes;
}

/// The relative names of the constraint begin the name.
bool directoryWithin(ByteView name, ByteView constraint) {
    DerReader names = DerReader(name).sequence();
    for (DerReader wanted = DerReader(constraint).sequence(); wanted.hasMore();) {
        if (!names.hasMore() || comparedRdn(names.element().raw) != comparedRdn(wanted.element().raw)) return false;
    }
    return names.ok();
}

/// Whether the name is in the subtree; nothing for a subtree of a kind that is not checked here.
std::optional<bool> nameWithin(const GeneralName& name, const GeneralName& subtree, bool excluding) {
    const std::string_view text = name.value;
    const std::string_view base = subtree.value;
    switch (static_cast<NameKind>(subtree.kind)) {
        case NameKind::Dns:
            // A base with a leading period or an empty label is malformed.
            if (!isPreferredDnsName(base, DnsWildcard::Refused)) return std::nullopt;
            return excluding ? dnsMayReach(text, base) : dnsWithin(text, base);
        case NameKind::Email: return emailWithin(text, base);
        case NameKind::Uri: return uriWithin(text, base);
        case NameKind::Ip: return ipWithin(asBytes(text), asBytes(base));
        case NameKind::Directory: return directoryWithin(asBytes(text), asBytes(base));
        default: return std::nullopt;
    }
}

struct Subtrees {
    std::vector<GeneralName> permitted;
    std::vector<GeneralName> excluded;
};

/// GeneralSubtrees holds at least one subtree, and each is a name whose minimum is zero and whose maximum is absent
/// (RFC 5280, 4.2.1.10).
std::optional<std::vector<GeneralName>> subtreeBases(DerReader list) {
    std::vector<GeneralName> bases;
    if (!list.hasMore()) return std::nullopt;
    while (list.hasMore()) {
        DerReader subtree = list.sequence();
        const DerElement base = subtree.element();
        const auto minimum = subtree.optionalElement(asn::contextPrimitive(0));
        if (minimum && (minimum->content.size() != 1 || minimum->content[0] != 0)) return std::nullopt;
        if (!subtree.finished() || base.tag.tagClass != AsnClass::ContextSpecific) return std::nullopt;
        const bool isDirectory = base.tag.number == static_cast<uint32_t>(NameKind::Directory);
        const ByteView value = isDirectory ? DerReader(base.content).element().raw : base.content;
        bases.push_back({base.tag.number, std::string(asText(value))});
    }
    if (!list.finished()) return std::nullopt;
    return bases;
}

/// Nothing for an extension that holds neither list, an empty list, or bytes after its lists.
std::optional<Subtrees> readSubtrees(ByteView extension) {
    DerReader outer(extension);
    DerReader fields = outer.sequence();
    const std::optional<DerReader> permitted = fields.optional(asn::context(0));
    const std::optional<DerReader> excluded = fields.optional(asn::context(1));
    if (!fields.finished() || !outer.finished() || (!permitted && !excluded)) return std::nullopt;
    Subtrees subtrees;
    for (const auto& [list, bases] : {std::pair{&permitted, &subtrees.permitted}, {&excluded, &subtrees.excluded}}) {
        if (!*list) continue;
        auto read = subtreeBases(**list);
        if (!read) return std::nullopt;
        *bases = std::move(*read);
    }
    return subtrees;
}

/// Name constraints belong in a certificate authority, and must be well formed.
bool constraintsAreSound(const Certificate& cert, LogBase& log) {
    const auto extension = cert.getExtensionDer(kNameConstraintsOid);
    if (!extension) return true;
    if (!cert.isCertificateAuthority()) {
        log.LogError("A certificate that is no certificate authority has name constraints.");
    } else if (!readSubtrees(*extension)) {
        log.LogError("A certificate of the path has malformed name constraints.");
    } else {
        return true;
    }
    log.LogData("subjectDN", cert.getSubjectDN(log));
    return false;
}

/// A name of a kind that the permitted subtrees list must be within one of those of its kind, and no name may be
/// within an excluded subtree. A subtree that cannot be checked fails every name of its kind.
bool meetsSubtrees(const GeneralName& name, const Subtrees& subtrees, LogBase& log) {
    const auto ofItsKind = [&](const GeneralName& subtree) { return subtree.kind == name.kind; };
    if (!name.wellFormed &&
        (std::ranges::any_of(subtrees.permitted, ofItsKind) || std::ranges::any_of(subtrees.excluded, ofItsKind))) {
        log.LogData("dnsName", name.value);
        return log.fail("A DNS name of a certificate is malformed, so no name constraint can judge it.");
    }
    bool permittedKind = false;
    bool permitted = false;
    for (const GeneralName& subtree : subtrees.permitted) {
        if (subtree.kind != name.kind) continue;
        permittedKind = true;
        const auto within = nameWithin(name, subtree, false);
        if (!within) return log.fail("A name constraint of this kind cannot be checked.");
        permitted = permitted || *within;
    }
    if (permittedKind && !permitted) return log.fail("A name is outside the permitted subtrees of an issuer.");
    for (const GeneralName& subtree : subtrees.excluded) {
        if (subtree.kind != name.kind) continue;
        const auto within = nameWithin(name, subtree, true);
        if (!within) return log.fail("A name constraint of this kind cannot be checked.");
        if (*within) return log.fail("A name is inside the excluded subtrees of an issuer.");
    }
    return true;
}

/// The names of a certificate that the constraints of the authorities above it judge. The addresses in the subject
/// count as mail names, and an end certificate without a DNS name or an IP address among its alternative names has
/// its common name taken for its host name or address, which is constrained too.
std::vector<GeneralName> constrainedNames(const Certificate& cert, bool isEnd, const PathUse& use) {
    std::vector<GeneralName> names = namesOf(cert);
    for (std::string& address : dnValuesByOid(cert.subjectDer(), dnOid::kEmailAddress)) {
        names.push_back({static_cast<uint32_t>(NameKind::Email), std::move(address)});
    }
    if (!isEnd || hasHostNames(names)) return names;
    std::string commonName = cert.subjectCN();
    if (isHostName(commonName, use.purpose == KeyPurpose::ServerAuth))
        names.push_back({static_cast<uint32_t>(NameKind::Dns), std::move(commonName)});
    if (!use.commonNameAddress.empty())
        names.push_back({static_cast<uint32_t>(NameKind::Ip), std::string(asText(use.commonNameAddress.view()))});
    return names;
}

/// Comparing more names with the subtrees of one authority than this refuses the path instead, so that a peer
/// cannot make us work without end.
constexpr size_t kMostNameComparisons = size_t{1} << 20;

bool namesMeetConstraints(const CertList& path, const PathUse& use, LogBase& log) {
    // Self-issued authorities between are exempt, as RFC 5280 has it; the end certificate never is.
    std::vector<std::vector<GeneralName>> names(path.size());
    for (size_t index = 0; index + 1 < path.size(); ++index) {
        if (index == 0 || !path[index]->isIssuerSelf()) names[index] = constrainedNames(*path[index], index == 0, use);
    }
    size_t namesBelow = 0;
    for (size_t authority = 1; authority < path.size(); ++authority) {
        namesBelow += names[authority - 1].size();
        const auto extension = path[authority]->getExtensionDer(kNameConstraintsOid);
        const std::optional<Subtrees> subtrees = extension ? readSubtrees(*extension) : std::nullopt;
        if (!subtrees) continue;
        const size_t subtreeCount = subtrees->permitted.size() + subtrees->excluded.size();
        if (namesBelow * subtreeCount > kMostNameComparisons) {
            log.LogDataLong("names", namesBelow);
            log.LogDataLong("subtrees", subtreeCount);
            log.LogData("issuerDN", path[authority]->getSubjectDN(log));
            return log.fail("The path has too many names and name constraints to check.");
        }
        for (size_t index = 0; index < authority; ++index) {
            for (const GeneralName& name : names[index]) {
                if (meetsSubtrees(name, *subtrees, log)) continue;
                log.LogData("subjectDN", path[index]->getSubjectDN(log));
                log.LogData("issuerDN", path[authority]->getSubjectDN(log));
                return false;
            }
        }
    }
    return true;
}

/// Without an extended key usage a certificate may serve any purpose; with one it must name the purpose or any.
bool allowsPurpose(const Certificate& cert, KeyPurpose purpose) {
    const auto extension = cert.getExtensionDer(kExtendedKeyUsageOid);
    if (!extension) return true;
    for (DerReader list = DerReader(*extension).sequence(); list.hasMore();) {
        if (list.oid() == kAnyExtendedKeyUsage) return true;
    }
    return cert.hasKeyPurpose(purpose);
}

/// An authority's extended key usage bounds what the certificates below it may be for. The root is trusted as it is.
bool authoritiesAllow(const CertList& path, const PathUse& use, LogBase& log) {
    if (!use.purpose) return true;
    for (size_t index = 1; index + 1 < path.size(); ++index) {
        if (allowsPurpose(*path[index], *use.purpose)) continue;
        log.LogError("An issuer's extended key usage does not allow this use.");
        log.LogData("issuerDN", path[index]->getSubjectDN(log));
        return false;
    }
    return true;
}

bool endCertificateAllows(const Certificate& cert, const PathUse& use, LogBase& log) {
    LogNull quiet;
    // Only an authority may sign certificates (RFC 5280, 4.2.1.9).
    if (!cert.isCertificateAuthority() && hasKeyUsage(cert) && (cert.getIntendedKeyUsage(quiet) & kUsageKeyCertSign)) {
        return log.fail("The certificate may sign certificates, but is no certificate authority.");
    }
    if (use.purpose && !allowsPurpose(cert, *use.purpose)) {
        return log.fail("The certificate's extended key usage does not allow this use.");
    }
    if (use.keyUsage != 0 && hasKeyUsage(cert) && (cert.getIntendedKeyUsage(quiet) & use.keyUsage) != use.keyUsage) {
        log.LogError("The certificate's key usage does not allow what the handshake does with its key.");
        log.LogHex("keyUsage", static_cast<uint8_t>(cert.getIntendedKeyUsage(quiet)));
        return false;
    }
    return true;
}

}  // namespace

bool isPreferredDnsName(std::string_view name, DnsWildcard wildcard) {
    constexpr size_t kMostLabelSize = 63;
    constexpr size_t kMostNameSize = 253;
    if (wildcard == DnsWildcard::Allowed && name.starts_with("*.")) name.remove_prefix(2);
    if (name.empty() || name.size() > kMostNameSize) return false;
    size_t labelSize = 0;
    for (const char c : name) {
        if (c == '.') {
            if (labelSize == 0) return false;
            labelSize = 0;
        } else if (isAlnum(c) || c == '-' || c == '_') {
            if (++labelSize > kMostLabelSize) return false;
        } else {
            return false;
        }
    }
    return labelSize != 0;
}

bool checkPathConstraints(const CertList& path, const PathUse& use, LogBase& log) {
    if (path.empty()) return log.fail("There is no certificate to check.");
    for (const Ref<Certificate>& cert : path) {
        if (hasCriticalUnknownExtension(*cert, log) || !constraintsAreSound(*cert, log)) return false;
    }
    return issuersMayIssue(path, log) && namesMeetConstraints(path, use, log) && authoritiesAllow(path, use, log) &&
           endCertificateAllows(*path.front(), use, log);
}

}  // namespace vantrel
