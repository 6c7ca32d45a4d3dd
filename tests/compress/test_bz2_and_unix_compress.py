"""The Bz2 and UnixCompress types against the bzip2 and compress programs."""
import gzip
import os

import pytest
import vantrel2
from compress_samples import SAMPLES, TEXT, failure_log
from support import PEAKS_ARE_OURS, peak_growth, run, succeeds


@pytest.mark.parametrize(
    "make, program, header", [(vantrel2.Bz2, "bzip2", b"BZh3"), (vantrel2.UnixCompress, "compress", b"\x1f\x9d\x90")]
)
def test_between_files_and_memory(make, program, header, tmp_path):
    ours, data = make(), SAMPLES["changing"]
    for verb, given, check in [
        ("Compress", data, lambda packed: packed.startswith(header) and run(program, "-dc", stdin=packed) == data),
        ("Uncompress", run(program, "-c", stdin=data), lambda plain: plain == data),
    ]:
        source, first, second = (tmp_path / f"{verb}{number}" for number in range(3))
        assert not getattr(ours, verb + "File")(str(source), str(first)) and not first.exists()
        source.write_bytes(given)
        assert "same file" in failure_log(ours, getattr(ours, verb + "File")(str(source), str(source)))
        succeeds(ours, getattr(ours, verb + "File")(str(source), str(first)))
        succeeds(ours, getattr(ours, verb + "MemToFile")(memoryview(given), str(second)))
        results = getattr(ours, verb + "Memory")(memoryview(given)), getattr(ours, verb + "FileToMem")(str(source))
        assert check(first.read_bytes()) and {*map(bytes, results), second.read_bytes()} == {first.read_bytes()}


@pytest.mark.parametrize("make", [vantrel2.Bz2, vantrel2.UnixCompress, vantrel2.Gzip])
def test_a_full_disk_is_a_failure(make):
    ours = make()
    assert not ours.CompressMemToFile(memoryview(TEXT), "/dev/full")
    assert not ours.UncompressMemToFile(ours.CompressMemory(memoryview(TEXT)), "/dev/full")


def test_unix_compress_names_its_output_in_a_directory(tmp_path):
    ours, source, folder = vantrel2.UnixCompress(), tmp_path / "a.tar", tmp_path / "out"
    source.write_bytes(b"")
    folder.mkdir()
    assert ours.CompressFile(str(source), str(folder)) and (folder / "a.tar.Z").read_bytes() == b"\x1f\x9d\x90"
    assert ours.UncompressFile(str(folder / "a.tar.Z"), str(folder)) and (folder / "a.tar").read_bytes() == b""


def test_unix_compress_falls_back_to_gzip(tmp_path):
    ours = vantrel2.UnixCompress()
    succeeds(ours, ours.UncompressMemToFile(memoryview(gzip.compress(TEXT)), str(tmp_path / "out")))
    assert (tmp_path / "out").read_bytes() == TEXT and "Successfully ungzipped data." in ours.LastErrorText
    assert "Invalid compressed data (5)" in failure_log(ours, ours.UncompressMemory(memoryview(TEXT)))


def test_unix_compress_text_has_a_byte_order_mark(tmp_path):
    ours, path = vantrel2.UnixCompress(), str(tmp_path / "text.Z")
    for charset, codec in ("utf-8", "utf-8-sig"), ("no-bom-utf-8", "utf-8"), ("iso-8859-1", "latin-1"):
        assert run("compress", "-d", stdin=bytes(ours.CompressString("café", charset))) == "café".encode(codec)
    assert ours.UncompressString(memoryview(run("compress", "-f", stdin="café\0rest".encode())), "utf-8") == "café"
    for charset in ["utf-8", "utf-16"]:
        assert ours.CompressStringToFile("café", charset, path) and ours.UncompressFileToString(path, charset) == "café"


FILE_TO_FILE_SETUP = """
import hashlib, os, sys
import vantrel2

def compression(algorithm):
    ours = vantrel2.Compression()
    ours.Algorithm = algorithm
    return ours

def digest(path):
    with open(path, "rb") as file:
        return hashlib.file_digest(file, "sha256").digest()

folder, size = sys.argv[1], int(sys.argv[2]) << 20
source = os.path.join(folder, "source")
block = os.urandom(1 << 16) + b"".join(b"line %d of the text\\n" % number for number in range(9000))
with open(source, "wb") as file:
    while file.tell() < size:
        file.write(block)
makers = [(vantrel2.Gzip, "Uncompress"), (vantrel2.Bz2, "Uncompress"), (vantrel2.UnixCompress, "Uncompress")]
makers += [(lambda name=name: compression(name), "Decompress") for name in ("zlib", "ppmd")]
"""

FILE_TO_FILE = """
for make, undo in makers:
    ours, packed, unpacked = make(), source + ".packed", source + ".unpacked"
    assert ours.CompressFile(source, packed) and getattr(ours, undo + "File")(packed, unpacked), ours.LastErrorText
    assert digest(unpacked) == digest(source)
"""


def test_file_to_file_memory_does_not_grow_with_the_file(tmp_path):
    # The sanitizer's quarantine would hold on to every freed chunk.
    env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1"}
    grown, _ = peak_growth(FILE_TO_FILE_SETUP, FILE_TO_FILE, str(tmp_path), "40", env=env)
    assert not PEAKS_ARE_OURS or grown >> 20 < 12, f"{grown >> 20} MiB more for a 40 MiB file"
