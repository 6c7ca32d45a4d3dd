"""BinData, Csv, Hashtable, StringArray and StringBuilder."""
import binascii
import csv
import io

import vantrel2
from harness import job
from support import noise


@job("Base64 of 1 MiB, encoding", peer="binascii", floor=6)
def base64_encode(folder):
    raw, data = noise(1 << 20), vantrel2.BinData()
    data.LoadBinary(memoryview(raw))
    return lambda: data.GetEncoded("base64"), lambda: binascii.b2a_base64(raw, newline=False).decode()


@job("Base64 of 1 MiB, decoding", peer="binascii", floor=1.5)
def base64_decode(folder):
    text, data = binascii.b2a_base64(noise(1 << 20), newline=False).decode(), vantrel2.BinData()
    return lambda: data.LoadEncoded(text, "base64") and data.GetBinary(), lambda: binascii.a2b_base64(text)


@job("Loading 20,000 CSV rows", peer="csv", floor=1.0)
def csv_load(folder):
    text = "".join(f'{row},name {row},"a quoted, longer remark",{row * 0.37:.2f},2024-01-01\r\n' for row in range(20_000))

    def ours():
        table = vantrel2.Csv()
        table.LoadFromString(text)
        return table.NumRows, table.GetCell(19_999, 2)

    def theirs():
        rows = list(csv.reader(io.StringIO(text)))
        return len(rows), rows[19_999][2]

    return ours, theirs


@job("Csv, every cell of 20,000 rows", peer="csv")
def csv_cells(folder):
    text = "".join(",".join(f"r{row}c{column}" for column in range(12)) + "\r\n" for row in range(20_000))
    table = vantrel2.Csv()
    table.LoadFromString(text)

    def ours():
        return [[table.GetCell(row, column) for column in range(12)] for row in range(table.NumRows)]

    return ours, lambda: list(csv.reader(io.StringIO(text)))


@job("Csv, sorting 20,000 rows by a column", peer="sorted")
def csv_sort(folder):
    rows = [f"k{row * 7919 % 20_000:05},name {row},{row}" for row in range(20_000)]
    text = "\r\n".join(rows) + "\r\n"

    def ours():
        table = vantrel2.Csv()
        table.LoadFromString(text)
        table.SortByColumnIndex(0, True, True)
        return table.SaveToString()

    def theirs():
        parsed = list(csv.reader(io.StringIO(text)))
        return "".join(",".join(row) + "\r\n" for row in sorted(parsed, key=lambda row: row[0]))

    return ours, theirs


KEYS = [f"key {number}" for number in range(1_000_000)]


@job("Hashtable, a million entries added and looked up", peer="dict")
def hashtable_million(folder):
    def ours():
        table = vantrel2.Hashtable()
        for key in KEYS:
            table.AddStr(key, key)
        return sum(table.LookupStr(key) == key for key in KEYS)

    def theirs():
        table = {}
        for key in KEYS:
            table[key] = key
        return sum(table.get(key) == key for key in KEYS)

    return ours, theirs


@job("StringArray, a million unique strings", peer="set")
def string_array_million(folder):
    def ours():
        array = vantrel2.StringArray()
        array.Unique = True
        for key in KEYS + KEYS[:1000]:
            array.Append(key)
        return array.Count, array.Contains(KEYS[-1])

    def theirs():
        seen, kept = set(), []
        for key in KEYS + KEYS[:1000]:
            if key not in seen:
                seen.add(key)
                kept.append(key)
        return len(kept), KEYS[-1] in seen

    return ours, theirs


@job("StringBuilder, Append and Length in a loop", peer="list")
def string_builder_loop(folder):
    def ours():
        builder = vantrel2.StringBuilder()
        for number in range(200_000):
            builder.Append("é")
            builder.Length
        return builder.Length

    def theirs():
        pieces = []
        for number in range(200_000):
            pieces.append("é")
            len(pieces)
        return len("".join(pieces))

    return ours, theirs
