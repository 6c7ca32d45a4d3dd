#include "api/text/cls_string_builder.h"

#include <algorithm>

#include "api/text/cls_bin_data.h"
#include "core/base64.h"
#include "core/cp1252.h"
#include "core/html_entities.h"
#include "core/string_edit.h"
#include "core/string_fields.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/unicode_text.h"
#include "crypto/obfuscation.h"
#include "text/charset/cls_encode.h"
#include "text/charset/named_encodings.h"
#include "text/charset/punycode.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"

namespace vantrel {
namespace {

char delimiterByte(std::string_view delimiter) {
    return utf8ToAnsi(delimiter).c_str()[0];
}

bool copyIfFound(std::optional<std::string_view> found, std::string& out) {
    if (found) out = *found;
    return found.has_value();
}

}  // namespace

bool ClsStringBuilder::toText(std::string& out) {
    out = view();
    return true;
}

int ClsStringBuilder::get_IntValue() const {
    return intValue(view());
}

void ClsStringBuilder::put_IntValue(int value) {
    text.setFromUtf8(std::to_string(value));
}

bool ClsStringBuilder::get_IsBase64() const {
    return isBase64(view());
}

bool ClsStringBuilder::SetString(Text value) {
    text.setFromUtf8(value);
    return true;
}

bool ClsStringBuilder::Append(Text value) {
    text.appendUtf8(value);
    return true;
}

bool ClsStringBuilder::AppendInt64(int64_t value) {
    return Append(std::to_string(value));
}

bool ClsStringBuilder::AppendLine(Text value, bool crlf) {
    return Append(value) && Append(crlf ? "\r\n" : "\n");
}

bool ClsStringBuilder::Prepend(Text value) {
    text.prependUtf8(value);
    return true;
}

bool ClsStringBuilder::Contains(Text value, bool caseSensitive) const {
    return caseSensitive ? containsSubstring(view(), value) : containsSubstringNoCaseUtf8(view(), value);
}

bool ClsStringBuilder::ContainsWord(Text word, bool caseSensitive) const {
    return containsWord(view(), word, caseSensitive);
}

bool ClsStringBuilder::ContentsEqual(Text value, bool caseSensitive) const {
    return caseSensitive ? view() == value : equalsIgnoreCaseUtf8(view(), value);
}

bool ClsStringBuilder::ContentsEqualSb(ClsStringBuilder& other, bool caseSensitive) const {
    return ContentsEqual(other.text, caseSensitive);
}

bool ClsStringBuilder::StartsWith(Text value, bool caseSensitive) const {
    return caseSensitive ? view().starts_with(value) : beginsWithNoCaseUtf8(view(), value);
}

bool ClsStringBuilder::EndsWith(Text value, bool caseSensitive) const {
    return caseSensitive ? view().ends_with(value) : endsWithNoCaseUtf8(view(), value);
}

bool ClsStringBuilder::GetAfterBetween(Text searchAfter, Text beginMark, Text endMark, std::string& out) const {
    return copyIfFound(getBetween3(view(), searchAfter, beginMark, endMark), out);
}

bool ClsStringBuilder::GetBetween(Text beginMark, Text endMark, std::string& out) const {
    return !beginMark.empty() && !endMark.empty() && copyIfFound(getBetween(view(), beginMark, endMark), out);
}

std::string ClsStringBuilder::GetAfterFinal(Text marker, bool remove) {
    std::string tail;
    splitAtLastSubstr(edit(), marker, remove, tail);
    return tail;
}

std::string ClsStringBuilder::GetBefore(Text marker, bool remove) {
    std::string head;
    moveUpTo(edit(), marker, remove, head);
    return head;
}

std::string ClsStringBuilder::GetRange(int startIndex, int numChars, bool remove) {
    if (remove && (startIndex < 0 || numChars <= 0)) return {};
    const size_t count = numChars < 0 ? std::string::npos : static_cast<size_t>(numChars);
    std::string range = substringChars(view(), static_cast<size_t>(std::max(startIndex, 0)), count);
    if (remove) RemoveCharsAt(startIndex, numChars);
    return range;
}

std::string ClsStringBuilder::LastNLines(int numLines, bool crlf) const {
    if (numLines < 1) return {};
    size_t start = view().size();
    while (start > 0 && (view()[start - 1] != '\n' || --numLines > 0)) --start;
    std::string lines(view().substr(start));
    crlf ? toCRLF(lines) : toLF(lines);
    return lines;
}

bool ClsStringBuilder::GetNth(int index, Text delimiter, bool exceptDoubleQuoted, bool exceptEscaped,
                              std::string& out) const {
    constexpr int kMaxIndex = 10'000'000;
    return index >= 0 && index <= kMaxIndex && !view().empty() &&
           getDelimitedField(view(), static_cast<size_t>(index), delimiterByte(delimiter),
                             {exceptDoubleQuoted, exceptEscaped}, out);
}

bool ClsStringBuilder::SetNth(int index, Text value, Text delimiter, bool exceptDoubleQuoted, bool exceptEscaped) {
    return setDelimitedField(edit(), static_cast<size_t>(index), delimiterByte(delimiter),
                             {exceptDoubleQuoted, exceptEscaped}, value);
}

bool ClsStringBuilder::RemoveAfterFinal(Text marker) {
    const size_t position = findLastMarker(view(), marker);
    if (position == std::string::npos) return false;
    edit().resize(position);
    return true;
}

bool ClsStringBuilder::RemoveBefore(Text marker) {
    return !marker.empty() && removeUpTo(edit(), marker, true);
}

bool ClsStringBuilder::RemoveCharsAt(int startIndex, int numChars) {
    if (startIndex >= 0 && numChars > 0)
        removeCharsAt(edit(), static_cast<size_t>(startIndex), static_cast<size_t>(numChars));
    return true;
}

bool ClsStringBuilder::Shorten(int numChars) {
    if (numChars > 0) truncateNumChars(edit(), static_cast<size_t>(numChars));
    return true;
}

int ClsStringBuilder::Replace(Text value, Text replacement) {
    return static_cast<int>(replaceAllOccurances(edit(), value, replacement));
}

bool ClsStringBuilder::ReplaceAfterFinal(Text marker, Text replacement) {
    return truncateAfterLast(edit(), marker, replacement);
}

bool ClsStringBuilder::ReplaceAllBetween(Text beginMark, Text endMark, Text replacement, bool replaceMarks) {
    return !view().empty() && replaceBetween(edit(), beginMark, endMark, replacement, replaceMarks);
}

int ClsStringBuilder::ReplaceBetween(Text beginMark, Text endMark, Text value, Text replacement) {
    return static_cast<int>(replaceAllBetween(edit(), beginMark, endMark, value, replacement));
}

bool ClsStringBuilder::ReplaceFirst(Text value, Text replacement) {
    return replaceFirstOccurance(edit(), value, replacement);
}

int ClsStringBuilder::ReplaceI(Text value, int replacement) {
    return Replace(value, std::to_string(replacement));
}

int ClsStringBuilder::ReplaceNoCase(Text value, Text replacement) {
    return static_cast<int>(replaceAllNoCaseUtf8(edit(), value, replacement));
}

int ClsStringBuilder::ReplaceWord(Text word, Text replacement) {
    return static_cast<int>(replaceWord(edit(), word, replacement));
}

bool ClsStringBuilder::ToCRLF() {
    toCRLF(edit());
    return true;
}

bool ClsStringBuilder::ToLF() {
    toLF(edit());
    return true;
}

bool ClsStringBuilder::ToLowercase() {
    return SetString(lowerUtf8(view()));
}

bool ClsStringBuilder::ToUppercase() {
    return SetString(upperUtf8(view()));
}

bool ClsStringBuilder::Trim() {
    trim2(edit());
    return true;
}

bool ClsStringBuilder::TrimInsideSpaces() {
    trimInsideSpaces(edit());
    return true;
}

bool ClsStringBuilder::LoadFile(Text path, Text charset) {
    LogNull quiet;
    text.clear();
    return loadFileCharset(edit(), path, charset, quiet);
}

bool ClsStringBuilder::WriteFile(Text path, Text charset, bool emitBom) const {
    LogNull quiet;
    return saveToFile(view(), path, charset.empty() ? "ansi" : charset, emitBom, quiet);
}

bool ClsStringBuilder::WriteFileIfModified(Text path, Text charset, bool emitBom) const {
    LogNull quiet;
    return saveToFileIfModified(view(), path, charset.empty() ? "ansi" : charset, emitBom, quiet);
}

bool ClsStringBuilder::AppendBd(ClsBinData& binData, Text charset, int offset, int numBytes) {
    const int64_t available = std::ssize(binData.data) - offset;
    if (offset < 0 || numBytes < 0 || available <= 0 || numBytes > available) return false;
    const auto count = static_cast<size_t>(numBytes == 0 ? available : numBytes);
    return appendFromEncoding(edit(), binData.data.view().subspan(static_cast<size_t>(offset), count), charset);
}

bool ClsStringBuilder::AppendEncoded(ByteView data, Text encoding) {
    std::string encoded;
    return encodeBytesByName(encoding, data, encoded) && Append(encoded);
}

bool ClsStringBuilder::Encode(Text encoding, Text charset) {
    std::string encoded;
    return GetEncoded(encoding, charset, encoded) && SetString(encoded);
}

bool ClsStringBuilder::Decode(Text encoding, Text charset) {
    LogNull quiet;
    std::string decoded;
    return _clsEncode(encoding).decodeString(view(), charset, false, decoded, quiet) && SetString(decoded);
}

bool ClsStringBuilder::DecodeAndAppend(Text value, Text encoding, Text charset) {
    LogNull quiet;
    std::string decoded;
    return _clsEncode(encoding).decodeString(value, charset, false, decoded, quiet) && Append(decoded);
}

bool ClsStringBuilder::GetEncoded(Text encoding, Text charset, std::string& out) const {
    LogNull quiet;
    return _clsEncode(encoding).encodeString(view(), charset, false, out, quiet);
}

bool ClsStringBuilder::GetDecoded(Text encoding, DataBuffer& out) const {
    LogNull quiet;
    if (_clsEncode(encoding).decodeToBinary(view(), out, false, quiet)) return true;
    out.clear();
    return false;
}

bool ClsStringBuilder::PunyEncode() {
    const auto encoded = punycodeEncode(view());
    return encoded && SetString(*encoded);
}

bool ClsStringBuilder::PunyDecode() {
    const auto decoded = punycodeDecode(view());
    return decoded && SetString(*decoded);
}

void ClsStringBuilder::Obfuscate() {
    SetString(encodeObfuscated(view()));
}

void ClsStringBuilder::Unobfuscate() {
    SetString(decodeObfuscated(view()));
}

bool ClsStringBuilder::EntityDecode() {
    decodeHtmlEntities(edit());
    return true;
}

}  // namespace vantrel
