// UTF-7 (RFC 2152) and the modified form in which IMAP names mailboxes (RFC 3501, section 5.1.3).
#pragma once

#include "core/data_buffer.h"

namespace vantrel {

enum class Utf7Variant { standard, mailbox };

/// Appends the UTF-7 form of UTF-16LE bytes.
void encodeUtf7(ByteView utf16, DataBuffer& out, Utf7Variant variant = Utf7Variant::standard);

/// Appends UTF-16LE bytes. False when the input is malformed; what could be read is appended all the same.
bool decodeUtf7(ByteView utf7, DataBuffer& out, Utf7Variant variant = Utf7Variant::standard);

}  // namespace vantrel
