// The simple (one-to-one) case mappings of Unicode 5.0. The version is fixed so that results never change.
#pragma once

namespace vantrel {

/// A character without a mapping, as is any above U+FFFF, is returned as it is.
char32_t unicodeToLower(char32_t c);
char32_t unicodeToUpper(char32_t c);

}  // namespace vantrel
