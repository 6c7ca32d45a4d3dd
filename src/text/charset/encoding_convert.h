// The engine that converts text between code pages.
#pragma once

#include "core/data_buffer.h"
#include "text/charset/code_pages.h"

namespace vantrel {

class _vnDataSource;
class _vnOutput;
class LogBase;

/// Holds the settings of a conversion and what it found; made on the stack by whoever converts.
/// Every conversion appends, to a buffer other than the one that holds its input.
class EncodingConvert {
public:
    /// What becomes of input that is invalid, or that the target cannot hold. Any other number acts like `drop`.
    enum class ErrorAction {
        drop = 0,
        replace = 1,          ///< by the replacement bytes
        hexReference = 2,     ///< by "&#x", the input's bytes in hex, and ";"
        alternateTarget = 6,  ///< converted to the alternate code page instead
        copyBytes = 7,
        byteAsCharacter = 8,  ///< an unmapped byte of a single-byte page becomes the character of that value
    };

    void setErrorAction(ErrorAction action) { errorAction_ = action; }
    void setAltToCodePage(int codePage) { altToCodePage_ = codePage; }
    /// At most 100 bytes are kept.
    void setAltReplacement(ByteView bytes);

    /// Whether the code page can be converted from and to.
    static bool hasConverter(int codePage);
    /// Whether a conversion can be made at all, however many characters it may lose.
    static bool canConvert(int from, int to);

    /// Takes the mark off input in UTF-8, UTF-16 or UTF-32, and gives the code page with the byte order it showed.
    static int takeByteOrderMark(int from, ByteView& in);

    /// A byte-order mark that leads the input is obeyed and dropped. The bytes are copied unchanged when the code
    /// pages are equal, when either is 0, and when they are a PDF file.
    /// False when there is no converter or the target lacks a character; the rest is converted all the same.
    bool EncConvert(int from, int to, ByteView in, DataBuffer& out, LogBase& log);

    /// Writes the byte-order mark of a UTF-8 or UTF-16 target first.
    bool convertWithPreamble(int from, int to, ByteView in, DataBuffer& out, LogBase& log);

    /// An unknown name means UTF-8.
    bool convertFromCharsetName(std::string_view from, int to, ByteView in, DataBuffer& out, LogBase& log);
    bool convertToCharsetName(int from, std::string_view to, ByteView in, DataBuffer& out, LogBase& log);

    /// For a piece from inside a text: what the piece begins with has no special meaning.
    bool convertPiece(int from, int to, ByteView in, DataBuffer& out, LogBase& log);

    /// Gives the same bytes as EncConvert, and fails only when reading or writing does. Memory use is bounded, except
    /// with UTF-7 and ISO 2022, whose shift states make them wait for the whole text.
    [[nodiscard]] bool convertStream(int from, int to, _vnDataSource& source, _vnOutput& output, LogBase& log);

    /// Whether the last conversion met invalid input or lost a character.
    bool wasImperfect() const { return imperfect_; }

private:
    static bool isCopiedUnchanged(int from, int to, ByteView in);

    bool convertToAnyTarget(int from, int to, ByteView in, DataBuffer& out, LogBase& log);
    bool convertFromAnySource(int from, int to, ByteView in, DataBuffer& out, LogBase& log);
    bool convertDirectly(int from, int to, ByteView in, DataBuffer& out, LogBase& log);
    bool appendUtf32(ByteView utf8, bool bigEndian, DataBuffer& out);

    template <class Reader>
    bool convertFromReader(const Reader& reader, int from, int to, ByteView in, DataBuffer& out);
    template <class Reader, class Writer>
    bool convertCharacters(const Reader& reader, const Writer& writer, int from, ByteView in, DataBuffer& out);
    void handleBadBytes(ByteView bytes, DataBuffer& out) const;
    void handleUnmappable(char32_t character, bool readAsUtf16, DataBuffer& out) const;

    ErrorAction errorAction_ = ErrorAction::drop;
    int altToCodePage_ = 0;
    DataBuffer replacement_;
    int sourceCodePage_ = 0;  ///< of the conversion in progress
    bool imperfect_ = false;
};

}  // namespace vantrel
