import csv
import io

import pytest
from support import configured
from vantrel2 import Csv

ROWS = [["name", "note", "n"], ["Zoë", 'say "hi", twice', "2"], ["ann", "two\r\nlines;", ""], ["Bob", "", "1"]]


def written(rows, **dialect):
    text = io.StringIO()
    csv.writer(text, **dialect).writerows(rows)
    return text.getvalue()


def loaded(text, **properties):
    table = configured(Csv(), **properties)
    assert table.LoadFromString(text)
    return table


def read_back(table, **dialect):
    return list(csv.reader(io.StringIO(table.SaveToString(), newline=""), **dialect))


@pytest.mark.parametrize("delimiter", ",;")
def test_reads_what_python_writes_and_finds_the_delimiter(delimiter):
    table = loaded(written(ROWS, delimiter=delimiter) + "\r\n", HasColumnNames=True)
    assert (table.Delimiter, table.NumRows, table.NumColumns) == (delimiter, 3, 3)
    assert [[table.GetCellByName(row, name) for name in ROWS[0]] for row in range(3)] == ROWS[1:]
    assert table.GetCell(0, 9) == "" and table.LastMethodSuccess
    assert table.GetCell(9, 0) == "" and not table.LastMethodSuccess
    assert table.GetCellByName(0, "Name") == "" and "Column not found." in table.LastErrorText


def test_python_reads_what_was_built_cell_by_cell():
    table = Csv()
    for column, name in enumerate(ROWS[0]):
        assert table.SetColumnName(column, name)
        for row in reversed(range(3)):
            assert table.SetCellByName(row, name, ROWS[row + 1][column])
    assert read_back(table) == ROWS
    table.Delimiter = ";"
    assert read_back(table, delimiter=";") == ROWS and table.GetIndex("n") == 2


def test_sorting_and_reshaping():
    table = loaded(written(ROWS), HasColumnNames=True)
    assert table.SortByColumn("name", True, False) and table.DeleteColumnByName("note") and table.InsertColumn(0)
    assert table.DeleteRow(2) and not table.DeleteRow(2)
    assert read_back(table) == [["", "name", "n"], ["", "ann", ""], ["", "Bob", "1"]]
    assert table.RowMatches(1, "*bob*", False) and table.GetIndex("n") == 2


@pytest.mark.parametrize("option, text", [("QuotedCells", '"a\\"b","c"\n'), ("UnquotedCells", '"a\\"b",c\n')])
def test_rewriting_cells(option, text):
    assert loaded('"a""b","c"', Crlf=False, UncommonOptions=option).SaveToString() == text


def test_files(tmp_path):
    path, table, copy = tmp_path / "table.csv", loaded(written(ROWS)), Csv()
    assert table.SaveFile(str(path)) and path.read_bytes() == written(ROWS).encode("cp1252")
    assert table.SaveFile2(str(path), "utf-8") and copy.LoadFile2(str(path), "utf-8") and read_back(copy) == ROWS
    path.write_bytes(written(ROWS).encode("utf-16"))
    assert copy.LoadFile(str(path)) and read_back(copy) == ROWS
