// Header text to fields: where the header ends, and unfolding.
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/utf.h"
#include "mime/charset_guess.h"
#include "mime/mime_header.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr int kCodePageIso2022JpWithShifts = 50222;

struct IrregularEnd {
    std::string_view bytes;
    std::string_view message;
};

constexpr IrregularEnd kIrregularEnds[] = {
    {"\n\r\n", "Found LFCRLF to terminate MIME header, but not CRLFCRLF."},
    {"\r\n\r", "Found CRLFCR to terminate MIME header, but not CRLFCRLF."},
    {"\n\n", "Found LFLF to terminate MIME header, but not CRLFCRLF."},
};

std::string cutOutHeader(std::string_view text, std::string_view terminator, LogBase& log) {
    if (const size_t end = findMarker(text, terminator); end != npos) {
        const std::string_view header = text.substr(0, end);
        if (log.verbose() && !containsSubstring(header, "\r\n")) {
            log.LogInfo("No CRLF's found in header.  Converting line endings to CRLF.");
        }
        return std::string(header);
    }
    for (const auto& [bytes, message] : kIrregularEnds) {
        const size_t end = findMarker(text, bytes);
        if (end == npos) continue;
        if (log.verbose()) log.LogInfo(message);
        return std::string(text.substr(0, std::min(end, findMarker(text, "\n\n"))));
    }
    if (log.verbose()) log.LogInfo("No end-of-header double CRLF found.");
    std::string header(text);
    toCRLF(header);
    chopAtSubstr(header, terminator);
    return header;
}

bool hasIso2022JpEscape(std::string_view header) {
    return containsChar(header, '\x1B') && (containsSubstring(header, "\x1B$B") || containsSubstring(header, "\x1B(B"));
}

// Null unless there are several, of which the last one holds.
const MimeField* lastOfRepeatedContentTypes(const std::vector<MimeField>& fields) {
    const MimeField* last = nullptr;
    size_t count = 0;
    for (const MimeField& field : fields) {
        if (!field.nameEquals("content-type")) continue;
        last = &field;
        ++count;
    }
    return count > 1 ? last : nullptr;
}

}  // namespace

void MimeHeader::loadMimeHeaderText(std::string_view text, LogBase& log, const HeaderHints& hints) {
    std::string header = cutOutHeader(text, hints.terminator, log);
    clearFields();
    headerCodePage_ = guessHeaderCodePage(header, text, hints, log);
    const bool mayBeIso2022 = headerCodePage_ == kCodePageIso2022Jp || (headerCodePage_ == 0 && is7bit(header));
    if (mayBeIso2022 && hasIso2022JpEscape(header)) {
        log.LogInfo("Detected raw iso-2022-jp in header.");
        convertEncoding(header, kCodePageIso2022JpWithShifts, kCodePageUtf8, log);
        headerCodePage_ = kCodePageUtf8;
    }

    std::string field;
    for (const std::string_view line : splitIntoLines(header)) {
        if (line.empty() || line.starts_with("From ")) continue;
        if (!isSpaceOrTab(line.front())) addLoadedField(std::exchange(field, {}), log);
        field += line;
    }
    addLoadedField(std::move(field), log);
    if (const MimeField* type = lastOfRepeatedContentTypes(fields_))
        replaceOrAddField(type->name(), type->value(), log);
}

void MimeHeader::addLoadedField(std::string line, LogBase& log) {
    if (!is7bit(line)) {
        if (replaceFirstOccurance(line, kUtf8Bom, "")) {
            if (log.verbose()) log.LogInfo("Detected utf-8 BOM in header field.");
        } else if (headerCodePage_ != kCodePageUtf8) {
            convertEncoding(line, headerCodePage_ != 0 ? headerCodePage_ : kCodePageAnsi, kCodePageUtf8, log);
        }
    }
    if (const auto pair = splitAtChar(line, ':')) appendNewField(pair->first, pair->second, log);
}

}  // namespace vantrel
