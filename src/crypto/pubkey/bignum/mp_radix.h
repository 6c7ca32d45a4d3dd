// Big integers as positional text. The digits are 0-9, A-Z, a-z, "+" and "/", so the radix is 2 to 64.
#pragma once

#include <string>
#include <string_view>

#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

/// Reads an optional "-" and the digits up to the first character that is not one. Below radix 36 case is ignored.
mp_int mp_read_radix(std::string_view text, unsigned radix);

/// Empty for a radix out of range.
std::string mp_toradix(const mp_int& value, unsigned radix);

/// The magnitude in upper-case hexadecimal, in whole bytes and at least `minBytes` of them.
std::string mp_toHexMin(const mp_int& value, size_t minBytes = 1);

}  // namespace vantrel
