#include "mime/charset_guess.h"

#include <span>

#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "mime/mime_header.h"
#include "text/charset/encoding_convert.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

struct NamedCodePage {
    std::string_view name;
    int codePage;
};

// Each list is in the order of preference.
constexpr NamedCodePage kNamedInHeader[] = {
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},
    {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
    {"windows-1258", 1258}, {"iso-8859-1", 28591},  {"iso-8859-2", 28592},  {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},  {"iso-8859-5", 28595},  {"iso-8859-6", 28596},  {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},  {"koi8-r", 20866},      {"koi8-u", 21866},      {"GB2312", 936},
};
constexpr NamedCodePage kNamedInMessage[] = {
    {"shift_jis", 932},     {"Windows-31J", 932},   {"ks_c_5601-1987", 949}, {"windows-874", 874},
    {"big5", 950},          {"gbk", 936},           {"euc-kr", 51949},       {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},  {"iso-8859-4", 28594},  {"iso-8859-5", 28595},   {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},  {"iso-8859-8", 28598},  {"iso-8859-9", 28599},   {"windows-1250", 1250},
    {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},  {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},  {"koi8-r", 20866},
    {"koi8-u", 21866},
};

bool convertsCleanly(std::string_view bytes, int codePage) {
    LogNull log;
    EncodingConvert converter;
    DataBuffer text;
    return converter.EncConvert(codePage, kCodePageUtf8, asBytes(bytes), text, log) && !converter.wasImperfect();
}

int firstThatFits(std::string_view header, std::span<const NamedCodePage> candidates, std::string_view searched) {
    for (const auto& [name, codePage] : candidates) {
        if (containsSubstringNoCase(searched, name) && convertsCleanly(header, codePage)) return codePage;
    }
    return 0;
}

bool isImprobableAsAnsi(std::string_view header) {
    const auto [total, improbable] = countImprobableAnsi(header);
    return (total <= 3 && improbable >= 1) || (total <= 10 && improbable >= 3) || improbable >= 4;
}

int guessFromBytes(std::string_view header, LogBase& log) {
    if (findUtf8Latin1Pair(header) != npos) {
        if (log.verbose()) log.LogInfo("Probably utf-8");
        return kCodePageUtf8;
    }
    if (!convertsCleanly(header, kCodePageAnsi)) {
        if (log.verbose()) log.LogInfo("Not ANSI, checking some common code pages...");
        return kCodePageLatin1;  // which has a character for every byte
    }
    if (log.verbose()) log.LogInfo("All of the bytes are valid ANSI chars.");
    if (!isImprobableAsAnsi(header)) return kCodePageAnsi;
    if (log.verbose()) log.LogInfo("Using utf-8 because of improbable ANSI bytes...");
    return kCodePageUtf8;
}

}  // namespace

int codePageOfMimeCharset(std::string_view name) {
    const int codePage = isAllWhitespace(name) ? 0 : charsetNameToCodePage(name);
    return isBinaryEncoding(codePage) ? 0 : codePage;
}

size_t findUtf8Latin1Pair(std::string_view bytes) {
    for (size_t at = asciiPrefixLength(bytes); at + 1 < bytes.size(); ++at) {
        if ((bytes[at] == '\xC2' || bytes[at] == '\xC3') && !isAscii(bytes[at + 1])) return at;
    }
    return npos;
}

int guessHeaderCodePage(std::string_view header, std::string_view message, const HeaderHints& hints, LogBase& log) {
    const bool isPlain = is7bit(header);
    if (hasEncodedWordMarker(header)) {
        if (log.verbose()) log.LogInfo("Header contains Q/B-encodings.");
        if (!isPlain && vnIsValidUtf8(header)) return kCodePageUtf8;
        return codePageOfMimeCharset(getBetween(header, "=?", "?").value_or(""));
    }
    if (log.verbose()) {
        log.LogInfo(isPlain ? "Header is entirely 7-bit with no Q or B encodings" : "Header contains 8bit chars");
    }
    if (isPlain) return 0;
    if (hints.knownCodePage != 0) return hints.knownCodePage;
    if (vnIsValidUtf8(header)) return kCodePageUtf8;
    if (const int codePage = firstThatFits(header, kNamedInHeader, header)) return codePage;
    if (const int codePage = firstThatFits(header, kNamedInMessage, message)) return codePage;
    if (const int codePage = codePageOfMimeCharset(hints.charsetClue)) return codePage;
    return guessFromBytes(header, log);
}

}  // namespace vantrel
