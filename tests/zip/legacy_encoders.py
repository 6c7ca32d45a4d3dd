"""Encoders for shrinking and imploding, which no current program writes. `unzip` vouches for their output."""
import itertools


class Bits:
    """Packs values from the least significant bit on."""

    def __init__(self):
        self.done, self.pending, self.count = bytearray(), 0, 0

    def put(self, value, width):
        self.pending |= value << self.count
        self.count += width
        while self.count >= 8:
            self.done.append(self.pending & 0xFF)
            self.pending >>= 8
            self.count -= 8

    def finish(self):
        self.put(0, -self.count % 8)
        return bytes(self.done)


def shrink(data):
    control, widen, partial_clear, codes = 256, 1, 2, range(257, 8192)
    bits, width = Bits(), 9
    table, free = {}, list(reversed(codes))

    def emit(code):
        nonlocal width
        while code >> width:
            bits.put(control, width)
            bits.put(widen, width)
            width += 1
        bits.put(code, width)

    current = data[0]
    for byte in data[1:]:
        if (current, byte) in table:
            current = table[current, byte]
            continue
        emit(current)
        if not free:
            emit(control)
            emit(partial_clear)
            prefixes = {prefix for prefix, _ in table}
            table = {key: code for key, code in table.items() if code in prefixes}
            free = sorted(set(codes) - set(table.values()), reverse=True)
        table[current, byte] = free.pop()
        current = byte
    emit(current)
    return bits.finish()


class Tree:
    """A complete Shannon-Fano code with three lengths."""

    def __init__(self, size):
        shortest, quarter = size.bit_length() - 2, size // 4
        self.lengths = [shortest + 1] * quarter + [shortest] * quarter + [shortest + 2] * 2 * quarter
        self.codes, code, previous = {}, 0, shortest
        for length, symbol in sorted(zip(self.lengths, itertools.count())):
            code <<= length - previous
            self.codes[symbol] = int(format(code ^ (1 << length) - 1, f"0{length}b")[::-1], 2)
            code, previous = code + 1, length

    def describe(self):
        runs = [0xF0 | length - 1 for length in self.lengths[::16]]
        return bytes([len(runs) - 1, *runs])

    def put(self, bits, symbol):
        bits.put(self.codes[symbol], self.lengths[symbol])


def implode(data, large_window, literal_tree):
    literals, lengths, distances = Tree(256), Tree(64), Tree(64)
    low_bits, shortest = (7 if large_window else 6), (3 if literal_tree else 2)
    bits, at = Bits(), 0
    while at < len(data):
        key = data[at : at + shortest]
        start = data.find(key, max(0, at - (64 << low_bits)), at + shortest - 1) if len(key) == shortest else -1
        if start < 0:
            bits.put(1, 1)
            literals.put(bits, data[at]) if literal_tree else bits.put(data[at], 8)
            at += 1
            continue
        length = shortest
        while length < shortest + 63 + 255 and at + length < len(data) and data[start + length] == data[at + length]:
            length += 1
        high, low = divmod(at - start - 1, 1 << low_bits)
        bits.put(0, 1)
        bits.put(low, low_bits)
        distances.put(bits, high)
        lengths.put(bits, min(length - shortest, 63))
        if length - shortest >= 63:
            bits.put(length - shortest - 63, 8)
        at += length
    return (literals.describe() if literal_tree else b"") + lengths.describe() + distances.describe() + bits.finish()
