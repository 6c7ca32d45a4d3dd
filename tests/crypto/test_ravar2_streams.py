"""Encryption of streams and files. The peer is the encryption in memory, which has its own tests."""
import os
from concurrent.futures import ThreadPoolExecutor

import pytest

import vantrel2
from ravar2_support import cut, keyed, ravar
from support import configured, fails, noise, run, succeeds

KEY, IV = noise(32, seed=1), noise(12, seed=2)
SCHEMES = [("aes", "cbc"), ("aes", "gcm"), ("3des", "cfb"), ("chacha20", "aead"), ("none", "cbc"), ("pbes2", "cbc")]


def pumped(method, data, folder, from_file=False, **properties):
    """What the method makes of the data, or None when it fails."""
    stream = configured(vantrel2.Stream(), SinkFile=str(folder / "sink"), **properties)
    if from_file:
        (folder / "source").write_bytes(data)
        stream.SourceFile = str(folder / "source")
    else:
        stream.SetSourceBytes(memoryview(data))
    return (folder / "sink").read_bytes() if method(stream) else None


@pytest.mark.parametrize("name, mode", SCHEMES)
@pytest.mark.parametrize("size", [1, 1024, 1025, 4096])
@pytest.mark.parametrize("from_file", [False, True])
def test_streams_give_the_bytes_of_one_call(name, mode, size, from_file, tmp_path):
    crypt, data = keyed(name, mode, KEY, IV, PbesAlgorithm="aes"), noise(size)
    expected = bytes(crypt.EncryptBytes(data))
    if mode == "aead" and size > 1024:
        expected += bytes.fromhex(crypt.GetEncodedAuthTag("hex"))
    crypt.FirstChunk = False
    assert pumped(crypt.EncryptStream, data, tmp_path, from_file, DefaultChunkSize=1024) == expected
    assert pumped(crypt.DecryptStream, expected, tmp_path, from_file, DefaultChunkSize=1024) == data
    assert not crypt.FirstChunk and crypt.LastChunk


@pytest.mark.parametrize("size", [1024, 1025])
def test_bare_stream_fed_in_small_pieces(size, tmp_path):
    """Where the Poly1305 tag goes depends on the size of the message alone."""
    crypt, data = keyed("chacha20", "aead", KEY, IV), noise(size)
    encrypted = pumped(crypt.EncryptStream, data, tmp_path, DefaultChunkSize=1024)
    for method, given, expected in [(crypt.EncryptStream, data, encrypted), (crypt.DecryptStream, encrypted, data)]:
        stream, writer, result = configured(vantrel2.Stream(), DefaultChunkSize=1024), vantrel2.Stream(), b""
        stream.SetSourceStream(writer)
        for start in range(0, len(given), 300):
            writer.WriteBytes(memoryview(given[start : start + 300]))
        writer.WriteClose()
        succeeds(crypt, method(stream))
        while piece := bytes(stream.ReadBytes()):
            result += piece
        assert result == expected


def test_stream_cut_to_nothing_fails_its_tag(tmp_path):
    crypt = keyed("aes", "cbc", KEY, IV)
    assert pumped(crypt.EncryptStream, b"", tmp_path, from_file=True) == b""
    crypt.CipherMode = "gcm"
    crypt.EncryptBytes(b"message")
    assert pumped(crypt.DecryptStream, b"", tmp_path, from_file=True) is None


def test_salted_stream_arrives_in_small_pieces(tmp_path):
    data = noise(100)
    encrypted = run("openssl", "enc", "-aes-256-cbc", "-md", "sha1", "-k", "password", stdin=data)
    crypt, writer = ravar(), vantrel2.Stream()
    stream = configured(vantrel2.Stream(), SinkFile=str(tmp_path / "sink"), DefaultChunkSize=5, Length=len(encrypted))
    stream.SetSourceStream(writer)
    crypt.SetSecretKeyViaPassword("password")
    with ThreadPoolExecutor() as pool:
        done = pool.submit(crypt.DecryptStream, stream)
        for piece in cut(encrypted, 3, 20):
            writer.WriteBytes(memoryview(piece))
        succeeds(crypt, done.result())  # the declared length ends it: the writer is never closed
    assert (tmp_path / "sink").read_bytes() == data
    fails(crypt, crypt.DecryptStream(stream), "Stream already running.")
    stream.Reset()
    stream.SetSourceBytes(memoryview(b"again"))
    succeeds(crypt, crypt.EncryptStream(stream))


@pytest.mark.parametrize("name, mode", SCHEMES)
@pytest.mark.parametrize("size", [100, 128_000])
def test_files(name, mode, size, tmp_path):
    crypt, data = keyed(name, mode, KEY, IV, PbesAlgorithm="aes"), noise(size)
    plain, encrypted, restored = (tmp_path / file for file in ("plain", "encrypted", "restored"))
    plain.write_bytes(data)
    expected = bytes(crypt.EncryptBytes(data))
    if mode == "aead" and size > 64_000:
        expected += bytes.fromhex(crypt.GetEncodedAuthTag("hex"))
    succeeds(crypt, crypt.VnEncryptFile(str(plain), str(encrypted)))
    succeeds(crypt, crypt.VnDecryptFile(str(encrypted), str(restored)))
    assert encrypted.read_bytes() == expected and restored.read_bytes() == data


def test_failures_harm_no_file(tmp_path):
    data, source, target = noise(200_000), tmp_path / "source", tmp_path / "target"
    source.write_bytes(data)
    target.write_bytes(b"kept")
    os.link(source, tmp_path / "link")
    crypt = ravar(CipherMode="gcm", IV=IV)
    for method in (crypt.VnEncryptFile, crypt.VnDecryptFile):
        fails(crypt, method(str(source), str(target)), "No secret key has been set.")
    crypt.SecretKey = KEY
    fails(crypt, crypt.VnEncryptFile(str(source), str(tmp_path / "link")), "same file")
    fails(crypt, crypt.VnEncryptFile(str(tmp_path / "missing"), str(target)))
    fails(crypt, crypt.VnDecryptFile(str(source), str(target)), "authentication tag not equal")
    assert source.read_bytes() == data and target.read_bytes() == b"kept" and len(os.listdir(tmp_path)) == 3
