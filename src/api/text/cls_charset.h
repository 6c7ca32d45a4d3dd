// The Python type Charset.
#pragma once

#include <string>

#include "core/data_buffer.h"
#include "frame/cls_base.h"
#include "text/charset/encoding_convert.h"

namespace vantrel {

/// Converts bytes, text, files and HTML documents from FromCharset to ToCharset. A conversion that loses characters
/// gives false together with what it did convert; the file conversions only log it.
class ClsCharset : public ClsBase {
public:
    // An unknown name leaves these unchanged.
    std::string get_FromCharset() const { return from_.name; }
    void put_FromCharset(std::string_view name) { from_.set(name); }
    std::string get_ToCharset() const { return to_.name; }
    void put_ToCharset(std::string_view name) { to_.set(name); }
    std::string_view get_AltToCharset() const { return codePageToCharsetName(alternate_.codePage); }
    void put_AltToCharset(std::string_view name) { alternate_.set(name); }

    std::string get_LastInputAsHex() const;
    std::string get_LastOutputAsHex() const;
    std::string get_LastInputAsQP() const;
    std::string get_LastOutputAsQP() const;

    void SetErrorBytes(ByteView bytes) { errorBytes_.assign(bytes); }
    void SetErrorString(std::string_view text, std::string_view charset);

    bool ConvertData(ByteView data, DataBuffer& out);
    bool ConvertFromUnicode(std::string_view text, DataBuffer& out);
    bool ConvertFromUtf16(ByteView utf16, DataBuffer& out);
    bool ConvertToUnicode(ByteView data, std::string& out);
    bool ConvertToUtf16(ByteView data, DataBuffer& out);
    bool ConvertFile(std::string_view inPath, std::string_view outPath);
    bool ConvertFileNoPreamble(std::string_view inPath, std::string_view outPath);

    bool VerifyData(std::string_view charset, ByteView data);
    bool VerifyFile(std::string_view charset, std::string_view path);

    bool ReadFile(std::string_view path, DataBuffer& out);
    bool ReadFileToString(std::string_view path, std::string_view charset, std::string& out);
    bool WriteFile(std::string_view path, ByteView data);
    bool WriteStringToFile(std::string_view text, std::string_view path, std::string_view charset);

    int CharsetToCodePage(std::string_view name) const { return charsetNameToCodePage(name); }
    bool CodePageToCharset(int codePage, std::string& out) const;
    std::string LowerCase(std::string_view text) const;
    std::string UpperCase(std::string_view text) const;
    std::string UrlDecodeStr(std::string_view text) const;

    bool GetHtmlCharset(ByteView html, std::string& out);
    bool GetHtmlFileCharset(std::string_view path, std::string& out);
    bool ConvertHtml(ByteView html, DataBuffer& out);
    bool ConvertHtmlFile(std::string_view inPath, std::string_view outPath);
    bool HtmlEntityDecode(ByteView html, DataBuffer& out);
    bool HtmlEntityDecodeFile(std::string_view inPath, std::string_view outPath);
    std::string HtmlDecodeToStr(std::string_view html);
    std::string EntityEncodeDec(std::string_view text) const;
    std::string EntityEncodeHex(std::string_view text) const;

    int ErrorAction = 0;
    bool SaveLast = false;

private:
    struct NamedCharset {
        std::string name;  ///< as it was set
        int codePage;

        void set(std::string_view newName);
    };

    EncodingConvert configuredConverter() const;
    bool expectsSingleBytes() const;
    static bool narrowIfWide(ByteView& data, DataBuffer& storage);
    void rememberInput(ByteView input);
    void rememberOutput(ByteView output);
    bool convertAndRemember(int from, int to, ByteView in, DataBuffer& out, LogBase& log);
    void logLostCharacters(int place, LogBase& log) const;
    void logCharsets(LogBase& log) const;

    bool convertFromUtf16(ByteView utf16, DataBuffer& out, LogBase& log);
    bool convertToUtf16(ByteView data, DataBuffer& out, LogBase& log);
    bool convertFile(std::string_view inPath, std::string_view outPath, bool withMark, LogBase& log);
    bool convertFileInMemory(std::string_view inPath, std::string_view outPath, ByteView mark, LogBase& log);
    bool streamFile(std::string_view inPath, std::string_view outPath, ByteView mark, LogBase& log);
    bool conforms(int codePage, ByteView data, LogBase& log) const;
    bool convertHtml(ByteView html, DataBuffer& out, std::string& fromCharset, LogBase& log);
    int codePageOfHtml(ByteView html, LogBase& log) const;

    NamedCharset from_{"utf-8", kCodePageUtf8};
    NamedCharset to_{"utf-8", kCodePageUtf8};
    NamedCharset alternate_{"", 0};
    DataBuffer errorBytes_;
    DataBuffer lastInput_;
    DataBuffer lastOutput_;
};

}  // namespace vantrel
