// The services that need special treatment, recognised by their host names.
#pragma once

#include <string_view>

namespace vantrel {

inline constexpr std::string_view kMicrosoftLoginHost = "login.microsoftonline.com";

enum class KnownService {
    amazonPay,    ///< requests are signed with RSASSA-PSS
    duoSecurity,  ///< requests are signed with an HMAC
    amazonCloud,  ///< closes idle connections early
    microsoftLogin,
};

/// Whether the service's name stands in the host as a run of whole labels. A port may follow the host.
bool isHostOf(KnownService service, std::string_view host);

}  // namespace vantrel
