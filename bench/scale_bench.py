#!/usr/bin/env python3
"""Archives at scale: a zipped disk of 65,535 members, a deflated member of
256 MB inside a zipped disk, and extracting 65,535 members, each against the
tool people use for the same job in the same run.

Prints, as median seconds of a few runs (peak memory as VmHWM):
  - a zipped disk of 65,535 members (count FFFFh, no ZIP64 record, as
    Python's zipfile writes it) opened and one file copied from it by
    diskmenu-cmd, against `unzip -l` of the same file,
  - COPY of a 256 MB deflated member out of a zipped disk, against
    `unzip -p` of it to /dev/null, with both programs' peak memory,
  - COPY of a shrunk member of 16 MB and of 64 MB out of a zipped disk,
    against `unzip -p`: the time per MB stays the same when the member
    grows (the decoder reads forward, once),
  - PKUNZIP of 65,535 members against `unzip -o -qq` and against the
    limit, `cp -r` of the unpacked tree and one `sync -f`, and ARJ x of 65,535
    members against `arj x` when arj is installed.

    python3 bench/scale_bench.py --build-dir build [--runs 3] [--work-dir DIR]
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peak_memory  # noqa: E402
import sample_data  # noqa: E402

MEMBERS = 65535


def timed(argv, env=None, cwd=None):
    start = time.perf_counter()
    done = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, done.returncode


def median_of(runs, argv, env=None, cwd=None, before=None):
    times, status = [], 0
    for _ in range(runs):
        if before:
            before()
        t, rc = timed(argv, env, cwd)
        times.append(t)
        status = status or rc
    return statistics.median(times), status


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def many_members_zip(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("-DIRLIST", "F0032767.TXT  one file of many\r\n")
        for i in range(MEMBERS - 1):
            z.writestr(f"F{i:07d}.TXT", f"file {i}\r\n")


def big_member_zip(path, size):
    """A zipped disk whose one data member is `size` bytes of text that
    deflates about 2:1 (not runs of zeros): rotations of a megabyte of
    random words, the same bytes on every machine."""
    rng = random.Random(1993)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(4000)]
    lines = []
    while sum(map(len, lines)) < (1 << 20):
        lines.append(" ".join(rng.choice(words) for _ in range(12)) + "\r\n")
    pool = "".join(lines).encode()[: 1 << 20]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("-DIRLIST", "BIG.DAT  a big file\r\n")
        with z.open("BIG.DAT", "w", force_zip64=False) as f:
            written, k = 0, 0
            while written < size:
                turn = k * 7919 % len(pool)
                block = (pool[turn:] + pool[:turn])[: size - written]
                f.write(block)
                written += len(block)
                k += 1


def cmd_env(drives, current):
    env = {k: v for k, v in os.environ.items() if not k.startswith("DISKMENU_")}
    for letter, root in drives.items():
        env[f"DISKMENU_DRIVE_{letter}"] = root
    env["DISKMENU_CURRENT"] = current
    return env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--big-mb", type=int, default=256)
    parser.add_argument("--work-dir", default=None)
    args = parser.parse_args()
    cmd = os.path.join(os.path.abspath(args.build_dir), "src", "app", "diskmenu-cmd")
    work = tempfile.mkdtemp(prefix="diskmenu-scale.", dir=args.work_dir)
    rows = []
    try:
        # A zipped disk of 65,535 members: open it and copy one file.
        disk = os.path.join(work, "MANY.ZIP")
        many_members_zip(disk)
        out = os.path.join(work, "out")
        env = cmd_env({"A": disk, "D": out}, "D")
        ours, rc = median_of(args.runs, [cmd, "/C", "COPY A:\\F0032767.TXT D:\\"], env,
                             before=lambda: fresh(out))
        theirs, _ = median_of(args.runs, ["unzip", "-l", disk])
        rows.append((f"zipped disk of {MEMBERS} members: open + COPY one file", ours,
                     "unzip -l", theirs, "" if rc == 0 else f"exit status {rc}"))

        # COPY of a 256 MB deflated member.
        big = os.path.join(work, "BIGDISK.ZIP")
        big_member_zip(big, args.big_mb << 20)
        env = cmd_env({"A": big, "D": out}, "D")
        copy = [cmd, "/C", "COPY A:\\BIG.DAT D:\\"]
        ours, rc = median_of(args.runs, copy, env, before=lambda: fresh(out))
        theirs, _ = median_of(args.runs, ["unzip", "-p", big, "BIG.DAT"])
        fresh(out)
        our_peak, _ = peak_memory.peak_kib(copy, work, env)
        fresh(out)
        their_peak, _ = peak_memory.peak_kib([shutil.which("unzip"), "-p", big, "BIG.DAT"],
                                             work, os.environ)
        packed = os.path.getsize(big) / 1e6
        rows.append((f"COPY of a {args.big_mb} MB deflated member ({packed:.0f} MB packed) "
                     f"from a zipped disk", ours, "unzip -p", theirs,
                     f"peak {our_peak} KiB, unzip -p {their_peak} KiB"
                     + ("" if rc == 0 else f"; exit status {rc}")))
        fresh(out)

        # COPY of shrunk members of two sizes: linear time is the same per MB.
        for mb in (16, 64):
            shrunk = sample_data.write_shrunk_zip(os.path.join(work, f"SHRUNK{mb}.ZIP"),
                                                  size=mb << 20, name="ZEROS.DAT")
            env = cmd_env({"A": shrunk, "D": out}, "D")
            ours, rc = median_of(args.runs, [cmd, "/C", "COPY A:\\ZEROS.DAT D:\\"], env,
                                 before=lambda: fresh(out))
            theirs, _ = median_of(args.runs, ["unzip", "-p", shrunk, "ZEROS.DAT"])
            rows.append((f"COPY of a {mb} MB shrunk member from a zipped disk", ours,
                         "unzip -p", theirs, f"{ours / mb * 1000:.1f} ms per MB"
                         + ("" if rc == 0 else f"; exit status {rc}")))
            fresh(out)

        # Extracting 65,535 members.
        flat = os.path.join(work, "FLAT.ZIP")
        with zipfile.ZipFile(flat, "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(MEMBERS):
                z.writestr(f"F{i:07d}.TXT", f"file {i}\r\n")
        env = cmd_env({"X": work, "D": out}, "D")
        ours, rc = median_of(args.runs, [cmd, "/C", "PKUNZIP X:\\FLAT.ZIP"], env,
                             before=lambda: fresh(out))
        theirs, _ = median_of(args.runs, ["unzip", "-o", "-qq", flat], cwd=out,
                              before=lambda: fresh(out))
        # The limit: cp -r of the unpacked tree (in the page cache) and one
        # sync -f of its file system.
        copy = os.path.join(work, "copy")
        limit, _ = median_of(args.runs, ["sh", "-c", 'cp -r "$1" "$2" && sync -f "$2"', "limit",
                                         out, copy],
                             before=lambda: shutil.rmtree(copy, ignore_errors=True))
        shutil.rmtree(copy, ignore_errors=True)
        rows.append((f"PKUNZIP of {MEMBERS} members", ours, "unzip -o -qq", theirs,
                     f"limit (cp -r + sync -f) {limit:.3f} s, ours / limit {ours / limit:.2f}"
                     + ("" if rc == 0 else f"; exit status {rc}")))

        if shutil.which("arj"):
            src = os.path.join(work, "arjsrc")
            fresh(src)
            for i in range(MEMBERS):
                with open(os.path.join(src, f"F{i:07d}.TXT"), "wb") as f:
                    f.write(f"file {i}\r\n".encode())
            arj = os.path.join(work, "FLAT.ARJ")
            subprocess.run(["arj", "a", "-y", arj, "*.TXT"], cwd=src, check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.rmtree(src, ignore_errors=True)
            ours, rc = median_of(args.runs, [cmd, "/C", "ARJ x X:\\FLAT.ARJ"], env,
                                 before=lambda: fresh(out))
            theirs, _ = median_of(args.runs, ["arj", "x", "-y", arj], cwd=out,
                                  before=lambda: fresh(out))
            rows.append((f"ARJ x of {MEMBERS} members", ours, "arj x -y", theirs,
                         "" if rc == 0 else f"exit status {rc}"))
        else:
            print("note: arj is not installed; ARJ x of many members is not compared")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"archives at scale (median of {args.runs} runs; ratio = ours / theirs):")
    for what, ours, tool, theirs, note in rows:
        print(f"  {what}: {ours:.3f} s; {tool} {theirs:.3f} s; ratio {ours / theirs:.2f}"
              + (f"; {note}" if note else ""))


if __name__ == "__main__":
    main()
