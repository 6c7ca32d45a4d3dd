"""A decoder that fails leaves its output as it was: no bytes in memory, the old file on disk, no file where none was."""
import bz2
import gzip
import zlib

import pytest
import vantrel2

TEXT = b"The quick brown fox jumps over the lazy dog. " * 200


def flipped(data, index):
    damaged = bytearray(data)
    damaged[index] ^= 1
    return bytes(damaged)


GZIP_BAD_CRC = flipped(gzip.compress(TEXT), -8)
GZIP_BAD_SIZE = flipped(gzip.compress(TEXT), -1)
BZ2_BAD_CRC = flipped(bz2.compress(TEXT), -3)


def compression(algorithm):
    def decompress(data):
        ours = vantrel2.Compression()
        ours.Algorithm = algorithm
        return ours, ours.DecompressBytes(memoryview(data))

    return decompress


def with_method(cls, method):
    def decompress(data):
        ours = cls()
        return ours, getattr(ours, method)(memoryview(data))

    return decompress


@pytest.mark.parametrize(
    "decompress, data",
    [
        (with_method(vantrel2.Gzip, "UncompressMemory"), GZIP_BAD_CRC),
        (with_method(vantrel2.Gzip, "UncompressMemory"), GZIP_BAD_SIZE),
        (with_method(vantrel2.Bz2, "UncompressMemory"), BZ2_BAD_CRC),
        (compression("bz2"), BZ2_BAD_CRC),
        (compression("zlib"), flipped(zlib.compress(TEXT), -1)),
        (compression("deflate"), zlib.compress(TEXT)[2:-4][:-40]),
    ],
)
def test_a_failed_decompression_gives_no_bytes(decompress, data):
    ours, out = decompress(data)
    assert bytes(out) == b"" and not ours.LastMethodSuccess


@pytest.mark.parametrize(
    "cls, damaged, suffix", [(vantrel2.Gzip, GZIP_BAD_CRC, ".gz"), (vantrel2.Bz2, BZ2_BAD_CRC, ".bz2")]
)
def test_a_failed_file_decompression_keeps_the_old_file_and_makes_no_new_one(tmp_path, cls, damaged, suffix):
    source = tmp_path / ("damaged" + suffix)
    source.write_bytes(damaged)
    existing = tmp_path / "existing.txt"
    existing.write_bytes(b"keep me")

    ours = cls()
    assert not ours.UncompressFile(str(source), str(existing))
    assert existing.read_bytes() == b"keep me"
    assert not ours.UncompressFile(str(source), str(tmp_path / "new.txt"))
    assert sorted(path.name for path in tmp_path.iterdir()) == ["damaged" + suffix, "existing.txt"]

    good = tmp_path / ("good" + suffix)
    good.write_bytes(gzip.compress(TEXT) if cls is vantrel2.Gzip else bz2.compress(TEXT))
    assert ours.UncompressFile(str(good), str(existing)) and existing.read_bytes() == TEXT


def test_reading_and_writing_a_whole_file_ends_with_its_outcome(tmp_path):
    ours = vantrel2.Gzip()
    assert ours.WriteFile(str(tmp_path / "data"), memoryview(b"abc")) and "Success." in ours.LastErrorText
    assert bytes(ours.ReadFile(str(tmp_path / "data"))) == b"abc" and ours.LastMethodSuccess
    assert bytes(ours.ReadFile(str(tmp_path / "missing"))) == b"" and not ours.LastMethodSuccess
    assert "Failed." in ours.LastErrorText
