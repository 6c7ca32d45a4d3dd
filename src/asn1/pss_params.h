// The parameters of an RSASSA-PSS algorithm identifier (RFC 4055 3.1).
#pragma once

#include <optional>
#include <string>

#include "asn1/der_reader.h"

namespace vantrel {

class LogBase;

struct RsaSsaPssParams {
    std::string hashOid;
    std::string maskGenHashOid;
    int64_t saltLength = 32;
};

/// Both hash algorithms must be named.
std::optional<RsaSsaPssParams> parseRsaSsaPssParams(const AsnAlgorithm& algorithm, LogBase& log);

}  // namespace vantrel
