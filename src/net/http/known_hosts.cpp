#include "net/http/known_hosts.h"

#include "core/ascii.h"

namespace vantrel {
namespace {

/// In the order of KnownService.
constexpr std::string_view kLabels[] = {"pay-api.amazon", "duosecurity.com", "amazonaws", kMicrosoftLoginHost};

}  // namespace

bool isHostOf(KnownService service, std::string_view host) {
    const std::string_view labels = kLabels[static_cast<size_t>(service)];
    host = host.substr(0, host.find(':'));
    for (size_t at = indexOfNoCase(host, labels); at != host.npos; at = indexOfNoCase(host, labels, at + 1)) {
        const size_t end = at + labels.size();
        if ((at == 0 || host[at - 1] == '.') && (end == host.size() || host[end] == '.')) return true;
    }
    return false;
}

}  // namespace vantrel
