/*
 * Maps an encoding's name to an encoder or decoder and runs it. Encoding goes through
 * encodingOfWholeName and then tries three forms known only to encodeBytesByName; the decoding
 * functions and reencode take the id from encodingNameToId as it stands. When that id is unknown,
 * appendEncoded treats the name as a charset, while decodeToDb logs an error. Results are appended
 * to the caller's buffer, except in reencode, which goes through buffers of its own and then
 * replaces the text.
 */
#include "text/charset/named_encodings.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "text/charset/cls_encode.h"
#include "text/charset/header_words.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/base64_forms.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

using enum BinaryEncoding;

constexpr std::pair<std::string_view, BinaryEncoding> kOtherSpellings[] = {
    {"base-64", base64},     {"quoted-printable", quotedPrintable},
    {"hexidecimal", hex},    {"hex_lower", hexLower},
    {"hex-lower", hexLower}, {"asc", ansi},
    {"ascii", ansi},
};

// The prefix test is case-sensitive and is the one way to get `fingerprint` from here.
BinaryEncoding encodingOfWholeName(std::string_view name) {
    if (name.starts_with("finger") || name.starts_with("thumb")) return fingerprint;
    for (const auto& [spelling, encoding] : kOtherSpellings) {
        if (equalsIgnoreCase(name, spelling)) return encoding;
    }
    const BinaryEncoding encoding = encodingNameToId(name);
    // The id is turned back into its name and compared with the input, so a name that the lookup
    // merely resembles or maps from another spelling counts as unknown.
    return encoding != fingerprint && equalsIgnoreCase(name, encodingIdToName(encoding)) ? encoding : unknown;
}

}  // namespace

bool encodeBytesByName(std::string_view name, ByteView bytes, std::string& out) {
    name = trimmed(name);
    const BinaryEncoding encoding = encodingOfWholeName(name);
    if (encoding == ansi) {
        appendN(out, asText(bytes));
    } else if (encoding == qWord) {
        encodeRfc2047Q(bytes, "utf-8", out);
    } else if (encoding != unknown && out.empty()) {
        // Both branches give the same text; an empty `out` takes the result whole instead of
        // having it appended.
        out = _clsEncode(encoding).encode(bytes);
    } else if (encoding != unknown) {
        out += _clsEncode(encoding).encode(bytes);
    } else if (beginsWithIgnoreCase(name, "qp-")) {
        // "qp-60" gives lines of 60 characters; a length of zero, as in "qp-0", falls back to
        // kMimeLineLength.
        const uint32_t lineLength = uintValue(name.substr(3));
        encodeQuotedPrintable(bytes, out, lineLength != 0 ? lineLength : kMimeLineLength);
    } else if (equalsIgnoreCase(name, "base64_crEntity")) {
        encodeBase64XmlLines(bytes, out);
    } else if (equalsIgnoreCase(name, "base64_cr13Entity")) {
        encodeBase64XmlLines(bytes, out, kMimeLineLength, "&#13;");
    } else {
        // This also discards what the caller had in `out` before the call.
        out.clear();
        return false;
    }
    return true;
}

std::string encodeDB(std::string_view name, ByteView bytes) {
    std::string text;
    encodeBytesByName(name, bytes, text);
    return text;
}

bool encodeRange(std::string_view name, ByteView bytes, size_t offset, size_t count, std::string& out) {
    // The test must come before the subtraction below, which would wrap around. With 10 bytes,
    // offset 8 and count 5, two bytes are encoded; offset 10 is refused, and `out` is then left as
    // it was.
    if (offset >= bytes.size()) return false;
    return encodeBytesByName(name, bytes.subspan(offset, std::min(count, bytes.size() - offset)), out);
}

bool appendEncoded(DataBuffer& out, std::string_view text, std::string_view name) {
    // Empty text succeeds before the name is looked at, so even an unknown name passes.
    if (text.empty()) return true;
    const BinaryEncoding encoding = encodingNameToId(name);
    if (encoding == unknown) return getConvertedCp(text, charsetNameToCodePage(name), out);
    if (encoding == ansi) {
        out.append(text);
        return true;
    }
    LogNull log;
    return decodeById(encoding, encoding == base58 ? trimmed(text) : text, out, log);
}

bool appendEncodedChecked(DataBuffer& out, std::string_view text, std::string_view name) {
    const BinaryEncoding encoding = encodingNameToId(name);
    if (!text.empty() && (encoding == hex || encoding == hexLower)) {
        std::string_view digits = trimmed(text);
        if (digits.starts_with("0x")) digits.remove_prefix(2);
        // At least one pair of digits is required: "0x5" leaves "5" and fails.
        if (digits.size() < 2 || !isHex(digits)) return false;
    }
    // The untrimmed text goes on, with any "0x"; `digits` served the check alone.
    return appendEncoded(out, text, name);
}

bool decodeToDb(std::string_view text, std::string_view name, DataBuffer& out, LogBase& log) {
    const BinaryEncoding encoding = encodingNameToId(name);
    if (encoding != unknown) return decodeById(encoding, text, out, log);
    log.LogError("Unrecognized binary encoding");
    log.LogData("binaryEncodingName", name);
    return false;
}

bool reencode(std::string& text, std::string_view fromName, std::string_view toName) {
    LogNull log;
    DataBuffer bytes;
    std::string encoded;
    // The decoded bytes and the new text have their own buffers, so a failure in either step
    // leaves `text` as it was.
    const bool rewritten = decodeToDb(text, fromName, bytes, log) &&
                           _clsEncode(encodingNameToId(toName)).encodeBinary(bytes, encoded, false, log);
    if (rewritten) text = std::move(encoded);
    return rewritten;
}

}  // namespace vantrel
