"""The Compression type: its settings, and its text, object, file and stream forms."""
import base64
import bz2
import threading
import zlib

import pytest
import vantrel2
from compress_samples import SAMPLES, TEXT, cut, failure_log, in_pieces
from support import configured, noise, succeeds

WORDS = "Grüße, 世界 😀!"


def compression(**settings):
    return configured(vantrel2.Compression(), **settings)


def test_settings():
    ours = vantrel2.Compression()
    assert (ours.Algorithm, ours.DeflateLevel, ours.EncodingMode, ours.Charset) == ("ppmd", 6, "base64", "windows-1252")
    names = {" Deflate\n": "deflate", "deflate64": "ppmd", "zlib-deflate": "zlib", "BZip2": "bz2", "LZMA": "lzw"}
    for given, name in {**names, "gzip": "ppmd", "nonexistent": "none", "": "ppmd"}.items():
        assert configured(ours, Algorithm=given).Algorithm == name
    assert [configured(ours, DeflateLevel=level).DeflateLevel for level in (0, 10, 9, -1)] == [0, 6, 9, 6]


def test_text_and_encoded_forms():
    ours = compression(Algorithm="zlib", Charset="utf-16", EncodingMode="hex")
    packed = zlib.compress(WORDS.encode("utf-16-le"))
    assert zlib.decompress(ours.CompressString(WORDS)) == WORDS.encode("utf-16-le")
    assert zlib.decompress(bytes.fromhex(ours.CompressStringENC(WORDS))) == WORDS.encode("utf-16-le")
    assert zlib.decompress(bytes.fromhex(ours.CompressBytesENC(memoryview(TEXT)))) == TEXT
    assert ours.DecompressString(memoryview(packed)) == ours.DecompressStringENC(packed.hex()) == WORDS
    assert ours.DecompressBytesENC(packed.hex()) == WORDS.encode("utf-16-le")

    ours.Charset = "windows-1252"
    assert "Character encoding conversion failed." in failure_log(ours, ours.CompressString(WORDS))
    ours.Charset = "no such charset"
    assert (ours.DecompressString(memoryview(zlib.compress(WORDS.encode()))), ours.Charset) == (WORDS, "utf-8")


def test_bin_data_is_replaced_and_string_builders_are_appended_to():
    ours, data, text = compression(Algorithm="bz2", Charset="utf-8"), vantrel2.BinData(), vantrel2.StringBuilder()
    data.AppendBinary(memoryview(TEXT))
    assert not ours.DecompressBd(data) and data.GetBinary() == TEXT
    assert ours.CompressBd(data) and bz2.decompress(data.GetBinary()) == TEXT
    text.Append(WORDS)
    assert ours.CompressSb(text, data) and bz2.decompress(data.GetBinary()) == TEXT + WORDS.encode()
    assert ours.DecompressSb(data, text) and text.GetAsString() == WORDS + TEXT.decode() + WORDS
    assert ours.DecompressBd(data) and data.GetBinary() == TEXT + WORDS.encode()


@pytest.mark.parametrize("size", [1, 5, 100])
@pytest.mark.parametrize(
    "mode, encode",
    [
        ("base64", base64.b64encode),
        ("modBase64", base64.urlsafe_b64encode),
        ("base64url", lambda data: base64.urlsafe_b64encode(data).rstrip(b"=")),
        ("base64_mime", base64.b64encode),
    ],
)
def test_base64_pieces_join_up(mode, encode, size):
    ours, data = compression(Algorithm="none", EncodingMode=mode), noise(1000)
    text = encode(data).decode()
    assert "".join(in_pieces(ours, "CompressBytesENC", cut(data, size))).replace("\r\n", "") == text
    assert b"".join(in_pieces(ours, "DecompressBytesENC", cut("\r\n".join(cut(text, 75)), size))) == data


@pytest.mark.parametrize(
    "charset, codec, text",
    [("utf-8", "utf-8", WORDS), ("bom-utf-16", "utf-16", WORDS), ("shift_jis", "cp932", "表a世界")],
)
def test_text_in_pieces_keeps_characters_whole_and_has_one_mark(charset, codec, text):
    ours, data = compression(Algorithm="none", Charset=charset), text.encode(codec)
    assert b"".join(in_pieces(ours, "CompressString", list(text))) == data
    assert "".join(in_pieces(ours, "DecompressString", cut(data, 1))) == text
    encoded = "".join(in_pieces(ours, "CompressStringENC", list(text)))
    assert "".join(in_pieces(ours, "DecompressStringENC", cut(encoded, 3))) == text


@pytest.mark.parametrize(
    "algorithm, method, arguments, message",
    [
        ("lzw", "MoreCompressBytes", [memoryview(b"a")], "LZW stream not begun"),
        ("lzw", "EndCompressBytes", [], "LZW stream not begun"),
        ("lzw", "MoreDecompressBytes", [memoryview(b"a")], "LZW stream not begun"),
        ("bz2", "BeginCompressBytes", [memoryview(b"")], "BzipErrorCode: -2"),
        ("bz2", "EndCompressBytes", [], "Bzip2 compression stream not initialized."),
        ("ppmd", "BeginDecompressBytes", [memoryview(b"")], "Passed 0 bytes to BeginDecompress."),
        ("ppmd", "MoreDecompressBytes", [memoryview(b"a")], "not yet begun, or already finished."),
        ("deflate", "MoreCompressBytes", [memoryview(b"a")], "Deflate not initialized."),
        ("zlib", "MoreDecompressBytes", [memoryview(b"a")], "Inflator not initialized."),
    ],
)
def test_refused_pieces(algorithm, method, arguments, message):
    ours = compression(Algorithm=algorithm)
    assert message in failure_log(ours, getattr(ours, method)(*arguments))


@pytest.mark.parametrize("algorithm", ["none", "deflate", "zlib", "bz2", "lzw", "ppmd"])
@pytest.mark.parametrize("data", [b"", SAMPLES["text"]], ids=["empty", "text"])
def test_files(algorithm, data, tmp_path):
    ours, plain, packed, restored = compression(Algorithm=algorithm), *(tmp_path / name for name in "abc")
    assert not ours.CompressFile(str(plain), str(packed)) and not packed.exists()
    plain.write_bytes(data)
    assert "same file" in failure_log(ours, ours.CompressFile(str(plain), str(plain)))
    succeeds(ours, ours.CompressFile(str(plain), str(packed)))
    succeeds(ours, ours.DecompressFile(str(packed), str(restored)))
    assert restored.read_bytes() == data == ours.DecompressBytes(memoryview(packed.read_bytes()))


def test_a_pumped_stream_stays_marked_until_it_is_reset():
    ours, stream = compression(Algorithm="zlib"), vantrel2.Stream()
    stream.SetSourceBytes(memoryview(SAMPLES["text"]))
    succeeds(ours, ours.CompressStream(stream))
    packed = bytes(stream.ReadBytes())
    assert zlib.decompress(packed) == SAMPLES["text"]
    assert "Stream already running." in failure_log(ours, ours.DecompressStream(stream))
    stream.Reset()
    stream.SetSourceBytes(memoryview(packed))
    succeeds(ours, ours.DecompressStream(stream))
    assert stream.ReadBytes() == SAMPLES["text"]


def test_another_thread_feeds_the_stream(tmp_path):
    ours, stream, sink = compression(Algorithm="zlib"), vantrel2.Stream(), tmp_path / "sink"
    feeder = vantrel2.Stream()
    stream.SetSourceStream(feeder)
    stream.SinkFile = str(sink)
    pump = threading.Thread(target=ours.CompressStream, args=[stream])
    pump.start()
    for piece in cut(TEXT, 3000):
        assert feeder.WriteBytes(memoryview(piece))
    feeder.WriteClose()
    pump.join()
    assert ours.LastMethodSuccess and zlib.decompress(sink.read_bytes()) == TEXT
