#include "fs/fileaccess/replace_strings.h"

#include "core/byte_edit.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "fs/temp_file.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

int codePageOfFile(std::string_view content, std::string_view charset) {
    constexpr size_t kLeastSizeWithMark = 4;
    for (const int codePage : {kCodePageUtf16Be, kCodePageUtf16Le, kCodePageUtf32Be}) {
        const bool marked = content.starts_with(asText(byteOrderMark(codePage)));
        if (marked && content.size() >= kLeastSizeWithMark) return codePage;
    }
    return _vnCharset(charset).getCodePage();
}

}  // namespace

std::optional<size_t> replaceStringsInFile(std::string_view path, std::string_view charset, std::string_view existing,
                                           std::string_view replacement, LogBase& log) {
    DataBuffer content;
    if (!loadFileUtf8(path, content, log)) return std::nullopt;
    const int codePage = codePageOfFile(content.text(), charset);

    DataBuffer existingBytes;
    DataBuffer replacementBytes;
    bool usable = true;
    if (!getConvertedCp(existing, codePage, existingBytes))
        usable = log.fail("Unable to get str1 in specified charset.");
    if (existingBytes.empty()) usable = log.fail("str1 is empty.");
    if (!getConvertedCp(replacement, codePage, replacementBytes)) {
        usable = log.fail("Unable to get str2 in specified charset.");
    }
    if (!usable) return std::nullopt;

    const size_t count = replaceAllOccurances(content, existingBytes, replacementBytes);
    ReplacementFile file;
    if (count > 0 && !(file.open(path, log) && file.writeBytes(content, log) && file.commit(log))) return std::nullopt;
    return count;
}

}  // namespace vantrel
