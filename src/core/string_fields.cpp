/*
 * Finds one field of a delimited record by walking its delimiters, then reads or edits the bytes
 * at that place. locateField turns an index into a start and length, which the functions for a
 * single field share; findDelimiter decides which delimiters count under the given quoting. Edits
 * work on the raw field, and quotes and escapes are resolved just when a field is read.
 */
#include "core/string_fields.h"

#include <algorithm>
#include <optional>

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr size_t kMaxFieldIndex = 10'000'000;
constexpr size_t kMaxSettableFieldIndex = 1'000'000;

struct FieldRange {
    size_t start;
    size_t length;
};

std::optional<FieldRange> locateField(std::string_view record, size_t index, char delimiter, Quoting quoting) {
    if (record.empty() || index > kMaxFieldIndex) return std::nullopt;
    size_t start = 0;
    for (; index > 0; --index) {
        const size_t at = findDelimiter(record, delimiter, quoting, start);
        if (at == npos) return std::nullopt;
        // The next search starts right after the delimiter. In "a,bb,c" index 1 gives start 2 and
        // length 2; a delimiter at the very end is followed by one more, empty field.
        start = at + 1;
    }
    const size_t end = std::min(findDelimiter(record, delimiter, quoting, start), record.size());
    return FieldRange{start, end - start};
}

}  // namespace

size_t countFields(std::string_view record, char delimiter, Quoting quoting) {
    if (record.empty()) return 0;
    size_t count = 1;
    for (size_t at = 0; (at = findDelimiter(record, delimiter, quoting, at)) != npos; ++at) ++count;
    return count;
}

// Copies runs of plain bytes between the quotes and escapes. For "a""b" with its outer quotes, the
// first quote opens, the doubled one ends the run a, and the last one closes, which gives a"b.
void appendUnquotedField(std::string& out, std::string_view field, Quoting quoting) {
    bool inQuotes = false;
    size_t runStart = 0;
    for (size_t at = 0; at < field.size(); ++at) {
        const bool isEscape = quoting.escapes && field[at] == '\\';
        if (!isEscape && !(quoting.quotes && field[at] == '"')) continue;
        out.append(field, runStart, at - runStart);
        // The next run begins with the byte after the escape or quote, so when that byte is
        // skipped by the loop below it is still copied, whatever it is.
        runStart = at + 1;
        if (isEscape || (inQuotes && field.substr(runStart).starts_with('"'))) {
            ++at;  // The next byte is plain content.
        } else {
            inQuotes = !inQuotes;
        }
    }
    out.append(field, runStart);
}

bool getDelimitedField(std::string_view record, size_t index, char delimiter, Quoting quoting, std::string& out) {
    // `out` is emptied before the record is read, so `record` must not be a view of it. A missing
    // field leaves `out` empty.
    out.clear();
    const auto field = locateField(record, index, delimiter, quoting);
    if (field) appendUnquotedField(out, record.substr(field->start, field->length), quoting);
    return field.has_value();
}

bool setDelimitedField(std::string& record, size_t index, char delimiter, Quoting quoting, std::string_view value) {
    // Bounds the number of delimiters that one call can append.
    if (index > kMaxSettableFieldIndex) return false;
    if (const auto field = locateField(record, index, delimiter, quoting)) {
        record.replace(field->start, field->length, value);
    } else if (index == 0 && value.empty()) {
        record += delimiter;  // An empty record would have no fields at all.
    } else {
        // A missing field means that `index` exceeds the number of delimiters, so the subtraction
        // below cannot wrap. Setting index 4 of "a,b" to x finds 1 delimiter, adds 3 and gives
        // "a,b,,,x".
        const size_t delimiters = record.empty() ? 0 : countFields(record, delimiter, quoting) - 1;
        record.append(index - delimiters, delimiter).append(value);
    }
    return true;
}

bool removeDelimitedField(std::string& record, size_t index, char delimiter, Quoting quoting) {
    const auto field = locateField(record, index, delimiter, quoting);
    // Takes one delimiter along with the field: the one before it, or for field 0 the one after
    // it. Removing field 1 of "a,bb,c" erases 3 bytes from offset 1 and leaves "a,c"; erase clamps
    // the length when field 0 is the only one.
    if (field) record.erase(index == 0 ? 0 : field->start - 1, field->length + 1);
    return field.has_value();
}

bool insertDelimitedField(std::string& record, size_t index, char delimiter, Quoting quoting) {
    if (record.empty() || index > kMaxFieldIndex) return false;
    const auto field = locateField(record, index, delimiter, quoting);
    // A single delimiter is added however far `index` lies past the end: "a,b" becomes "a,,b" for
    // index 1 and "a,b," for index 9.
    record.insert(field ? field->start : record.size(), 1, delimiter);
    return true;
}

bool changeDelimiter(std::string& record, char from, char to, Quoting quoting) {
    if (record.empty()) return false;
    if (from == to) return true;
    std::string result;
    for (const std::string_view field : split(record, from, quoting)) {
        // Going from ',' to ';', the record a;b,c becomes "a;b";c, so that the old content is not
        // taken for a delimiter.
        const std::string_view quote = findDelimiter(field, to, quoting) == npos ? "" : "\"";
        result.append(quote).append(field).append(quote).push_back(to);
    }
    // The loop puts the new delimiter after every field, so the last one is surplus.
    result.pop_back();
    record = std::move(result);
    return true;
}

}  // namespace vantrel
