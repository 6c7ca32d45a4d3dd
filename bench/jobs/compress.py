"""The codecs on 2 MiB of source text. Compressed output may be at most 2% larger than the peer's."""
import bz2
import sysconfig
import zlib
from pathlib import Path

import vantrel2
from harness import job
from support import configured, run

SOURCES = sorted(Path(sysconfig.get_path("stdlib")).glob("*.py"))
TEXT = b"".join(path.read_bytes() for path in SOURCES)[: 2 << 20]


def compressing(algorithm, compress, decompress):
    ours = configured(vantrel2.Compression(), Algorithm=algorithm)
    assert len(ours.CompressBytes(memoryview(TEXT))) <= 1.02 * len(compress(TEXT))
    return lambda: ours.CompressBytes(memoryview(TEXT)), lambda: compress(TEXT), decompress


def decompressing(algorithm, packed, decompress):
    ours = configured(vantrel2.Compression(), Algorithm=algorithm)
    return lambda: ours.DecompressBytes(memoryview(packed)), lambda: decompress(packed)


@job("Deflate at level 6", peer="zlib", floor=2.2)
def deflate(folder):
    return compressing("zlib", zlib.compress, zlib.decompress)


@job("Inflate", peer="zlib", floor=3.0)
def inflate(folder):
    return decompressing("zlib", zlib.compress(TEXT), zlib.decompress)


@job("bzip2 compression", peer="bz2, level 3", floor=0.9)
def bzip(folder):
    return compressing("bz2", lambda data: bz2.compress(data, 3), bz2.decompress)


@job("bzip2 decompression", peer="bz2, level 3", floor=0.9)
def unbzip(folder):
    return decompressing("bz2", bz2.compress(TEXT, 3), bz2.decompress)


@job("Unix compress", peer="compress")
def lzw(folder):
    ours = vantrel2.UnixCompress()
    return (
        lambda: ours.CompressMemory(memoryview(TEXT)),
        lambda: run("compress", stdin=TEXT),
        lambda packed: run("compress", "-d", stdin=bytes(packed)),
    )


@job("Unix uncompress", peer="compress")
def unlzw(folder):
    ours, packed = vantrel2.UnixCompress(), run("compress", stdin=TEXT)
    return lambda: ours.UncompressMemory(memoryview(packed)), lambda: run("compress", "-d", stdin=packed)


def in_pieces(ours, operation, data, size=64 << 10):
    pieces = [memoryview(data[start : start + size]) for start in range(0, len(data), size)]
    output = bytearray(getattr(ours, "Begin" + operation)(pieces[0]))
    for piece in pieces[1:]:
        output += getattr(ours, "More" + operation)(piece)
    return output + getattr(ours, "End" + operation)()


@job("LZW in 64 KiB pieces", peer="compress")
def lzw_pieces(folder):
    ours = configured(vantrel2.Compression(), Algorithm="lzw")

    def theirs():
        return run("compress", stdin=TEXT)[2:]

    def restored(packed):
        return run("uncompress", stdin=b"\x1f\x9d" + packed)

    return lambda: in_pieces(ours, "CompressBytes", TEXT), theirs, restored


@job("LZW decoded in 64 KiB pieces", peer="compress")
def unlzw_pieces(folder):
    ours, packed = configured(vantrel2.Compression(), Algorithm="lzw"), run("compress", stdin=TEXT)
    return lambda: in_pieces(ours, "DecompressBytes", packed[2:]), lambda: run("compress", "-d", stdin=packed)
