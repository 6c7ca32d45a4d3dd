"""Making and reading archives for the ZIP tests."""
import io
import random
import struct
import zipfile
import zlib
from pathlib import Path

import vantrel2
from support import configured, files_in, noise, succeeds


def prose(size, seed=0):
    """Compressible bytes with repeats at all distances."""
    rng = random.Random(seed)
    words = [bytes(rng.choices(b"etaoinshrdlu", k=rng.randint(2, 9))) for _ in range(900)]
    return b" ".join(rng.choices(words, k=size // 3))[:size]


FILES = {"a.txt": prose(400_000), "empty": b"", "one": b"1", "sub/noise.bin": noise(70_000), "sub/zeros": bytes(200_000)}


def plant(folder, files=FILES):
    for name, content in files.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(content)
    return folder


def new_zip(files=FILES, **properties):
    archive = configured(vantrel2.Zip(), **properties)
    for name, content in files.items():
        succeeds(archive, archive.AppendData(name, memoryview(content)))
    return archive


def opened(source, **properties):
    """A Zip that has opened a path or bytes."""
    archive = configured(vantrel2.Zip(), **properties)
    succeeds(archive, archive.OpenZip(str(source)) if isinstance(source, Path) else archive.OpenFromMemory(memoryview(source)))
    return archive


def to_bytes(archive):
    return bytes(succeeds(archive, archive.WriteToMemory()))


def entries(archive):
    return [archive.GetEntryByIndex(index) for index in range(archive.NumEntries)]


def names(archive):
    return [entry.FileName for entry in entries(archive)]


def contents(archive):
    return {entry.FileName: bytes(succeeds(entry, entry.Inflate())) for entry in entries(archive) if not entry.IsDirectory}


def peer_zip(files, method=zipfile.ZIP_DEFLATED, comment=b""):
    """An archive written by zipfile. A name may be a ZipInfo."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as archive:
        archive.comment = comment
        for name, content in files.items():
            archive.writestr(name, content)
    return out.getvalue()


def peer_view(source):
    return zipfile.ZipFile(source if isinstance(source, Path) else io.BytesIO(source))


def peer_contents(source, password=None):
    with peer_view(source) as archive:
        return {info.filename: archive.read(info, password) for info in archive.infolist() if not info.is_dir()}


def raw_zip(stored, content, name=b"entry", method=0, flags=0, extra=b"", size=None):
    """An archive of one entry, put together by hand."""
    size = len(content) if size is None else size
    fields = struct.pack("<5H3L2H", 10, flags, method, 0, 0x21, zlib.crc32(content), len(stored), size, len(name), len(extra))
    local = b"PK\3\4" + fields + name + extra + stored
    central = b"PK\1\2\x0a\0" + fields + bytes(14) + name + extra
    return local + central + b"PK\5\6" + struct.pack("<4H2LH", 0, 0, 1, 1, len(central), len(local), 0)
