// The standard names of PKCS#11 results and mechanisms, for logs and reports.
#pragma once

#include <string>
#include <string_view>

#include "pki/card/pkcs11_abi.h"

namespace vantrel {

class LogBase;

/// Empty for a vendor-defined or unknown result.
std::string_view ckrName(ck::Rv result);
/// The name, or eight upper-case hex digits.
std::string ckmName(ck::MechanismType mechanism);
/// "pkcs11_error_code" with the name, or "0x..." without one.
void logCkRv(ck::Rv result, LogBase& log);
/// The failure line of a call, then its result.
void logCallFailed(std::string_view message, ck::Rv result, LogBase& log);

}  // namespace vantrel
