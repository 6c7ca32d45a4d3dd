/*
 * Loads, edits, queries and saves a table of delimited text whose cells and settings live in grid.
 * Text enters through loadCsvSb, either straight from a string or from file bytes that loadFile
 * has converted, and SaveToString and saveFile both take it out through tableText. The ByName
 * methods and SortByColumn turn a name into an index with findColumn and then go on as their
 * indexed counterparts do. An explicit choice about quotes is remembered, so that a later change
 * of delimiter does not undo it.
 */
#include "api/text/cls_csv.h"

#include "core/charset_sniff.h"
#include "core/cp1252.h"
#include "core/file_io.h"
#include "frame/method_frame.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"

namespace vantrel {

using enum MethodFrame::Header;

// This form is raw whatever the quoting options say; only tableText looks at those.
bool ClsCsv::toText(std::string& out) {
    out = grid.save(_vnGrid::SaveForm::raw);
    return true;
}

std::string ClsCsv::get_Delimiter() const {
    return ansiToUtf8(std::string(1, grid.getDelimiter()));
}

void ClsCsv::put_Delimiter(Text delimiter) {
    const std::string ansi = utf8ToAnsi(delimiter);
    // Text that gives no ANSI character leaves the delimiter as it was. Of longer text only the
    // first character counts: ";," sets ';'.
    if (ansi.empty()) return;
    grid.setDelimiter(ansi.front());
    // Files with bars between their fields rarely quote, and often hold stray quotes.
    if (ansi.front() == '|' && !quotesWereSet_) grid.enableQuotes = false;
}

void ClsCsv::put_EnableQuotes(bool on) {
    grid.enableQuotes = on;
    // Set for either value, so even switching quotes on explicitly keeps a later '|' delimiter
    // from switching them off.
    quotesWereSet_ = true;
}

int ClsCsv::get_NumColumns() const {
    // Header names decide when there are some: five names over a first row of three cells give 5.
    // With no names, row 0 is counted.
    const int named = grid.hasColumnNames ? grid.getNumHeaderCols() : 0;
    return named > 0 ? named : grid.getNumCols(0);
}

bool ClsCsv::LoadFromString(Text text) {
    MethodFrame call(*this, "LoadFromString");
    if (call.log().verbose()) call.log().LogBracketed("csvIn", text);
    grid.loadCsvSb(text, ',', call.log());
    return call.finish(true);
}

bool ClsCsv::SaveToString(std::string& out) {
    MethodFrame call(*this, "SaveToString");
    out = tableText();
    return call.finish(true);
}

bool ClsCsv::GetCell(int row, int column, std::string& out) {
    const MethodFrame call(*this, "GetCell", VersionOnly);
    return readCell(row, column, out);
}

bool ClsCsv::GetCellByName(int row, Text name, std::string& out) {
    MethodFrame call(*this, "GetCellByName", VersionOnly);
    // An unknown name arrives in readCell as -1, which it turns down.
    return call.finish(readCell(row, findColumn(name), out));
}

bool ClsCsv::SetCell(int row, int column, Text value) {
    const MethodFrame call(*this, "SetCell", VersionOnly);
    return grid.setCell(row, column, value);
}

bool ClsCsv::SetCellByName(int row, Text name, Text value) {
    const MethodFrame call(*this, "SetCellByName", VersionOnly);
    return grid.setCell(row, findColumn(name), value);
}

std::string ClsCsv::GetColumnName(int column) {
    const MethodFrame call(*this, "GetColumnName", VersionOnly);
    // A column without a name gives an empty string, just as an empty name would.
    return grid.getColumnName(column).value_or("");
}

bool ClsCsv::SetColumnName(int column, Text name) {
    const MethodFrame call(*this, "SetColumnName", VersionOnly);
    if (!grid.setColumnName(column, name)) return false;
    // Naming a column puts the header in use, so get_NumColumns counts names from here on. A
    // refused name leaves the flag alone.
    grid.hasColumnNames = true;
    return true;
}

int ClsCsv::GetIndex(Text name) {
    const MethodFrame call(*this, "GetIndex", VersionOnly);
    return grid.getColumnIndex(name);
}

int ClsCsv::GetNumCols(int row) {
    const MethodFrame call(*this, "GetNumCols", VersionOnly);
    return grid.getNumCols(row);
}

bool ClsCsv::RowMatches(int row, Text pattern, bool caseSensitive) {
    const MethodFrame call(*this, "RowMatches", VersionOnly);
    return grid.rowMatches(row, pattern, caseSensitive);
}

bool ClsCsv::DeleteColumn(int column) {
    const MethodFrame call(*this, "DeleteColumn", VersionOnly);
    return grid.deleteColumn(column);
}

bool ClsCsv::DeleteColumnByName(Text name) {
    MethodFrame call(*this, "DeleteColumnByName", VersionOnly);
    call.log().LogData("columnName", name);
    const int column = findColumn(name);
    if (column >= 0) call.log().LogDataLong("columnIndex", column);
    return call.finish(grid.deleteColumn(column));
}

bool ClsCsv::DeleteRow(int row) {
    const MethodFrame call(*this, "DeleteRow", VersionOnly);
    return grid.deleteRow(row);
}

bool ClsCsv::InsertColumn(int column) {
    const MethodFrame call(*this, "InsertColumn", VersionOnly);
    return grid.insertColumn(column);
}

bool ClsCsv::SortByColumn(Text name, bool ascending, bool caseSensitive) {
    MethodFrame call(*this, "SortByColumn");
    call.log().LogData("columnName", name);
    call.log().LogDataLong("bAscending", ascending);
    call.log().LogDataLong("bCaseSensitive", caseSensitive);
    const int column = findColumn(name);
    // findColumn has already logged the unknown name, so nothing more is reported here.
    if (column < 0) return call.finish(false);
    call.log().LogDataLong("columnIndex", column);
    return call.finish(grid.sortByColumn(column, ascending, caseSensitive));
}

bool ClsCsv::SortByColumnIndex(int column, bool ascending, bool caseSensitive) {
    MethodFrame call(*this, "SortByColumnIndex");
    call.log().LogDataLong("index", column);
    call.log().LogDataLong("bAscending", ascending);
    call.log().LogDataLong("bCaseSensitive", caseSensitive);
    // Both 0 and kMaxColumn pass. The index is not compared with the width of the loaded table.
    if (column < 0 || column > _vnGrid::kMaxColumn) return call.fail("Invalid column index.");
    return call.finish(grid.sortByColumn(column, ascending, caseSensitive));
}

// method is the name of the public caller, so that the frame is opened as LoadFile or LoadFile2.
bool ClsCsv::loadFile(Text method, Text path, Text charset) {
    MethodFrame call(*this, method);
    // Cleared before reading, so a load that fails does not leave the earlier rows behind.
    grid.clear();
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, call.log())) return call.finish(false);

    std::string text;
    // A byte order mark overrides charset: a file with a UTF-8 mark is read as UTF-8 even through
    // LoadFile, which passes "ansi". If that conversion fails, charset is not tried.
    if (const auto detected = detectBomCodePage(bytes)) {
        if (!setFromDbCodePage(text, *detected, bytes, call.log()))
            return call.fail("Failed to convert from detected code page.");
    } else if (!setFromDbCharsetName(text, charset, bytes, call.log())) {
        call.log().LogData("charset", charset);
        return call.fail("Failed to convert from charset.");
    }
    grid.loadCsvSb(text, ',', call.log());
    return call.finish(true);
}

bool ClsCsv::saveFile(Text method, Text path, Text charset) {
    MethodFrame call(*this, method);
    return call.finish(saveToFileInCharset(tableText(), path, charset, call.log()));
}

std::string ClsCsv::tableText() const {
    using enum _vnGrid::SaveForm;
    // UnquotedCells wins when both options are present; with neither, the raw form is used.
    if (log().hasUncommonOption("UnquotedCells")) return grid.save(unquotedCells);
    return grid.save(log().hasUncommonOption("QuotedCells") ? quotedCells : raw);
}

int ClsCsv::findColumn(Text name) const {
    const int column = grid.getColumnIndex(name);
    if (column < 0) log().LogError("Column not found.");
    return column;
}

bool ClsCsv::readCell(int row, int column, std::string& out) const {
    // A negative column stops here, so the -1 from findColumn does not reach the grid. The row is
    // left to the grid to judge.
    auto cell = column < 0 ? std::nullopt : grid.getCell(row, column);
    // out changes only when the cell exists. An existing empty cell still gives true, with empty
    // text.
    if (cell) out = std::move(*cell);
    return cell.has_value();
}

}  // namespace vantrel
