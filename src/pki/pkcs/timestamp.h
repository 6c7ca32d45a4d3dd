// The client side of the time-stamp protocol (RFC 3161).
#pragma once

#include "pki/x509/system_certs.h"

namespace vantrel {

class _clsCades;
class JsonObject;
class ProgressMonitor;

struct TimestampRequest {
    std::string_view hashName;  ///< an unknown name means SHA-1
    ByteView hash;
    std::string_view policyOid = {};
    bool addNonce = false;
    bool requestTsaCert = false;
};

/// The TimeStampReq.
std::optional<DataBuffer> createTimestampRequest(const TimestampRequest& request, LogBase& log);

inline constexpr int kTimestampUnreadable = -1;
inline constexpr int kTimestampNotVerified = -2;

/// Who may have signed a time stamp.
struct TimestampSigners {
    /// Where the signer's certificate is sought, besides the reply.
    SystemCerts& sysCerts;
    /// The signer must be this one or have a chain to it, with a certificate for time stamping. Null admits anyone.
    const VantrelX509* authority = nullptr;
};

/// The PKIStatus of a TimeStampResp, or one of the two numbers above. For 0 and 1 the token's signature was verified;
/// what the token stamps is not looked at. `token` is replaced.
int verifyTimestampReply(ByteView reply, const TimestampSigners& signers, DataBuffer& token, LogBase& log);

/// Asks the authority that the "timestampToken" members of the signing attributes name for a token over the data, and
/// checks that it got one for this request. The authority's certificates are sought in the tsaCerts of `cades` or,
/// where it has none, in a new finder of `stores`.
std::optional<DataBuffer> getTimestampToken(const JsonObject& signingAttributes, ByteView data, const _clsCades& cades,
                                            const SystemStoreSearches& stores, ProgressMonitor& progress, LogBase& log);

}  // namespace vantrel
