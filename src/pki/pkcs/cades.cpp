/*
 * Holds the JSON options of CMS signing in parsed form and answers yes-or-no questions from them,
 * the policy URI and the attribute text.
 */
#include "pki/pkcs/cades.h"

#include "core/string_edit.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr std::string_view kIcpBrasil = "icpbrasil";
constexpr std::string_view kOmitNull = "OmitAlgorithmIdNull";

}  // namespace

std::string _clsCades::get_CmsOptions() const {
    return cmsOptions_ ? cmsOptions_->emit() : std::string();
}

void _clsCades::put_CmsOptions(std::string_view json) {
    cmsOptions_.reset();
    // Blank text leaves no options object, so get_CmsOptions gives an empty string and cmsOption
    // gives false.
    if (trimmed(json).empty()) return;
    cmsOptions_.emplace().loadJson(trimmed(json));
    cmsOptions_->emitCompact = false;
}

bool _clsCades::includeAlgIdNull(const LogBase& log) const {
    return !icpBrasil() && !log.hasUncommonOption(kOmitNull) && !cmsOption(kOmitNull);
}

bool _clsCades::icpBrasil() const {
    return containsSubstring(CadesSigPolicyUri, kIcpBrasil);
}

bool _clsCades::signingAttrsHaveIcpBrasil() const {
    return containsSubstring(SigningAttributes, kIcpBrasil);
}

}  // namespace vantrel
