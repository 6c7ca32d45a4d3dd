// The check that the server holds the private half of the host key it sent: its signature over the exchange hash.
#pragma once

#include <string>

#include "core/bytes.h"

namespace vantrel {

class LogBase;

struct HostKeyCheck {
    uint32_t algorithm;  ///< the negotiated host-key id
    ByteView hostKeyBlob;
    ByteView signature;
    ByteView exchangeHash;
};

/// Sets the fingerprint of the key once it is decoded, and the session-log line of a success. The key must be of
/// the kind (and curve) that negotiation chose.
[[nodiscard]] bool verifySshHostKey(const HostKeyCheck& check, std::string& fingerprint, std::string& sessionLine,
                                    LogBase& log);

}  // namespace vantrel
