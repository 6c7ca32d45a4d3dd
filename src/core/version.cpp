#include "core/version.h"

namespace vantrel {
namespace {

char host[256] = "C++";

}  // namespace

std::string_view hostDescription() {
    return host;
}

void setHostDescription(std::string_view description) {
    if (description.size() < sizeof host) host[description.copy(host, description.size())] = '\0';
}

}  // namespace vantrel
