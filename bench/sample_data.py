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
