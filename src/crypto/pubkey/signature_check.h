#pragma once

#include "core/log_base.h"

namespace vantrel {

/// The outcome of verifying a signature. Only Valid means that it may be trusted.
enum class [[nodiscard]] SignatureCheck{
    Unusable,  ///< The check could not be carried out: the signature or the key is malformed. The log says why.
    Invalid,
    Valid,
};

inline SignatureCheck validIf(bool matches) {
    return matches ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

inline SignatureCheck unusableSignature(LogBase& log, std::string_view error) {
    log.LogError(error);
    return SignatureCheck::Unusable;
}

}  // namespace vantrel
