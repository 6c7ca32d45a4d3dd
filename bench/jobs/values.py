"""BinData and Csv."""
import binascii
import csv
import io

import vantrel2
from harness import job
from support import noise


@job("Base64 of 1 MiB, encoding", peer="binascii", floor=1.5)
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
