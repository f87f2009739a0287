#!/usr/bin/env python3
"""Disks as collections hold them, at the sizes collectors have:

  - a folder of 2,000 ZIPs without a catalogue, each with a FILE_ID.DIZ:
    diskmenu's start-up until the catalogue made on the fly is shown;
  - a folder of 500 disk images (and one of 500 zipped images): start-up
    until the chooser is shown;
  - a Rock Ridge CD image of 500 disk folders: the bytes diskmenu reads
    (rchar of /proc/PID/io, the terminal database included) until the
    chooser shows every disk's first line, and for one disk opened at
    start (DISKMENU_DRIVE_A=CD.ISO, DISKMENU_DIR_A=\\DISK0250), besides the
    image's size.

Times are medians of a few runs with the page cache warm.

    python3 bench/collections_bench.py --build-dir build [--runs 3]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_session  # noqa: E402



def rchar(pid):
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def run_until(menu, env, cwd, args, shown, timeout=120):
    """Start-up time until shown(screen), and the bytes read by then."""
    session = pty_session.PtySession([menu] + args, env, cwd)
    try:
        _, last = session.read(0.2, until=lambda s: s.text(24).strip() != "" and shown(s),
                               timeout=timeout)
        # The output may end (a failed start) before the screen is there.
        if last is None or not shown(session.screen):
            raise RuntimeError(f"{args}: nothing shown:\n" + "\n".join(
                session.screen.text(r) for r in range(1, 26)))
        read = rchar(session.pid)
    finally:
        session.close(b"\x1b")
    return last - session.started, read


def dizzed_zips(folder, count):
    os.makedirs(folder)
    for i in range(count):
        with zipfile.ZipFile(os.path.join(folder, f"PROG{i:04d}.ZIP"), "w",
                             zipfile.ZIP_DEFLATED) as z:
            z.writestr("FILE_ID.DIZ", f"Program {i} - a utility\r\nsecond line\r\n")
            z.writestr("PROG.EXE", b"MZ" + bytes(4000))
            z.writestr("README.TXT", "read me\r\n" * 50)


def image_folder(folder, count, zipped, work):
    os.makedirs(folder)
    image = os.path.join(work, "ONE.IMG")
    if not os.path.exists(image):
        catalogue = os.path.join(work, "dirlist")
        with open(catalogue, "wb") as f:
            f.write(b"A disk of the set\r\nGAME.ZIP  a game\r\n")
        subprocess.run(["mformat", "-C", "-i", image, "-f", "1440", "::"], check=True)
        subprocess.run(["mcopy", "-i", image, catalogue, "::-DIRLIST"], check=True)
    for i in range(1, count + 1):
        if zipped:
            with zipfile.ZipFile(os.path.join(folder, f"Set (1993)(Maker)(Disk {i} of {count}).zip"),
                                 "w", zipfile.ZIP_DEFLATED) as z:
                z.write(image, "DISK.IMG")
        else:
            shutil.copy(image, os.path.join(folder, f"DISK{i}.IMG"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    menu = os.path.join(os.path.abspath(args.build_dir), "src", "app", "diskmenu")
    work = tempfile.mkdtemp(prefix="diskmenu-collections-")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
           "TERM": "xterm-256color", "LANG": "C.UTF-8",
           "DISKMENU_DRIVE_C": os.path.join(work, "c")}
    try:
        zips = os.path.join(work, "zips")
        dizzed_zips(zips, 2000)
        made = [run_until(menu, env, work, [zips],
                          lambda s: s.text(2).startswith("PROG0000.ZIP"))[0]
                for _ in range(args.runs)]
        print("collections (median of %d runs, page cache warm):" % args.runs)
        print(f"  made catalogue of 2,000 ZIPs with FILE_ID.DIZ:  {statistics.median(made):7.3f} s")
        for zipped in (False, True):
            folder = os.path.join(work, "zipped" if zipped else "images")
            image_folder(folder, 500, zipped, work)
            times = [run_until(menu, env, work, [folder],
                               lambda s: "A disk of the set" in s.text(1))[0]
                     for _ in range(args.runs)]
            what = "zipped images" if zipped else "disk images  "
            print(f"  chooser over 500 {what}:              {statistics.median(times):7.3f} s")
        cd = os.path.join(work, "cd")
        for i in range(1, 501):
            disk = os.path.join(cd, f"DISK{i:04d}")
            os.makedirs(disk)
            with open(os.path.join(disk, "-dirlist"), "wb") as f:
                f.write(f"Disk {i} of the CD\r\nGAME.ZIP  a game\r\n".encode())
            with open(os.path.join(disk, "GAME.ZIP"), "wb") as f:
                f.write(bytes(20000))
        iso = os.path.join(work, "CD.ISO")
        subprocess.run(["xorriso", "-as", "mkisofs", "-R", "-J", "-o", iso, cd], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, chooser_read = run_until(menu, env, work, [iso],
                                    lambda s: "Disk 1 of the CD" in s.text(1))
        one_env = dict(env, DISKMENU_DRIVE_A=iso, DISKMENU_DIR_A="\\DISK0250")
        _, one_read = run_until(menu, one_env, work, ["a:"],
                                lambda s: "Disk 250 of the CD" in s.text(1))
        print(f"  Rock Ridge CD of 500 disk folders ({os.path.getsize(iso) / 1e6:.1f} MB):")
        print(f"    bytes read to show the chooser:          {chooser_read / 1e6:7.3f} MB")
        print(f"    bytes read to open one disk's catalogue: {one_read / 1e6:7.3f} MB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
