/*
 * Counts how many UTF-16 units of a text belong to each script, then picks a code page from those
 * counts. The constructor does the counting; suggestCharset then considers the preferred charset,
 * plain ASCII, and the code page that codePageOfScripts derives. The counts only make a proposal:
 * fitsIn converts the whole text as a trial, and a national code page that fails the trial gives
 * way to UTF-8.
 */
#include "text/charset/unicode_info.h"

#include "core/log_base.h"
#include "core/utf.h"
#include "text/charset/encoding_convert.h"

namespace vantrel {
namespace {

using Script = UnicodeInfo::Script;
using enum Script;

// Characters that count for another script than their block does.
constexpr std::pair<std::u16string_view, Script> kExceptions[] = {
    {u"ŒœŠšŸƒˆ˜™–—‘’‚“”„†‡•…‰‹›", latin1},
    {u"Ğğ", turkish},
    {u"ĀāĄąČčĒēĖėĢģĪīĮįĶķĻļŁłŃńŌōŚśŪūŲųŹźŻżŽž", baltic},
    {u"\u0300\u0301\u0303\u0309\u0323", vietnamese},
};

struct Block {
    char16_t first;
    char16_t last;
    Script script;
};

// Both ends are inclusive and no two blocks overlap, so the order of the entries does not affect
// the result.
constexpr Block kBlocks[] = {
    {0x0080, 0x00FF, latin1},    {0x0100, 0x02FF, centralEuropean}, {0x0300, 0x0323, shared},
    {0x0370, 0x03FF, greek},     {0x0400, 0x04FF, cyrillic},        {0x0590, 0x05FF, hebrew},
    {0x0600, 0x06FF, arabic},    {0x0900, 0x097F, devanagari},      {0x0980, 0x09FF, bengali},
    {0x0A00, 0x0A7F, gurmukhi},  {0x0A80, 0x0AFF, gujarati},        {0x0B00, 0x0B7F, oriya},
    {0x0B80, 0x0BFF, tamil},     {0x0C00, 0x0C7F, telugu},          {0x0C80, 0x0CFF, kannada},
    {0x0D00, 0x0D7F, malayalam}, {0x0D80, 0x0DFF, sinhala},         {0x0E00, 0x0E7F, thai},
    {0x0E80, 0x0EFF, lao},       {0x0F00, 0x0FFF, tibetan},         {0x1000, 0x109F, myanmar},
    {0x10A0, 0x10FF, georgian},  {0x1100, 0x11FF, korean},          {0x1E00, 0x1EFF, vietnamese},
    {0x25A0, 0x26FF, shared},    {0x2F00, 0x2FDF, japanese},        {0x3000, 0x303F, shared},
    {0x3040, 0x30FF, japanese},  {0x3200, 0x32FF, shared},          {0x3400, 0x4DBF, chinese},
    {0x4E00, 0x9FAF, chinese},   {0xAC00, 0xD7AF, korean},          {0xFE20, 0xFE6F, shared},
    {0xFF00, 0xFFEF, shared},
};

// In order of precedence.
constexpr std::pair<Script, int> kNationalCodePages[] = {
    {japanese, 932}, {korean, 949},     {chinese, 936}, {hebrew, 28598},
    {arabic, 28596}, {cyrillic, 28595}, {greek, 28597}, {thai, 874},
};
constexpr int kCodePageLatin2 = 28592;

constexpr std::pair<Script, std::string_view> kLogTags[] = {
    {chinese, "NumChinese"}, {japanese, "NumJapanese"}, {latin1, "NumLatin1"},
    {greek, "NumGreek"},     {hebrew, "NumHebrew"},     {arabic, "NumArabic"},
    {thai, "NumThai"},       {cyrillic, "NumCyrillic"}, {centralEuropean, "NumCentralEuropean"},
    {ascii, "NumAscii"},     {unknown, "NumUnknown"},
};

// Classifies one unit, not one character. The halves of surrogate pairs lie in no block, so a
// character beyond U+FFFF adds two to unknown.
Script scriptOf(char16_t unit) {
    if (unit < 0x80) return ascii;
    // The exceptions go first because the blocks would claim the same units: U+011E lies in 0x0100
    // to 0x02FF and would count as centralEuropean instead of turkish.
    for (const auto& [characters, script] : kExceptions) {
        if (characters.find(unit) != std::u16string_view::npos) return script;
    }
    for (const Block& block : kBlocks) {
        if (unit >= block.first && unit <= block.last) return block.script;
    }
    return unknown;
}

}  // namespace

UnicodeInfo::UnicodeInfo(std::string_view text) : text_(text) {
    for (const char16_t unit : utf8ToUtf16(text)) {
        // The index stays in range only while shared is the last enumerator, since the size of
        // counts_ is taken from it.
        ++counts_[static_cast<size_t>(scriptOf(unit))];
        ++total_;
    }
}

_vnCharset UnicodeInfo::suggestCharset(std::string_view preferredCharset, LogBase& log) const {
    _vnCharset charset;
    if (!preferredCharset.empty()) {
        const int preferred = _vnCharset(preferredCharset).getCodePage();
        if (log.verbose()) {
            log.LogData("preferredCharset", preferredCharset);
            log.LogDataLong("preferredCodePage", preferred);
        }
        if (preferred != 0 && fitsIn(preferred)) {
            charset.setByCodePage(preferred);
            return charset;
        }
    }
    // Holds for an empty text too, where both numbers are 0.
    if (getCountAt(ascii) == total_) return charset;
    const int codePage = codePageOfScripts(log);
    charset.setByCodePage(fitsIn(codePage) ? codePage : kCodePageUtf8);
    return charset;
}

int UnicodeInfo::codePageOfScripts(LogBase& log) const {
    const size_t western = getCountAt(ascii) + getCountAt(latin1);
    const size_t latin = western + getCountAt(centralEuropean);
    if (western == total_) return kCodePageLatin1;
    // With one é and one ő, western is 1 of 2 but latin is 2 of 2, so the answer is 28592.
    if (latin == total_) return kCodePageLatin2;
    if (log.verbose()) logCounts(log);
    // Latin letters beyond ASCII, next to anything outside the Latin sum, rule out a national code
    // page. The ellipsis counts as latin1, so Cyrillic text that contains one gets UTF-8 as well.
    if (latin != getCountAt(ascii)) return kCodePageUtf8;

    int codePage = kCodePageUtf8;
    int scriptCount = 0;
    for (const auto& [script, national] : kNationalCodePages) {
        if (getCountAt(script) == 0) continue;
        // The first script present in table order decides. Kana with ideographs gives 932 and a
        // scriptCount of 1; Greek with Cyrillic gives 2 and so UTF-8. Scripts outside the table
        // are not counted: for Greek with Devanagari this proposes 28597, and it is left to fitsIn
        // to refuse it.
        if (codePage == kCodePageUtf8) codePage = national;
        if (script != chinese) ++scriptCount;  // ideographs are at home in Japanese and Korean too
    }
    return scriptCount > 1 ? kCodePageUtf8 : codePage;
}

void UnicodeInfo::logCounts(LogBase& log) const {
    LogContextExitor context(log, "SuggestCharset");
    for (const auto& [script, tag] : kLogTags) {
        if (getCountAt(script) != 0) log.LogDataLong(tag, getCountAt(script));
    }
}

// Success alone is not enough, since a conversion can succeed and still be imperfect. The null log
// keeps a failed trial out of the caller's log.
bool UnicodeInfo::fitsIn(int codePage) const {
    EncodingConvert trial;
    DataBuffer bytes;
    LogNull log;
    return trial.EncConvert(kCodePageUtf8, codePage, asBytes(text_), bytes, log) && !trial.wasImperfect();
}

}  // namespace vantrel
