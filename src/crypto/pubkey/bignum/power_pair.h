// Two secret powers at once, as a private RSA operation needs them.
#pragma once

#include <array>

#include "crypto/pubkey/bignum/montgomery.h"

namespace vantrel {

struct ModularPower {
    const MontgomeryModulus& ring;
    const mp_int& base;
    const mp_int& exponent;
};

/// Both results, in a time that depends only on the sizes. Where the CPU has AVX-512 IFMA, the two run side by side.
std::array<MontgomeryModulus::Residue, 2> powerPair(const ModularPower& first, const ModularPower& second);

}  // namespace vantrel
