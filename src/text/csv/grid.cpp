/*
 * Keeps a CSV table as unparsed lines and finds the cells only when they are asked for. Reads go
 * through fieldEnds, which remembers the delimiter positions of the last row scanned; edits
 * rewrite the line and go through rowsToEdit, which discards those positions. The header line is
 * held apart from the rows, with a map from column names to indexes that has to follow its
 * changes. Loading settles the delimiter before any line is split into fields.
 */
#include "text/csv/grid.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_fields.h"
#include "core/string_replace.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

bool isColumn(int column) {
    return column >= 0 && column <= _vnGrid::kMaxColumn;
}

}  // namespace

// The delimiter, and whether it was set explicitly, survive, so a later load still honors
// setDelimiter.
void _vnGrid::clear() {
    header_.clear();
    columns_.clear();
    rowsToEdit().clear();
}

size_t _vnGrid::loadCsvSb(std::string_view text, char suggestedDelimiter, LogBase& log) {
    LogContextExitor context(log, "loadCsvSb");
    if (!explicitDelimiter_) delimiter_ = suggestedDelimiter;
    log.LogData("delimiter", {&delimiter_, 1});
    log.LogDataLong("explicitDelimiter", explicitDelimiter_);

    clear();
    // These are views into the caller's text; only the lines that remain as rows are copied,
    // further down.
    const std::vector<std::string_view> allLines = splitIntoLines(text, quoting());
    log.LogDataLong("lineCount", allLines.size());
    std::span<const std::string_view> lines = allLines;
    if (hasColumnNames && !lines.empty()) {
        header_ = lines.front();
        lines = lines.subspan(1);
        if (!explicitDelimiter_) {
            chooseDelimiter(header_);
            log.LogInfo(delimiter_ == ';' ? "Auto-choosing semicolon for delimiter."
                                          : "Auto-choosing comma for delimiter.");
        }
        // Needs the final delimiter, so it comes after the choice above.
        rebuildColumnMap();
    }

    // Only blank lines at the end are dropped; those between rows remain and keep their row
    // numbers.
    size_t count = lines.size();
    while (count > 0 && isAllWhitespace(lines[count - 1])) --count;
    if (count != lines.size()) log.LogDataLong("numTrailingEmptyRows", lines.size() - count);
    log.LogDataLong("numRows", count);
    // Assigned without rowsToEdit, which is sound because clear has already discarded the
    // remembered positions and no row has been scanned since.
    rows_ = toStrings(lines.first(count));

    if (count > 0 && !explicitDelimiter_ && !hasColumnNames) {
        chooseDelimiter(rows_.front());
        log.LogInfo(delimiter_ == ';' ? "Auto-choosing semi-colon for delimiter" : "Auto-choosing comma for delimiter");
    }
    return count;
}

std::string _vnGrid::save(SaveForm form) const {
    const std::string_view lineEnd = crlf ? "\r\n" : "\n";
    std::string text;
    if (hasColumnNames) text.append(header_).append(lineEnd);
    for (int row = 0; row < getNumRows(); ++row) {
        if (form == SaveForm::raw) {
            text += rows_[row];
        } else {
            // Cells are read with getCell and written anew, so autoTrim affects these forms but
            // not the raw one.
            appendCells(row, form == SaveForm::quotedCells, text);
        }
        text += lineEnd;
    }
    return text;
}

void _vnGrid::setDelimiter(char delimiter) {
    explicitDelimiter_ = true;
    if (delimiter == delimiter_) return;
    constexpr Quoting kQuotesAndEscapes{true, true};
    changeDelimiter(header_, delimiter_, delimiter, kQuotesAndEscapes);
    for (std::string& line : rowsToEdit()) changeDelimiter(line, delimiter_, delimiter, kQuotesAndEscapes);
    // Assigned last, because the conversions above still need the old delimiter.
    delimiter_ = delimiter;
}

int _vnGrid::getNumCols(int row) const {
    return hasRow(row) ? static_cast<int>(fieldEnds(row).size()) : 0;
}

int _vnGrid::getNumHeaderCols() const {
    return static_cast<int>(countFields(header_, delimiter_, quoting()));
}

int _vnGrid::getColumnIndex(std::string_view name) const {
    const auto found = columns_.find(std::string(name));
    return found == columns_.end() ? -1 : found->second;
}

// The result of the field lookup is not tested, so nullopt only means a column outside the
// permitted range.
std::optional<std::string> _vnGrid::getColumnName(int column) const {
    if (!isColumn(column)) return std::nullopt;
    std::string name;
    getDelimitedField(header_, column, delimiter_, quoting(), name);
    return name;
}

bool _vnGrid::setColumnName(int column, std::string_view name) {
    const auto oldName = getColumnName(column);
    if (!oldName) return false;
    const auto old = columns_.find(std::string(trimmed(*oldName)));
    // With a repeated name the map points to the last such column. In "id,name,id", renaming
    // column 0 must leave the entry for column 2 in place.
    if (old != columns_.end() && old->second == column) columns_.erase(old);
    columns_[std::string(name)] = column;
    hasColumnNames = true;
    return setDelimitedField(header_, column, delimiter_, quoting(), asField(name));
}

// Nullopt for a missing row or a negative column, but an empty string for a column past the end of
// the row.
std::optional<std::string> _vnGrid::getCell(int row, int column) const {
    if (!hasRow(row) || column < 0) return std::nullopt;
    std::string cell;
    const std::vector<size_t>& ends = fieldEnds(row);
    if (static_cast<size_t>(column) >= ends.size()) return cell;
    // Each field starts one past the previous delimiter. "a,bc,d" has the ends 1, 4 and 6, so
    // column 1 starts at 2 and is 2 long.
    const size_t start = column == 0 ? 0 : ends[column - 1] + 1;
    appendUnquotedField(cell, std::string_view(rows_[row]).substr(start, ends[column] - start), quoting());
    // Comes after the quotes are removed, so blanks inside quotes are trimmed too.
    if (autoTrim) trim2(cell);
    return cell;
}

bool _vnGrid::setCell(int row, int column, std::string_view value) {
    if (row < 0 || !isColumn(column)) return false;
    // A row beyond the end is created, along with empty rows in between.
    if (!hasRow(row)) rows_.resize(static_cast<size_t>(row) + 1);
    return setDelimitedField(rowsToEdit()[row], column, delimiter_, quoting(), asField(value));
}

bool _vnGrid::deleteCell(int row, int column) {
    return hasRow(row) && column >= 0 && removeDelimitedField(rowsToEdit()[row], column, delimiter_, quoting());
}

template <class Edit>
void _vnGrid::editEveryLine(Edit edit) {
    if (hasColumnNames) {
        edit(header_);
        // The edit may have moved columns, so the old indexes no longer hold.
        rebuildColumnMap();
    }
    for (std::string& line : rowsToEdit()) edit(line);
}

bool _vnGrid::insertColumn(int column) {
    if (column < 0) return false;
    editEveryLine([&](std::string& line) { insertDelimitedField(line, column, delimiter_, quoting()); });
    return true;
}

bool _vnGrid::deleteColumn(int column) {
    if (column < 0) return false;
    editEveryLine([&](std::string& line) { removeDelimitedField(line, column, delimiter_, quoting()); });
    return true;
}

bool _vnGrid::deleteRow(int row) {
    if (!hasRow(row)) return false;
    rowsToEdit().erase(rows_.begin() + row);
    return true;
}

// The pattern is matched against the stored line, including its quotes and delimiters.
bool _vnGrid::rowMatches(int row, std::string_view pattern, bool caseSensitive) const {
    return hasRow(row) && vnMatchesWildcard(rows_[row], pattern, caseSensitive);
}

// Compares cells as text, so "10" comes before "9". Rows too short to have the column get an empty
// key and come first when ascending.
bool _vnGrid::sortByColumn(int column, bool ascending, bool caseSensitive) {
    if (!isColumn(column)) return false;
    struct KeyedLine {
        std::string key;
        std::string line;
    };
    std::vector<KeyedLine> keyed;
    keyed.reserve(rows_.size());
    for (int row = 0; row < getNumRows(); ++row) {
        std::string cell = *getCell(row, column);
        keyed.push_back({caseSensitive ? std::move(cell) : lowerAscii(cell), rows_[row]});
    }
    // Descending order swaps the operands instead of reversing the result, so rows with equal keys
    // keep their order both ways.
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const KeyedLine& a, const KeyedLine& b) {
        return ascending ? a.key < b.key : b.key < a.key;
    });
    std::transform(keyed.begin(), keyed.end(), rowsToEdit().begin(),
                   [](KeyedLine& entry) { return std::move(entry.line); });
    return true;
}

// The row must exist. The returned reference holds only until another row is scanned or the rows
// are edited. The delimiter is not part of the comparison, so whoever changes it must also discard
// the positions. This writes to scanned_ although the method is const, so concurrent reads of one
// grid need a lock.
const std::vector<size_t>& _vnGrid::fieldEnds(int row) const {
    if (scanned_.row == row && scanned_.quoting.quotes == enableQuotes && scanned_.quoting.escapes == escapeBackslash) {
        return scanned_.fieldEnds;
    }
    const std::string& line = rows_[row];
    std::vector<size_t>& ends = scanned_.fieldEnds;
    ends.clear();
    // An empty line has no fields, while "a," has two: the bound includes line.size() to catch the
    // empty last one.
    for (size_t start = 0; !line.empty() && start <= line.size(); start = ends.back() + 1) {
        ends.push_back(std::min(findDelimiter(line, delimiter_, quoting(), start), line.size()));
    }
    scanned_.row = row;
    scanned_.quoting = quoting();
    return ends;
}

// Call this for each edit of existing rows; -1 matches no row, so the next read scans again.
std::vector<std::string>& _vnGrid::rowsToEdit() {
    scanned_.row = -1;
    return rows_;
}

bool _vnGrid::needsQuotes(std::string_view value) const {
    return containsChar(value, delimiter_) || containsAnyOf(value, "\"\r\n");
}

// Turns a"b into "a""b"; a value without delimiter, quote or line break is stored as it is.
std::string _vnGrid::asField(std::string_view value) const {
    std::string field(value);
    if (!needsQuotes(value)) return field;
    replaceAllOccurances(field, "\"", "\"\"");
    return '"' + field + '"';
}

void _vnGrid::appendCells(int row, bool quoteAll, std::string& out) const {
    for (int column = 0; column < getNumCols(row); ++column) {
        std::string cell = *getCell(row, column);
        const std::string_view quote = quoteAll || needsQuotes(cell) ? "\"" : "";
        replaceAllOccurances(cell, "\"", "\\\"");
        if (column > 0) out += delimiter_;
        out.append(quote).append(cell).append(quote);
    }
}

// A tie gives the semicolon, as does a line that has neither character.
void _vnGrid::chooseDelimiter(std::string_view line) {
    delimiter_ = countCharOccurances(line, ',') > countCharOccurances(line, ';') ? ',' : ';';
}

void _vnGrid::rebuildColumnMap() {
    columns_.clear();
    int column = 0;
    for (const std::string_view field : split(header_, delimiter_, quoting())) {
        std::string name;
        appendUnquotedField(name, field, quoting());
        // For a repeated name the last column wins: "id, name,id" maps id to 2 and name to 1.
        columns_[std::string(trimmed(name))] = column++;
    }
}

}  // namespace vantrel
