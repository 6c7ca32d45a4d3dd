// Random boundaries for multipart bodies.
#pragma once

#include <string>

namespace vantrel {

/// Twelve hyphens and 24 digits.
std::string generateMimeBoundary();
/// The form that detached signatures use: "----=_NextPart_" and pieces of a UUID.
std::string generateNextPartBoundary();

}  // namespace vantrel
