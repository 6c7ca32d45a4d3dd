/*
 * Translates charset names to code-page numbers and back, and holds a charset setting made of a
 * number and a wish about the byte-order mark. Names are folded to one spelling and looked up in a
 * hash index, which is built once from the code-page table and the names of the binary encodings.
 * Numbers go back to names by a binary search in the same table. The two directions are not exact
 * inverses, since several numbers share a name: 50222 gives iso-2022-jp, which gives 50220.
 */
#include "text/charset/code_pages.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_split.h"
#include "core/utf.h"
#include "text/encoding/binary_encoding.h"

namespace vantrel {
namespace {

struct NamedCodePage {
    int number;
    std::string_view canonicalName;
    // Must be spelled as foldCharsetName leaves a name, in lower case and with hyphens, because
    // buildNameIndex enters them unfolded and another spelling would never be found.
    std::string_view aliases;  // separated by commas
};

// In ascending order. A name that stands in several rows finds the first that has aliases, or else the first.
constexpr NamedCodePage kCodePages[] = {
    {37, "ibm037", "cp037,csibm037,ebcdic,ebcdic-cp-ca,ebcdic-cp-nl,ebcdic-cp-us,ebcdic-cp-wt"},
    {437, "ibm437", "cp437,cspc8codepage437"},
    {500, "ibm500", "cp500,csibm500,ebcdic-cp-be,ebcdic-cp-ch"},
    {708, "asmo-708"},
    {709, "", "asmo-449,asmo-449+"},
    {720, "dos-720"},
    {737, "ibm737"},
    {775, "ibm775"},
    {850, "ibm850", "cp850"},
    {852, "ibm852", "cp852"},
    {855, "ibm855", "cp855"},
    {857, "ibm857", "cp857"},
    {858, "ibm00858", "ccsid00858,cp00858,cp858"},
    {860, "ibm860", "cp860"},
    {861, "ibm861", "cp861"},
    {862, "dos-862", "cp862,ibm862"},
    {863, "ibm863", "cp863"},
    {864, "ibm864", "cp864"},
    {865, "ibm865", "cp865"},
    {866, "cp866", "ibm866"},
    {869, "ibm869", "cp869"},
    {870, "ibm870", "cp870,csibm870,ebcdic-cp-roece,ebcdic-cp-yu"},
    {874, "windows-874", "dos-874,iso-8859-11,tis-620"},
    {875, "cp875"},
    {932, "shift_jis", "csshiftjis,cswindows31j,japanese,ms-kanji,shiftjis,sjis,windows-31j,x-ms-cp932,x-sjis"},
    {936, "gb2312",
     "chinese,cn-gb,csgb2312,csgb231280,csiso58gb231280,gb-2312-80,gb18030,gb18030-2000,gb2312-80,gbk,iso-ir-58"},
    {949, "ks_c_5601-1987", "csksc56011987,iso-ir-149,korean,ks-c-5601,ks-c-5601-1989,ks-c5601,ksc-5601,ksc5601"},
    {950, "big5", "big5-hkscs,cn-big5,csbig5,x-x-big5"},
    {1026, "ibm1026", "cp1026,csibm1026"},
    {1047, "ibm01047"},
    {1140, "ibm01140", "ccsid01140,cp01140,ebcdic-us-37+euro"},
    {1141, "ibm01141", "ccsid01141,cp01141,ebcdic-de-273+euro"},
    {1142, "ibm01142", "ccsid01142,cp01142,ebcdic-dk-277+euro,ebcdic-no-277+euro"},
    {1143, "ibm01143", "ccsid01143,cp01143,ebcdic-fi-278+euro,ebcdic-se-278+euro"},
    {1144, "ibm01144", "ccsid01144,cp01144,ebcdic-it-280+euro"},
    {1145, "ibm01145", "ccsid01145,cp01145,ebcdic-es-284+euro"},
    {1146, "ibm01146", "ccsid01146,cp01146,ebcdic-gb-285+euro"},
    {1147, "ibm01147", "ccsid01147,cp01147,ebcdic-fr-297+euro"},
    {1148, "ibm01148", "ccsid01148,cp01148"},
    {1149, "ibm01149", "ccsid01149,cp01149,ebcdic-is-871+euro"},
    {1200, "unicode", "iso-10646-ucs-2,ucs-2,ucs2,utf-16,utf-16le,utf16,utf16le"},
    {1201, "unicodefffe", "utf-16be,utf16be"},
    {1250, "windows-1250", "cp1250,x-cp1250"},
    {1251, "windows-1251", "cp1251,x-cp1251"},
    {1252, "windows-1252", "cp1252,x-ansi"},
    {1253, "windows-1253", "cp1253"},
    {1254, "windows-1254", "cp1254"},
    {1255, "windows-1255", "cp1255"},
    {1256, "windows-1256", "cp1256"},
    {1257, "windows-1257", "cp1257"},
    {1258, "windows-1258", "cp1258"},
    {1361, "johab"},
    {10000, "macintosh", "macroman"},
    {10001, "x-mac-japanese", "macjapanese"},
    {10002, "x-mac-chinesetrad", "macchinesetrad"},
    {10003, "x-mac-korean", "mackorean"},
    {10004, "x-mac-arabic", "macarabic"},
    {10005, "x-mac-hebrew", "machebrew"},
    {10006, "x-mac-greek", "macgreek"},
    {10007, "x-mac-cyrillic", "maccyrillic"},
    {10008, "x-mac-chinesesimp", "macchinesesimp"},
    {10010, "x-mac-romanian"},
    {10017, "x-mac-ukrainian"},
    {10021, "x-mac-thai"},
    {10029, "x-mac-ce", "maccentraleurope"},
    {10079, "x-mac-icelandic", "macicelandic"},
    {10081, "x-mac-turkish", "macturkish"},
    {10082, "x-mac-croatian"},
    {12000, "utf-32"},
    {12001, "utf-32be"},
    {20000, "x-chinese-cns"},
    {20001, "x-cp20001"},
    {20002, "x-chinese-eten"},
    {20003, "x-cp20003"},
    {20004, "x-cp20004"},
    {20005, "x-cp20005"},
    {20105, "x-ia5", "irv"},
    {20106, "x-ia5-german", "din-66003,german"},
    {20107, "x-ia5-swedish", "sen-850200-b,swedish"},
    {20108, "x-ia5-norwegian", "norwegian,ns-4551-1"},
    {20127, "us-ascii",
     "ansi-x3.4-1968,ansi-x3.4-1986,ascii,cp367,csascii,ibm367,iso-646.irv:1991,iso-ir-6,iso646-us,us"},
    {20261, "x-cp20261"},
    {20269, "x-cp20269"},
    {20273, "ibm273", "cp273,csibm273"},
    {20277, "ibm277", "csibm277,ebcdic-cp-dk,ebcdic-cp-no"},
    {20278, "ibm278", "cp278,csibm278,ebcdic-cp-fi,ebcdic-cp-se"},
    {20280, "ibm280", "cp280,csibm280,ebcdic-cp-it"},
    {20284, "ibm284", "cp284,csibm284,ebcdic-cp-es"},
    {20285, "ibm285", "cp285,csibm285,ebcdic-cp-gb"},
    {20290, "ibm290", "cp290,csibm290,ebcdic-jp-kana"},
    {20297, "ibm297", "cp297,csibm297,ebcdic-cp-fr"},
    {20420, "ibm420", "cp420,csibm420,ebcdic-cp-ar1"},
    {20423, "ibm423", "cp423,csibm423,ebcdic-cp-gr"},
    {20424, "ibm424", "cp424,csibm424,ebcdic-cp-he"},
    {20833, "x-ebcdic-koreanextended"},
    {20838, "ibm-thai", "csibmthai"},
    {20866, "koi8-r", "cskoi8r,koi,koi8,koi8r"},
    {20871, "ibm871", "cp871,csibm871,ebcdic-cp-is"},
    {20880, "ibm880", "cp880,csibm880,ebcdic-cyrillic"},
    {20905, "ibm905", "cp905,csibm905,ebcdic-cp-tr"},
    {20924, "ibm00924", "ccsid00924,cp00924,ebcdic-latin9--euro"},
    {20932, "euc-jp"},
    {20936, "x-cp20936"},
    {20949, "x-cp20949"},
    {21025, "cp1025"},
    {21027, "", "x-cp21027"},
    {21866, "koi8-u", "koi8-ru"},
    {28591, "iso-8859-1", "cp819,csisolatin1,ibm819,iso-8859-1:1987,iso-ir-100,latin-1,latin1,l1"},
    {28592, "iso-8859-2", "csisolatin2,iso-8859-2:1987,iso-ir-101,latin-2,latin2,l2"},
    {28593, "iso-8859-3", "csisolatin3,iso-8859-3:1988,iso-ir-109,latin-3,latin3,l3"},
    {28594, "iso-8859-4", "csisolatin4,iso-8859-4:1988,iso-ir-110,latin-4,latin4,l4"},
    {28595, "iso-8859-5", "csisolatincyrillic,cyrillic,iso-8859-5:1988,iso-ir-144"},
    {28596, "iso-8859-6", "arabic,csisolatinarabic,ecma-114,iso-8859-6:1987,iso-ir-127"},
    {28597, "iso-8859-7", "csisolatingreek,ecma-118,elot-928,greek,greek8,iso-8859-7:1987,iso-ir-126"},
    {28598, "iso-8859-8", "csisolatinhebrew,hebrew,iso-8859-8 visual,iso-8859-8:1988,iso-ir-138,logical,visual"},
    {28599, "iso-8859-9", "csisolatin5,iso-8859-9:1989,iso-ir-148,latin-5,latin5,l5"},
    {28603, "iso-8859-13"},
    {28605, "iso-8859-15", "csisolatin9,latin-9,latin9,l9"},
    {29001, "x-europa"},
    {38598, "iso-8859-8-i"},
    {50000, "", "x-user-defined"},
    {50220, "iso-2022-jp", "csiso2022jp"},
    {50221, "csiso2022jp", "iso-2022-jp-1"},
    {50222, "iso-2022-jp", "iso-2022-jp-2"},
    {50225, "iso-2022-kr", "csiso2022kr,iso-2022-kr-7,iso-2022-kr-7bit"},
    {50227, "x-cp50227", "cp50227"},
    {50930, "", "cp930"},
    {50931, "", "x-ebcdic-japaneseanduscanada"},
    {50933, "", "cp933"},
    {50935, "", "cp935"},
    {50937, "", "cp937"},
    {50939, "", "cp939"},
    {51932, "euc-jp", "cseucpkdfmtjapanese,iso-2022-jpeuc,x-euc,x-euc-jp"},
    {51936, "euc-cn", "x-euc-cn"},
    {51949, "euc-kr", "cseuckr,iso-2022-kr-8,iso-2022-kr-8bit"},
    {51950, "", "euc-tw"},
    {52936, "hz-gb-2312"},
    {54936, "gb18030"},
    {55000, "gsm"},
    {55001, "gsm-spanish"},
    {55002, "gsm-portuguese"},
    {55003, "gsm-turkish"},
    {55004, "gsm-greek"},
    {57002, "x-iscii-de"},
    {57003, "x-iscii-be"},
    {57004, "x-iscii-ta"},
    {57005, "x-iscii-te"},
    {57006, "x-iscii-as"},
    {57007, "x-iscii-or"},
    {57008, "x-iscii-ka"},
    {57009, "x-iscii-ma"},
    {57010, "x-iscii-gu"},
    {57011, "x-iscii-pa"},
    {65000, "utf-7", "csunicode11utf7,unicode-1-1-utf-7,unicode-2-0-utf-7,x-unicode-1-1-utf-7,x-unicode-2-0-utf-7"},
    {65001, "utf-8", "unicode-1-1-utf-8,unicode-2-0-utf-8,utf8,x-unicode-1-1-utf-8,x-unicode-2-0-utf-8"},
    {65005, "utf-32"},
    {65006, "utf-32be"},
};

using NameIndex = std::unordered_map<std::string, int>;

// emplace keeps an entry that is already there, so the order of the passes decides who owns a
// name. Rows with aliases go first: euc-jp belongs to 51932 although 20932 stands earlier, and
// gb18030 is an alias of 936, so 54936 is not reached by name. Nothing here may call
// charsetNameToCodePage, whose static index is still being initialized at this point.
NameIndex buildNameIndex() {
    NameIndex index;
    for (const NamedCodePage& page : kCodePages) {
        if (page.aliases.empty()) continue;
        for (const std::string_view alias : split(page.aliases, ',')) index.emplace(alias, page.number);
        index.emplace(foldCharsetName(page.canonicalName), page.number);
    }
    // This pass adds the names of the rows without aliases and changes nothing for the others. Of
    // the two rows named utf-32, 12000 and 65005, the first wins.
    for (const NamedCodePage& page : kCodePages) index.emplace(foldCharsetName(page.canonicalName), page.number);

    // The binary encodings follow the charsets, so that none of their names can displace a
    // charset's. Should the range include 37, that number gives the EBCDIC name, which is already
    // entered.
    for (int number = 1; number <= static_cast<int>(BinaryEncoding::ascii85); ++number) {
        index.emplace(foldCharsetName(codePageToCharsetName(number)), number);
    }
    // Assigned, not emplaced, so that these entries win over anything the loops have stored under
    // the same names.
    index["thumbprint"] = static_cast<int>(BinaryEncoding::fingerprint);
    index["ansi"] = kCodePageAnsi;
    index[""] = kCodePageAnsi;
    return index;
}

// Cuts the word and the hyphen or colon after it off the name, as in bom-utf-8 or no-bom:utf-8.
// When it gives false, the name is unchanged. The comparison is case-sensitive, because the name
// has not been folded yet.
bool removeMarkPrefix(std::string_view& name, std::string_view word) {
    // The size test keeps the index of the separator in range when the name is the bare word.
    const bool found =
        name.starts_with(word) && name.size() > word.size() && (name[word.size()] == '-' || name[word.size()] == ':');
    if (found) name.remove_prefix(word.size() + 1);
    return found;
}

}  // namespace

ByteView byteOrderMark(int codePage) {
    using namespace std::string_view_literals;
    if (codePage == kCodePageUtf8) return asBytes(kUtf8Bom);
    if (isUtf16(codePage)) return asBytes(codePage == kCodePageUtf16Be ? "\xFE\xFF" : "\xFF\xFE");
    // The sv suffix keeps the zero bytes. Read as a plain C string, the big-endian mark would be
    // empty and the little-endian one would end after two bytes, which is the mark of UTF-16LE.
    if (isUtf32(codePage)) return asBytes(isUtf32Be(codePage) ? "\0\0\xFE\xFF"sv : "\xFF\xFE\0\0"sv);
    return {};
}

std::string foldCharsetName(std::string_view name) {
    std::string folded = lowerAscii(trimmed(name));
    // Done before the prefixes are looked for, so that bom_utf-8 loses its prefix too.
    std::replace(folded.begin(), folded.end(), '_', '-');
    replaceFirstOccurance(folded, "no-bom-", "");
    // The longer prefix has to go first: removing bom- from no-bom-utf-8 would leave no-utf-8.
    replaceFirstOccurance(folded, "bom-", "");
    std::erase_if(folded, [](char c) { return c == '"' || c == '\''; });
    return folded;
}

int charsetNameToCodePage(std::string_view name) {
    // A shortcut for this exact spelling; others, such as UTF-8 in capitals, reach the same number
    // through the index.
    if (name == "utf-8") return kCodePageUtf8;
    const std::string folded = foldCharsetName(name);
    // Tested before the plain hex prefix, which hexlower also begins with. For these encodings
    // only the start of the name counts, so whatever follows hex or quoted makes no difference.
    if (folded.starts_with("hexlower") || folded.starts_with("hex-lower")) {
        return static_cast<int>(BinaryEncoding::hexLower);
    }
    if (folded.starts_with("hex")) return static_cast<int>(BinaryEncoding::hex);
    if (folded.starts_with("quoted")) return static_cast<int>(BinaryEncoding::quotedPrintable);

    // Never destroyed, because other threads may still look names up while the process exits.
    static const NameIndex* const index = std::make_unique<NameIndex>(buildNameIndex()).release();
    const auto found = index->find(folded);
    return found == index->end() ? 0 : found->second;
}

// Binary encodings are answered before the table is searched; 37 is not counted among them and
// gives ibm037. lower_bound finds the first row that is not below the number, so 1259 lands on
// 1361, does not match and gives an empty name. The search works only while kCodePages stays in
// ascending order.
std::string_view codePageToCharsetName(int codePage) {
    if (isBinaryEncoding(codePage)) return encodingIdToName(static_cast<BinaryEncoding>(codePage));
    const auto* page = std::lower_bound(std::begin(kCodePages), std::end(kCodePages), codePage,
                                        [](const NamedCodePage& row, int number) { return row.number < number; });
    return page != std::end(kCodePages) && page->number == codePage ? page->canonicalName : "";
}

// Records and removes a mark prefix first, then resolves what is left. The recorded BOM mode stays
// even when the rest of the name turns out to be unknown.
bool _vnCharset::setByName(std::string_view name) {
    if (removeMarkPrefix(name, "bom")) {
        bomMode_ = BomMode::wanted;
    } else if (removeMarkPrefix(name, "no-bom")) {
        bomMode_ = BomMode::forbidden;
    }
    // These names succeed with code page 0, which the conversions take as a request to copy. They
    // must be caught before the lookup, where x-user-defined would give 50000. As clear leaves the
    // BOM mode alone, bom-default still asks for a mark.
    if (name == "default" || name == "x-user-defined") {
        clear();
        return true;
    }
    // The name oem is recognized here in any mix of capitals, without asking the index. An unknown
    // name replaces the earlier code page with 0.
    codePage_ = equalsIgnoreCase(name, "oem") ? kCodePageOem : charsetNameToCodePage(name);
    return codePage_ != 0;
}

void _vnCharset::setByCodePage(int codePage) {
    // The BOM mode is not touched. A binary encoding that has a name is accepted like any code
    // page.
    codePage_ = codePageToCharsetName(codePage).empty() ? 0 : codePage;
}

}  // namespace vantrel
