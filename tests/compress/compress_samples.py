"""Inputs that stress a compressor in different ways, and ways of feeding them to one."""
import random

from support import noise, succeeds


def prose(size, seed=0):
    """Words of uneven frequency, which compress much as text does."""
    rng = random.Random(seed)
    words = [bytes(rng.choices(b"etaoinshrdlu.,ETA\n", k=rng.randint(1, 9))) for _ in range(3000)]
    return b" ".join(rng.choices(words, [1 / rank for rank in range(1, 3001)], k=size // 3))[:size]


TEXT = prose(20_000)

# The larger ones span several bzip2 blocks, slide the deflate window and fill the LZW table. In "skewed" each byte is
# rarer than the one before by the golden ratio, so the best Huffman codes are longer than the formats allow.
SAMPLES = {
    "one byte": b"a",
    "text": prose(700_000),
    "noise": noise(400_000),
    "periodic": b"abcab" * 130_000,
    "runs": b"".join(bytes([length % 3]) * length for length in range(1, 1200)),
    "skewed": bytes(random.Random(0).choices(range(40), [0.618**value for value in range(40)], k=400_000)),
    "changing": b"".join(prose(90_000, seed) + noise(70_000, seed) + bytes(40_000) for seed in range(4)),
}


def cut(data, size):
    return [data[start : start + size] for start in range(0, len(data), size)]


def in_pieces(compression, operation, pieces):
    """The outputs of Begin..., More... and End... for an operation such as "CompressBytes"."""
    pieces = [piece if isinstance(piece, str) else memoryview(piece) for piece in pieces]
    calls = [("Begin", pieces[:1]), *(("More", [piece]) for piece in pieces[1:]), ("End", [])]
    return [succeeds(compression, getattr(compression, step + operation)(*piece)) for step, piece in calls]


def failure_log(obj, result):
    """Asserts that the call that gave `result` failed, and returns its log."""
    assert not obj.LastMethodSuccess, f"the call succeeded with {result!r}"
    return obj.LastErrorText
