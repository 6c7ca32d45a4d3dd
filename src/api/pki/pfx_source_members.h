// The rows that types with a certificate finder (SystemCertsHolder) add to their tables.
#pragma once

#include "frame/member.h"

namespace vantrel {

/// AddPfxSourceData and AddPfxSourceFile.
Members pfxSourceMembers();

}  // namespace vantrel
