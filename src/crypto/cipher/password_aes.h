// The simple AES form in which the library stores its own secrets: CBC with a zero IV and PKCS#7 padding.
#pragma once

#include <string>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// 32 bytes, MD5(password) and MD5(base64(password)), in a secure buffer. It has no salt, and stays so for the sake of
/// stored data; new formats use PBKDF2.
DataBuffer keyFromPasswordBytes(ByteView password);
/// The same over the text in the named charset.
DataBuffer keyFromPasswordCharset(std::string_view password, std::string_view charset);

/// The key is raw bytes or the result of keyFromPasswordBytes. `out` is replaced; empty data gives empty output.
/// A wrong key goes unnoticed.
[[nodiscard]] bool passwordAesEncrypt(int keyLengthBits, ByteView key, ByteView data, DataBuffer& out, LogBase& log);
[[nodiscard]] bool passwordAesDecrypt(int keyLengthBits, ByteView key, ByteView data, DataBuffer& out, LogBase& log);

/// Replaces the text by the base64 of its encryption.
[[nodiscard]] bool passwordAesEncryptToBase64(int keyLengthBits, std::string_view password, std::string& text,
                                              LogBase& log);

}  // namespace vantrel
