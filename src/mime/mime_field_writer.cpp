// Encoding (RFC 2047) and folding of header fields. A value is taken apart in UTF-8 and only its pieces are converted,
// so that no byte of a Shift_JIS or ISO-2022 character can pass for a delimiter.
#include <algorithm>

#include "core/log_base.h"
#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "mime/email_address.h"
#include "mime/mime_field.h"
#include "text/charset/header_words.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
// The space marks the next line as a continuation; without it the rest would be read as a new
// field.
constexpr std::string_view kFold = "\r\n ";
constexpr size_t kLongestUnfoldedLine = 78;
constexpr size_t kFoldAfterSeparatorColumn = 32;
constexpr size_t kFoldAtSpaceColumn = 68;
constexpr size_t kOverlongLine = 900;
constexpr int kCodePageLatin2 = 28592;
constexpr Quoting kQuotedStrings{.quotes = true, .escapes = true};

struct WordForm {
    int codePage;
    bool useQ;
};

// Chooses base64 words for scripts in which most characters would need escapes under Q. Code page
// 50220 gives true and 1252 gives false.
bool usesBWords(int codePage) {
    constexpr int kNonLatin[] = {932, 936, 949, 950, 874, 1361, 28596, 1256, 20866, 21866};
    return (codePage > 50000 && codePage < kCodePageUtf7) || std::ranges::count(kNonLatin, codePage) != 0;
}

// The converted bytes are thrown away; what counts is whether the conversion succeeds.
bool fitsCodePage(std::string_view text, int codePage) {
    DataBuffer converted;
    return is7bit(text) || getConvertedCp(text, codePage, converted);
}

// Prefers the requested code page, then for Western ones ISO-8859-2, then UTF-8. With 1252, a
// Polish name that does not fit goes out as ISO-8859-2 and a Russian one as UTF-8. Both use Q,
// because that choice follows the requested code page.
WordForm chooseWordForm(std::string_view value, int codePage) {
    const bool wantsUtf8 = codePage == 0 || codePage == kCodePageUtf8 || codePage == kCodePageUtf7 ||
                           codePage == kCodePageAscii || isUtf16(codePage) || isUtf32(codePage);
    if (wantsUtf8) return {kCodePageUtf8, false};
    const bool useQ = !usesBWords(codePage);
    if (fitsCodePage(value, codePage)) return {codePage, useQ};
    const bool isWestern = codePage == kCodePageLatin1 || codePage == kCodePageAnsi;
    return {isWestern && fitsCodePage(value, kCodePageLatin2) ? kCodePageLatin2 : kCodePageUtf8, useQ};
}

bool attributeNeedsQuotes(std::string_view name, std::string_view value, bool wasQuoted) {
    // These characters keep quotes that were there but do not add new ones.
    if (wasQuoted && containsAnyOf(value, "<>@,:\\\"[]?")) return true;
    // 'report 1.pdf' gets quotes for its space and dot. A charset is exempt, so "utf-8" is written
    // bare in spite of its dash.
    return !equalsIgnoreCase(name, "charset") && containsAnyOf(value, " '\t;=-/().");
}

// The text of a display name, without the quotes and backslashes of its quoted strings.
std::string unquotedPhrase(std::string_view phrase) {
    std::string text;
    for (size_t at = 0; at < phrase.size(); ++at) {
        if (phrase[at] == '"') continue;
        // An escaped character is taken literally, even a quote; a backslash at the very end
        // stands for itself.
        if (phrase[at] == '\\' && at + 1 < phrase.size()) ++at;
        text += phrase[at];
    }
    return text;
}

// Writes the value of one field. The three public methods match the kinds of field, and all of
// them append to a string whose length is taken as the current column, so it should hold no more
// than the line being written.
class FieldWriter {
public:
    // The form is chosen once from the whole value, so that all encoded words of a field share one
    // charset.
    FieldWriter(const MimeField& field, int codePage, LogBase& log)
        : field_(field), form_(chooseWordForm(field.value(), codePage)), log_(log) {}

    void emitMfText(std::string_view text, std::string& out) const {
        if (is7bit(text)) return emitMfFolded(text, out);
        DataBuffer bytes;
        getConvertedCp(text, form_.codePage, bytes);
        // Where encoding is not allowed, the converted 8-bit bytes go out as they are.
        if (!field_.allowEncoding) return emitMfFolded(bytes.text(), out);
        // Encoding text that already holds encoded words would wrap them a second time.
        if (hasEncodedWordMarker(text)) {
            if (log_.verbose()) log_.LogInfo("Not encoding because the data is already Q/B encoded.");
            return emitMfFolded(bytes.text(), out);
        }
        // Encoded words in an attribute or a mailbox must not be broken here, as they may end up
        // within quotes.
        const bool fold = field_.allowFolding && field_.kind() == MimeField::Kind::text;
        if (form_.useQ) {
            encodeRfc2047QFolded(bytes, fold, form_.codePage, charsetName(), out);
        } else {
            encodeRfc2047BFolded(bytes, fold, form_.codePage, charsetName(), out);
        }
    }

    // With 'attachment; filename="a;b.txt"' the loop writes 'attachment;', then ' filename=', and
    // hands the value to emitAttributeValue. That takes the quoted text whole, so the semicolon
    // inside is no delimiter.
    void emitMfAttributes(std::string_view rest, std::string& out) const {
        rest = rest.substr(0, rest.find('\0'));
        for (size_t end; (end = rest.find_first_of(";=")) != npos;) {
            const std::string_view segment = rest.substr(0, end);
            const char delimiter = rest[end];
            emitMfText(segment, out);
            out += delimiter;
            rest.remove_prefix(end + 1);
            if (delimiter == '=') rest = emitAttributeValue(trimmedLeft(segment), rest, out);
        }
        emitMfText(rest, out);
    }

    // Only names and comments are encoded: an address inside an encoded word is no address.
    void emitAddresses(std::string_view rest, std::string& out) const {
        if (!field_.allowEncoding || is7bit(rest)) return emitMfText(rest, out);
        static constexpr ByteSet kSeparators(",;:");
        // The list is put together apart and folded in one go, so that line breaks depend on its
        // final length.
        std::string encoded;
        for (size_t end; (end = findDelimiter(rest, kSeparators, kQuotedStrings)) != npos;) {
            encodeMailbox(rest.substr(0, end), encoded);
            encoded += rest[end];
            rest.remove_prefix(end + 1);
        }
        encodeMailbox(rest, encoded);
        emitMfFolded(encoded, out);
    }

private:
    std::string_view charsetName() const { return codePageToCharsetName(form_.codePage); }

    void emitMfFolded(std::string_view text, std::string& out) const {
        if (!field_.allowFolding || out.size() + text.size() <= kLongestUnfoldedLine) {
            out += text;
            return;
        }
        const size_t start = out.size();
        // appendWithBreaks runs in any case. If a stretch without a usable break is still overlong
        // and the option is set, the text is taken back and written as base64 words, which can be
        // split anywhere. The named fields are left out, as their receivers expect the literal
        // value.
        if (appendWithBreaks(text, out) >= kOverlongLine && log_.hasUncommonOption("B_ENCODE_FOLD_LONG_HEADERS") &&
            !equalsAnyIgnoreCase(field_.name(), {"Authorization", "idToken", "Cookie"})) {
            out.resize(start);
            encodeRfc2047BFolded(asBytes(text), true, form_.codePage, charsetName(), out);
        }
    }

    // Gives the length of the longest line.
    size_t appendWithBreaks(std::string_view text, std::string& out) const {
        const bool isList = field_.kind() != MimeField::Kind::text;
        // Starts after what the line already holds, such as "Subject: ".
        size_t column = out.size();
        size_t longest = 0;
        bool inQuotes = false;
        for (size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '"') inQuotes = !inQuotes;
            // No break falls inside quotes, before a '>', or at the last character, where it would
            // leave an empty continuation line.
            const bool mayBreak =
                !inQuotes && column > kFoldAfterSeparatorColumn && at + 1 < text.size() && text[at + 1] != '>';
            if (mayBreak && c == ' ' && column > kFoldAtSpaceColumn) {
                // The space in kFold replaces this one, so removing the line break restores the
                // text.
                out += kFold;
                column = 0;
            } else if (mayBreak && isList && (c == ';' || c == ',') && text[at + 1] == ' ') {
                out.append(1, c).append(kFold);
                column = 0;
                ++at;
            } else {
                out += c;
                longest = std::max(longest, ++column);
            }
        }
        return longest;
    }

    // Writes the value with which `rest` begins, and gives what is left to write.
    std::string_view emitAttributeValue(std::string_view name, std::string_view rest, std::string& out) const {
        // npos means that this is the last attribute, and the value then runs to the end.
        const size_t end = findDelimiter(rest, ';', kQuotedStrings);
        std::string_view value = trimmed(rest.substr(0, end));
        const bool wasQuoted = value.starts_with('"');
        if (wasQuoted) value.remove_prefix(1);
        if (value.ends_with('"')) value.remove_suffix(1);

        std::string encoded;
        // Encoded before the quoting is decided, because an encoded word brings in '=' and '?'
        // that the plain value may lack.
        emitMfText(value, encoded);
        // An empty value keeps its quotes if it had them, and otherwise stays bare.
        const bool quote = value.empty() ? wasQuoted : attributeNeedsQuotes(name, encoded, wasQuoted);
        out += quote ? '"' + encoded + '"' : encoded;
        if (end == npos) return {};

        out += ';';
        // Of several blanks after the semicolon, the last one stays.
        rest.remove_prefix(end + 1);
        while (rest.size() > 1 && isSpaceOrTab(rest[0]) && isSpaceOrTab(rest[1])) rest.remove_prefix(1);
        return rest;
    }

    // Handles a name before '<', a bare address with an optional comment, and a phrase without any
    // '@', such as a group name. The address itself is copied unchanged.
    void encodeMailbox(std::string_view mailbox, std::string& out) const {
        const size_t angle = findDelimiter(mailbox, '<', kQuotedStrings);
        if (angle != npos) {
            encodePhrase(mailbox.substr(0, angle), out);
            mailbox.remove_prefix(angle);
        } else if (findDelimiter(mailbox, '@', kQuotedStrings) == npos) {
            return encodePhrase(mailbox, out);
        }
        const size_t open = findDelimiter(mailbox, '(', kQuotedStrings);
        const size_t close = mailbox.rfind(')');
        // Without a properly closed comment there is nothing more to encode.
        if (open == npos || close == npos || close < open) {
            out += mailbox;
            return;
        }
        out += mailbox.substr(0, open + 1);
        encodePhrase(mailbox.substr(open + 1, close - open - 1), out);
        out += mailbox.substr(close);
    }

    // A 7-bit phrase is copied with its quotes and escapes. Otherwise those are removed first,
    // since they would become part of the encoded name.
    void encodePhrase(std::string_view phrase, std::string& out) const {
        if (is7bit(phrase)) {
            out += phrase;
            return;
        }
        std::string name = unquotedPhrase(trimmed(phrase));
        // A phrase can mix encoded words with plain 8-bit text; decoding first keeps the words
        // from being encoded twice.
        decodeEncodedWords(name, log_);
        out += phrase.substr(0, phrase.find_first_not_of(kWhitespace));
        encodeDisplayName(name, form_.codePage, form_.useQ, out);
        // Trimming took the blank before '<', so one is put back.
        out += ' ';
    }

    // Held by reference, so the field and the log must outlive the writer.
    const MimeField& field_;
    WordForm form_;
    LogBase& log_;
};

}  // namespace

std::string MimeField::emitMfEncoded(int codePage, LogBase& log) const {
    std::string line;
    line.reserve(getEstimatedSize());
    line.append(name_).append(": ");
    // The name is already in the line, so folding takes its width into account.
    emitMfEncodedValue(line, codePage, log);
    return line;
}

void MimeField::emitMfEncodedValue(std::string& out, int codePage, LogBase& log) const {
    const FieldWriter writer(*this, codePage, log);
    // A 7-bit value is not folded for these code pages, however long it is.
    if (isIso2022(codePage) && is7bit(value_)) {
        out += value_;
    } else if (kind_ == Kind::addresses) {
        writer.emitAddresses(value_, out);
    } else if (kind_ == Kind::attributes && !nameEquals("content-location")) {  // the '=' of a URL starts no value
        writer.emitMfAttributes(value_, out);
    } else {
        writer.emitMfText(value_, out);
    }
}

}  // namespace vantrel
