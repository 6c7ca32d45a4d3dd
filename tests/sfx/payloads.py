"""A second reader and writer of the self-extractor payload, over zlib, hashlib and cryptography."""
import hashlib
import io
import struct
import zlib
from types import SimpleNamespace

import vantrel2
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from support import configured, succeeds

MARKER = struct.pack("<II", 0x99CD9EBA, 0x478BDC03)
ENTRY_MARKER = struct.pack("<I", 0x6D27E59B)
STORED = 1 << 31
DIRECTORY, FILE = 1, 2
UNIX_EPOCH = 11_644_473_600


def cipher(password, code):
    key = hashlib.md5(password).digest() + hashlib.md5(password + b"v").digest()
    return Cipher(algorithms.AES(key[: 16 + 8 * code]), modes.CBC(bytes(16)))


def encrypted(data, password, code):
    count = 16 - len(data) % 16
    return cipher(password, code).encryptor().update(data + bytes([count]) * count)


def prefixed(data):
    return struct.pack("<H", len(data)) + data


def chunk(data, stored=True):
    return struct.pack("<I", len(data) | (STORED if stored else 0)) + data


def record(name, *chunks, kind=FILE):
    header = ENTRY_MARKER + bytes([kind]) + prefixed(name) + struct.pack("<QI", (10**9 + UNIX_EPOCH) * 10**7, 0x20)
    return header + (b"".join(chunks) + bytes(4) if kind == FILE else b"")


def payload(*records, password=None, code=2):
    header = MARKER + struct.pack("<I?B", 1, password is not None, code)
    arguments = prefixed(b"xmlConfig") + prefixed(b"<SfxConfig/>") + bytes(2)
    check = b"" if password is None else b"\x10" + encrypted(b"vnOK", password, code)
    return header + arguments + check + b"".join(records) + ENTRY_MARKER + b"\0"


def parse(exe, password=None):
    """The runtime, the key-length code, the settings, and the entries by name."""
    runtime, _, rest = exe.partition(MARKER)
    stream = io.BytesIO(rest)

    def take(form):
        return struct.unpack(form, stream.read(struct.calcsize(form)))[0]

    def plain(data):
        if password is None:
            return data
        data = cipher(password, code).decryptor().update(data)
        return data[: -data[-1]]

    assert take("<I") == 1 and take("?") == (password is not None)
    code = take("B")
    assert stream.read(take("<H")) == b"xmlConfig"
    settings = stream.read(take("<H")).decode()
    assert take("<H") == 0 and (password is None or plain(stream.read(take("B"))) == b"vnOK")
    entries = {}
    while stream.read(4) == ENTRY_MARKER and (kind := take("B")):
        name = plain(stream.read(take("<H"))).decode()
        time, attributes = take("<Q") // 10**7 - UNIX_EPOCH, take("<I")
        entry = entries[name] = SimpleNamespace(kind=kind, time=time, attributes=attributes, chunks=[], data=b"")
        while kind == FILE and (header := take("<I")):
            piece = plain(stream.read(header & ~STORED))
            piece = piece if header & STORED else zlib.decompress(piece, -15)
            entry.chunks.append(("stored" if header & STORED else "deflated", len(piece)))
            entry.data += piece
    assert kind == 0 and not stream.read()
    return SimpleNamespace(runtime=runtime, code=code, settings=settings, entries=entries)


def make_zip(files, **properties):
    zip_ = configured(vantrel2.Zip(), **properties)
    for name, content in files.items():
        succeeds(zip_, zip_.AppendData(name, memoryview(content)))
    return zip_


def files_below(folder):
    return {str(path.relative_to(folder)): path.read_bytes() for path in folder.rglob("*") if path.is_file()}
