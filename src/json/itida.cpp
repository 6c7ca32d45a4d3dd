/*
 * Produces the text over which an ITIDA signature is made. The input is brought to UTF-8, checked
 * to be one complete object and parsed; then itidaCanonObject and itidaCanonArray call each other
 * through appendValue to walk the tree in document order, adding to a single output string. For
 * example, {"a":{"b":"x"},"c":[1,2]} becomes "A""B""x""C""C""1""C""2".
 */
#include "json/itida.h"

#include "core/charset_sniff.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/unicode_text.h"
#include "json/json_object.h"
#include "text/charset/code_pages.h"
#include "text/charset/encoding_convert.h"

namespace vantrel {
namespace {

DataBuffer asUtf8(ByteView json, LogBase& log) {
    const int codePage = detectBomCodePage(json).value_or(kCodePageUtf8);
    DataBuffer utf8;
    if (codePage == kCodePageUtf8) {
        utf8.append(json);
    } else {
        log.LogInfo("Converting to utf-8...");
        log.LogDataLong("fromCodePage", codePage);
        EncodingConvert().EncConvert(codePage, kCodePageUtf8, json, utf8, log);
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The mark can be there whether or not the text was converted, and it would hide the opening
    // brace from the check that follows.
    if (utf8.text().starts_with(kByteOrderMark)) utf8.removeHead(kByteOrderMark.size());
    return utf8;
}

// The reader makes what it can of any text, but what is left of a damaged document must not be signed.
bool isOneWholeObject(std::string_view text) {
    if (!text.starts_with('{')) return false;
    // The closing brackets still due, innermost last. In {"a":[1]} it grows to "}]" and is empty
    // again at index 8, the last of 9 characters, so the text passes; {}x is refused because
    // something follows.
    std::string closers;
    bool inString = false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            inString = !inString;
        } else if (inString) {
            // Steps over the escaped character, so that \" does not end the string.
            if (c == '\\') ++at;
        } else if (c == '{' || c == '[') {
            closers += c == '{' ? '}' : ']';
        } else if (c == '}' || c == ']') {
            // Never empty here: the text starts with '{', and the loop returns as soon as the last
            // closer is popped.
            if (closers.back() != c) return false;
            closers.pop_back();
            if (closers.empty()) return at + 1 == text.size();
        }
    }
    // The text ended inside a string or with brackets still open.
    return false;
}

void appendQuoted(std::string_view text, std::string& out) {
    out.append("\"").append(text).append("\"");
}

void itidaCanonObject(const JsonObject& object, std::string& out);
void itidaCanonArray(std::string_view name, const JsonArray& array, std::string& out);

template <class Container>
void appendValue(const Container& container, int index, std::string_view arrayName, std::string& out) {
    switch (container.typeAt(index)) {
        case JsonType::Object: return itidaCanonObject(container.objectAt(index).value(), out);
        case JsonType::Array: return itidaCanonArray(arrayName, container.arrayAt(index).value(), out);
        default:
            std::string text = container.stringAt(index).value_or("");
            // Quotes inside a value are escaped again, since quotes are all that separates one
            // value from the next.
            replaceAllOccurances(text, "\"", "\\\"");
            appendQuoted(text, out);
    }
}

void itidaCanonObject(const JsonObject& object, std::string& out) {
    for (int index = 0; index < object.size(); ++index) {
        const std::string name = upperUtf8(object.nameAt(index).value_or(""));
        appendQuoted(name, out);
        appendValue(object, index, name, out);
    }
}

void itidaCanonArray(std::string_view name, const JsonArray& array, std::string& out) {
    for (int index = 0; index < array.size(); ++index) {
        // The name is repeated before each item, in addition to the one that itidaCanonObject
        // wrote for the member. An array directly inside an array is passed an empty name, so its
        // items have none.
        if (!name.empty()) appendQuoted(name, out);
        appendValue(array, index, {}, out);
    }
}

}  // namespace

std::optional<std::string> canonicalizeItidaJson(ByteView json, LogBase& log) {
    DataBuffer utf8 = asUtf8(json, log);
    JsonObject root;
    // The check must stay on the left: the right-hand side moves the buffer away.
    if (!isOneWholeObject(trimmed(utf8.text())) || !root.loadIntoDoc(std::move(utf8), log)) {
        return log.fail("Failed to load ITIDA JSON (1)");
    }
    const bool firstOnly = log.hasUncommonOption("ItidaCanonFirstDoc") && root.findAtPath("documents");
    const std::optional<JsonObject> document = firstOnly ? root.objectOf("documents[0]") : root;
    if (!document) return log.fail("Failed to load ITIDA JSON (2)");
    std::string canonical;
    itidaCanonObject(*document, canonical);
    return canonical;
}

}  // namespace vantrel
