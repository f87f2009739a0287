#!/usr/bin/env python3
"""Volumes whose cost grows with what their records say, not with their size:

  - a CD image and a FAT floppy image whose folders each name the next folder
    twice, 32 levels deep (2^32 paths): `diskmenu-cmd l` and `t`, its time,
    peak memory and the lines it printed;
  - a zipped disk holding a deflated GAME.ZIP of --inner-mb MB (a stored
    member of zeros, so the disk itself is about a thousandth of that):
    `PKUNZIP -v` and `-t` of A:\\GAME.ZIP, time and peak memory;
  - a CD image whose root holds 16,000 folders with Joliet names that match
    no primary name: the time `diskmenu-cmd l` takes.

Each figure beside the input's size; a run is stopped after --timeout
seconds (then its figures say so).

    python3 bench/volume_bench.py --build-dir build [--inner-mb 1024]
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peak_memory  # noqa: E402

SECTOR = 2048


def both16(v):
    return struct.pack("<H", v) + struct.pack(">H", v)


def both32(v):
    return struct.pack("<I", v) + struct.pack(">I", v)


def record(ident, extent, size, folder):
    rec = bytes([0]) + bytes([0]) + both32(extent) + both32(size) + bytes(7) + \
        bytes([2 if folder else 0, 0, 0]) + both16(1) + bytes([len(ident)]) + ident
    if len(ident) % 2 == 0:
        rec += b"\0"
    return bytes([len(rec)]) + rec[1:]


def folder_bytes(extent, parent, records):
    """A folder's sectors: "." and "..", then the records, none crossing a
    sector; the "." record gives the folder's size."""
    out = bytearray()
    for r in [record(b"\0", extent, 0, True), record(b"\1", parent, SECTOR, True)] + records:
        if len(out) % SECTOR + len(r) > SECTOR:
            out += bytes(SECTOR - len(out) % SECTOR)
        out += r
    out += bytes(-len(out) % SECTOR)
    out[10:18] = both32(len(out))
    return bytes(out)


def descriptor(kind, root_extent, root_size, joliet=False):
    d = bytearray(SECTOR)
    d[0] = kind
    d[1:6] = b"CD001"
    d[6] = 1
    if kind != 255:
        d[128:132] = both16(SECTOR)
        d[156:190] = record(b"\0", root_extent, root_size, True)
        if joliet:
            d[88:91] = b"%/E"
    return bytes(d)


def iso_image(folders, joliet_root=None):
    """folders: {extent: bytes}; the root at 20 (its size from its bytes);
    joliet_root: the extent of the Joliet root among them, or None."""
    image = bytearray(SECTOR * 16)
    image += descriptor(1, 20, len(folders[20]))
    if joliet_root is not None:
        image += descriptor(2, joliet_root, len(folders[joliet_root]), joliet=True)
    image += descriptor(255, 0, 0)
    end = max(e * SECTOR + len(b) for e, b in folders.items())
    image += bytes(end - len(image))
    for extent, data in folders.items():
        image[extent * SECTOR:extent * SECTOR + len(data)] = data
    return bytes(image)


def twice_named_iso(path, depth=32):
    folders = {}
    data = 20 + depth + 1
    for i in range(depth + 1):
        records = [record(b"F.TXT;1", data, 5, False)]
        if i < depth:
            records += [record(b"A", 21 + i, SECTOR, True), record(b"B", 21 + i, SECTOR, True)]
        folders[20 + i] = folder_bytes(20 + i, max(20, 19 + i), records)
    folders[data] = b"file\n" + bytes(SECTOR - 5)
    with open(path, "wb") as f:
        f.write(iso_image(folders))


def twice_named_floppy(path, work, depth=32):
    """A 160 KB floppy made by mtools with folders A/A/... 32 deep, each
    folder's entry "A" then copied as "B" into the free slot after it."""
    subprocess.run(["mformat", "-C", "-i", path, "-f", "160", "::"], check=True)
    note = os.path.join(work, "F.TXT")
    with open(note, "wb") as f:
        f.write(b"file\n")
    folder = ""
    for _ in range(depth):
        folder += "/A"
        subprocess.run(["mmd", "-i", path, "::" + folder], check=True)
        subprocess.run(["mcopy", "-i", path, note, "::" + folder], check=True)
    image = bytearray(open(path, "rb").read())
    for at in range(0, len(image) - 64, 32):
        if image[at:at + 11] == b"A          " and image[at + 11] == 0x10 and \
                (at + 32) % 512 != 0 and image[at + 32] in (0, 0xE5):
            image[at + 32:at + 64] = b"B" + image[at + 1:at + 32]
    with open(path, "wb") as f:
        f.write(image)


def joliet_root_iso(path, count=16000):
    """The primary root at 20 names `count` folders D00000...; the Joliet
    root names them "Folder NNNNN" in the reverse order, so no Joliet name
    is a primary one. All the folders of each tree share one empty folder."""
    primary = [record(b"D%05d" % i, 0, SECTOR, True) for i in range(count)]
    root_sectors = len(folder_bytes(20, 20, primary)) // SECTOR
    empty = 20 + root_sectors
    joliet_empty = empty + 1
    joliet_root = empty + 2
    primary = [record(b"D%05d" % i, empty, SECTOR, True) for i in range(count)]
    joliet = [record(("Folder %05d" % (count - 1 - i)).encode("utf-16-be"), joliet_empty,
                     SECTOR, True) for i in range(count)]
    folders = {20: folder_bytes(20, 20, primary), empty: folder_bytes(empty, 20, []),
               joliet_empty: folder_bytes(joliet_empty, joliet_root, []),
               joliet_root: folder_bytes(joliet_root, joliet_root, joliet)}
    with open(path, "wb") as f:
        f.write(iso_image(folders, joliet_root=joliet_root))


def zipped_disk_with_big_inner(path, work, inner_mb):
    inner = os.path.join(work, "GAME.ZIP")
    chunk = bytes(1 << 20)
    with zipfile.ZipFile(inner, "w", zipfile.ZIP_STORED, allowZip64=False) as z:
        with z.open(zipfile.ZipInfo("DATA.BIN"), "w", force_zip64=False) as member:
            for _ in range(inner_mb):
                member.write(chunk)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("-DIRLIST", "GAME.ZIP  a big game\r\n")
        z.write(inner, "GAME.ZIP")
    size = os.path.getsize(inner)
    os.remove(inner)
    return size


def measure(argv, env, cwd, timeout):
    """(seconds, peak MiB, exit status, lines printed); a run past the
    timeout is stopped and its status is None."""
    started = time.monotonic()
    try:
        out = subprocess.run(argv, env=env, cwd=cwd, capture_output=True, timeout=timeout)
        seconds = time.monotonic() - started
        lines = out.stdout.count(b"\n")
        status = out.returncode
    except subprocess.TimeoutExpired:
        return timeout, None, None, None
    peak, _ = peak_memory.peak_kib(argv, cwd, env)
    return seconds, (peak or 0) / 1024, status, lines


def show(rows):
    print(f"{'input':44} {'size':>10} {'run':26} {'seconds':>8} {'peak MiB':>9} {'exit':>5} {'lines':>6}")
    for name, size, run, (seconds, peak, status, lines) in rows:
        if status is None:
            print(f"{name:44} {size:>10} {run:26} {'>' + format(seconds, '.0f'):>8} "
                  f"{'-':>9} {'-':>5} {'-':>6}  (stopped)")
        else:
            print(f"{name:44} {size:>10} {run:26} {seconds:8.2f} {peak:9.1f} {status:>5} {lines:>6}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--inner-mb", type=int, default=1024)
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    cmd = os.path.join(os.path.abspath(args.build_dir), "src", "app", "diskmenu-cmd")
    work = tempfile.mkdtemp(prefix="diskmenu-volume-bench.")
    env = {k: v for k, v in os.environ.items() if not k.startswith("DISKMENU_")}
    env["TMPDIR"] = work
    rows = []
    try:
        iso = os.path.join(work, "TWICE.ISO")
        twice_named_iso(iso)
        inputs = [("CD, folders named twice, 32 deep", iso)]
        if shutil.which("mformat") and shutil.which("mmd"):
            floppy = os.path.join(work, "TWICE.IMG")
            twice_named_floppy(floppy, work)
            inputs.append(("FAT floppy, folders named twice, 32 deep", floppy))
        else:
            print("(mtools missing: the FAT floppy case is skipped)")
        for name, path in inputs:
            for verb in ("l", "t"):
                rows.append((name, os.path.getsize(path), f"diskmenu-cmd {verb}",
                             measure([cmd, verb, path], env, work, args.timeout)))

        disk = os.path.join(work, "DISK.ZIP")
        inner = zipped_disk_with_big_inner(disk, work, args.inner_mb)
        drive = dict(env, DISKMENU_DRIVE_A=disk, DISKMENU_CURRENT="A")
        for switch in ("-v", "-t"):
            rows.append((f"zipped disk, GAME.ZIP of {inner >> 20} MB inside", os.path.getsize(disk),
                         f"PKUNZIP {switch} A:\\GAME.ZIP",
                         measure([cmd, "/C", f"PKUNZIP {switch} A:\\GAME.ZIP"], drive, work,
                                 args.timeout)))

        joliet = os.path.join(work, "JOLIET.ISO")
        joliet_root_iso(joliet)
        rows.append(("CD, 16,000 folders, Joliet names unmatched", os.path.getsize(joliet),
                     "diskmenu-cmd l", measure([cmd, "l", joliet], env, work, args.timeout)))
    finally:
        show(rows)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
