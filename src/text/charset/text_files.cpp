/*
 * Moves text between UTF-8 strings in memory and files in a named charset. Loading reads the whole
 * file before converting it, and saving converts the whole text before writing, so a refused
 * conversion leaves the file untouched. The string table functions settle the charset with
 * resolveCharset before any file access, and then carry on even if single characters are lost in
 * the conversion.
 */
#include "text/charset/text_files.h"

#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_table.h"
#include "core/utf.h"
#include "text/charset/code_page_table.h"
#include "text/charset/encoding_convert.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr std::string_view kVerifySuffix = "-verify";

// Converts the bytes to UTF-32 only to see whether that works; the characters are thrown away. A
// conversion may report success and still have been imperfect, so both are checked.
bool verifyCharset(ByteView bytes, std::string_view charset, LogBase& log) {
    if (charset == "utf-8") return vnIsValidUtf8(asText(bytes)) || log.fail("Is not valid utf-8.");
    const int codePage = _vnCharset(charset).getCodePage();
    EncodingConvert trial;
    DataBuffer characters;
    if (trial.EncConvert(codePage, kCodePageUtf32Le, bytes, characters, log) && !trial.wasImperfect()) return true;
    log.LogError("Bytes are not valid for the charset.");
    log.LogData("charset", charset);
    return false;
}

// Gives nothing, with the reason logged, for an invalid name or a charset that has no converter
// from UTF-8.
std::optional<int> resolveCharset(std::string_view name, LogBase& log) {
    _vnCharset charset;
    if (!charset.setByName(name)) {
        log.LogData("invalidCharsetName", name);
        return std::nullopt;
    }
    if (!checkCanConvert(kCodePageUtf8, charset.getCodePage(), log)) return std::nullopt;
    return charset.getCodePage();
}

// The length of the next entry: a line with its ending, or as many whole characters of it as `limit` bytes of the
// file hold, but at least one.
size_t lengthOfEntry(std::string_view text, size_t limit, bool oneBytePerCharacter) {
    // For "aéb" and limit 2, the é brings `used` to 3 and the entry is "a". At one byte per
    // character `used` is only 2, and the entry is "aé", three bytes of UTF-8.
    size_t length = 0;
    for (size_t used = 0, next = 0; next < text.size(); length = next) {
        const char32_t character = nextCodePoint(text, next);
        used += oneBytePerCharacter ? 1 : next - length;
        // The first character passes even when it exceeds the limit; a length of zero would keep
        // the loop in appendFromFile from ever ending.
        if (used > limit && length > 0) break;
        if (character == '\n') return next;
    }
    return length;
}

}  // namespace

bool loadFileCharset(std::string& text, std::string_view path, std::string_view charset, LogBase& log) {
    // `text` is emptied first, so it stays empty when reading or verifying fails. `path` and
    // `charset` must not be views of it.
    text.clear();
    DataBuffer bytes;
    bytes.setSecure();  // SecureString loads its passwords this way
    if (!loadFileUtf8(path, bytes, log)) return false;
    // "utf-8-verify" loads as "utf-8", but only after verifyCharset has accepted the bytes.
    if (charset.ends_with(kVerifySuffix)) {
        charset.remove_suffix(kVerifySuffix.size());
        if (!verifyCharset(bytes, charset, log)) return false;
    }
    return setFromDbCharsetName(text, charset, bytes, log);
}

std::optional<DataBuffer> textAsFileBytes(std::string_view text, std::string_view charset, bool withPreamble,
                                          LogBase& log) {
    if (equalsIgnoreCase(charset, "ansi")) return DataBuffer(asBytes(utf8ToAnsi(text)));
    const int codePage = _vnCharset(charset).getCodePage();
    if (!isBinaryEncoding(codePage) && !checkCanConvert(kCodePageUtf8, codePage, log)) return std::nullopt;
    DataBuffer bytes;
    // The converter was checked above, so for a charset a false result means lost characters, and
    // the bytes are still used. For a binary encoding it means that the text could not be decoded,
    // which is an error.
    if (!getConvertedName(text, charset, withPreamble, bytes) && isBinaryEncoding(codePage)) {
        return log.fail("The text is not valid in the named encoding.");
    }
    return bytes;
}

bool saveToFile(std::string_view text, std::string_view path, std::string_view charset, bool withPreamble,
                LogBase& log) {
    const auto bytes = textAsFileBytes(text, charset, withPreamble, log);
    return bytes && writeFileUtf8(path, *bytes, log);
}

bool saveToFileInCharset(std::string_view text, std::string_view path, std::string_view charset, LogBase& log) {
    // An unknown name has code page 0, which the conversion would take as UTF-8; "ansi" is passed
    // in its place.
    return saveToFile(text, path, _vnCharset(charset).getCodePage() != 0 ? charset : "ansi", false, log);
}

bool saveToFileIfModified(std::string_view text, std::string_view path, std::string_view charset, bool withPreamble,
                          LogBase& log) {
    DataBuffer bytes;
    if (equalsIgnoreCase(charset, "ansi")) {
        bytes.append(utf8ToAnsi(text));
    } else if (!getConvertedName(text, charset, withPreamble, bytes)) {
        return log.fail("Character encoding conversion failed.");
    }
    // Calls the overload that takes the path and finished bytes, not this function again.
    return saveToFileIfModified(path, bytes, log);
}

bool appendFromFile(_vnStringTable& table, size_t maxLineLength, std::string_view charset, std::string_view path,
                    LogBase& log) {
    const auto codePage = resolveCharset(charset, log);
    DataBuffer bytes;
    if (!codePage || !loadFileUtf8(path, bytes, log)) return false;
    std::string text;
    // The result is not checked, so a file with some unconvertible bytes is still split into
    // entries.
    bytesToText(*codePage, bytes, text, log);

    const CodePageTable* mapping = CodePageTable::find(*codePage);
    // A maximum of 81 gives a limit of 80. Both 0 and 1 give 0, which makes each entry a single
    // character, and the test keeps 0 - 1 from wrapping around to a huge limit.
    const size_t limit = maxLineLength == 0 ? 0 : maxLineLength - 1;
    for (std::string_view rest = text; !rest.empty();) {
        // In a single-byte code page each character took one byte of the file, however long its
        // UTF-8 form is. For double-byte pages and charsets without a table, the UTF-8 length is
        // counted instead.
        const size_t length = lengthOfEntry(rest, limit, mapping && !mapping->isDoubleByte());
        table.appendStr(trimmedRight(rest.substr(0, length), "\r\n"));
        rest.remove_prefix(length);
    }
    return true;
}

bool saveStToFile(const _vnStringTable& table, std::string_view charset, std::string_view path, LogBase& log) {
    LogContextExitor context(log, "saveStToFile");
    const auto codePage = resolveCharset(charset, log);
    if (!codePage) return false;
    std::string text;
    table.appendAllToSb(text, true);
    DataBuffer bytes;
    // Characters that the charset lacks do not stop the save; what was converted is written.
    getConvertedCp(text, *codePage, bytes);
    return writeFileUtf8(path, bytes, log) || log.fail("Failed to open output file.");
}

bool checkCanConvert(int from, int to, LogBase& log) {
    if (EncodingConvert::canConvert(from, to)) return true;
    log.LogError("There is no converter for this charset.");
    // Names the side that lacks a converter: `from` if it has none, otherwise `to`.
    log.LogDataLong("codePage", EncodingConvert::hasConverter(from) ? to : from);
    return false;
}

}  // namespace vantrel
