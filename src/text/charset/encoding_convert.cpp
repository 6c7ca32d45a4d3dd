/*
 * Converts text from one code page to another and appends the result to the output. EncConvert
 * copies what needs no conversion, strips a byte-order mark and passes on to convertPiece, which
 * first rewrites ISO-2022 and Mac Arabic input. convertToAnyTarget and convertFromAnySource then
 * reduce the other formats to UTF-8, UTF-16LE or a page with a table, and convertCharacters runs a
 * reader against a writer. Along the way imperfect_ collects trouble from all stages, including
 * malformed input that does not make the return value false.
 */
#include "text/charset/encoding_convert.h"

#include <algorithm>

#include "core/byte_set.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "text/charset/gsm.h"
#include "text/charset/iso2022.h"
#include "text/charset/transcode.h"
#include "text/charset/utf7.h"

namespace vantrel {
namespace {

using namespace transcode;

constexpr size_t kMaxReplacementSize = 100;
constexpr std::string_view kPdfSignature = "%PDF-1";

// The double-byte pages in which any byte that is not a character by itself begins a pair.
bool hasOnlyWholePairs(int codePage) {
    constexpr int kPages[] = {932, 936, 949, 950, 51932, 51936, 51949};
    return std::find(std::begin(kPages), std::end(kPages), codePage) != std::end(kPages);
}

bool removePrefix(ByteView& bytes, ByteView prefix) {
    // Every text starts with an empty prefix, so without this test a missing mark would count as
    // found and removed.
    if (prefix.empty() || !asText(bytes).starts_with(asText(prefix))) return false;
    bytes = bytes.subspan(prefix.size());
    return true;
}

// An odd last byte is dropped.
void appendSwappedUnits(ByteView units, DataBuffer& out) {
    uint8_t* swapped = out.extend(units.size() / 2 * 2).data();
    for (size_t at = 0; at + 1 < units.size(); at += 2) storeLe16(swapped + at, loadBe16(&units[at]));
}

// False when a value is no character. A partial unit at the end is dropped.
bool appendUtf32AsUtf8(ByteView units, bool bigEndian, DataBuffer& out) {
    bool valid = true;
    std::string text;
    for (size_t at = 0; at + 4 <= units.size(); at += 4) {
        const char32_t character = bigEndian ? loadBe32(&units[at]) : loadLe32(&units[at]);
        valid &= character <= kMaxCodePoint && !isSurrogate(character);
        appendUtf8(text, character);
    }
    out.append(text);
    return valid;
}

// Mac Arabic has right-to-left twins of the ASCII digits and punctuation, and stores runs of them reversed.
DataBuffer withLeftToRightForms(ByteView macArabic) {
    static constexpr ByteSet kTwinsOfAscii = ByteSet("\xBC\xBD\xBE\xFB\xFC\xFD")
                                                 .withRange(0xA0, 0xA4)
                                                 .withRange(0xA6, 0xAB)
                                                 .withRange(0xAD, 0xBA)
                                                 .withRange(0xDB, 0xDF);
    static constexpr ByteSet kRightToLeft = kTwinsOfAscii.with("\x81\x8C\x93\x98\x9B\xC0");
    constexpr uint8_t kNoBreakSpace = 0x81, kRightToLeftSpace = 0xA0;

    DataBuffer bytes(macArabic);
    for (size_t start = 0, end = 0; start < bytes.size(); start = end) {
        start = kRightToLeft.findIn(bytes.text(), start);
        end = kRightToLeft.skipIn(bytes.text(), start);
        // The reversal must precede the subtraction below, which moves bytes out of kRightToLeft:
        // B1 B2 B3 becomes B3 B2 B1 here and 33 32 31 afterwards.
        std::reverse(bytes.begin() + start, bytes.begin() + end);
    }
    for (uint8_t& byte : bytes) {
        if (kTwinsOfAscii.contains(static_cast<char>(byte))) {
            byte -= 0x80;
        } else if (byte == kNoBreakSpace) {
            // The new value 0xA0 is itself a twin, but each byte is visited once, so it does not
            // go on to become 0x20.
            byte = kRightToLeftSpace;
        }
    }
    return bytes;
}

std::string_view describeRoute(int from, int to) {
    if (from == kCodePageUtf16Le) return to == kCodePageUtf8 ? "converting from utf-16 to utf-8" : "";
    if (to == kCodePageUtf16Le) return from == kCodePageUtf8 ? "converting from utf-8 to utf-16" : "";
    if (from == kCodePageUtf8) return "Converting from utf-8 using utf-16 as a pivot table...";
    if (to == kCodePageUtf8) return "Converting to utf-8 using utf-16 as a pivot table...";
    return "Converting by using utf-16 as a pivot table...";
}

// Uses a fresh converter, so that the error settings and flags of the one in trouble play no part,
// and logs nothing. For UTF-16LE the units come back as they are; for a page without a converter
// the result is empty.
DataBuffer characterIn(int codePage, char32_t character) {
    uint8_t units[4];
    DataBuffer bytes;
    LogNull log;
    EncodingConvert().convertPiece(kCodePageUtf16Le, codePage, {units, Utf16Writer().write(character, units)}, bytes,
                                   log);
    return bytes;
}

}  // namespace

void EncodingConvert::setAltReplacement(ByteView bytes) {
    replacement_.assign(bytes.first(std::min(bytes.size(), kMaxReplacementSize)));
}

// The table search stands last, since it builds the table when a page is first asked for.
bool EncodingConvert::hasConverter(int codePage) {
    return codePage == kCodePageUtf8 || codePage == kCodePageUtf7 || isUtf16(codePage) || isUtf32(codePage) ||
           isIso2022Jp(codePage) || codePage == kCodePageIso2022Kr || codePage == kCodePageGsm ||
           CodePageTable::find(codePage) != nullptr;
}

bool EncodingConvert::canConvert(int from, int to) {
    return isCopiedUnchanged(from, to, {}) || (hasConverter(from) && hasConverter(to));
}

// Code page 0 on either side means that no conversion is wanted. A PDF is binary whatever charset
// was named for it, and converting it would corrupt it. Callers that pass empty data ask about the
// two numbers alone.
bool EncodingConvert::isCopiedUnchanged(int from, int to, ByteView in) {
    return from == to || from == 0 || to == 0 ||
           (in.size() > kPdfSignature.size() && asText(in).starts_with(kPdfSignature));
}

// A mark in the data overrules the byte order asked for: with from 1200 and data that starts with
// FE FF, the mark is cut from in and 1201 is returned. Without a mark, from comes back unchanged.
int EncodingConvert::takeByteOrderMark(int from, ByteView& in) {
    if (from == kCodePageUtf8) removePrefix(in, byteOrderMark(from));
    if (!isUtf16(from) && !isUtf32(from)) return from;
    const int littleEndian = isUtf16(from) ? kCodePageUtf16Le : kCodePageUtf32Le;
    const int bigEndian = isUtf16(from) ? kCodePageUtf16Be : kCodePageUtf32Be;
    if (removePrefix(in, byteOrderMark(littleEndian))) return littleEndian;
    return removePrefix(in, byteOrderMark(bigEndian)) ? bigEndian : from;
}

// Resets imperfect_, which convertPiece does not, so that the flag covers all steps of one
// conversion. Empty input succeeds whatever the two numbers are.
bool EncodingConvert::EncConvert(int from, int to, ByteView in, DataBuffer& out, LogBase& log) {
    imperfect_ = false;
    if (in.empty()) return true;
    LogContextExitor context(log, "EncConvert", log.verbose());
    if (log.verbose()) {
        log.LogDataLong("fromCodePage", from);
        log.LogDataLong("toCodePage", to);
    }
    // Checked before the mark is taken, so data that is merely copied keeps it.
    if (isCopiedUnchanged(from, to, in)) {
        out.append(in);
        return true;
    }
    from = takeByteOrderMark(from, in);
    return convertPiece(from, to, in, out, log);
}

bool EncodingConvert::convertWithPreamble(int from, int to, ByteView in, DataBuffer& out, LogBase& log) {
    if (to == 0) to = from;
    // Written ahead of the conversion, so the mark is there even if the input is empty or the
    // conversion fails. UTF-32 gets none.
    if (!isUtf32(to)) out.append(byteOrderMark(to));
    return EncConvert(from, to, in, out, log);
}

bool EncodingConvert::convertFromCharsetName(std::string_view from, int to, ByteView in, DataBuffer& out,
                                             LogBase& log) {
    const int codePage = charsetNameToCodePage(from);
    if (codePage == 0) {
        log.LogError("Unrecognized fromCharset");
        log.LogData("charsetName", from);
    }
    // An unknown name is logged, but the data is still converted as UTF-8, and the return value
    // reports only how that went.
    return EncConvert(codePage != 0 ? codePage : kCodePageUtf8, to, in, out, log);
}

bool EncodingConvert::convertToCharsetName(int from, std::string_view to, ByteView in, DataBuffer& out, LogBase& log) {
    const int codePage = charsetNameToCodePage(to);
    return EncConvert(from, codePage != 0 ? codePage : kCodePageUtf8, in, out, log);
}

bool EncodingConvert::convertPiece(int from, int to, ByteView in, DataBuffer& out, LogBase& log) {
    if (in.empty() || isCopiedUnchanged(from, to, {})) {
        out.append(in);
        return true;
    }
    // Later steps dereference the result of CodePageTable::find untested and rely on this check.
    if (!canConvert(from, to)) return false;

    DataBuffer prepared;
    if (out.isSecure()) prepared.setSecure();
    if (isIso2022(from)) {
        if (log.verbose()) log.LogInfo("Converting from iso-2022-*");
        (isIso2022Jp(from) ? iso2022jpToSjis : iso2022krToEucKr)(in, prepared);
        // The decoded bytes are now in the Shift_JIS or Korean page, so the call starts over with
        // that page as the source and simply copies them if it is also the target.
        return convertPiece(isIso2022Jp(from) ? kCodePageShiftJis : kCodePageKorean, to, prepared, out, log);
    }
    if (from == kCodePageMacArabic) {
        prepared = withLeftToRightForms(in);
        in = prepared;
    }
    // handleUnmappable needs the source page to write a character back in its bytes, even when a
    // pivot has since replaced from.
    sourceCodePage_ = from;
    return convertToAnyTarget(from, to, in, out, log);
}

// The targets that are a rewriting of UTF-8, UTF-16LE or a double-byte page go by way of that.
bool EncodingConvert::convertToAnyTarget(int from, int to, ByteView in, DataBuffer& out, LogBase& log) {
    DataBuffer stage;
    if (out.isSecure()) stage.setSecure();
    const auto stageAs = [&](int codePage) { return convertFromAnySource(from, codePage, in, stage, log); };

    // Nothing is written here if the stage fails, whereas the branches below still rewrite
    // whatever the stage holds.
    if (isUtf32(to)) return stageAs(kCodePageUtf8) && appendUtf32(stage, isUtf32Be(to), out);
    bool converted = true;
    if (to == kCodePageUtf7) {
        converted = stageAs(kCodePageUtf16Le);
        encodeUtf7(stage, out);
    } else if (to == kCodePageUtf16Be) {
        converted = stageAs(kCodePageUtf16Le);
        appendSwappedUnits(stage, out);
    } else if (to == kCodePageGsm) {
        converted = stageAs(kCodePageUtf8);
        imperfect_ |= !utf8ToGsm(stage, out);
    } else if (isIso2022Jp(to)) {
        converted = stageAs(kCodePageShiftJis);
        sjisToIso2022jp(stage, out);
    } else if (to == kCodePageIso2022Kr) {
        converted = stageAs(kCodePageKorean);
        converted &= eucKrToIso2022kr(stage, out);
    } else {
        converted = convertFromAnySource(from, to, in, out, log);
    }
    imperfect_ |= !converted;
    return converted;
}

// Likewise for the sources.
bool EncodingConvert::convertFromAnySource(int from, int to, ByteView in, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "convert_a", log.verbose());
    DataBuffer stage;
    if (out.isSecure()) stage.setSecure();
    const auto finishFrom = [&](int codePage) { return convertDirectly(codePage, to, stage, out, log); };

    if (from == kCodePageUtf16Be) {
        appendSwappedUnits(in, stage);
        return finishFrom(kCodePageUtf16Le);
    }
    if (from == kCodePageUtf7) {
        imperfect_ |= !decodeUtf7(in, stage);
        return finishFrom(kCodePageUtf16Le);
    }
    if (isUtf32(from)) {
        imperfect_ |= !appendUtf32AsUtf8(in, isUtf32Be(from), stage);
        // Fewer than four bytes leave the stage empty, which counts as failure.
        return !stage.empty() && finishFrom(kCodePageUtf8);
    }
    if (from == kCodePageGsm) {
        imperfect_ |= !gsmToUtf8(in, stage);
        return finishFrom(kCodePageUtf8);
    }
    if (from == kCodePageAscii && to == kCodePageUtf8) {
        // With a converter of its own, this object's error action does not apply to bytes outside
        // ASCII, and they neither set imperfect_ nor change the result, which is true.
        EncodingConvert dropping;
        dropping.convertDirectly(from, to, in, out, log);
        return true;
    }
    // Those pages hold ASCII unchanged, so naming the target as the source makes convertDirectly
    // copy the bytes, even any from 0x80 up.
    return convertDirectly(from == kCodePageAscii && isWindowsOrIso8859(to) ? to : from, to, in, out, log);
}

// Between UTF-8, UTF-16LE and the pages that have a table.
bool EncodingConvert::convertDirectly(int from, int to, ByteView in, DataBuffer& out, LogBase& log) {
    if (from == to) {
        out.append(in);
        return true;
    }
    if (log.verbose() && !describeRoute(from, to).empty()) log.LogInfo(describeRoute(from, to));

    if (from == kCodePageUtf16Le) {
        // An odd last byte fails only the way to UTF-8, unless it is all there is.
        const bool whole = in.size() % 2 == 0 || (to != kCodePageUtf8 && in.size() > 1);
        // The conversion stands to the left of the && so that it runs in any case: of three bytes
        // the first two are converted, although the result for UTF-8 is false.
        return convertFromReader(Utf16Reader(), from, to, in.first(in.size() / 2 * 2), out) && whole;
    }
    if (from != kCodePageUtf8) {
        const bool badPairsAreOneError = errorAction_ != ErrorAction::drop && hasOnlyWholePairs(from);
        return convertFromReader(TableReader(*CodePageTable::find(from), badPairsAreOneError), from, to, in, out);
    }
    const bool converted = convertFromReader(Utf8Reader(), from, to, in, out);
    if (log.verbose() && !isWellFormedUtf8(asText(in))) {
        log.LogError("Found invalid utf-8 when trying to convert to utf-16.");
        log.LogDataLong("m_errorAction", static_cast<int>(errorAction_));
    }
    return converted;
}

bool EncodingConvert::appendUtf32(ByteView utf8, bool bigEndian, DataBuffer& out) {
    bool valid = true;
    for (size_t at = 0; at < utf8.size();) {
        // The loop has no step of its own, so decodeUtf8 has to move the position on, past bad
        // bytes too. Those are left out and make the result false.
        const auto character = decodeUtf8(asText(utf8), at);
        if (character) bigEndian ? out.appendUint32_be(*character) : out.appendUint32_le(*character);
        valid &= character.has_value();
    }
    imperfect_ |= !valid;
    return valid;
}

// Choosing the writer once, outside the loop, gives each pair of reader and writer its own
// convertCharacters, without a test of the target for each character.
template <class Reader>
bool EncodingConvert::convertFromReader(const Reader& reader, int from, int to, ByteView in, DataBuffer& out) {
    if (to == kCodePageUtf8) return convertCharacters(reader, Utf8Writer(), from, in, out);
    if (to == kCodePageUtf16Le) return convertCharacters(reader, Utf16Writer(), from, in, out);
    return convertCharacters(reader, TableWriter{*CodePageTable::find(to)}, from, in, out);
}

// False when the writer lacked a character.
template <class Reader, class Writer>
bool EncodingConvert::convertCharacters(const Reader& reader, const Writer& writer, int from, ByteView in,
                                        DataBuffer& out) {
    const CodePageTable* table = CodePageTable::find(from);
    // Only in a single-byte page is a bad byte a complete code, so that it can pass as a
    // character: an undefined 0x81 becomes U+0081.
    const bool keepsBadBytes = errorAction_ == ErrorAction::byteAsCharacter && table && !table->isDoubleByte();
    bool allWritten = true;
    // convertCleanRun consumes input up to the next difficulty and returns the rest, so each pass
    // through the body handles one bad or unmappable piece. decoded.length must not be 0, or the
    // loop would not advance.
    while (!(in = convertCleanRun(reader, writer, in, out)).empty()) {
        imperfect_ = true;
        const Decoded decoded = reader.read(in.data(), in.size());
        if (!decoded.valid && !keepsBadBytes) {
            handleBadBytes(in.first(decoded.length), out);
        } else {
            const char32_t character = decoded.valid ? decoded.character : in[0];
            uint8_t bytes[4];
            if (const uint8_t* end = writer.write(character, bytes)) {
                out.append(ByteView(bytes, static_cast<size_t>(end - bytes)));
            } else {
                handleUnmappable(character, from == kCodePageUtf16Le, out);
                allWritten = false;
            }
        }
        in = in.subspan(decoded.length);
    }
    return allWritten;
}

// Any other action writes nothing. A hex reference holds the raw bytes, not a code point: the pair
// 81 30 becomes 8130. The bytes can be empty when characterIn could not encode the character.
void EncodingConvert::handleBadBytes(ByteView bytes, DataBuffer& out) const {
    if (errorAction_ == ErrorAction::replace) out.append(replacement_);
    if (errorAction_ == ErrorAction::copyBytes) out.append(bytes);
    if (errorAction_ == ErrorAction::hexReference && !bytes.empty()) out.append("&#x" + toHex(bytes) + ";");
}

void EncodingConvert::handleUnmappable(char32_t character, bool readAsUtf16, DataBuffer& out) const {
    if (errorAction_ == ErrorAction::drop) return;
    if (errorAction_ == ErrorAction::alternateTarget) {
        if (altToCodePage_ != 0) out.append(characterIn(altToCodePage_, character));
    } else if (readAsUtf16 || errorAction_ == ErrorAction::replace) {
        // Each half of a surrogate pair is an error of its own.
        const DataBuffer units = characterIn(kCodePageUtf16Le, character);
        for (size_t at = 0; at < units.size(); at += 2) handleBadBytes(units.view().subspan(at, 2), out);
    } else {
        handleBadBytes(characterIn(sourceCodePage_, character), out);
    }
}

}  // namespace vantrel
