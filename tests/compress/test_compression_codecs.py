"""The codecs, through the Compression type, against zlib, libbz2 and compress."""
import bz2
import collections
import ctypes.util
import hashlib
import random
import zlib

import pytest
import vantrel2
import bzip2_blocks
from compress_samples import SAMPLES, TEXT, cut, failure_log, in_pieces
from support import configured, noise, run, succeeds

LZW_MAGIC = b"\x1f\x9d"


def codec(algorithm, **settings):
    return configured(vantrel2.Compression(), Algorithm=algorithm, **settings)


def raw_deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    compressor = zlib.compressobj(level, wbits=-15, strategy=strategy)
    return compressor.compress(data) + compressor.flush()


def small_window_zlib(data):
    """A small window and little memory: short blocks, so that each of many codes is built and used."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, 9, 1)
    return compressor.compress(data) + compressor.flush()


def unix_compress(data, *options):
    return run("compress", "-f", *options, stdin=data)[len(LZW_MAGIC) :]


# How a peer compresses and decompresses each algorithm.
PEERS = {
    "deflate": (raw_deflate, lambda data: zlib.decompress(data, -15)),
    "zlib": (zlib.compress, zlib.decompress),
    "bz2": (lambda data: bz2.compress(data, 3), bz2.decompress),
    "lzw": (unix_compress, lambda data: run("gzip", "-d", stdin=LZW_MAGIC + data)),
}


@pytest.mark.parametrize("sample", SAMPLES)
@pytest.mark.parametrize("algorithm", PEERS)
def test_peers_read_our_output_and_we_theirs(algorithm, sample):
    ours, (compress, decompress), data = codec(algorithm), PEERS[algorithm], SAMPLES[sample]
    packed, theirs = bytes(succeeds(ours, ours.CompressBytes(memoryview(data)))), compress(data)
    assert decompress(packed) == data
    assert succeeds(ours, ours.DecompressBytes(memoryview(theirs))) == data
    assert len(packed) <= len(theirs) * 1.03 + 8


@pytest.mark.parametrize("level", range(10))
def test_every_deflate_level(level):
    data = SAMPLES["changing"]
    packed = codec("zlib", DeflateLevel=level).CompressBytes(memoryview(data))
    assert packed[:2] == b"\x78\x9c" and zlib.decompress(packed) == data
    assert (len(packed) > len(data)) == (level == 0)


@pytest.mark.parametrize(
    "algorithm, packed",
    [
        ("deflate", lambda data: raw_deflate(data, 0)),
        ("deflate", lambda data: raw_deflate(data, strategy=zlib.Z_FIXED)),
        ("deflate", lambda data: raw_deflate(data, strategy=zlib.Z_HUFFMAN_ONLY)),
        ("deflate", lambda data: raw_deflate(data, strategy=zlib.Z_RLE)),
        ("zlib", small_window_zlib),
        *(("bz2", lambda data, level=level: bz2.compress(data, level)) for level in range(1, 10)),
        *(("lzw", lambda data, bits=bits: unix_compress(data, f"-b{bits}")) for bits in (10, 12, 15)),
    ],
)
def test_reads_forms_that_we_do_not_write(algorithm, packed):
    assert codec(algorithm).DecompressBytes(memoryview(packed(SAMPLES["changing"]))) == SAMPLES["changing"]


@pytest.mark.parametrize(
    "algorithm, level, data, packed",
    [
        ("deflate", 6, b"", "0300"),
        ("deflate", 0, b"", "010000ffff"),
        ("zlib", 6, b"", "789c030000000001"),
        ("bz2", 6, b"", ""),
        ("ppmd", 6, b"", ""),
        ("lzw", 6, b"", ""),
        ("lzw", 6, b"a", "906100"),
    ],
)
def test_smallest_inputs(algorithm, level, data, packed):
    ours = codec(algorithm, DeflateLevel=level)
    assert succeeds(ours, ours.CompressBytes(memoryview(data))).hex() == packed
    assert succeeds(ours, ours.DecompressBytes(memoryview(bytes.fromhex(packed)))) == data


@pytest.mark.parametrize(
    "data, digest",
    [
        (TEXT, "c81465dcf87a698b"),
        (SAMPLES["runs"], "8d4af21cedfc9fe3"),
        (SAMPLES["changing"] + noise(1_800_000, 9), "b2048202ed7a5b10"),
    ],
    ids=["text", "runs", "model restarts"],
)
def test_ppmd_output_never_changes(data, digest):
    """The model has no peer, and stored data depends on each of its constants."""
    ours = codec("ppmd")
    packed = ours.CompressBytes(memoryview(data))
    assert hashlib.sha256(packed).hexdigest()[:16] == digest
    assert ours.DecompressBytes(memoryview(bytes(packed) + b"ignored")) == data


@pytest.mark.parametrize(
    "level, digest",
    enumerate(
        [
            "1a935ea1fb06183e",
            "3dd265faa15f97af",
            "dc505778ad28a8a6",
            "641e814d90dc9c4c",
            "2890c4ede6e4f1ea",
            "94af58bf058473be",
            "976aec858cfc239b",
            "9da48d08c3e7f6d5",
            "17fa74c05dc80620",
            "fb80e1c7311b7c93",
        ]
    ),
)
def test_deflate_output_never_changes(level, digest):
    """Stored archives and their tests hold the bytes we wrote: the matching may grow faster, never different."""
    ours, inputs = codec("deflate", DeflateLevel=level), [b"", *SAMPLES.values()]
    packed = [bytes(ours.CompressBytes(memoryview(data))) for data in inputs]
    assert [zlib.decompress(stream, -15) for stream in packed] == inputs
    assert hashlib.sha256(b"".join(packed)).hexdigest()[:16] == digest


@pytest.mark.parametrize("algorithm", ["deflate", "bz2", "ppmd", "none"])
@pytest.mark.parametrize("data, size", [(TEXT[:3000], 1), (SAMPLES["changing"], 33_333)], ids=["bytes", "blocks"])
def test_pieces_give_the_same_bytes_as_one_call(algorithm, data, size):
    ours = codec(algorithm)
    packed = bytes(ours.CompressBytes(memoryview(data)))
    assert b"".join(in_pieces(ours, "CompressBytes", cut(data, size))) == packed
    assert b"".join(in_pieces(ours, "DecompressBytes", cut(packed, size))) == data


@pytest.mark.parametrize("size", [1, 7, 4096, 70_001])
def test_lzw_pieces_are_the_one_call_stream(size):
    ours, data = codec("lzw"), TEXT[:5000] + SAMPLES["changing"]
    packed = bytes(ours.CompressBytes(memoryview(data)))
    assert b"".join(in_pieces(ours, "CompressBytes", cut(data, size))) == packed
    assert run("uncompress", stdin=LZW_MAGIC + packed) == data
    theirs = unix_compress(data)
    assert b"".join(in_pieces(ours, "DecompressBytes", cut(theirs, size))) == data


def test_lzw_pieces_of_nothing_are_nothing():
    assert in_pieces(codec("lzw"), "CompressBytes", [b"", b""]) == [b"", b"", b""]
    assert in_pieces(codec("lzw"), "DecompressBytes", [b""]) == [b"", b""]


def test_each_zlib_piece_is_complete():
    pieces = [b"short", noise(200_000), TEXT, b"x" * 63, TEXT]
    outputs = in_pieces(codec("zlib"), "CompressBytes", pieces)
    peer = zlib.decompressobj()
    assert [peer.decompress(output) for output in outputs] == [*pieces, b""]
    assert peer.eof and all(output[-4:] == b"\0\0\xff\xff" for output in outputs[:-1])
    assert b"".join(in_pieces(codec("zlib"), "DecompressBytes", cut(b"".join(outputs), 7))) == b"".join(pieces)


@pytest.mark.parametrize("algorithm", ["deflate", "zlib", "bz2", "ppmd"])
def test_data_cut_anywhere_fails(algorithm):
    ours = codec(algorithm)
    packed = bytes(ours.CompressBytes(memoryview(TEXT[:400])))
    for length in range(1, len(packed)):
        failure_log(ours, ours.DecompressBytes(memoryview(packed[:length])))
    succeeds(ours, ours.BeginDecompressBytes(memoryview(packed[:-1])))
    assert "cut short" in failure_log(ours, ours.EndDecompressBytes())


def test_raw_deflate_may_end_at_a_flush_marker():
    peer, ours = zlib.compressobj(wbits=-15), codec("deflate")
    assert succeeds(ours, ours.DecompressBytes(memoryview(peer.compress(TEXT) + peer.flush(zlib.Z_SYNC_FLUSH)))) == TEXT


def deflate_bits(*fields):
    """Packs strings of bits, given in the order in which a deflate decoder reads them."""
    bits = "".join(fields)
    return int(bits[::-1], 2).to_bytes(len(bits) // 8 + 1, "little")


FIXED_BLOCK, LITERAL_A, LENGTH_3 = "110", "10010001", "0000001"
SHORT_DYNAMIC_HEADER = "101" + "0" * 14


@pytest.mark.parametrize("padding", [4, 100], ids=["careful", "fast"])
@pytest.mark.parametrize(
    "packed, number",
    [
        (deflate_bits("111"), 9),
        (bytes.fromhex("0101000000"), 7),
        (deflate_bits(FIXED_BLOCK, "11000110"), 3),  # symbol 286
        (deflate_bits(FIXED_BLOCK, LITERAL_A, LENGTH_3, "00001"), 5),  # two back, after one byte
        (deflate_bits(FIXED_BLOCK, LITERAL_A, LENGTH_3, "11110"), 5),  # distance symbol 30
        (deflate_bits(SHORT_DYNAMIC_HEADER, "100" * 4), 2),  # four codes of one bit
        (deflate_bits(SHORT_DYNAMIC_HEADER, "000000100100", "1" * 16), 2),  # 276 zero lengths for 258 symbols
    ],
)
def test_invalid_deflate_data(packed, number, padding):
    ours = codec("deflate")
    assert f"decodeErrNum: {number}" in failure_log(ours, ours.DecompressBytes(memoryview(packed + bytes(padding))))


def test_zlib_header_and_checksum_are_checked():
    ours, packed = codec("zlib"), zlib.compress(TEXT)
    for header in b"\x78\x9d", b"\x79\x18", b"\x88\x1c", b"\x78\x20":
        assert "zlib_header" in failure_log(ours, ours.DecompressBytes(memoryview(header + packed[2:])))
    for decompress in ours.DecompressBytes, ours.BeginDecompressBytes:
        assert "Adler checksums do NOT match" in failure_log(ours, decompress(memoryview(packed[:-4] + bytes(4))))


def test_joined_bzip2_streams_are_all_read():
    ours, joined = codec("bz2"), bz2.compress(TEXT, 1) + bz2.compress(b"") + bz2.compress(b"tail", 9)
    assert succeeds(ours, ours.DecompressBytes(memoryview(joined + b"BZh0 is no header"))) == TEXT + b"tail"
    assert b"".join(in_pieces(ours, "DecompressBytes", cut(joined, 1))) == TEXT + b"tail"
    failure_log(ours, ours.DecompressBytes(memoryview(joined + b"BZh9")))


def with_unused_table(packed, lengths):
    """Adds a Huffman table that no group selects to the one block of a bzip2 stream."""
    bits = "".join(f"{byte:08b}" for byte in packed)
    end_magic = f"{0x177245385090:048b}"
    bits = next(bits[: len(bits) - pad] for pad in range(8) if bits[: len(bits) - pad - 32].endswith(end_magic))
    at = 32 + 48 + 32 + 1 + 24
    ranges = bits[at : at + 16].count("1")
    alphabet = 2 + bits[at + 16 : at + 16 + 16 * ranges].count("1")
    counts = at = at + 16 + 16 * ranges
    tables, selectors = int(bits[at : at + 3], 2), int(bits[at + 3 : at + 18], 2)
    at += 18
    for _ in range(selectors):
        at = bits.index("0", at) + 1
    for symbol in range(tables * alphabet):
        at += 5 if symbol % alphabet == 0 else 0
        while bits[at] == "1":
            at += 2
        at += 1
    lengths = (lengths * alphabet)[:alphabet]
    steps = (("10" if new > old else "11") * abs(new - old) + "0" for old, new in zip([lengths[0], *lengths], lengths))
    bits = bits[:counts] + f"{tables + 1:03b}" + bits[counts + 3 : at] + f"{lengths[0]:05b}" + "".join(steps) + bits[at:]
    bits += "0" * (-len(bits) % 8)
    return int(bits, 2).to_bytes(len(bits) // 8, "big")


# Over-subscribed: the lengths ask for more codes than there is room for. Encoders write such tables for no group.
@pytest.mark.parametrize(
    "packed",
    [
        "425a683731415926535918bf9a6600006380908010010000082000308c0529a71a82d8a0bc5dc914e1424062fe6998",
        with_unused_table(bz2.compress(TEXT[:3000], 1), [1]).hex(),
        with_unused_table(bz2.compress(TEXT[:3000], 1), [2, 1, 1, 3, 9, 20]).hex(),
    ],
    ids=["two tables", "all codes of one bit", "mixed lengths"],
)
def test_a_table_that_no_group_selects_may_be_over_subscribed(packed):
    ours, packed = codec("bz2"), bytes.fromhex(packed)
    expected = bz2.decompress(packed)
    assert succeeds(ours, ours.DecompressBytes(memoryview(packed))) == expected
    assert b"".join(in_pieces(ours, "DecompressBytes", cut(packed, 1))) == expected


def random_code_lengths(rng, alphabet, used):
    """Lengths that may leave room, or ask for more codes than fit, with the symbols after the room is full unused."""
    if rng.random() < 0.5:
        shortest = rng.randint(1, 8)
        return [rng.randint(shortest, shortest + 6) if symbol in used else rng.randint(1, 20) for symbol in alphabet]
    depths = [0]
    while len(depths) < len(used):
        depth = depths.pop(rng.randrange(len(depths)))
        depths += [depth + 1, depth + 1]
    rng.shuffle(depths)
    deepest, depths = max(depths), iter(depths)
    return [next(depths) if symbol in used else rng.randint(min(deepest + 1, 20), 20) for symbol in alphabet]


def test_tables_that_leave_room_or_ask_for_too_much_are_read_as_libbzip2_reads_them():
    """Whole, incomplete and over-subscribed tables in use, some blocks running into the room that no code takes."""
    ours, rng, kinds = codec("bz2"), random.Random(5), collections.Counter()
    for data in TEXT[:300], TEXT[:700], bytes(rng.choices(b"ab", k=400)), noise(300):
        alphabet, used = range(bzip2_blocks.alphabet_size(data)), bzip2_blocks.used_symbols(data)
        for _ in range(300):
            tables = [random_code_lengths(rng, alphabet, used) for _ in range(rng.randint(2, 3))]
            gap = rng.choice([None, None, rng.randrange(len(used))])
            packed = bzip2_blocks.compress(data, tables, [0, 1, 1, 0, 2 % len(tables)], gap)
            if packed is None:
                continue
            try:
                expected = bz2.decompress(packed)
            except OSError:
                expected = None
            result = bytes(ours.DecompressBytes(memoryview(packed)))
            assert (result if ours.LastMethodSuccess else None) == expected, (tables, gap)
            over = any(sum(1 << (20 - length) for length in lengths) > 1 << 20 for lengths in tables)
            kind = "into the room" if gap is not None else "over-subscribed" if over else "fits"
            kinds[kind, expected is not None] += 1
    assert min(kinds["over-subscribed", True], kinds["fits", True], kinds["into the room", False]) > 20, kinds


@pytest.mark.parametrize("offset, code", [(0, -50), (3, -53), (4, -15), (8, -20), (10, -10), (15, -23), (-2, -11)])
def test_bzip2_errors_name_the_field(offset, code):
    ours, packed = codec("bz2"), bytearray(bz2.compress(TEXT, 1))
    packed[offset] ^= 0xFF
    assert f"BzipErrorCode: {code}" in failure_log(ours, ours.DecompressBytes(memoryview(packed)))


def test_randomised_bzip2_block():
    """No encoder still writes one, so this flips the bits as they did, and forges the flag and the two CRCs."""
    gaps = (ctypes.c_int32 * 512).in_dll(ctypes.CDLL(ctypes.util.find_library("bz2")), "BZ2_rNums")
    data = bytes(range(0, 256, 2)) * 2500
    flipped, at = bytearray(data), -2
    for gap in [*gaps, *gaps]:
        if (at := at + gap) < len(data):
            flipped[at] ^= 1
    packed, crc = bz2.compress(flipped, 9), bz2.compress(data, 9)[10:14]
    bits, old, new = ("".join(f"{byte:08b}" for byte in part) for part in (packed, packed[10:14], crc))
    bits = bits.replace(old, new)
    forged = int(bits[:112] + "1" + bits[113:], 2).to_bytes(len(packed), "big")
    assert bz2.decompress(forged) == data == codec("bz2").DecompressBytes(memoryview(forged))


@pytest.mark.parametrize(
    "packed, message",
    [("91", "maxbits too large."), ("88", "maxbits too small."), ("900101", "Internal"), ("90610402", "Internal")],
)
def test_invalid_lzw_data(packed, message):
    ours = codec("lzw")
    assert message in failure_log(ours, ours.DecompressBytes(memoryview(bytes.fromhex(packed))))


@pytest.mark.parametrize("size", [1, 3, 1000])
def test_damaged_lzw_fails_in_pieces_as_whole(size):
    ours = codec("lzw")
    damaged = bytes(ours.CompressBytes(memoryview(TEXT[:3000])))[:400] + b"\xff\xff" + bytes(50)
    whole = failure_log(ours, ours.DecompressBytes(memoryview(damaged)))
    assert "Internal LZW failure." in whole
    pieces = [memoryview(piece) for piece in cut(damaged, size)]
    results = [ours.BeginDecompressBytes(pieces[0])]
    while ours.LastMethodSuccess and len(results) < len(pieces):
        results.append(ours.MoreDecompressBytes(pieces[len(results)]))
    assert "Internal LZW failure." in failure_log(ours, results[-1])
    assert "LZW stream not begun" in failure_log(ours, ours.MoreDecompressBytes(pieces[-1]))


@pytest.mark.parametrize("algorithm", ["deflate", "zlib", "bz2", "lzw", "ppmd"])
def test_damage_never_crashes_or_passes_a_checksum(algorithm):
    ours, rng, data = codec(algorithm), random.Random(1), TEXT[:6000] + noise(300) + bytes(900)
    packed = bytes(ours.CompressBytes(memoryview(data)))
    for _ in range(400):
        damaged = bytearray(packed)
        damaged[rng.randrange(rng.choice([100, len(packed)]))] ^= 1 << rng.randrange(8)
        result = ours.DecompressBytes(memoryview(damaged))
        assert algorithm not in ("zlib", "bz2") or not ours.LastMethodSuccess or result == data
