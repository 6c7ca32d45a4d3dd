// The rows that types which report findings as JSON add to their tables.
#pragma once

#include "frame/member.h"

namespace vantrel {

/// LastJsonData.
Members lastJsonDataMembers();

}  // namespace vantrel
