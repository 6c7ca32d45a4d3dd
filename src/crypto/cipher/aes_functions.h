// AES key wrap and AES-GCM in one call. Keys are zero-extended to 16, 24 or 32 bytes. The outputs are replaced, are
// empty after a failure, and must not hold an input.
#pragma once

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;
class LogBase;

/// RFC 3394.
[[nodiscard]] bool aesKeyWrap(ByteView kek, ByteView keyData, DataBuffer& out, LogBase& log);
[[nodiscard]] bool aesKeyUnwrap(ByteView kek, ByteView wrapped, DataBuffer& out, LogBase& log);

/// The tag has 16 bytes; decryption also accepts its first 12 to 15.
void aesGcmEncrypt(ByteView key, ByteView iv, ByteView aad, ByteView plaintext, DataBuffer& ciphertext,
                   DataBuffer& tag);
[[nodiscard]] bool aesGcmDecrypt(ByteView key, ByteView iv, ByteView aad, ByteView ciphertext, ByteView tag,
                                 DataBuffer& plaintext, LogBase& log);

}  // namespace vantrel
