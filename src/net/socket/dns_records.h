// The DNS records that mail needs: MX for delivery and TXT for DKIM keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket/proxy_settings.h"

namespace vantrel {

class LogBase;

struct MailExchanger {
    int preference = 0;
    std::string host;
};

/// A query waits for as long as the system's resolver configuration says.
class DnsRecords {
public:
    /// Asks the system's name servers.
    DnsRecords() = default;
    /// Asks the server at this IPv4 address.
    explicit DnsRecords(HostAndPort nameServer) : nameServer_(std::move(nameServer)) {}

    /// The most preferred first; equals stay in the order of the answer.
    std::optional<std::vector<MailExchanger>> getAllMx(std::string_view emailOrDomain, LogBase& log) const;
    /// The most preferred exchanger; empty when the answer names none.
    std::optional<std::string> getMxDomain(std::string_view emailOrDomain, LogBase& log) const;
    /// All strings of all TXT records, joined without separators.
    std::optional<std::string> domainKeyDnsLookup(std::string_view name, LogBase& log) const;

private:
    std::optional<HostAndPort> nameServer_;
};

}  // namespace vantrel
