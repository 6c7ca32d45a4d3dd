/*
 * Finds header fields in raw message text by looking at line starts, and cuts out their values,
 * names or whole text without parsing the message. Most searches go through forEachField, which
 * offers each match to a callback, while fieldEnd decides where a folded field stops.
 * HeaderFieldIndex does the same search for many names in one pass and has to agree with
 * rawHeaderFields. Functions that return views point into the caller's text, which must outlive
 * them; those that fill a string mostly append, so callers start with an empty one.
 */
#include "mail/dkim/header_fields.h"

#include <algorithm>
#include <cstring>

#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/string_edit.h"

namespace vantrel {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

/// Whether a field of that name starts at `at`: the name, without regard to case, and then a colon.
bool fieldStartsAt(std::string_view text, size_t at, std::string_view name) {
    // `at` must not lie beyond the end, or the subtraction wraps around. The "<=" leaves room for
    // the colon, which has to follow the name directly.
    if (name.empty() || text.size() - at <= name.size()) return false;
    return text[at + name.size()] == ':' && equalsIgnoreCase(text.substr(at, name.size()), name);
}

/// Calls `found(start)` for each field of that name that starts before `limit`, from the top, until it returns false.
template <class Found>
void forEachField(std::string_view text, std::string_view name, size_t limit, Found found) {
    // The first field has no LF before it, so the start of the text is tested on its own.
    if (limit > 0 && fieldStartsAt(text, 0, name) && !found(size_t{0})) return;
    for (size_t lf = text.find('\n'); lf != std::string_view::npos && lf + 1 < limit; lf = text.find('\n', lf + 1)) {
        if (fieldStartsAt(text, lf + 1, name) && !found(lf + 1)) return;
    }
}

/// Where the value of the field at `start` ends: past the first LF that no SP or HT follows, or the end of the text.
size_t fieldEnd(std::string_view text, size_t start) {
    for (size_t lf = text.find('\n', start); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
        // In "A: 1\r\n x\r\nB: 2" the first LF is followed by a space and the search goes on; the
        // second is followed by 'B' and ends the field.
        if (lf + 1 >= text.size() || !isSpaceOrTab(text[lf + 1])) return lf + 1;
    }
    return text.size();
}

size_t separatorOrEnd(std::string_view text) {
    const size_t at = text.find(kHeaderEnd);
    // Gives 0, not the end of the text, when there is no separator; callers turn that 0 into a
    // limit of 1.
    return at == std::string_view::npos ? 0 : at;
}

}  // namespace

std::string_view scannedText(ByteView bytes) {
    const std::string_view text = asText(bytes);
    return text.substr(0, text.find('\0'));
}

std::string_view headerBlockOf(std::string_view text) {
    // CR LF CR LF wins even if an LF LF stands earlier in the text. With neither, `end` is npos
    // and substr keeps everything.
    size_t end = text.find(kHeaderEnd);
    if (end == std::string_view::npos) end = text.find("\n\n");
    return text.substr(0, end);
}

void copyRawHeaderFieldValue(std::string_view text, std::string& out) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return;
    // Skips a single SP only; further blanks and tabs belong to the raw value.
    if (colon + 1 < text.size() && text[colon + 1] == ' ') ++colon;
    const size_t start = colon + 1;
    out.append(text.substr(start, fieldEnd(text, start) - start));
}

bool findHeaderFieldValue(std::string_view text, std::string_view name, std::string& out) {
    bool found = false;
    forEachField(text, name, text.size(), [&](size_t at) {
        copyRawHeaderFieldValue(text.substr(at), out);
        found = true;
        return false;
    });
    return found;
}

bool getNthHeaderFieldValue(int index, std::string_view text, std::string_view name, std::string& out) {
    if (index < 0) return false;
    int seen = 0;
    bool found = false;
    forEachField(text, name, headerBlockOf(text).size(), [&](size_t at) {
        // For index 1 the first match compares 0 < 1 and goes on, and the second compares 1 < 1
        // and is copied.
        if (seen++ < index) return true;
        copyRawHeaderFieldValue(text.substr(at), out);
        found = true;
        return false;
    });
    return found;
}

int countHeaderFields(std::string_view text, std::string_view name) {
    int count = 0;
    forEachField(text, name, headerBlockOf(text).size(), [&](size_t) { return ++count, true; });
    return count;
}

std::vector<std::string_view> rawHeaderFields(std::string_view text, std::string_view name) {
    std::vector<std::string_view> fields;
    const size_t separator = separatorOrEnd(text);
    // Without a separator only a field at the very start counts.
    forEachField(text, name, separator == 0 ? 1 : separator, [&](size_t at) {
        fields.push_back(text.substr(at, fieldEnd(text, at) - at));
        return true;
    });
    return fields;
}

HeaderFieldIndex::HeaderFieldIndex(std::string_view text, const std::vector<std::string>& names) {
    size_t longest = 0;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        // Makes an entry for each wanted name up front. The scan below only fills entries that
        // exist, and a name given twice shares one.
        fields_.try_emplace(lowerAscii(name));
        longest = std::max(longest, name.size());
    }
    if (fields_.empty()) return;
    const size_t separator = separatorOrEnd(text);
    const size_t limit = separator == 0 ? 1 : separator;
    // A field of name N starts where N and then the first colon stand; the colon is searched for once per stretch.
    size_t colon = 0;
    bool colonKnown = false;
    for (size_t start = 0; start < limit && start < text.size();) {
        // The last colon found is kept until the scan has passed it, so many lines without a colon
        // do not each search the rest of the text again.
        if (!colonKnown || (colon != std::string_view::npos && colon < start)) {
            colon = text.find(':', start);
            colonKnown = true;
        }
        if (colon == std::string_view::npos) break;
        // The colon may stand on a later line. The length limit then mostly saves the look-up, and
        // otherwise the text with a line break in it matches no ordinary field name.
        if (colon > start && colon - start <= longest) {
            const auto found = fields_.find(lowerAscii(text.substr(start, colon - start)));
            if (found != fields_.end()) found->second.push_back(text.substr(start, fieldEnd(text, start) - start));
        }
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
}

const std::vector<std::string_view>& HeaderFieldIndex::of(std::string_view name) const {
    // One shared empty list, so that a reference can be returned for names that were not given to
    // the constructor.
    static const std::vector<std::string_view> none;
    const auto found = fields_.find(lowerAscii(name));
    return found == fields_.end() ? none : found->second;
}

bool getRawHeaderField(bool firstOnly, std::string_view text, std::string_view name, std::string& out) {
    const std::vector<std::string_view> fields = rawHeaderFields(text, name);
    if (fields.empty()) return false;
    out.append(firstOnly ? fields.front() : fields.back());
    return true;
}

bool getHeaderFieldNames(std::string_view text, std::string& out) {
    out.clear();
    const size_t end = text.find(kHeaderEnd);
    if (end == std::string_view::npos) return false;
    size_t at = 0;
    while (at < end) {
        const size_t colon = text.find(':', at);
        const size_t lineBreak = text.find_first_of("\r\n", at);
        // A line without a colon ends the list; the names found so far are kept and the result is
        // still true.
        if (colon == std::string_view::npos || lineBreak < colon) break;
        out.append(text.substr(at, colon + 1 - at));
        // Skip the value and its continuation lines.
        size_t next = std::string_view::npos;
        for (size_t cr = text.find('\r', colon); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
            if (cr + 1 >= text.size() || text[cr + 1] != '\n') break;
            // A CR LF followed by a blank is a fold, so the search moves to the next CR. "From:
            // a\r\n b\r\nTo: c" followed by the separator gives "From:To".
            if (cr + 2 >= text.size() || !isSpaceOrTab(text[cr + 2])) {
                next = cr + 2;
                break;
            }
        }
        if (next == std::string_view::npos) break;
        at = next;
    }
    // Each name was copied with its colon, so the last one is left over.
    if (!out.empty() && out.back() == ':') out.pop_back();
    return true;
}

bool getTagValue(std::string_view tags, std::string_view tag, std::string& out) {
    constexpr std::string_view kNameEnds = " \t\r\n;";
    std::string name;
    size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < tags.size() && isWhitespace(tags[at])) ++at;
    };
    while (at < tags.size()) {
        const char c = tags[at];
        if (kNameEnds.find(c) != std::string_view::npos) {
            // Blanks and ';' start the name afresh, so it is the run of characters directly before
            // the '='.
            name.clear();
            ++at;
            continue;
        }
        if (c != '=') {
            name += c;
            ++at;
            continue;
        }
        const bool wanted = equalsIgnoreCase(name, tag);
        name.clear();
        ++at;
        skipBlanks();
        const bool quoted = at < tags.size() && tags[at] == '"';
        if (wanted) {
            const size_t start = at + (quoted ? 1 : 0);
            // A missing closing quote or ';' gives npos, which std::min turns into the end of the
            // list. The first tag of that name wins.
            const size_t end = std::min(tags.find(quoted ? '"' : ';', start), tags.size());
            out.append(tags.substr(start, end - start));
            return true;
        }
        // A quoted value that is not wanted is passed over as a whole, since a ';' inside the
        // quotes does not end the tag.
        if (quoted) {
            at = tags.find('"', at + 1);
            if (at == std::string_view::npos) return false;
        }
        // Jumping to the ';' keeps an '=' inside a value from being read as a tag: looking for b
        // in "bh=QUI=; b=XY" passes over the padding and gives "XY".
        at = tags.find(';', at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
    return false;
}

bool getTrimmedTagValue(std::string_view tags, std::string_view tag, std::string& out) {
    std::string value;
    if (!getTagValue(tags, tag, value)) return false;
    out.append(trimmed(value));
    return true;
}

bool getBodyAfterHeader(ByteView bytes, DataBuffer& out) {
    // Five bytes are the four of the separator and at least one of the body, so "a\r\n\r\n" gives
    // false.
    if (bytes.data() == nullptr || bytes.size() < 5) return false;
    const uint8_t* data = bytes.data();
    for (size_t at = 0; bytes.size() - at >= 5; ++at) {
        // A NUL before the separator ends the search, in line with scannedText; NULs in the body
        // itself are copied.
        if (data[at] == 0) return false;
        if (std::memcmp(data + at, kHeaderEnd.data(), kHeaderEnd.size()) == 0) {
            out.append(bytes.subspan(at + kHeaderEnd.size()));
            return true;
        }
    }
    return false;
}

}  // namespace vantrel
