// Charset names and the Windows code-page numbers by which the conversions know them.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

constexpr int kCodePageEbcdic = 37;
constexpr int kCodePageOem = 437;
constexpr int kCodePageShiftJis = 932;
constexpr int kCodePageKorean = 949;
constexpr int kCodePageUtf16Le = 1200;
constexpr int kCodePageUtf16Be = 1201;
constexpr int kCodePageAnsi = 1252;
constexpr int kCodePageMacArabic = 10004;
constexpr int kCodePageUtf32Le = 12000;
constexpr int kCodePageUtf32Be = 12001;
constexpr int kCodePageAscii = 20127;
constexpr int kCodePageLatin1 = 28591;
constexpr int kCodePageIso2022Jp = 50220;
constexpr int kCodePageIso2022Kr = 50225;
constexpr int kCodePageGsm = 55000;
constexpr int kCodePageUtf7 = 65000;
constexpr int kCodePageUtf8 = 65001;

/// The numbers below 100 stand for the values of BinaryEncoding, so that a charset argument may be "base64" or "hex".
constexpr bool isBinaryEncoding(int codePage) {
    return codePage > 0 && codePage < 100 && codePage != kCodePageEbcdic;
}

constexpr bool isUtf16(int codePage) {
    return codePage == kCodePageUtf16Le || codePage == kCodePageUtf16Be;
}

/// Each byte order of UTF-32 has a second number.
constexpr bool isUtf32Be(int codePage) {
    return codePage == kCodePageUtf32Be || codePage == 65006;
}

constexpr bool isUtf32(int codePage) {
    return codePage == kCodePageUtf32Le || codePage == 65005 || isUtf32Be(codePage);
}

constexpr bool isIso2022Jp(int codePage) {
    return codePage >= kCodePageIso2022Jp && codePage <= 50222;
}

constexpr bool isIso2022(int codePage) {
    return codePage >= kCodePageIso2022Jp && codePage <= kCodePageIso2022Kr;
}

/// The Windows and ISO 8859 pages, which all hold ASCII unchanged.
constexpr bool isWindowsOrIso8859(int codePage) {
    return (codePage >= 1250 && codePage <= 1258) || (codePage >= kCodePageLatin1 && codePage <= 28605);
}

/// The byte-order mark of UTF-8, UTF-16 and UTF-32; empty for any other code page.
ByteView byteOrderMark(int codePage);

/// The name as it is looked up: trimmed, in lower case, "-" for "_", and without quotes, "bom-" or "no-bom-".
std::string foldCharsetName(std::string_view name);

/// 0 for an unknown name; the ANSI code page for "ansi" and for an empty name. A known name need not have a converter.
int charsetNameToCodePage(std::string_view name);

inline bool charsetNameIsKnown(std::string_view name) {
    return charsetNameToCodePage(name) != 0;
}

/// The canonical name; empty when the number has none.
std::string_view codePageToCharsetName(int codePage);

/// A charset setting: the code page, and what its name said about writing a byte-order mark.
class _vnCharset {
public:
    enum class BomMode { unspecified, wanted, forbidden };

    _vnCharset() = default;
    explicit _vnCharset(std::string_view name) { setByName(name); }

    /// Also takes "oem", "default" (code page 0) and the prefixes "bom-", "bom:", "no-bom-" and "no-bom:", without
    /// which the BOM mode stays as it was. An unknown name sets code page 0 and gives false.
    bool setByName(std::string_view name);
    /// A number without a name sets code page 0.
    void setByCodePage(int codePage);
    void clear() { codePage_ = 0; }

    int getCodePage() const { return codePage_; }
    std::string_view getName() const { return codePageToCharsetName(codePage_); }
    bool nameEquals(std::string_view name) const { return getName() == name; }
    BomMode bomMode() const { return bomMode_; }

private:
    int codePage_ = 0;
    BomMode bomMode_ = BomMode::unspecified;
};

}  // namespace vantrel
