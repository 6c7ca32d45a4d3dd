/*
 * Turns text the server has sent into values for the callers of the engine, with no state kept
 * between calls. A LIST line is read strictly from left to right, since each part starts where the
 * one before it ended. Quota lines pass through three helpers: one cuts them into tokens, one
 * picks and cleans a member, and one writes the JSON string. The thread converter instead copies
 * the answer byte by byte and keeps a stack of open lists to place its commas.
 */
#include "mail/imap/imap_answers.h"

#include <bit>
#include <vector>

#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/utf.h"
#include "mail/imap/imap_values.h"
#include "text/charset/utf7.h"

namespace vantrel {
namespace {

// Up to 200 lists may be open at once and the 201st fails, so the answer of a server cannot make
// the level stack or the nesting of the JSON grow without bound.
constexpr size_t kMaxThreadDepth = 200;

void skipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && isWhitespace(text[pos])) ++pos;
}

void appendJsonValue(std::string& json, std::string_view token) {
    if (token.find('"') != token.npos) {
        json += token;
        return;
    }
    json += '"';
    for (const char c : token) {
        if (c == '\\' || c == '"') json += '\\';
        // JSON allows no raw byte below 0x20 inside a string, so such bytes are dropped here
        // rather than written as escapes.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        json += c;
    }
    json += '"';
}

/// Splits at single blanks; a double-quoted span and a backslash with its next byte stay in one token.
std::vector<std::string> quotaTokens(std::string_view line) {
    // Starting with one empty token means the result is never empty. Two blanks in a row leave an
    // empty token between them, which shifts the positions that composeQuotaJson relies on.
    std::vector<std::string> tokens(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' && !quoted) {
            tokens.emplace_back();
            continue;
        }
        if (c == '"') quoted = !quoted;
        tokens.back() += c;
        // The byte after a backslash is taken without being looked at, so an escaped quote does
        // not switch `quoted`.
        if (c == '\\' && i + 1 < line.size()) tokens.back() += line[++i];
    }
    return tokens;
}

/// A quoted value of QUOTA JSON keeps its quotes; a value with a backslash or control byte is escaped for JSON.
void appendQuotaMember(std::string& json, std::string_view name, std::string_view value, bool number) {
    json += '"';
    json += name;
    json += "\":";
    const std::string_view unquoted =
        value.size() >= 2 && value.front() == '"' && value.back() == '"' ? value.substr(1, value.size() - 2) : value;
    // A bare 512 is written as a JSON number; anything that is not a plain decimal goes on as a
    // string.
    if (number && !value.empty() && isDecimalNumber(value)) {
        json += value;
        return;
    }
    // With every quote removed, appendJsonValue takes its second branch and adds exactly one pair
    // of quotes itself.
    std::string clean;
    for (const char c : unquoted) {
        if (c != '"') clean += c;
    }
    appendJsonValue(json, clean);
}

}  // namespace

ImapMailbox parseListLine(std::string_view line, std::string& separator, LogBase& log) {
    LogContextExitor context(log, "processListLine");
    if (log.verbose()) log.LogData("listLine", line);
    ImapMailbox entry;
    size_t pos = 0;
    skipBlanks(line, pos);
    if (pos < line.size() && line[pos] == '(') {
        const size_t close = line.find(')', pos);
        // For "(\A \B)" the closing parenthesis is at 6, which gives 6 - 0 - 1 = 5 bytes of flags.
        // Without a closing one, the rest of the line counts as flags.
        const std::string_view flags = line.substr(pos + 1, (close == line.npos ? line.size() : close) - pos - 1);
        pos = close == line.npos ? line.size() : close + 1;
        size_t start = 0;
        while (start <= flags.size()) {
            size_t end = flags.find_first_of(" \t\r\n", start);
            if (end == flags.npos) end = flags.size();
            const std::string_view flag = flags.substr(start, end - start);
            if (!flag.empty() && !entry.hasFlag(flag)) entry.flags.emplace_back(flag);
            start = end + 1;
        }
    }
    skipBlanks(line, pos);
    std::string delimiter;
    if (pos < line.size() && line[pos] == '"') {
        ImapScanner in(line, pos);
        if (auto text = in.readString()) delimiter = *text;
        pos = in.pos();
    } else {
        const size_t end = line.find_first_of(" \t", pos);
        delimiter = line.substr(pos, (end == line.npos ? line.size() : end) - pos);
        pos = end == line.npos ? line.size() : end;
    }
    // NIL, the server's word for no hierarchy, has three characters, so it leaves the caller's
    // separator as it was.
    if (delimiter.size() == 1) separator = delimiter;
    skipBlanks(line, pos);
    std::string name;
    if (pos < line.size() && (line[pos] == '"' || line[pos] == '{')) {
        ImapScanner in(line, pos);
        if (auto text = in.readString()) name = *text;
    } else {
        name = trimmedRight(line.substr(pos), " \t\r\n");
    }
    // One trailing slash goes, so "Archive/" and "Archive" give the same name.
    if (name.ends_with('/')) name.pop_back();
    if (log.verbose()) log.LogData("mailboxName", name);
    // In the mailbox form of UTF-7 an encoded stretch starts with "&", so a name without one is
    // kept as it is.
    if (name.find('&') != name.npos) {
        DataBuffer utf16;
        (void)decodeUtf7(asBytes(name), utf16, Utf7Variant::mailbox);
        name = utf16BytesToUtf8(utf16.view(), std::endian::little);
        if (log.verbose()) log.LogData("nameAfterConversion", name);
    }
    entry.name = std::move(name);
    return entry;
}

void composeQuotaJson(std::string_view response, std::string& json, LogBase& log) {
    LogContextExitor context(log, "composeQuotaJson");
    if (log.verbose()) log.LogData("rawResponse", response);
    json = "{";
    bool first = true;
    size_t start = 0;
    while (start < response.size()) {
        size_t end = response.find_first_of("\r\n", start);
        if (end == response.npos) end = response.size();
        const std::string_view line = response.substr(start, end - start);
        start = end + 1;
        // This prefix also fits "* QUOTAROOT"; tokens[1] tells the two apart below.
        if (!line.starts_with("* QUOTA")) continue;
        std::vector<std::string> tokens = quotaTokens(line);
        if (tokens.size() < 4) continue;
        if (!first) json += ',';
        first = false;
        appendJsonValue(json, tokens[1]);
        json += ":{";
        if (tokens[1] == "QUOTAROOT") {
            appendQuotaMember(json, "mailbox", tokens[2], false);
            json += ',';
            appendQuotaMember(json, "root", tokens[3], false);
        } else if (tokens[1] == "QUOTA" && tokens.size() >= 6) {
            // "* QUOTA main (STORAGE 10 512)" has six tokens, with the parentheses stuck to the
            // fourth and sixth. They must go before the number test, or "512)" would be written as
            // a string.
            removeCharOccurances(tokens[3], '(');
            removeCharOccurances(tokens[5], ')');
            appendQuotaMember(json, "root", tokens[2], false);
            json += ',';
            appendQuotaMember(json, "resource", tokens[3], false);
            json += ',';
            appendQuotaMember(json, "used", tokens[4], true);
            json += ',';
            appendQuotaMember(json, "max", tokens[5], true);
        }
        json += '}';
    }
    json += '}';
    if (log.verbose()) log.LogData("jsonReturnValue", json);
}

// "(2)(3 6 (4 5))" becomes {"threads":[[2],[3,6,[4,5]]]}. After a failure `json` holds the part
// written so far, so it is of use only when the result is true.
bool threadToJson(std::string_view text, std::string& json, LogBase& log) {
    json = "{\"threads\":[";
    // One entry for each open list, true until something is written in it. An empty stack means
    // the top level, where `firstThread` has that role.
    std::vector<bool> firstAtLevel;
    bool firstThread = true;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '(') {
            if (firstAtLevel.empty()) {
                if (!firstThread) json += ',';
                firstThread = false;
            } else {
                // A nested list is an element of its parent, so the parent's comma is settled
                // before the new level is pushed.
                if (!firstAtLevel.back()) json += ',';
                firstAtLevel.back() = false;
            }
            if (firstAtLevel.size() >= kMaxThreadDepth) return log.fail("THREAD answer nested too deep.");
            firstAtLevel.push_back(true);
            json += '[';
            ++i;
        } else if (c == ')') {
            if (firstAtLevel.empty()) return log.fail("Unbalanced parenthesis in THREAD answer.");
            firstAtLevel.pop_back();
            json += ']';
            ++i;
        } else if (c == ' ' || c == '\r' || c == '\n') {
            ++i;
        } else if (isDigit(c) && !firstAtLevel.empty()) {
            const size_t start = i;
            while (i < text.size() && isDigit(text[i])) ++i;
            if (!firstAtLevel.back()) json += ',';
            firstAtLevel.back() = false;
            json.append(text, start, i - start);
        } else if (firstAtLevel.empty()) {
            // Outside any list, other bytes are skipped, which is how the "* THREAD" in front gets
            // past.
            ++i;
        } else {
            return log.fail("Unexpected character in THREAD answer.");
        }
    }
    if (!firstAtLevel.empty()) return log.fail("Unexpected end of string.");
    json += "]}";
    return true;
}

}  // namespace vantrel
