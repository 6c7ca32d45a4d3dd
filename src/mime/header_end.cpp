#include "mime/header_end.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr std::string_view kLfLf = "\n\n";
constexpr std::string_view kCrCr = "\r\r";

struct OddEnd {
    std::string_view terminator;
    std::string_view message;
};

constexpr OddEnd kOddEnds[] = {
    {"\r\n\r\r\n", "Found CRLFCRCRLF."},
    {"\r\n\r", "Found CRLFCR."},
    {"\n\r\n", "Found LFCRLF."},
};

// Unlike toCRLF, this leaves a lone CR alone.
std::string withCrBeforeEachLf(std::string_view text) {
    std::string copy;
    copy.reserve(text.size() + text.size() / 16);
    for (size_t end; (end = text.find('\n')) != npos; text.remove_prefix(end + 1)) {
        copy += text.substr(0, end);
        copy += copy.ends_with('\r') ? "\n" : "\r\n";
    }
    return copy.append(text);
}

class HeaderEndSearch {
public:
    HeaderEndSearch(std::string_view text, std::string& work, LogBase& log) : text_(text), work_(work), log_(log) {}

    std::optional<HeaderEnd> run(bool textMode) {
        if (text_.starts_with("\r\n") || text_.starts_with('\n')) {
            note("MIME is missing initial header because it begins with CRLF");
            return HeaderEnd{text_, 0, kEmptyLine};
        }
        const size_t regular = findMarker(text_, kEmptyLine);
        const std::string_view before = text_.substr(0, regular);
        const size_t lfLf = findMarker(before, kLfLf);
        if (textMode && findMarker(before.substr(0, lfLf), kCrCr) != npos && !containsSubstring(before, "\r\r\n")) {
            note("Using double CR for end of MIME header");
            return afterConvertingAll();
        }
        if (textMode && lfLf != npos && (regular != npos || containsSubstring(before.substr(0, lfLf), "\r\n"))) {
            note("Also found CRLF.  The MIME contains a mixture of bare-LF's and CRLF's");
            note("Converting all line endings to CRLF.");
            return inCopy(withCrBeforeEachLf(text_));
        }
        if (regular == npos) return withoutRegularEnd(lfLf);
        if (lfLf == npos) return HeaderEnd{text_, regular, kEmptyLine};
        note("Found LFLF prior to first double CRLF!");
        return HeaderEnd{text_, lfLf, kLfLf};
    }

private:
    std::optional<HeaderEnd> withoutRegularEnd(size_t lfLf) {
        for (const auto& [terminator, message] : kOddEnds) {
            const size_t offset = findMarker(text_, terminator);
            if (offset == npos) continue;
            note(message);
            if (offset < lfLf) return HeaderEnd{text_, offset, terminator};
            note("Using LFLF instead..");
            return HeaderEnd{text_, lfLf, kLfLf};
        }
        if (lfLf != npos) {
            if (containsChar(text_, '\0')) return HeaderEnd{text_, lfLf, kLfLf};  // a binary body has no line ends
            note("Found LFLF, converting to CRLF");
            return inCopy(withCrBeforeEachLf(text_));
        }
        if (!containsSubstring(text_, "\r\r\n")) return afterConvertingAll();

        note("Found CRCRLF. Fixing..");
        std::string copy(text_);
        replaceAllOccurances(copy, "\r\r\r\n", "\r\n");
        replaceAllOccurances(copy, "\r\r\n", "\r\n");
        if (const auto end = inCopy(std::move(copy))) return end;
        note("Found CRCR.");
        return afterConvertingAll();
    }

    std::optional<HeaderEnd> afterConvertingAll() {
        std::string copy(text_);
        toCRLF(copy);
        return inCopy(std::move(copy));
    }

    std::optional<HeaderEnd> inCopy(std::string copy) {
        work_ = std::move(copy);
        const size_t offset = findMarker(work_, kEmptyLine);
        if (offset == npos) return std::nullopt;
        return HeaderEnd{work_, offset, kEmptyLine};
    }

    void note(std::string_view message) {
        if (log_.verbose()) log_.LogInfo(message);
    }

    std::string_view text_;
    std::string& work_;
    LogBase& log_;
};

}  // namespace

std::optional<HeaderEnd> findEndOfHeader2(std::string_view text, bool textMode, std::string& work, LogBase& log) {
    return HeaderEndSearch(text, work, log).run(textMode);
}

}  // namespace vantrel
