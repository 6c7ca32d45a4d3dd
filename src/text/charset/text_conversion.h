// UTF-8 text to and from bytes in a charset that the caller names.
//
// On the way to bytes, the name of a binary encoding may stand for the charset: the text is then decoded from that
// encoding. A false result means that characters were lost, or that the charset has no converter.
#pragma once

#include <string>
#include <string_view>

#include "core/data_buffer.h"
#include "text/charset/code_pages.h"

namespace vantrel {

class LogBase;

// Text to bytes. These append, and take code page 0 or an unknown name as UTF-8.
bool getConvertedCp(std::string_view text, int codePage, DataBuffer& out);
/// UTF-8 and UTF-16 get their byte-order mark, even when the text is empty.
bool getConvertedWithPreambleCp(std::string_view text, int codePage, DataBuffer& out);
bool getConvertedName(std::string_view text, std::string_view charset, bool withPreamble, DataBuffer& out);

/// The bytes, without a byte-order mark, for callers that accept lost characters.
DataBuffer textToCharset(std::string_view text, std::string_view charset);

/// The code page of a name; ANSI for an unknown one.
int codePageForCharset(std::string_view charset);

// Bytes to text.

/// Replaces the text. Bytes said to be UTF-8 that begin with another byte-order mark, or have the zero bytes of
/// UTF-16, are read as what they are.
bool setFromDbCodePage(std::string& text, int codePage, ByteView bytes, LogBase& log);
/// The same; an unknown name means ANSI.
bool setFromDbCharsetName(std::string& text, std::string_view charset, ByteView bytes, LogBase& log);

/// Appends; an empty or unknown name means UTF-8. A byte-order mark is dropped.
bool appendFromEncoding(std::string& text, ByteView bytes, std::string_view charset);
/// The same, for callers that accept lost characters.
std::string textFromCharset(ByteView bytes, std::string_view charset);

/// Replaces bytes in one code page by whatever their conversion gives.
bool convertEncoding(std::string& bytes, int from, int to, LogBase& log);

/// Whether the bytes hold the UTF-8 form of a Latin-1 character and cannot be converted from the code page.
bool utf8LeadNotInCodePage(ByteView bytes, int codePage);

/// Percent-encodes the text's bytes in the charset, keeping letters, digits and - . , _ ~
std::string urlEncodeInCharset(std::string_view text, std::string_view charset);

/// Rewrites an XML document as UTF-8, going by its byte-order mark, its zero bytes or its declaration. The
/// declaration itself is not changed.
void convertXmlToUtf8(DataBuffer& document, LogBase& log);

// For the arguments and results of methods that have a Charset setting. A name may ask for a byte-order mark, or
// forbid one, as in _vnCharset::setByName.

/// Appends to `out` and makes it secure. With `hint`, the log of a failure tells the user to set the Charset property.
bool convertInputToCharset(const _vnCharset& charset, std::string_view text, DataBuffer& out, bool preamble, bool hint,
                           LogBase& log);
bool convertInputToCharsetName(std::string_view charset, std::string_view text, DataBuffer& out, bool hint,
                               LogBase& log);

/// Replaces `out`. Only a verbose log hears of a failure.
bool convertInputToCodePage(int codePage, bool preamble, std::string_view text, DataBuffer& out, LogBase& log);
bool convertInputToCodePageName(std::string_view charset, std::string_view text, DataBuffer& out, LogBase& log);

/// Appends the bytes read in the charset, or rendered in it when it is a binary encoding.
bool bytesToText(int codePage, ByteView bytes, std::string& out, LogBase& log);
bool bytesToTextByCharsetName(std::string_view charset, ByteView bytes, std::string& out, LogBase& log);

}  // namespace vantrel
