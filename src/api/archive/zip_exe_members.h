// The rows of Zip for self-extractors and for archives inside Windows executables.
#pragma once

#include "frame/member.h"

namespace vantrel {

Members zipExeMembers();

}  // namespace vantrel
