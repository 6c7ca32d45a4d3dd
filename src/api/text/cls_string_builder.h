// StringBuilder: a text that is edited in place.
#pragma once

#include "core/xstring.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsBinData;

/// Positions and counts are in UTF-16 units. The type shows no log, so its methods open no frame.
class ClsStringBuilder final : public ClsBase {
public:
    using Text = std::string_view;

    XString text;

    bool toText(std::string& out) override;
    int get_IntValue() const;
    void put_IntValue(int value);
    bool get_IsBase64() const;
    int64_t get_Length() const { return static_cast<int64_t>(text.getNumChars()); }

    Text GetAsString() const { return text; }
    bool SetString(Text value);
    void Clear() { text.clear(); }
    void SecureClear() { text.secureClear(); }
    bool LoadFile(Text path, Text charset);
    bool WriteFile(Text path, Text charset, bool emitBom) const;
    bool WriteFileIfModified(Text path, Text charset, bool emitBom) const;

    bool Append(Text value);
    bool AppendBd(ClsBinData& binData, Text charset, int offset, int numBytes);
    bool AppendEncoded(ByteView data, Text encoding);
    bool AppendInt(int value) { return AppendInt64(value); }
    bool AppendInt64(int64_t value);
    bool AppendLine(Text value, bool crlf);
    bool AppendSb(ClsStringBuilder& other) { return Append(other.text); }
    bool Prepend(Text value);

    bool Contains(Text value, bool caseSensitive) const;
    bool ContainsWord(Text word, bool caseSensitive) const;
    bool ContentsEqual(Text value, bool caseSensitive) const;
    bool ContentsEqualSb(ClsStringBuilder& other, bool caseSensitive) const;
    bool StartsWith(Text value, bool caseSensitive) const;
    bool EndsWith(Text value, bool caseSensitive) const;

    bool GetAfterBetween(Text searchAfter, Text beginMark, Text endMark, std::string& out) const;
    bool GetBetween(Text beginMark, Text endMark, std::string& out) const;
    std::string GetAfterFinal(Text marker, bool remove);
    std::string GetBefore(Text marker, bool remove);
    std::string GetRange(int startIndex, int numChars, bool remove);
    std::string LastNLines(int numLines, bool crlf) const;
    bool GetNth(int index, Text delimiter, bool exceptDoubleQuoted, bool exceptEscaped, std::string& out) const;
    bool SetNth(int index, Text value, Text delimiter, bool exceptDoubleQuoted, bool exceptEscaped);

    bool RemoveAfterFinal(Text marker);
    bool RemoveBefore(Text marker);
    bool RemoveCharsAt(int startIndex, int numChars);
    bool Shorten(int numChars);
    int Replace(Text value, Text replacement);
    bool ReplaceAfterFinal(Text marker, Text replacement);
    bool ReplaceAllBetween(Text beginMark, Text endMark, Text replacement, bool replaceMarks);
    int ReplaceBetween(Text beginMark, Text endMark, Text value, Text replacement);
    bool ReplaceFirst(Text value, Text replacement);
    int ReplaceI(Text value, int replacement);
    int ReplaceNoCase(Text value, Text replacement);
    int ReplaceWord(Text word, Text replacement);

    bool ToCRLF();
    bool ToLF();
    bool ToLowercase();
    bool ToUppercase();
    bool Trim();
    bool TrimInsideSpaces();

    bool Encode(Text encoding, Text charset);
    bool Decode(Text encoding, Text charset);
    bool DecodeAndAppend(Text value, Text encoding, Text charset);
    bool GetEncoded(Text encoding, Text charset, std::string& out) const;
    bool GetDecoded(Text encoding, DataBuffer& out) const;
    bool EntityDecode();
    bool PunyEncode();
    bool PunyDecode();
    void Obfuscate();
    void Unobfuscate();

private:
    Text view() const { return text; }
    std::string& edit() { return text.getUtf8Sb_rw(); }
};

}  // namespace vantrel
