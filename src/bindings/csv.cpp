/*
 * Builds the Python type for a table of delimited text. The table and its format flags live in the
 * grid member of ClsCsv, and loading, cell access, sorting and saving work on that one grid. A
 * script sets the format first, loads or fills the table, edits it by row and column, and saves
 * it. Columns can be addressed by number or, where they have names, by name.
 */
#include "api/text/cls_csv.h"
#include "frame/binding.h"

namespace vantrel {

// The entries with two member pointers reach through the object into its grid and bind the flag
// there, with no accessor in between. HasColumnNames moves the row numbers: in a text of three
// lines the first becomes the names, NumRows is 2 and row 0 is the second line. Rows may differ in
// length, so GetNumCols asks about one row, while NumColumns goes by the names or the first row. A
// script that deletes several rows should go from the highest number down, since a removal shifts
// those behind it.
const PythonType csvType = type<ClsCsv>("Csv", "A table of delimited text. Rows and columns count from 0.", {logMembers(), optionMembers()}, {
    field<&ClsCsv::grid, &_vnGrid::autoTrim>("AutoTrim", "Whether cells are read without the white space around them."),
    field<&ClsCsv::grid, &_vnGrid::crlf>("Crlf", "Whether saved lines end in CR LF, or else LF."),
    field<&ClsCsv::grid, &_vnGrid::escapeBackslash>("EscapeBackslash", "Whether a backslash escapes the next character."),
    field<&ClsCsv::grid, &_vnGrid::hasColumnNames>("HasColumnNames", "Whether the first line names the columns."),
    property<&ClsCsv::get_Delimiter, &ClsCsv::put_Delimiter>("Delimiter", "The character between cells. Until it is set, loading chooses a comma or a semicolon."),
    property<&ClsCsv::get_EnableQuotes, &ClsCsv::put_EnableQuotes>("EnableQuotes", "Whether double quotes group a cell."),
    property<&ClsCsv::get_NumColumns>("NumColumns", "The number of column names, or else of cells in the first row."),
    property<&ClsCsv::get_NumRows>("NumRows", "The number of rows, without the column names."),

    action<&ClsCsv::LoadFile>("LoadFile(path)", "Loads an ANSI file, or one with a byte-order mark."),
    action<&ClsCsv::LoadFile2>("LoadFile2(path, charset)", "Loads a file in a charset."),
    action<&ClsCsv::LoadFromString>("LoadFromString(text)", "Loads a text."),
    action<&ClsCsv::SaveFile>("SaveFile(path)", "Writes the table as an ANSI file."),
    action<&ClsCsv::SaveFile2>("SaveFile2(path, charset)", "Writes the table in a charset."),
    action<&ClsCsv::SaveToString>("SaveToString()", "The table as text."),

    action<&ClsCsv::GetCell>("GetCell(row, column)", "The text of a cell."),
    action<&ClsCsv::GetCellByName>("GetCellByName(row, name)", "The text of a cell in a named column."),
    action<&ClsCsv::SetCell>("SetCell(row, column, value)", "Sets a cell, adding rows and cells as needed."),
    action<&ClsCsv::SetCellByName>("SetCellByName(row, name, value)", "Sets a cell in a named column."),
    action<&ClsCsv::GetColumnName>("GetColumnName(column)", "The name of a column."),
    action<&ClsCsv::SetColumnName>("SetColumnName(column, name)", "Names a column."),
    query<&ClsCsv::GetIndex>("GetIndex(name)", "The column with this name, or -1."),
    query<&ClsCsv::GetNumCols>("GetNumCols(row)", "The number of cells in a row."),
    action<&ClsCsv::RowMatches>("RowMatches(row, pattern, caseSensitive)", "Whether a row's line matches a pattern with *."),

    action<&ClsCsv::DeleteColumn>("DeleteColumn(column)", "Removes a column."),
    action<&ClsCsv::DeleteColumnByName>("DeleteColumnByName(name)", "Removes a named column."),
    action<&ClsCsv::DeleteRow>("DeleteRow(row)", "Removes a row."),
    action<&ClsCsv::InsertColumn>("InsertColumn(column)", "Inserts an empty column."),
    action<&ClsCsv::SortByColumn>("SortByColumn(name, ascending, caseSensitive)", "Sorts the rows by a named column."),
    action<&ClsCsv::SortByColumnIndex>("SortByColumnIndex(column, ascending, caseSensitive)", "Sorts the rows by a column."),
});

}  // namespace vantrel
