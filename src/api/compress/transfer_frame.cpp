/*
 * Converts bytes to UTF-8 in a buffer of its own, then trims the result and appends it to the
 * caller's string.
 */
#include "api/compress/transfer_frame.h"

#include "core/utf.h"
#include "text/charset/encoding_convert.h"

namespace vantrel {

void appendTextUpToZero(ByteView bytes, std::string_view charset, std::string& out, LogBase& log) {
    DataBuffer utf8;
    EncodingConvert().convertFromCharsetName(charset, kCodePageUtf8, bytes, utf8, log);
    // Without a zero character find gives npos, and substr then keeps the whole text.
    out += withoutUtf8Bom(utf8.text().substr(0, utf8.text().find('\0')));
}

}  // namespace vantrel
