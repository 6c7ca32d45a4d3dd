/*
 * Turns a tree into JSON text in one recursive walk that appends to the caller's string. The walk
 * decides on commas, line breaks and omitted members, and puts its pieces through a cursor over
 * the string. While it runs, the string is longer than the text and ends in unused room, so it
 * must not be read until the emitter is destroyed and trims it. Substitution works on a copy of a
 * string, so the tree stays as it is.
 */
#include "json/json_emitter.h"

#include <algorithm>
#include <cstring>

#include "core/ascii.h"
#include "core/hash_map.h"
#include "json/json_node.h"

namespace vantrel {
namespace {

constexpr size_t kIndentWidth = 2;

// Appends to a string through a cursor, which costs far less per piece than std::string::append.
class Appender {
public:
    // The limit starts at the cursor, so the first piece that has any bytes calls grow.
    explicit Appender(std::string& out) : out_(out), start_(out.size()), at_(out.data() + start_), limit_(at_) {}
    Appender(const Appender&) = delete;
    ~Appender() { out_.resize(size()); }

    size_t size() const { return static_cast<size_t>(at_ - out_.data()); }
    // Takes an offset and not a pointer, since grow may have moved the buffer in the meantime.
    void cutBackTo(size_t size) { at_ = out_.data() + size; }

    void put(char c) { *claim(1) = c; }
    void put(std::string_view text) { std::memcpy(claim(text.size()), text.data(), text.size()); }
    void putSpaces(size_t count) { std::memset(claim(count), ' ', count); }
    void putQuoted(std::string_view text) {
        char* const room = claim(text.size() + 2);
        room[0] = room[text.size() + 1] = '"';
        std::memcpy(room + 1, text.data(), text.size());
    }

private:
    char* claim(size_t count) {
        if (count > static_cast<size_t>(limit_ - at_)) grow(count);
        return std::exchange(at_, at_ + count);
    }

    // The string keeps its capacity growing geometrically; only the next stretch is cleared for use.
    [[gnu::noinline]] void grow(size_t count) {
        constexpr size_t kMinStep = 256;
        constexpr size_t kMaxStep = 64 * 1024;
        const size_t used = size();
        // A piece of 10 bytes that comes after 1,000 written ones makes the string 1,010 longer
        // than the text so far.
        out_.resize(used + count + std::clamp(used - start_, kMinStep, kMaxStep));
        // Resizing may have moved the buffer, so both pointers are taken anew.
        at_ = out_.data() + used;
        limit_ = out_.data() + out_.size();
    }

    std::string& out_;
    const size_t start_;
    char* at_;
    char* limit_;
};

bool isTypedMarker(std::string_view text) {
    return (text.starts_with("{$i.") || text.starts_with("{$b.")) && text.ends_with('}');
}

size_t skipDigits(std::string_view text, size_t at) {
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
}

// A number in the JSON grammar, or one of the three bare words.
bool isBareScalar(std::string_view text) {
    if (text == "true" || text == "false" || text == "null") return true;
    size_t at = text.starts_with('-') ? 1 : 0;
    const size_t digits = at;
    at = skipDigits(text, at);
    // Refuses "-", which has no digit, and "01", where more digits follow a zero; "0" and "0.5"
    // pass.
    if (at == digits || (text[digits] == '0' && at > digits + 1)) return false;
    if (at < text.size() && text[at] == '.') {
        const size_t fraction = ++at;
        at = skipDigits(text, at);
        if (at == fraction) return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        if (++at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const size_t exponent = at;
        at = skipDigits(text, at);
        if (at == exponent) return false;
    }
    // Anything left over, such as the comma in "1,2", makes it no number.
    return at == text.size();
}

class Emitter {
public:
    Emitter(const _vnJsonEmitParams& params, std::string& out) : params_(params), out_(out) {}

    void writeObject(const _vnJsonObject& object, size_t level) {
        out_.put('{');
        bool first = true;
        for (const _vnJsonMember& member : object.members()) {
            if (member.value.isMissing()) continue;
            // Taken before the comma, so that cutting back removes comma, line break and name
            // together. With omitEmpty, {"a":"","b":1} becomes {"b":1}, as first is still true
            // when b is reached.
            const size_t memberStart = out_.size();
            if (!first) out_.put(',');
            newLine(level + 1);
            out_.putQuoted(member.name.stored());
            out_.put(':');
            if (!params_.compact) out_.put(' ');
            // writeValue must stay on the left, as it has to run whether or not empty members are
            // omitted.
            if (writeValue(member.value, level + 1) || !params_.omitEmpty) {
                first = false;
            } else {
                out_.cutBackTo(memberStart);
            }
        }
        if (object.hasMemberList()) newLine(level);
        out_.put('}');
    }

    void writeArray(const _vnJsonArray& array, size_t level) {
        out_.put('[');
        bool first = true;
        for (const _vnJsonValue& item : array.items()) {
            if (!std::exchange(first, false)) out_.put(',');
            newLine(level + 1);
            writeValue(item, level + 1);
        }
        newLine(level);
        out_.put(']');
    }

    void newLine(size_t level) {
        if (params_.compact) return;
        if (params_.crlf) out_.put('\r');
        out_.put('\n');
        out_.putSpaces(level * kIndentWidth);
    }

private:
    // These return false when what they wrote counts as empty.
    bool writeValue(const _vnJsonValue& value, size_t level) {
        if (const JsonText* scalar = value.scalar()) return writeScalar(*scalar);
        if (const _vnJsonObject* object = value.object()) {
            writeObject(*object, level);
            // Counts the members held, not those written: with omitEmpty, {"a":{"b":""}} becomes
            // {"a":{}}, since the inner object still has a member.
            return object->size() > 0;
        }
        // What is neither scalar nor object must be an array here; writeObject skips missing
        // values before they get this far.
        writeArray(*value.array(), level);
        return value.array()->size() > 0;
    }

    bool writeScalar(const JsonText& scalar) {
        const std::string_view text = scalar.stored();
        if (!scalar.isQuoted()) {
            out_.put(text);
            return true;
        }
        if (params_.varSubs) return writeSubstituted(text);
        out_.putQuoted(text);
        return !text.empty();
    }

    // The marker test looks at the stored text, the scalar test at the substituted one: a {$i.n}
    // that becomes 42 is written bare, one that becomes 4x in quotes.
    [[gnu::noinline]] bool writeSubstituted(std::string_view stored) {
        std::string text(stored);
        substituteVars(text, *params_.varSubs, ValueEscaping::Json);
        // A substituted text that is no number or bare word keeps its quotes, so it cannot add members.
        if (isTypedMarker(stored) && isBareScalar(text)) {
            out_.put(text);
        } else {
            out_.putQuoted(text);
        }
        return !text.empty();
    }

    const _vnJsonEmitParams& params_;
    Appender out_;
};

}  // namespace

void emitObject(const _vnJsonObject& object, const _vnJsonEmitParams& params, std::string& out) {
    Emitter emitter(params, out);
    emitter.writeObject(object, 0);
    // Ends indented text with a line break; in compact form newLine writes nothing.
    if (object.hasMemberList()) emitter.newLine(0);
}

void emitArray(const _vnJsonArray& array, const _vnJsonEmitParams& params, std::string& out) {
    Emitter emitter(params, out);
    emitter.writeArray(array, 0);
    emitter.newLine(0);
}

}  // namespace vantrel
