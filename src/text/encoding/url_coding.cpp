/*
 * Percent-encodes text under several rules that differ in which characters stay as they are, and
 * decodes it again without validation. The encoders hand their set to one shared routine, except
 * the OAuth one, which uses the RFC 3986 encoder from elsewhere.
 */
#include "text/encoding/url_coding.h"

#include "core/byte_set.h"
#include "core/data_buffer.h"
#include "core/url_encode.h"

namespace vantrel {
namespace {

constexpr ByteSet kKeptByRfc3986 = ByteSet::alphanumeric().with("-.,_~");
constexpr ByteSet kKeptByRfc2396 = ByteSet::alphanumeric().with("-_.!~*'()");
constexpr ByteSet kKeptByRfc1738 = ByteSet::alphanumeric().with("$-_.+!*'(),");
// '=' and '&' stay, so a body of joined pairs keeps its structure; such characters inside a value
// are not escaped either.
constexpr ByteSet kKeptInFormBody = ByteSet::alphanumeric().with("=&");

int uncheckedDigit(char digit) {
    // The mask maps lower case to upper case: 'a' is 0x61, and 0x61 & 0x4F is 0x41, which gives
    // 10.
    return digit < 'A' ? digit - '0' : (digit & 0x4F) - 'A' + 10;
}

}  // namespace

std::string urlEncodeOAuth(std::string_view bytes) {
    return urlEncodeRfc3986(bytes);
}

std::string urlEncodeRfc3986Sb(std::string_view bytes) {
    return percentEncoded(bytes, kKeptByRfc3986);
}

std::string urlEncodeRfc2396(std::string_view bytes) {
    return percentEncoded(bytes, kKeptByRfc2396);
}

std::string urlEncodeRfc1738(std::string_view bytes) {
    return percentEncoded(bytes, kKeptByRfc1738);
}

std::string urlEncodeFormBody(std::string_view bytes) {
    return percentEncoded(bytes, kKeptInFormBody, true);
}

void urlDecodeToDb(std::string_view text, DataBuffer& out) {
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            out.appendChar(text[at] == '+' ? ' ' : text[at]);
            continue;
        }
        // An escape cut short by the end of the text is dropped.
        if (text.size() - at < 3) return;
        out.appendChar(static_cast<uint8_t>(uncheckedDigit(text[at + 1]) * 16 + uncheckedDigit(text[at + 2])));
        at += 2;
    }
}

std::string urlDecodeSb(std::string_view text) {
    DataBuffer bytes;
    urlDecodeToDb(text, bytes);
    // The result ends before the first zero byte, so "a%00b" gives "a"; urlDecodeToDb keeps such
    // bytes.
    return std::string(bytes.text().substr(0, bytes.text().find('\0')));
}

}  // namespace vantrel
