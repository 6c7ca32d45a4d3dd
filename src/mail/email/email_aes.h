// Password encryption of every body of an e-mail, in place: AES-128 in CBC mode with a zero IV, the key made from the
// password as the library's simple password form makes it, and the ciphertext in base64 lines.
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

/// The part's transfer encoding is kept in "x-original-encoding". Parts already done stay done when one fails.
bool aesEncryptBodies(Email2& node, ByteView password, LogBase& log);
/// With `legacy`, a body is always taken as the ciphertext itself, even when it reads as base64.
bool aesDecryptBodies(Email2& node, ByteView password, bool legacy, LogBase& log);

}  // namespace vantrel
