// How a password answers an NTLM challenge (MS-NLMP, section 3.3). Hashes and keys come in buffers that wipe
// themselves.
#pragma once

#include <string_view>

#include "core/data_buffer.h"

namespace vantrel {

/// Eight bytes each.
struct NtlmChallenges {
    ByteView server;
    ByteView client;
};

struct NtlmResponses {
    DataBuffer lm;
    DataBuffer nt;
};

DataBuffer computeNtHash(std::string_view password);
DataBuffer computeLmHash(std::string_view password, int oemCodePage);
/// `flags` are the server's.
NtlmResponses computeNtlmV1Response(uint32_t flags, std::string_view password, int oemCodePage,
                                    NtlmChallenges challenges);

DataBuffer NTOWFv2(std::string_view password, std::string_view userName, std::string_view domain);
/// The timestamp counts tenths of microseconds since 1601.
NtlmResponses computeNtlmV2Response(ByteView key, NtlmChallenges challenges, uint64_t timestamp, ByteView targetInfo);

}  // namespace vantrel
