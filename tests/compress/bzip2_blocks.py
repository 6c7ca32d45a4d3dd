"""A bzip2 writer that takes its code lengths from the caller, so that a peer can judge tables that no encoder picks."""
import itertools

GROUP = 50


def crc(data):
    value = 0xFFFFFFFF
    for byte in data:
        value ^= byte << 24
        for _ in range(8):
            value = (value << 1) ^ (0x04C11DB7 if value & 0x80000000 else 0)
            value &= 0xFFFFFFFF
    return value ^ 0xFFFFFFFF


def runs_of_four(data):
    out = bytearray()
    for byte, run in itertools.groupby(data):
        length = len(list(run))
        while length:
            piece = min(length, 255 + 4)
            out += bytes([byte]) * min(piece, 4) + (bytes([piece - 4]) if piece >= 4 else b"")
            length -= piece
    return bytes(out)


def symbols_of(data):
    """The block's origin, the bytes in use and its symbols after the sort, move-to-front and zero runs."""
    rotations = sorted(range(len(data)), key=lambda start: data[start:] + data[:start])
    last = bytes(data[start - 1] for start in rotations)
    in_use = sorted(set(data))
    front, symbols, zeros = list(in_use), [], 0

    def flush():
        nonlocal zeros
        while zeros:
            symbols.append(0 if zeros & 1 else 1)
            zeros = (zeros - 2 + (zeros & 1)) // 2 if zeros > 1 else 0

    for byte in last:
        position = front.index(byte)
        front.insert(0, front.pop(position))
        if position == 0:
            zeros += 1
            continue
        flush()
        symbols.append(position + 1)
    flush()
    symbols.append(len(in_use) + 1)
    return rotations.index(0), in_use, symbols


def canonical_codes(lengths):
    """The code of each symbol as bzip2 hands them out; None where the lengths leave no room for it."""
    codes, next_code = [None] * len(lengths), 0
    for length in range(1, 21):
        for symbol, own in enumerate(lengths):
            if own == length:
                codes[symbol] = format(next_code, f"0{length}b") if next_code < 1 << length else None
                next_code += 1
        next_code <<= 1
    return codes


def gap_code(lengths):
    """20 bits that start no code of an incomplete table, or None for a table with no room left."""
    room = sum(1 << (20 - length) for length in lengths)
    return format(room, "020b") if room < 1 << 20 else None


def alphabet_size(data):
    return len(set(runs_of_four(data))) + 2


def used_symbols(data):
    return set(symbols_of(runs_of_four(data))[2])


def compress(data, tables, selectors=None, gap_at=None):
    """A stream of one block of `data`, coded with the given tables of code lengths (one per symbol of the block's
    alphabet); the groups of symbols take their tables from `selectors` in turn. With `gap_at`, the symbol at that
    index is replaced by bits that start no code. None when a symbol that the data needs has no code."""
    origin, in_use, symbols = symbols_of(runs_of_four(data))
    cycle = selectors or [0]
    selectors = [cycle[group % len(cycle)] for group in range(-(-len(symbols) // GROUP))]
    codes = [canonical_codes(lengths) for lengths in tables]
    bits = [format(0x314159265359, "048b"), format(crc(data), "032b"), "0", format(origin, "024b")]
    ranges = [range_ for range_ in range(16) if any(byte // 16 == range_ for byte in in_use)]
    bits.append("".join("1" if range_ in ranges else "0" for range_ in range(16)))
    bits += ["".join("1" if 16 * range_ + low in in_use else "0" for low in range(16)) for range_ in ranges]
    bits += [format(len(tables), "03b"), format(len(selectors), "015b")]
    order = list(range(len(tables)))
    for selector in selectors:
        position = order.index(selector)
        order.insert(0, order.pop(position))
        bits.append("1" * position + "0")
    for lengths in tables:
        bits.append(format(lengths[0], "05b"))
        for old, new in zip([lengths[0], *lengths], lengths):
            bits.append(("10" if new > old else "11") * abs(new - old) + "0")
    for index, symbol in enumerate(symbols):
        table = selectors[index // GROUP]
        code = gap_code(tables[table]) if index == gap_at else codes[table][symbol]
        if code is None:
            return None
        bits.append(code)
    bits += [format(0x177245385090, "048b"), format(crc(data), "032b")]
    text = "".join(bits)
    text += "0" * (-len(text) % 8)
    return b"BZh9" + int(text, 2).to_bytes(len(text) // 8, "big")
