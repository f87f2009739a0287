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
    image's size;
  - a folder of 16,000 disk folders: the chooser's first frame, and the time
    each Page Down takes to draw the next page (first lines read as rows
    are drawn);
  - the made catalogue of the 2,000 ZIPs beside `unzip -p '*.ZIP'
    FILE_ID.DIZ` of the same members: time, and read system calls per ZIP
    (strace);
  - a CD image whose root records all name one zipped disk (hard links that
    the image keeps once): the chooser's first screen, each extent judged
    once however many records name it;
  - 250 zipped disks of 60,000 members each: the chooser's first screen,
    and the made catalogue of 250 such ZIPs with a FILE_ID.DIZ (a bounded
    look at each ZIP, whatever its members).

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
import time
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


def pty_session_reads(menu, env, cwd, folder):
    """read and pread64 calls of diskmenu until its made catalogue of
    `folder` is shown (it is left with Esc at once)."""
    log = os.path.join(cwd, "strace-menu.log")
    session = pty_session.PtySession(
        [shutil.which("strace"), "-f", "-c", "-o", log, "-e", "trace=read,pread64", menu, folder],
        env, cwd)
    try:
        session.read(0.3, until=lambda s: s.text(2).startswith("PROG0000.ZIP"), timeout=120)
    finally:
        session.close(b"\x1b")
    calls = 0
    with open(log) as f:
        for line in f:
            fields = line.split()
            if fields and fields[-1] in ("read", "pread64"):
                calls += int(fields[3])
    os.remove(log)
    return calls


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


PAGE_DOWN = b"\x1b[6~"


def disk_folders(folder, count):
    os.makedirs(folder)
    for i in range(1, count + 1):
        disk = os.path.join(folder, f"DISK{i:05d}")
        os.mkdir(disk)
        with open(os.path.join(disk, "-dirlist"), "wb") as f:
            f.write(f"Disk {i} of the collection\r\nGAME.ZIP  a game\r\n".encode())
        with open(os.path.join(disk, "GAME.ZIP"), "wb") as f:
            f.write(b"PK")


def paged_chooser(menu, env, cwd, folder, pages):
    """First frame of the chooser, then the time of each Page Down until
    its page's first disk is drawn."""
    session = pty_session.PtySession([menu, folder], env, cwd)
    try:
        _, last = session.read(0.2, until=lambda s: "Disk 1 of the collection" in s.text(1),
                               timeout=60)
        first = last - session.started
        times = []
        for page in range(1, pages + 1):
            want = f"Disk {page * 23 + 1} of the collection"
            sent = time.monotonic()
            session.send(PAGE_DOWN)
            _, last = session.read(0.05, until=lambda s, w=want: w in s.text(1), timeout=30)
            times.append(last - sent)
    finally:
        session.close(b"\x1b")
    return first, times


def read_calls(argv, cwd):
    """read and pread64 system calls of a command (strace -c)."""
    log = os.path.join(cwd, "strace.log")
    subprocess.run(["strace", "-f", "-c", "-o", log, "-e", "trace=read,pread64"] + argv,
                   cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)
    calls = 0
    with open(log) as f:
        for line in f:
            fields = line.split()
            if fields and fields[-1] in ("read", "pread64"):
                calls += int(fields[3])
    os.remove(log)
    return calls


def many_member_zip(path, members, catalogue):
    """A ZIP of `members` tiny stored members, its catalogue (or FILE_ID.DIZ)
    stored first."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        if catalogue:
            z.writestr("-dirlist", "A zipped disk of many members\r\nGAME.ZIP  a game\r\n")
        else:
            z.writestr("FILE_ID.DIZ", "A program of many members\r\n")
        for i in range(members):
            z.writestr(f"F{i:05d}.TXT", "x")


def one_extent_iso(work, records):
    """A CD image of `records` root records that all name one zipped disk."""
    folder = os.path.join(work, f"one-extent-{records}")
    os.makedirs(folder)
    one = os.path.join(work, "ONE-EXTENT.ZIP")
    if not os.path.exists(one):
        with zipfile.ZipFile(one, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("-dirlist", "A zipped disk of many records\r\nGAME.EXE  a game\r\n")
            z.writestr("GAME.EXE", b"MZ" + bytes(100000))
    for i in range(records):
        os.link(one, os.path.join(folder, f"D{i:05d}.ZIP"))
    iso = folder + ".iso"
    subprocess.run(["xorriso", "-as", "mkisofs", "-o", iso, folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(folder)
    return iso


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
                for _ in range(max(args.runs, 5))]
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

        many = os.path.join(work, "many")
        disk_folders(many, 16000)
        # The program's own start-up on this machine, through the same
        # terminal: one of the disk folders opened on its own.
        alone = [run_until(menu, env, work, [os.path.join(many, "DISK00001")],
                           lambda s: "Disk 1 of the collection" in s.text(1))[0]
                 for _ in range(max(args.runs, 5))]
        runs = [paged_chooser(menu, env, work, many, 30) for _ in range(args.runs)]
        first = statistics.median(r[0] for r in runs)
        pages = [t for r in runs for t in r[1]]
        start = statistics.median(alone)
        print("  chooser over 16,000 disk folders:")
        print(f"    first frame:                               {first * 1000:7.1f} ms"
              f"   / goal 30 ms: {first * 1000 / 30:5.2f}")
        print(f"    start-up alone (one disk folder):          {start * 1000:7.1f} ms"
              "   (the same start through the same terminal)")
        print(f"    first frame less the start-up:             {(first - start) * 1000:7.1f} ms"
              f"   / goal 30 ms: {(first - start) * 1000 / 30:5.2f}")
        print(f"    Page Down, median / slowest of {len(pages)}:        "
              f"{statistics.median(pages) * 1000:5.1f} / {max(pages) * 1000:5.1f} ms"
              f"   slowest / goal 30 ms: {max(pages) * 1000 / 30:5.2f}")

        if shutil.which("unzip") and shutil.which("strace"):
            unzip = ["unzip", "-p", "*.ZIP", "FILE_ID.DIZ"]
            peer = []
            for _ in range(max(args.runs, 5)):
                started = time.monotonic()
                subprocess.run(unzip, cwd=zips, stdout=subprocess.DEVNULL, check=True)
                peer.append(time.monotonic() - started)
            one = os.path.join(work, "one-zip")
            os.makedirs(one)
            shutil.copy(os.path.join(zips, "PROG0000.ZIP"), one)
            ours = pty_session_reads(menu, env, work, one)
            print("  made catalogue of 2,000 ZIPs beside unzip -p of each FILE_ID.DIZ:")
            print(f"    ours, start-up to the catalogue shown:    {statistics.median(made):7.3f} s")
            print(f"    unzip -p '*.ZIP' FILE_ID.DIZ:             {statistics.median(peer):7.3f} s"
                  f"   ours / unzip: {statistics.median(made) / statistics.median(peer):5.2f}"
                  " (goal at most 1)")
            theirs = read_calls(unzip, zips)
            ours_run = pty_session_reads(menu, env, work, zips)
            print(f"    read calls per ZIP, ours / unzip:         {(ours_run - ours) / 1999:7.2f}"
                  f" / {theirs / 2000:.2f}")

        if shutil.which("xorriso"):
            for records in (2000, 20000):
                iso = one_extent_iso(work, records)
                times = [run_until(menu, env, work, [iso],
                                   lambda s: "A zipped disk of many records" in s.text(1))[0]
                         for _ in range(args.runs)]
                print(f"  CD of {records:,} records naming one ZIP "
                      f"({os.path.getsize(iso) / 1e6:.1f} MB): chooser's first screen "
                      f"{statistics.median(times):7.3f} s")

        big = os.path.join(work, "big")
        os.makedirs(os.path.join(big, "disks"))
        os.makedirs(os.path.join(big, "programs"))
        many_member_zip(os.path.join(big, "DISK.ZIP"), 60000, True)
        many_member_zip(os.path.join(big, "PROG.ZIP"), 60000, False)
        for i in range(1, 251):
            os.link(os.path.join(big, "DISK.ZIP"), os.path.join(big, "disks", f"DISK{i:03d}.ZIP"))
            os.link(os.path.join(big, "PROG.ZIP"), os.path.join(big, "programs", f"PROG{i:03d}.ZIP"))
        size = os.path.getsize(os.path.join(big, "DISK.ZIP")) / 1e6
        times = [run_until(menu, env, work, [os.path.join(big, "disks")],
                           lambda s: "A zipped disk of many members" in s.text(1))[0]
                 for _ in range(args.runs)]
        print(f"  250 ZIPs of 60,000 members ({size:.1f} MB each):")
        print(f"    chooser's first screen:                    {statistics.median(times):7.3f} s"
              " (budget 0.25)")
        times = [run_until(menu, env, work, [os.path.join(big, "programs")],
                           lambda s: "A program of many members" in s.text(2))[0]
                 for _ in range(args.runs)]
        print(f"    made catalogue's first screen:             {statistics.median(times):7.3f} s"
              " (budget 0.25)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
