#include "text/charset/text_files.h"

#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/utf.h"
#include "text/charset/encoding_convert.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr std::string_view kVerifySuffix = "-verify";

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

}  // namespace

bool loadFileCharset(std::string& text, std::string_view path, std::string_view charset, LogBase& log) {
    text.clear();
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, log)) return false;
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
    return saveToFileIfModified(path, bytes, log);
}

bool checkCanConvert(int from, int to, LogBase& log) {
    if (EncodingConvert::canConvert(from, to)) return true;
    log.LogError("There is no converter for this charset.");
    log.LogDataLong("codePage", EncodingConvert::hasConverter(from) ? to : from);
    return false;
}

}  // namespace vantrel
