#pragma once

#include <optional>
#include <string>

#include "crypto/hash/hash_id.h"

namespace vantrel {

/// What a time-stamp token says (RFC 3161 section 2.4.2), as views into its content.
struct TstInfo {
    std::string policyOid;
    std::string imprintOid;
    ByteView imprint;
    ByteView serialNumber;
    std::string_view genTime;
    ByteView nonce;  ///< without leading zeros; empty when there is none

    static std::optional<TstInfo> read(ByteView der);

    HashId imprintHash() const;
    /// Whether the imprint is the digest of the data.
    bool stamps(ByteView data) const;
};

}  // namespace vantrel
