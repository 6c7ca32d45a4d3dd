// The password MAC of a PKCS#12 file (RFC 7292 section 5).
#pragma once

#include "crypto/keys/password_schemes.h"

namespace vantrel {

class DerWriter;

struct MacCheck {
    enum class Outcome { Failed, Passed, IsCertificate };

    Outcome outcome = Outcome::Failed;
    // The form of the password under which the MAC was right.
    bool truncate64 = true;
    bool usedNullPassword = false;
};

/// Tries each form that writers give a long or an empty password. A file without a MAC passes.
MacCheck verifyMacWithNullRetry(ByteView pfx, std::string_view password, LogBase& log);

/// A MacData with SHA-1 and a fresh salt.
void writeMacData(ByteView authenticatedSafe, const PbePassword& password, int iterations, DerWriter& out);

}  // namespace vantrel
