#pragma once

#include <optional>

#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

class LogBase;

/// One side of a finite-field Diffie-Hellman exchange: choose a group, create E, then find K from the peer's E.
class VantrelDh {
public:
    /// IKE group 14, 16 or 18; any other number gives group 2, of 1024 bits.
    void useKnownPrime(int group);
    /// 1 to 8 for 768, 1024, 1536, 2048, 3072, 4096, 6144 and 8192 bits; any other index gives 1024 bits.
    void useKnownPrimeByIndex(int index);
    /// Searches for a safe prime of 8 to 32,000 bits. The generator is 5 if that is asked for, and 2 otherwise.
    [[nodiscard]] bool genPG(int bits, int generator, LogBase& log);
    /// Keeps the private exponent. Fails for a p below 2.
    [[nodiscard]] bool setPG(mp_int p, mp_int g);

    /// Draws a private exponent of `numBits` + 1 bits, or one below (p - 1) / 2 when it would not fit there.
    [[nodiscard]] bool create_E(int numBits, LogBase& log);
    /// The shared secret. Refuses a value that would make it predictable.
    std::optional<mp_int> find_K(const mp_int& peerE, LogBase& log) const;

    const mp_int& p() const { return p_; }
    const mp_int& g() const { return g_; }
    const mp_int& E() const { return publicValue_; }

private:
    void startGroup(mp_int p, mp_int g);

    mp_int p_;
    mp_int g_;
    mp_int exponent_;
    mp_int publicValue_;
};

}  // namespace vantrel
