// Bytes to and from text in the encoding that an EncodingMode property or an `encoding` argument names.
#pragma once

#include <string>

#include "core/data_buffer.h"
#include "text/encoding/binary_encoding.h"

namespace vantrel {

class LogBase;

/// A mixin of the public classes that have an EncodingMode, and a tool for one call: `_clsEncode(name).encode(bytes)`.
/// Where there is an `append` argument, false clears the output first. An output must not hold the input.
class _clsEncode {
public:
    _clsEncode() = default;
    /// An unknown name means base64.
    explicit _clsEncode(std::string_view encodingName) { put_EncodingMode(encodingName); }
    explicit _clsEncode(BinaryEncoding encoding) : encoding_(encoding) {}

    /// An unknown name changes nothing.
    void put_EncodingMode(std::string_view name);
    std::string get_EncodingMode() const { return std::string(encodingIdToName(encoding_)); }
    void setEncodingId(BinaryEncoding encoding) { encoding_ = encoding; }
    BinaryEncoding encodingId() const { return encoding_; }
    void logEncodingMode(LogBase& log) const;

    /// Fails only for the Unicode escapes, which need a text. "json" and "declist" replace the output even with
    /// `append`.
    bool encodeBinary(ByteView bytes, std::string& out, bool append, LogBase& log) const;
    /// The same as a value, empty on failure.
    std::string encode(ByteView bytes) const;

    /// Only base58, ascii85, declist and uu notice bad input. The Unicode escapes cannot be decoded.
    bool decodeToBinary(std::string_view text, DataBuffer& out, bool append, LogBase& log);

    /// Encodes the text's bytes in a charset, or escapes its UTF-16 units.
    bool encodeString(std::string_view text, std::string_view charsetName, bool append, std::string& out,
                      LogBase& log) const;
    /// Decodes and reads the bytes in a charset (UTF-8 for an empty name). A failure leaves `out` as it was.
    bool decodeString(std::string_view text, std::string_view charsetName, bool append, std::string& out, LogBase& log);

    std::string uuMode = "644";           ///< of the "begin" line that is written, or that was last read
    std::string uuFilename = "file.dat";  ///< likewise
    std::string charset = "utf-8";        ///< the label of "q" and "b" words

private:
    bool decodeUu(std::string_view text, DataBuffer& out);

    BinaryEncoding encoding_ = BinaryEncoding::base64;
    EscapeOptions escapeOptions_;
};

/// Appends the decoded bytes.
bool decodeById(BinaryEncoding encoding, std::string_view text, DataBuffer& out, LogBase& log);

}  // namespace vantrel
