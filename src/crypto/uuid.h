#pragma once

#include <string>

namespace vantrel {

/// A random (version 4) UUID in lower case.
std::string generateRandomUuid();

}  // namespace vantrel
