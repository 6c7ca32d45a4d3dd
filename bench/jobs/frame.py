"""The cost of a call, and of loading the module."""
import io
import subprocess
import sys

import vantrel2
from harness import job


@job("100,000 calls of StringBuilder.Append", peer="io.StringIO", floor=0.2)
def append(folder):
    def fill(append_to):
        for _ in range(100_000):
            append_to("twenty characters...")

    def ours():
        builder = vantrel2.StringBuilder()
        fill(builder.Append)
        return builder.GetAsString()

    def theirs():
        buffer = io.StringIO()
        fill(buffer.write)
        return buffer.getvalue()

    return ours, theirs


@job("100,000 calls of BinData.AppendBinary with 20 bytes", peer="bytearray")
def append_bytes(folder):
    piece = memoryview(b"twenty bytes, binary")

    def fill(append_to):
        for _ in range(100_000):
            append_to(piece)

    def ours():
        data = vantrel2.BinData()
        fill(data.AppendBinary)
        return bytes(data.GetBinary())

    def theirs():
        data = bytearray()
        fill(data.extend)
        return bytes(data)

    return ours, theirs


@job("Start Python and import the module", peer="import ssl", floor=1.0)
def start(folder):
    def importing(module):
        return lambda: subprocess.check_call([sys.executable, "-S", "-c", f"import {module}"])

    return importing("vantrel2"), importing("ssl")


@job("200,000 Hashtable entries, stored and looked up", peer="dict")
def hashtable(folder):
    keys = [f"key{number}" for number in range(200_000)]

    def exercise(store, look_up):
        for key in keys:
            store(key, key)
        return [look_up(key) for key in keys]

    def ours():
        table = vantrel2.Hashtable()
        return exercise(table.AddStr, table.LookupStr)

    def theirs():
        table = {}
        return exercise(table.__setitem__, table.get)

    return ours, theirs
