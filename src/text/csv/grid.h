// A table of delimited text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/string_split.h"

namespace vantrel {

class LogBase;

/// Each row stays the line of UTF-8 text that it was loaded as, and cells are cut out of it on demand, so that what is
/// not edited is saved unchanged. Rows and columns count from 0; a negative index is simply one that does not exist.
class _vnGrid {
public:
    enum class SaveForm {
        raw,            ///< rows as they are stored
        quotedCells,    ///< every cell in quotes, and a quote inside it written \"
        unquotedCells,  ///< the same, but only the cells that need quotes
    };

    static constexpr int kMaxColumn = 1'000'000;

    /// Empties the table and keeps the settings.
    void clear();
    /// Returns the number of rows. Unless a delimiter has been set, the first line chooses between ',' and ';'.
    size_t loadCsvSb(std::string_view text, char suggestedDelimiter, LogBase& log);
    /// The header, when there are column names, and the rows.
    std::string save(SaveForm form) const;

    char getDelimiter() const { return delimiter_; }
    /// Rewrites the header and the rows, and ends the automatic choice.
    void setDelimiter(char delimiter);

    int getNumRows() const { return static_cast<int>(rows_.size()); }
    int getNumCols(int row) const;
    int getNumHeaderCols() const;

    /// By the trimmed name, in its exact case; -1 when there is none.
    int getColumnIndex(std::string_view name) const;
    /// Empty for a column that the header lacks.
    std::optional<std::string> getColumnName(int column) const;
    bool setColumnName(int column, std::string_view name);

    /// Nothing for a missing row; empty for a column that the row lacks.
    std::optional<std::string> getCell(int row, int column) const;
    /// Adds rows and cells as needed.
    bool setCell(int row, int column, std::string_view value);
    bool deleteCell(int row, int column);

    bool insertColumn(int column);
    bool deleteColumn(int column);
    bool deleteRow(int row);

    /// Matches the whole line against a pattern with '*' wildcards.
    bool rowMatches(int row, std::string_view pattern, bool caseSensitive) const;
    /// By bytes, or by bytes with ASCII letters in lower case. Equal rows keep their order.
    bool sortByColumn(int column, bool ascending, bool caseSensitive);

    bool autoTrim = false;  ///< cells are read without the whitespace around them
    bool crlf = true;       ///< or else LF ends the lines that are saved
    bool hasColumnNames = false;
    bool escapeBackslash = false;
    bool enableQuotes = true;

private:
    /// Where the fields of the row last read end, so that reading it cell by cell scans it once.
    struct ScannedRow {
        int row = -1;
        Quoting quoting;
        std::vector<size_t> fieldEnds;
    };

    Quoting quoting() const { return {enableQuotes, escapeBackslash}; }
    bool hasRow(int row) const { return row >= 0 && row < getNumRows(); }
    const std::vector<size_t>& fieldEnds(int row) const;
    std::vector<std::string>& rowsToEdit();
    bool needsQuotes(std::string_view value) const;
    std::string asField(std::string_view value) const;
    void appendCells(int row, bool quoteAll, std::string& out) const;
    void chooseDelimiter(std::string_view line);
    void rebuildColumnMap();

    template <class Edit>
    void editEveryLine(Edit edit);

    std::string header_;
    std::unordered_map<std::string, int> columns_;
    std::vector<std::string> rows_;
    char delimiter_ = ',';
    bool explicitDelimiter_ = false;
    mutable ScannedRow scanned_;
};

}  // namespace vantrel
