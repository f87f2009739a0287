"""Input made at run time for the benchmarks, the same bytes on every machine.

A catalogue of a full disk (500 lines, as many as the menu holds) and a
folder of mixed files: DOS-style text (CR LF lines of words drawn with a
skewed frequency, as in documentation), structured binary records, a
picture-like bitmap, program-like code bytes and an incompressible block,
so that every method meets both easy and hard input.
"""

import os
import random
import struct
import zlib

CATALOGUE_LINES = 500

_SYLLABLES = ("ka", "to", "ri", "mon", "sel", "dar", "vi", "en", "ost", "lu",
              "pra", "ne", "gal", "ti", "bor", "um", "ex", "fi", "ra", "do",
              "sha", "mi", "tor", "qua", "ble", "in", "ter", "con", "al", "pe")


def _words(rng, count):
    return ["".join(rng.choice(_SYLLABLES) for _ in range(rng.randint(1, 4)))
            for _ in range(count)]


def catalogue_lines(seed=1):
    """The 500 lines: file lines with a name and a description, a few
    continuation lines that begin with a blank, and now and then a group of
    two files. At most 62 characters, so that the whole catalogue fits the
    menu's text storage."""
    rng = random.Random(seed)
    vocabulary = _words(rng, 400)
    lines = []
    number = 0
    while len(lines) < CATALOGUE_LINES:
        number += 1
        kind = rng.random()
        name = f"PROG{number:04d}" + rng.choice(("", ".ZIP", ".LZH", ".ARC"))
        words = []
        while sum(len(w) + 1 for w in words) < rng.randint(30, 48):
            words.append(rng.choice(vocabulary))
        description = " ".join(words).capitalize() + "."
        if kind < 0.08 and len(lines) < CATALOGUE_LINES - 1:
            lines.append(f"|{name:<11} {description}"[:62])
            lines.append(f"|PROG{number:04d}B    part two of the set."[:62])
        else:
            lines.append(f"{name:<12} {description}"[:62])
        if rng.random() < 0.3 and len(lines) < CATALOGUE_LINES:
            more = " ".join(rng.choice(vocabulary) for _ in range(7))
            lines.append(f"             {more}"[:62])
    return lines[:CATALOGUE_LINES]


def write_catalogue(folder):
    lines = catalogue_lines()
    with open(os.path.join(folder, "-dirlist"), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("ascii"))
    return lines


def _text(rng, size):
    vocabulary = _words(rng, 3000)
    weights = [1.0 / (rank + 1) for rank in range(len(vocabulary))]
    words = rng.choices(vocabulary, weights, k=size // 4)
    out = []
    length = 0
    for start in range(0, len(words), 12):
        line = " ".join(words[start:start + 12]).capitalize() + ".\r\n"
        out.append(line)
        length += len(line)
        if length >= size:
            break
    return "".join(out).encode("ascii")[:size]


def _records(rng, size):
    out = bytearray()
    record = 0
    while len(out) < size:
        record += 1
        out += struct.pack("<IHhf12s", record, rng.randint(0, 40), rng.randint(-500, 500),
                           rng.random() * 1000.0,
                           rng.choice(_SYLLABLES).upper().encode().ljust(12, b"\0"))
    return bytes(out[:size])


def _bitmap(rng, size):
    out = bytearray()
    width = 640
    y = 0
    while len(out) < size:
        row = bytearray(((x * 3 + y) // 17) & 0xFF for x in range(width))
        for _ in range(rng.randint(0, 6)):  # a few shapes of one colour
            start = rng.randrange(width)
            row[start:start + rng.randint(5, 80)] = bytes([rng.randrange(16)]) * 80
        out += row[:width]
        y += 1
    return bytes(out[:size])


def _code(rng, size):
    # Opcode-like bytes: a small alphabet that dominates, the rest spread.
    common = [0x8B, 0x89, 0xE8, 0x50, 0x58, 0x83, 0xC3, 0x74, 0x75, 0xEB, 0x00, 0xFF]
    weights = [60 if b in common else 1 for b in range(256)]
    return bytes(rng.choices(range(256), weights, k=size))


def write_mixed_files(folder, total=20_000_000, seed=7):
    """About `total` bytes in 8.3-named files; returns their names."""
    rng = random.Random(seed)
    share = total // 20
    plan = ([("TEXT%02d.TXT" % i, _text, share) for i in range(1, 9)]
            + [("DATA%02d.DAT" % i, _records, share) for i in range(1, 4)]
            + [("PICT%02d.BMP" % i, _bitmap, share) for i in range(1, 4)]
            + [("PROG%02d.EXE" % i, _code, share) for i in range(1, 4)]
            + [("NOISE%02d.BIN" % i, lambda r, n: r.randbytes(n), share) for i in range(1, 4)])
    names = []
    for name, make, size in plan:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make(rng, size))
        names.append(name)
    return names


def write_small_files(folder, count=300, seed=11):
    """count small DOS text files (300 bytes to 6 KB, as the documentation
    and batch files of a shareware disk); returns their names."""
    rng = random.Random(seed)
    names = []
    for number in range(1, count + 1):
        name = f"FILE{number:04d}.TXT"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(_text(rng, rng.randint(300, 6000)))
        names.append(name)
    return names


def write_noise(folder, total, seed=13, piece=10_000_000):
    """Incompressible files of `total` bytes together; returns their names."""
    rng = random.Random(seed)
    names = []
    number = 0
    while total > 0:
        number += 1
        size = min(piece, total)
        name = f"RAND{number:04d}.BIN"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(rng.randbytes(size))
        names.append(name)
        total -= size
    return names


class _LsbBits:
    """Codes packed least significant bit first, as shrink stores them."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, code, width):
        self.acc |= code << self.count
        self.count += width
        while self.count >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def finish(self):
        if self.count:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


def shrink_run(size, byte=0, longest=4000):
    """`size` copies of one byte, shrunk (ZIP method 1). The codes first
    build a chain of strings one byte longer each (the byte, then codes 257,
    258, ... up to `longest` bytes), as an LZW encoder does; from then on the
    longest string is sent again and again. Each code after the first adds a
    string to the table (those of the repeats are never used again), so when
    the table is full a partial clear (codes 256, 2) frees the added ones
    and the chain stays. The code width grows from 9 to 13 bits, each step
    announced by the codes 256, 1."""
    bits = _LsbBits()
    width = 9
    next_free = 257
    chain_end = 255 + longest  # the code of the longest string

    def emit(code):
        nonlocal width
        while code >= (1 << width):
            bits.put(256, width)
            bits.put(1, width)
            width += 1
        bits.put(code, width)

    def code_for(length):  # the code whose string is `length` bytes long
        return byte if length == 1 else 255 + length

    left = size
    length = 1
    first = True
    while left > 0:
        if not first and next_free == 8192:
            bits.put(256, width)
            bits.put(2, width)
            next_free = chain_end + 1
        take = min(length, left)
        emit(code_for(take))
        if not first:
            next_free += 1
        first = False
        left -= take
        if length < longest:
            length += 1
    return bits.finish()


def write_shrunk_zip(path, size=200_000_000, name="ZEROS.DAT"):
    """A ZIP archive of one member, `size` zero bytes shrunk into a few tens
    of KB: the archive that makes a decoder that expands members in memory
    ask for `size` bytes."""
    packed = shrink_run(size)
    crc = 0
    chunk = bytes(1 << 20)
    left = size
    while left > 0:
        n = min(left, len(chunk))
        crc = zlib.crc32(chunk[:n], crc)
        left -= n
    encoded = name.encode("ascii")
    dos_time, dos_date = 0x6000, 0x1A21  # 12:00, 1 January 1993
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 1, dos_time, dos_date,
                        crc, len(packed), size, len(encoded), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, 0, 1, dos_time,
                          dos_date, crc, len(packed), size, len(encoded), 0, 0, 0, 0,
                          0x20, 0)
    directory_offset = len(local) + len(encoded) + len(packed)
    directory = central + encoded
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(directory),
                      directory_offset, 0)
    with open(path, "wb") as f:
        f.write(local + encoded + packed + directory + end)
    return path


def _repeat_layer(data, factor):
    """The first stage of reducing (ZIP methods 2 to 5): matches of 3 or
    more bytes written as the 90h mark, a byte V (length in its low
    8 - factor bits, all ones: a further byte adds to it; the distance's high
    bits above) and the distance's low byte; a 90h byte itself as 90h 00h.
    Greedy, one earlier place per 3-byte key."""
    out = bytearray()
    mask = 0xFF >> factor
    furthest = (1 << factor) * 256
    longest = mask + 255 + 3
    last_seen = {}
    i, n = 0, len(data)
    while i < n:
        length = distance = 0
        if i + 3 <= n:
            key = data[i:i + 3]
            j = last_seen.get(key)
            if j is not None and i - j <= furthest:
                length = 3
                while i + length < n and length < longest and data[j + length] == data[i + length]:
                    length += 1
                distance = i - j
            last_seen[key] = i
        if length:
            extra, back = length - 3, distance - 1
            low_length = min(extra, mask)
            pair = ((back >> 8) << (8 - factor)) | low_length
            if pair != 0:  # 90h 00h is the mark byte itself
                out += bytes((0x90, pair))
                if low_length == mask:
                    out.append(extra - mask)
                out.append(back & 0xFF)
                for k in range(1, length):
                    if i + k + 3 <= n:
                        last_seen[data[i + k:i + k + 3]] = i + k
                i += length
                continue
        out.append(data[i])
        if data[i] == 0x90:
            out.append(0)
        i += 1
    return bytes(out)


def _index_bits(count):
    bits = 1
    while (1 << bits) < count:
        bits += 1
    return bits


def _follower_layer(stream):
    """The second stage: for each byte, a set of up to 32 bytes that follow
    it most often (sent first, from byte 255 down), then each byte as a
    1 bit and 8 bits, or a 0 bit and its index in the set of the byte
    before it (just the 8 bits after a byte whose set is empty)."""
    from collections import Counter
    after = [Counter() for _ in range(256)]
    last = 0
    for c in stream:
        after[last][c] += 1
        last = c
    sets = []
    for counts in after:
        common = [c for c, _ in counts.most_common(32)]
        total = sum(counts.values())
        best, best_cost = [], 8 * total
        for size in (1, 2, 4, 8, 16, 32):
            chosen = common[:size]
            hits = sum(counts[c] for c in chosen)
            cost = hits * (1 + _index_bits(len(chosen))) + (total - hits) * 9 + 8 * len(chosen)
            if cost < best_cost:
                best, best_cost = chosen, cost
        sets.append(best)
    bits = _LsbBits()
    for j in range(255, -1, -1):
        bits.put(len(sets[j]), 6)
        for c in sets[j]:
            bits.put(c, 8)
    where = [{c: k for k, c in enumerate(s)} for s in sets]
    last = 0
    for c in stream:
        if not sets[last]:
            bits.put(c, 8)
        elif c in where[last]:
            bits.put(0, 1)
            bits.put(where[last][c], _index_bits(len(sets[last])))
        else:
            bits.put(1, 1)
            bits.put(c, 8)
        last = c
    return bits.finish()


def reduce_bytes(data, factor):
    """`data` reduced with compression factor 1 to 4 (ZIP method factor + 1),
    as no Debian archiver writes it."""
    return _follower_layer(_repeat_layer(data, factor))


def write_packed_zip(path, members):
    """A ZIP archive of `members` (name, method, original bytes, packed
    bytes), each with its CRC-32 and sizes in both headers."""
    local_part, central_part = bytearray(), bytearray()
    dos_time, dos_date = 0x6000, 0x1A21  # 12:00, 1 January 1993
    for name, method, data, packed in members:
        encoded = name.encode("ascii")
        crc = zlib.crc32(data)
        offset = len(local_part)
        local_part += struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, method, dos_time, dos_date,
                                  crc, len(packed), len(data), len(encoded), 0) + encoded + packed
        central_part += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, 0, method,
                                    dos_time, dos_date, crc, len(packed), len(data),
                                    len(encoded), 0, 0, 0, 0, 0x20, offset) + encoded
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members),
                      len(central_part), len(local_part), 0)
    with open(path, "wb") as f:
        f.write(bytes(local_part) + bytes(central_part) + end)
    return path
