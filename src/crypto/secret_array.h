#pragma once

#include <algorithm>
#include <array>

#include "core/bytes.h"
#include "platform/entropy.h"

namespace vantrel {

/// An array for keys and key schedules: zero at first, and wiped when it goes away.
template <class T, size_t kSize>
class SecretArray : public std::array<T, kSize> {
public:
    SecretArray() : std::array<T, kSize>{} {}
    /// The values cut or zero-extended to the array's size.
    explicit SecretArray(std::span<const T> values) : SecretArray() {
        std::copy_n(values.begin(), std::min(values.size(), kSize), this->begin());
    }
    SecretArray(const SecretArray&) = default;
    SecretArray& operator=(const SecretArray&) = default;
    ~SecretArray() { secureWipe(this->data(), sizeof(T) * kSize); }

    std::span<const T> first(size_t count) const { return {this->data(), std::min(count, kSize)}; }
};

template <size_t kSize>
using SecretBytes = SecretArray<uint8_t, kSize>;

}  // namespace vantrel
