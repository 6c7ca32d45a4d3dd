"""Every compression method and cipher against zipfile, Info-ZIP and 7-Zip, and damaged archives."""
import lzma
import random
import struct
import zipfile

import pytest
import vantrel2
from legacy_encoders import implode, shrink
from support import noise, run, succeeds
from zip_tools import (FILES, contents, entries, files_in, new_zip, opened, peer_contents, peer_view, peer_zip, plant, prose,
                       raw_zip, to_bytes)

METHODS = {"deflate": 8, "bzip2": 12, "lzma": 14, "ppmd": 98}
CIPHERS = {
    "plain": {},
    "traditional": {"PasswordProtect": True},
    **{f"aes{bits}": {"Encryption": 4, "EncryptKeyLength": bits} for bits in (128, 192, 256)},
}


def seven_zip(folder, *options, files=FILES):
    run("7z", "a", "-tzip", *options, folder / "7.zip", ".", cwd=plant(folder / "in", files))
    return folder / "7.zip"


def extracted_by_7z(folder, data, password="secret"):
    (folder / "ours.zip").write_bytes(data)
    run("7z", "x", f"-p{password}", f"-o{folder}/out", folder / "ours.zip")
    return files_in(folder / "out")


@pytest.mark.parametrize("cipher", CIPHERS)
@pytest.mark.parametrize("algorithm", METHODS)
def test_peers_read_what_we_write(tmp_path, algorithm, cipher):
    data = to_bytes(new_zip(Zipx=True, ZipxDefaultAlg=algorithm, EncryptPassword="secret", **CIPHERS[cipher]))
    assert extracted_by_7z(tmp_path, data) == FILES
    first = peer_view(data).infolist()[0]
    assert first.flag_bits == (cipher != "plain") and first.compress_size < first.file_size / 2
    assert first.extract_version == {"bzip2": 46, "lzma": 63}.get(algorithm, 20)
    if cipher.startswith("aes"):
        assert (first.compress_type, first.CRC) == (99, 0)
        assert first.extra == struct.pack("<3H2sBH", 0x9901, 7, 2, b"AE", int(cipher[3:]) // 64 - 1, METHODS[algorithm])
        return
    assert first.compress_type == METHODS[algorithm]
    if algorithm in ("deflate", "bzip2"):
        run("unzip", "-tq", "-P", "secret", tmp_path / "ours.zip")
    if (algorithm, cipher) in (("deflate", "traditional"), ("lzma", "plain")):
        assert peer_contents(data, b"secret") == FILES


@pytest.mark.parametrize("method, options", [
    (0, "-mm=Copy"), (8, "-mm=Deflate"), (9, "-mm=Deflate64"), (12, "-mm=BZip2"), (14, "-mm=LZMA"), (14, "-mm=LZMA:eos=off"),
    (98, "-mm=PPMd"), (98, "-mm=PPMd:mem=1m:o=16:a=0"), (98, "-mm=PPMd:mem=1m:o=16:a=1"),
    (8, "-psecret -mem=ZipCrypto"), (8, "-psecret -mem=AES128"), (14, "-psecret -mem=AES192 -mm=LZMA"),
    (98, "-psecret -mem=AES256 -mm=PPMd"),
])
def test_reads_7zip(tmp_path, method, options):
    files = {**FILES, "far": noise(50_000, 1) * 2}  # only Deflate64's window reaches that far back
    archive = opened(seven_zip(tmp_path, *options.split(), files=files), DecryptPassword="secret")
    entry = archive.GetEntryByName("a.txt")
    assert entry.CompressionMethod == method
    assert entry.EncryptionKeyLen == (int(options.split("AES")[1][:3]) if "AES" in options else 0)
    assert archive.Unzip(str(tmp_path / "out")) == len(files), archive.LastErrorText
    assert files_in(tmp_path / "out") == files


def canonical_codes(lengths):
    """The prefix codes of {symbol: length}, as strings of bits in the order a decoder reads them."""
    codes, code = {}, 0
    for length in range(1, 16):
        for symbol in sorted(symbol for symbol in lengths if lengths[symbol] == length):
            codes[symbol], code = f"{code:0{length}b}", code + 1
        code <<= 1
    return codes


def low_first(value, width):
    return f"{value:0{width}b}"[::-1] if width else ""


def deflate64_block(steps):
    """One final Deflate64 block of letters a-n and (length, distance) matches, and the bytes it stands for. Every match
    takes length symbol 285 and reaches back 1 byte or more than 32768; those symbols have codes of 15 bits, so that a
    match with its extra bits takes 60 bits."""
    literal_lengths = {**{letter: rank + 1 for rank, letter in enumerate(b"abcdefghijklmn")}, 256: 15, 285: 15}
    distance_lengths = {**{symbol: symbol + 1 for symbol in range(14)}, 30: 15, 31: 15}
    precode_lengths = {**dict.fromkeys(range(1, 16), 4), 0: 5, 18: 5}
    literals, distances, precode = map(canonical_codes, (literal_lengths, distance_lengths, precode_lengths))
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
    bits = ["101", low_first(286 - 257, 5), low_first(32 - 1, 5), low_first(19 - 4, 4)]
    bits += [low_first(precode_lengths.get(symbol, 0), 3) for symbol in order]
    lengths = [literal_lengths.get(symbol, 0) for symbol in range(286)] + [distance_lengths.get(s, 0) for s in range(32)]
    at = 0
    while at < len(lengths):
        zeros = next((run for run in range(min(138, len(lengths) - at), 10, -1) if not any(lengths[at : at + run])), 0)
        bits += [precode[18], low_first(zeros - 11, 7)] if zeros else [precode[lengths[at]]]
        at += zeros or 1
    content = bytearray()
    for step in steps:
        if isinstance(step, int):
            bits.append(literals[step])
            content.append(step)
            continue
        length, distance = step
        symbol, base = (0, 1) if distance == 1 else (31, 49153) if distance >= 49153 else (30, 32769)
        assert distance == 1 or 32768 < distance <= 65536
        bits += [literals[285], low_first(length - 3, 16), distances[symbol], low_first(distance - base, 14 * (base > 1))]
        for _ in range(length):
            content.append(content[-distance])
    bits = "".join(bits) + literals[256]
    return int(bits[::-1], 2).to_bytes(len(bits) // 8 + 1, "little"), bytes(content)


def test_deflate64_longest_lengths_and_farthest_distances(tmp_path):
    letters = random.Random(2).choices(b"abcdefghijklmn", k=100_000)
    # Past one piece of input and past the window's slide; the last matches reach back exactly 65536 bytes.
    steps = [*letters, (40_000, 60_000), 97, (65_538, 1), *letters[:100], *[(65_538, 65_536)] * 3]
    stream, content = deflate64_block(steps + [(3 + step, 40_000 + step) for step in range(200)])
    path = tmp_path / "d64.zip"
    path.write_bytes(raw_zip(stream, content, method=9))
    run("7z", "x", f"-o{tmp_path}/7z", path)
    assert (tmp_path / "7z" / "entry").read_bytes() == content
    archive = opened(path)
    assert bytes(succeeds(archive, archive.FirstEntry().Inflate())) == content
    assert archive.Unzip(str(tmp_path / "ours")) == 1, archive.LastErrorText
    assert (tmp_path / "ours" / "entry").read_bytes() == content
    # With the standard tables, symbol 285 is 258 without extra bits, and distance symbols 30 and 31 are invalid.
    entry = opened(raw_zip(stream, content, method=8)).FirstEntry()
    assert bytes(entry.Inflate()) == b"" and not entry.LastMethodSuccess


@pytest.mark.parametrize("method", [zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA])
def test_reads_zipfile(method):
    assert contents(opened(peer_zip(FILES, method))) == FILES


@pytest.mark.parametrize("method, flags", [(1, 0), (6, 0), (6, 2), (6, 4), (6, 6)])
def test_reads_shrunk_and_imploded(tmp_path, method, flags):
    content = prose(90_000) + bytes(2000) + noise(9000) + prose(20_000, 1)  # fills the table of shrinking many times
    stored = shrink(content) if method == 1 else implode(content, flags & 2, flags & 4)
    path = tmp_path / "old.zip"
    path.write_bytes(raw_zip(stored, content, method=method, flags=flags))
    assert run("unzip", "-p", path) == content
    assert contents(opened(path)) == {"entry": content}


@pytest.mark.parametrize("options", ["-fd", "-fz", "-Psecret", "-Psecret -fz", "-Zbzip2"])
def test_info_zip_entries_survive_editing(tmp_path, options):
    path = tmp_path / "info.zip"
    run("zip", "-r", *options.split(), path, ".", cwd=plant(tmp_path / "in"))
    archive = opened(path, DecryptPassword="secret")
    assert contents(archive) == FILES

    assert archive.DeleteEntry(archive.GetEntryByName("one"))
    edited = archive.GetEntryByName("a.txt")
    edited.FileName, edited.FileDateTimeStr = "b.txt", "Sat, 03 Feb 2001 04:05:06 GMT"
    succeeds(archive, archive.WriteZip())
    expected = {name.replace("a.txt", "b.txt"): content for name, content in FILES.items() if name != "one"}
    run("unzip", "-q", "-Psecret", path, "-d", tmp_path / "unzip")
    assert files_in(tmp_path / "unzip") == extracted_by_7z(tmp_path, path.read_bytes()) == contents(archive) == expected
    assert bool(peer_view(path).getinfo("b.txt").flag_bits & 8) == ("-P" in options)


def test_streamed_zip64_entry_is_copied_with_its_sizes(tmp_path):
    streamed = run("zip", "-", "-", stdin=FILES["a.txt"])
    assert extracted_by_7z(tmp_path, to_bytes(opened(streamed))) == {"-": FILES["a.txt"]}
    run("unzip", "-tq", tmp_path / "ours.zip")


@pytest.mark.parametrize("cipher", ["traditional", "aes256"])
def test_passwords(tmp_path, cipher):
    files = {"a.txt": prose(500)}
    path = tmp_path / "locked.zip"
    writer = new_zip(files, FileName=str(path), DecryptPassword="пароль", **CIPHERS[cipher])
    writer.VerboseLogging = True
    succeeds(writer, writer.WriteZipAndClose())
    assert writer.EncryptPassword == "пароль" and "пароль" not in writer.LastErrorText
    assert writer.IsPasswordProtected(str(path)) == (cipher == "traditional")
    assert extracted_by_7z(tmp_path, path.read_bytes(), "пароль") == files

    archive = opened(path, DecryptPassword="пароль")
    assert (archive.Encryption, archive.PasswordProtect) == ((0, True) if cipher == "traditional" else (4, False))
    assert archive.VerifyPassword() and contents(archive) == files
    entry, refused = archive.FirstEntry(), 0
    for wrong in ["", "другой", *map(str, range(1000 if cipher == "traditional" else 8))]:
        archive.DecryptPassword = wrong
        refused += not archive.VerifyPassword()
        assert bytes(entry.Inflate()) == b"" and not entry.LastMethodSuccess
    assert refused >= (980 if cipher == "traditional" else 9)


def test_password_charsets():
    files = {"a": b"text"}
    traditional = to_bytes(new_zip(files, PasswordProtect=True, EncryptPassword="café"))
    assert peer_contents(traditional, "café".encode("cp437")) == files
    assert contents(opened(traditional, DecryptPassword="café", PwdProtCharset="ibm437")) == files
    assert contents(opened(traditional, DecryptPassword="caf‚")) == files  # the same bytes in Windows-1252

    assert to_bytes(new_zip(files, Encryption=4, EncryptPassword="x" * 128))
    too_long = new_zip(files, Encryption=4, EncryptPassword="x" * 129)
    too_long.WriteToMemory()
    assert not too_long.LastMethodSuccess


def test_marker_encryption_warns_that_it_enciphers_nothing():
    archive = new_zip({"a.jpg": b"plain"}, Encryption=2, EncryptKeyLength=192, EncryptPassword="x")
    data = to_bytes(archive)
    assert "enciphers nothing" in archive.LastErrorText
    assert data[35:55] == struct.pack("<5L", 0xAB39F277, 0, 2, 192, 0) and peer_contents(data) == {"a.jpg": b"plain"}
    entry = opened(data).FirstEntry()
    assert bytes(entry.Inflate()) == b"plain" and entry.CompressionMethod == 8 and "Vantrel Encrypted." in entry.LastErrorText


def altered_aes():
    data = bytearray(to_bytes(new_zip({"entry": prose(500)}, Encryption=4, EncryptPassword="secret")))
    data[100] ^= 1
    return bytes(data)


def lzma_with_end_marker(content):
    """LZMA data as a ZIP entry holds it, from a stream that ends with the end marker."""
    alone = lzma.compress(content, format=lzma.FORMAT_ALONE)
    return b"\x09\x14\x05\x00" + alone[:5] + alone[13:]


@pytest.mark.parametrize("make, message", [
    (lambda: raw_zip(b"abd", b"abc"), "CRC-32 mismatch"),
    (lambda: raw_zip(lzma_with_end_marker(b"abc"), b"abc", method=14, flags=2, size=4), "LzmaError: 1"),
    (lambda: raw_zip(b"abc", b"abc", size=4), "shorter than its recorded size"),
    (lambda: raw_zip(b"", b"abc"), "shorter than its recorded size"),
    (lambda: raw_zip(b"abc", b"abc", size=2), "longer than its recorded size"),
    (lambda: raw_zip(b"abc", b"abc", method=97), "WavPack"),
    (altered_aes, "WZ AES authentication code mismatch."),
])
def test_damaged_entry_fails_and_spares_the_existing_file(tmp_path, make, message):
    archive = opened(make(), DecryptPassword="secret")
    assert archive.Unzip(str(tmp_path)) == -1 and message in archive.LastErrorText
    assert files_in(tmp_path) == {}
    assert not archive.Extract(str(plant(tmp_path, {"entry": b"mine"})))
    assert files_in(tmp_path) == {"entry": b"mine"}


def test_mangled_archives_never_give_wrong_content(tmp_path):
    content = prose(300)
    samples = [raw_zip(shrink(content), content, method=1), raw_zip(implode(content, True, True), content, method=6, flags=6)]
    for algorithm, cipher in zip(METHODS, CIPHERS.values()):
        samples.append(to_bytes(new_zip({"é/a": content, "b": content}, Zipx=True, ZipxDefaultAlg=algorithm, Comment="note",
                                        UncommonOptions="ForceZip64", EncryptPassword="secret", **cipher)))
    rng, path = random.Random(1), tmp_path / "mangled.zip"
    for turn in range(1200):
        data = bytearray(rng.choice(samples))
        for _ in range(rng.randint(1, 2)):
            at, width = rng.randrange(len(data)), rng.choice([1, 1, 2, 4, 8])
            data[at : at + width] = rng.choice([rng.randbytes(width), b"\xff" * width])
        path.write_bytes(data)
        archive = vantrel2.Zip()
        archive.DecryptPassword, archive.VerboseLogging = "secret", turn % 8 == 0
        if not (archive.OpenZip(str(path)) if turn % 2 else archive.OpenFromMemory(memoryview(data))):
            continue
        assert all(bytes(entry.Inflate()) in (content, b"") for entry in entries(archive))
        archive.GetDirectoryAsXML(), archive.VerifyPassword(), archive.WriteToMemory(), archive.QuickAppend(str(path))
