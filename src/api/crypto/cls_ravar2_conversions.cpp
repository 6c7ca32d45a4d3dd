// The utilities of Ravar2: encodings, charsets, whole files and bzip2.
#include "api/crypto/cls_ravar2.h"
#include "compress/bzip2/bzip2.h"
#include "core/byte_edit.h"
#include "core/file_io.h"
#include "core/utf.h"
#include "frame/method_frame.h"
#include "json/itida.h"
#include "text/charset/encoding_convert.h"

namespace vantrel {
namespace {

using VantrelBzip2::bzipBufferForm;
using VantrelBzip2::unBzipBufferForm;

constexpr size_t kMaxLoggedText = 400;
// Bounds the width EncodeInt accepts. The value itself fills four bytes at most, so the limit is
// there to restrain the size of the buffer.
constexpr int kMaxIntegerBytes = 1'000'000;

// Gives nothing unless every character could be converted.
bool convertWhole(int from, int to, ByteView in, DataBuffer& out, LogBase& log) {
    // Both callers pass the result of a charset lookup straight in, so a name that was not found
    // arrives here as 0. This return leaves out untouched, while a failed conversion empties it.
    if (from == 0 || to == 0) return log.fail("Unrecognized charset.");
    if (EncodingConvert().EncConvert(from, to, in, out, log)) return true;
    // The converter may have written part of the text before it met a character it could not
    // convert. Clearing keeps a caller from taking that part for the whole.
    out.clear();
    return log.fail("Character encoding conversion failed.");
}

}  // namespace

// The options of an encoding carry over only while it is the object's own EncodingMode.
_clsEncode ClsRavar2::encoderWithOwnOptions(Text encoding) const {
    // The encoder works in the encoding given as argument, but the tests below look at the mode of
    // this object.
    _clsEncode encoder(encoding);
    // A Q or B encoded word names its charset within its own text, as in =?utf-8?B?SGk=?=, so the
    // encoder has to be told which one to write.
    if (encodingId() == BinaryEncoding::qWord || encodingId() == BinaryEncoding::bWord) encoder.charset = charset;
    if (encodingId() == BinaryEncoding::uu) {
        encoder.uuMode = uuMode;
        encoder.uuFilename = uuFilename;
    }
    return encoder;
}

bool ClsRavar2::Encode(ByteView data, Text encoding, std::string& out) {
    MethodFrame call(*this, "Encode");
    // This name stands for a rewriting of JSON text, not for an encoding of bytes, so it is caught
    // before an encoder is built. If the JSON cannot be canonicalized, out keeps its old content.
    if (encoding == "CanonicalizeITIDA") {
        std::optional<std::string> canonical = canonicalizeItidaJson(data, log());
        if (!canonical) return call.finish(false);
        out = std::move(*canonical);
        return true;
    }
    return call.finish(encoderWithOwnOptions(encoding).encodeBinary(data, out, false, log()));
}

// Lays the value out as four little-endian bytes, fits them to numBytes and turns them round for
// big-endian. The value 258 in 2 bytes goes from 02 01 00 00 to 02 01, and is then encoded as 02
// 01 or, big-endian, as 01 02. A value too large for numBytes loses its high bytes: 65537 in 2
// bytes becomes 1.
bool ClsRavar2::EncodeInt(int value, int numBytes, bool littleEndian, Text encoding, std::string& out) {
    const MethodFrame call(*this, "EncodeInt");
    // Has to come before the resize, where a negative count would turn into an enormous unsigned
    // size.
    if (numBytes < 1 || numBytes > kMaxIntegerBytes) {
        log().LogError("Invalid number of bytes");
        log().LogDataLong("numBytes", numBytes);
        return false;
    }
    DataBuffer bytes;
    bytes.appendUint32_le(static_cast<uint32_t>(value));
    // Cutting before the reversal keeps the low bytes. In the other order a narrow big-endian
    // number would keep its high bytes instead.
    bytes.resize(numBytes);
    if (!littleEndian) std::reverse(bytes.begin(), bytes.end());
    return encoderWithOwnOptions(encoding).encodeBinary(bytes, out, false, log());
}

bool ClsRavar2::Decode(Text text, Text encoding, DataBuffer& out) {
    MethodFrame call(*this, "Decode");
    _clsEncode decoder = encoderWithOwnOptions(encoding);
    if (!decoder.decodeToBinary(text, out, false, log())) {
        // Drops whatever was decoded before the failure.
        out.clear();
        return call.finish(false);
    }
    // Uuencoded text carries a mode and a file name in its begin line, so these travel back from
    // the decoder to the object. It happens after success alone, which leaves both properties as
    // they were when decoding fails.
    if (encodingId() == BinaryEncoding::uu) {
        uuMode = decoder.uuMode;
        uuFilename = decoder.uuFilename;
    }
    return call.finish(true);
}

std::string ClsRavar2::EncodeString(Text text, Text charsetName, Text encoding) {
    const MethodFrame call(*this, "EncodeString");
    _clsEncode encoder(encoding);
    encoder.uuMode = uuMode;
    encoder.uuFilename = uuFilename;
    std::string result;
    // The outcome of the call is not passed on. The caller gets whatever result holds afterwards,
    // and has the log to tell a failure from an empty text.
    encoder.encodeString(text, charsetName, false, result, log());
    if (log().verbose()) {
        log().LogDataMax("inStr", text, kMaxLoggedText);
        log().LogData("charset", charsetName);
        log().LogData("encoding", encoding);
        log().LogDataMax("result", result, kMaxLoggedText);
    }
    return result;
}

std::string ClsRavar2::DecodeString(Text text, Text charsetName, Text encoding) {
    const MethodFrame call(*this, "DecodeString");
    _clsEncode decoder(encoding);
    std::string result;
    decoder.decodeString(text, charsetName, false, result, log());
    // Hands back what the decoder holds, without the test of the object's own mode that Decode
    // makes.
    uuMode = decoder.uuMode;
    uuFilename = decoder.uuFilename;
    return result;
}

// Goes through the raw bytes: "SGk=" from base64 to hex becomes the bytes 48 69 and then "4869".
// Both encoders are built fresh from their names, so the charset and uu options of this object
// play no part.
std::string ClsRavar2::ReEncode(Text text, Text fromEncoding, Text toEncoding) {
    const MethodFrame call(*this, "ReEncode");
    DataBuffer bytes;
    _clsEncode(fromEncoding).decodeToBinary(text, bytes, false, log());
    return _clsEncode(toEncoding).encode(bytes);
}

bool ClsRavar2::StringToBytes(Text text, Text charsetName, DataBuffer& out) {
    const MethodFrame call(*this, "StringToBytes");
    return convertWhole(kCodePageUtf8, charsetNameToCodePage(charsetName), asBytes(text), out, log());
}

bool ClsRavar2::BytesToString(ByteView data, Text charsetName, std::string& out) {
    const MethodFrame call(*this, "BytesToString");
    // Converting into a separate buffer means that out is replaced in either case. It ends up
    // empty on failure, because convertWhole leaves no partial text in the buffer.
    DataBuffer utf8;
    const bool converted = convertWhole(charsetNameToCodePage(charsetName), kCodePageUtf8, data, utf8, log());
    // A byte order mark at the start of the input survives the conversion as a character, and
    // would otherwise stand invisibly in front of the text.
    out = withoutUtf8Bom(utf8.text());
    return converted;
}

// Removes the ending as often as it occurs: "a.b.b" without ".b" is "a". An empty ending is ruled
// out first, since every text ends with it and the loop would not finish. The result is a view
// into the caller's text, so it must not outlive that text.
std::string_view ClsRavar2::TrimEndingWith(Text text, Text ending) {
    const MethodFrame call(*this, "TrimEndingWith");
    while (!ending.empty() && text.ends_with(ending)) text.remove_suffix(ending.size());
    return text;
}

bool ClsRavar2::ReadFile(Text path, DataBuffer& out) {
    const MethodFrame call(*this, "ReadFile");
    return loadFileUtf8(path, out, log());
}

bool ClsRavar2::WriteFile(Text path, ByteView data) {
    const MethodFrame call(*this, "WriteFile");
    return writeFileUtf8(path, data, log());
}

// Works on a copy, so the caller's bytes stay as they are: 01 02 03 04 comes back as 04 03 02 01.
DataBuffer ClsRavar2::ByteSwap4321(ByteView data) const {
    DataBuffer swapped(data);
    byteSwap32(swapped);
    return swapped;
}

bool ClsRavar2::CompressBytes(ByteView data, DataBuffer& out) {
    const MethodFrame call(*this, "CompressBytes");
    return bzipBufferForm(data, out, log());
}

bool ClsRavar2::CompressBytesENC(ByteView data, std::string& out) {
    const MethodFrame call(*this, "CompressBytesENC");
    DataBuffer compressed;
    // Rendering waits for the compression to succeed, so a failed one never reaches out as encoded
    // text.
    return bzipBufferForm(data, compressed, log()) && render(compressed, out);
}

bool ClsRavar2::CompressString(Text text, DataBuffer& out) {
    const MethodFrame call(*this, "CompressString");
    DataBuffer bytes;
    // What gets compressed is the text in the charset of this object, so InflateString needs the
    // same charset to give the text back.
    return textToBytes(text, bytes) && bzipBufferForm(bytes, out, log());
}

bool ClsRavar2::CompressStringENC(Text text, std::string& out) {
    MethodFrame call(*this, "CompressStringENC");
    DataBuffer bytes, compressed;
    return textToBytes(text, bytes) && call.finish(bzipBufferForm(bytes, compressed, log()) && render(compressed, out));
}

bool ClsRavar2::InflateBytes(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "InflateBytes");
    return call.finish(unBzipBufferForm(data, out, log()));
}

bool ClsRavar2::InflateBytesENC(Text encoded, DataBuffer& out) {
    MethodFrame call(*this, "InflateBytesENC");
    DataBuffer compressed;
    // Text that decodes to no bytes at all is refused by decodeInput with a message about the
    // encoding, before bzip2 sees it. An empty text passes that test and reaches the decompressor
    // as empty input.
    return call.finish(decodeInput(encoded, compressed) && unBzipBufferForm(compressed, out, log()));
}

bool ClsRavar2::InflateString(ByteView data, std::string& out) {
    MethodFrame call(*this, "InflateString");
    DataBuffer bytes;
    if (!unBzipBufferForm(data, bytes, log())) return call.finish(false);
    charsetBytesToString(bytes, out);
    return true;
}

bool ClsRavar2::InflateStringENC(Text encoded, std::string& out) {
    MethodFrame call(*this, "InflateStringENC");
    DataBuffer compressed, bytes;
    // The text is converted after both steps have succeeded, so a failure in either leaves out
    // untouched.
    if (!decodeInput(encoded, compressed) || !unBzipBufferForm(compressed, bytes, log())) return call.finish(false);
    charsetBytesToString(bytes, out);
    return true;
}

}  // namespace vantrel
