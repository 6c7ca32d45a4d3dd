#pragma once

#include "core/data_buffer.h"
#include "crypto/hash/hash_id.h"

namespace vantrel {

/// The key and the IV, one after the other in a secure buffer, as `openssl enc` derives them without -pbkdf2.
DataBuffer deriveOpenSslKeyIv(HashId hash, size_t totalSize, ByteView salt, ByteView password);

}  // namespace vantrel
