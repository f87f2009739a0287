#!/usr/bin/env python3
"""Short names in a crowded folder: a disk folder of 16,000 look-alike names
(samename-000001.txt ...), each of which has only a generated short name
(SAMENA~1.TXT, SAMEN~10.TXT, ...), and the commands and start-up that have to
name them all.

Prints, as median seconds of a few runs:
  - one diskmenu-cmd command that finds its archive in that folder,
  - one diskmenu-cmd command that unpacks into a folder like it,
  - diskmenu's start-up to its first complete frame on that disk.

    python3 bench/short_names_bench.py --build-dir build [--names 16000] [--runs 3]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_session  # noqa: E402

HINT1 = " Use the cursor keys to view all of the descriptions."


def crowd(folder, count):
    os.makedirs(folder, exist_ok=True)
    for i in range(1, count + 1):
        with open(os.path.join(folder, f"samename-{i:06d}.txt"), "wb") as f:
            f.write(b"x")


def timed(argv, env, cwd):
    start = time.monotonic()
    r = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - start
    if r.returncode != 0:
        raise RuntimeError(f"{argv} failed ({r.returncode}): {r.stderr.decode()}")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--names", type=int, default=16000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    apps = os.path.join(os.path.abspath(args.build_dir), "src", "app")
    cmd = os.path.join(apps, "diskmenu-cmd")
    menu = os.path.join(apps, "diskmenu")

    work = tempfile.mkdtemp(prefix="diskmenu-short-names-")
    try:
        disk = os.path.join(work, "disk")
        dest = os.path.join(work, "c", "CROWD")
        crowd(disk, args.names)
        crowd(dest, args.names)
        with zipfile.ZipFile(os.path.join(disk, "GAME.ZIP"), "w") as z:
            z.writestr("README.TXT", "read me\r\n")
            z.writestr("samename-999999.txt", "one more look-alike\r\n")
        with open(os.path.join(disk, "-dirlist"), "wb") as f:
            f.write(b"GAME.ZIP  a game in a crowded folder\r\n")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
               "TERM": "xterm-256color", "LANG": "C.UTF-8",
               "DISKMENU_DRIVE_A": disk, "DISKMENU_DRIVE_C": os.path.join(work, "c"),
               "DISKMENU_DIR_A": "\\", "DISKMENU_CURRENT": "A"}

        find = [timed([cmd, "/C", "COPY A:SAMEN~99.TXT C:\\"], env, disk)
                for _ in range(args.runs)]
        unpack_env = dict(env, DISKMENU_DIR_C="\\CROWD", DISKMENU_CURRENT="C")
        unpack = []
        for _ in range(args.runs):
            for name in ("README.TXT", "samename-999999.txt"):
                path = os.path.join(dest, name)
                if os.path.exists(path):
                    os.remove(path)
            unpack.append(timed([cmd, "/C", "PKUNZIP A:GAME.ZIP"], unpack_env, disk))

        menu_env = {k: v for k, v in env.items() if not k.startswith("DISKMENU_")}
        menu_env["DISKMENU_DRIVE_C"] = os.path.join(work, "c")
        startup = []
        for _ in range(args.runs):
            session = pty_session.PtySession([menu], menu_env, disk)
            try:
                _, last = session.read(0.25, until=lambda s: s.text(24).startswith(HINT1),
                                       timeout=600)
                if last is None or not session.screen.text(1).startswith("GAME.ZIP"):
                    raise RuntimeError("the catalogue did not show")
            finally:
                session.close(b"\x1b")
            startup.append(last - session.started)

        print(f"short names, a folder of {args.names} look-alike names "
              f"(median of {args.runs} runs):")
        print(f"  diskmenu-cmd COPY from that folder:       {statistics.median(find):8.3f} s")
        print(f"  diskmenu-cmd PKUNZIP into such a folder:  {statistics.median(unpack):8.3f} s")
        print(f"  diskmenu start-up to the catalogue:       {statistics.median(startup):8.3f} s")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
