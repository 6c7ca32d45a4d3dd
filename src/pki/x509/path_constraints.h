// What a path of certificates must meet beyond its signatures and dates (RFC 5280, 6.1): the constraints that each
// certificate authority puts on those below it, and what the end certificate may be used for.
#pragma once

#include <optional>

#include "pki/x509/certificate.h"

namespace vantrel {

// Bits of the first byte of the key usage.
inline constexpr uint32_t kUsageDigitalSignature = 0x80;
inline constexpr uint32_t kUsageKeyEncipherment = 0x20;
inline constexpr uint32_t kUsageKeyCertSign = 0x04;

/// What the end certificate is for.
struct PathUse {
    /// Its extended key usage, where it has one, must name this purpose or any purpose.
    std::optional<KeyPurpose> purpose;
    /// Its key usage, where it has one, must allow all of these.
    uint32_t keyUsage = 0;
    /// The end certificate's common name as the bytes of an IP address, where the host name check may take it for
    /// the address of the host: it is then constrained as an address too.
    DataBuffer commonNameAddress;
};

enum class DnsWildcard { Allowed, Refused };

/// Whether a DNS name in a certificate has the preferred syntax: labels of letters, digits and hyphens, none empty,
/// so no leading or trailing period. Underscores are taken as letters, as the names of services and many private
/// hosts have them. Where allowed, a wildcard may stand as the whole left-most label, before a name.
[[nodiscard]] bool isPreferredDnsName(std::string_view name, DnsWildcard wildcard);

/// The path runs from the end certificate (front) to the trust anchor (back), each signed by the next. Fails, with a
/// log line, on:
/// - a critical extension that is not understood here;
/// - an issuer that is no certificate authority (the trust anchor too, unless it is of version 1), or whose key usage
///   leaves out keyCertSign, or whose pathLenConstraint the path exceeds;
/// - name constraints that are malformed or in a certificate that is no authority, a name outside the permitted or
///   inside the excluded subtrees of an authority above it, or more names and subtrees than a bounded comparison takes;
/// - an authority below the anchor whose extended key usage leaves out the purpose of `use`;
/// - an end certificate that may sign certificates but is no authority, or that its key usages do not allow for `use`.
[[nodiscard]] bool checkPathConstraints(const CertList& path, const PathUse& use, LogBase& log);

}  // namespace vantrel
