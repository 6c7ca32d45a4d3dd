// Csv: a table of delimited text.
#pragma once

#include "frame/cls_base.h"
#include "text/csv/grid.h"

namespace vantrel {

// Apart from the quotes flag, the state is all in grid; the methods add call frames, logging,
// charset conversion and lookup by name.
class ClsCsv final : public ClsBase {
public:
    using Text = std::string_view;

    // Writing grid.enableQuotes directly bypasses quotesWereSet_, so a later '|' delimiter would
    // still turn quotes off. put_EnableQuotes makes the choice stick.
    _vnGrid grid;

    bool toText(std::string& out) override;
    std::string get_Delimiter() const;
    void put_Delimiter(Text delimiter);
    bool get_EnableQuotes() const { return grid.enableQuotes; }
    void put_EnableQuotes(bool on);
    int get_NumColumns() const;
    int get_NumRows() const { return grid.getNumRows(); }

    // Here "ansi" is only what applies when the file has no byte order mark.
    bool LoadFile(Text path) { return loadFile("LoadFile", path, "ansi"); }
    bool LoadFile2(Text path, Text charset) { return loadFile("LoadFile2", path, charset); }
    bool LoadFromString(Text text);
    // Saves as ANSI whatever charset the file was loaded from, because that is not kept. SaveFile2
    // is the way to write another one.
    bool SaveFile(Text path) { return saveFile("SaveFile", path, "ansi"); }
    bool SaveFile2(Text path, Text charset) { return saveFile("SaveFile2", path, charset); }
    bool SaveToString(std::string& out);

    bool GetCell(int row, int column, std::string& out);
    bool GetCellByName(int row, Text name, std::string& out);
    bool SetCell(int row, int column, Text value);
    bool SetCellByName(int row, Text name, Text value);
    std::string GetColumnName(int column);
    bool SetColumnName(int column, Text name);
    int GetIndex(Text name);
    int GetNumCols(int row);
    bool RowMatches(int row, Text pattern, bool caseSensitive);

    bool DeleteColumn(int column);
    bool DeleteColumnByName(Text name);
    bool DeleteRow(int row);
    bool InsertColumn(int column);
    bool SortByColumn(Text name, bool ascending, bool caseSensitive);
    bool SortByColumnIndex(int column, bool ascending, bool caseSensitive);

private:
    bool loadFile(Text method, Text path, Text charset);
    bool saveFile(Text method, Text path, Text charset);
    std::string tableText() const;
    /// Logs an unknown name and gives -1.
    int findColumn(Text name) const;
    bool readCell(int row, int column, std::string& out) const;

    // Once put_EnableQuotes has set this it stays true for the life of the object, through later
    // loads as well.
    bool quotesWereSet_ = false;
};

}  // namespace vantrel
