#!/usr/bin/env python3
"""Large images read in place: the bytes diskmenu reads (rchar of
/proc/PID/io, the terminal database included) from start until one disk's
catalogue is shown (DISKMENU_DRIVE_A=the image, DISKMENU_DIR_A=\\DISK0250),
for

  - a 650 MB CD image kept as a BIN of raw 2352-byte sectors with its CUE
    sheet (an ISO of 500 disk folders and a large filler file, turned into
    Mode 1 raw sectors);
  - a 2 GB FAT32 hard-disk image (a sparse file made with mkfs.fat, 500
    disk folders copied in with mtools);

besides each image's size. The files are made in a scratch folder and
removed afterwards.

    python3 bench/big_images_bench.py --build-dir build
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collections_bench import run_until  # noqa: E402

DISKS = 500


def disk_folders(root):
    for i in range(1, DISKS + 1):
        disk = os.path.join(root, f"DISK{i:04d}")
        os.makedirs(disk)
        with open(os.path.join(disk, "-dirlist"), "wb") as f:
            f.write(f"Disk {i} of the set\r\nGAME.ZIP  a game\r\n".encode())
        with open(os.path.join(disk, "GAME.ZIP"), "wb") as f:
            f.write(bytes(20000))


def raw_sectors(iso, bin_path):
    bcd = lambda v: (v // 10) << 4 | v % 10
    with open(iso, "rb") as f, open(bin_path, "wb") as out:
        lba = 0
        while True:
            chunk = f.read(2048 * 512)
            if not chunk:
                break
            pieces = []
            for at in range(0, len(chunk), 2048):
                frames = lba + 150
                pieces.append(b"\0" + b"\xff" * 10 + b"\0" +
                              bytes([bcd(frames // 75 // 60), bcd(frames // 75 % 60),
                                     bcd(frames % 75), 1]) +
                              chunk[at:at + 2048] + bytes(288))
                lba += 1
            out.write(b"".join(pieces))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    args = parser.parse_args()
    menu = os.path.join(os.path.abspath(args.build_dir), "src", "app", "diskmenu")
    work = tempfile.mkdtemp(prefix="diskmenu-big-images-")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
           "TERM": "xterm-256color", "LANG": "C.UTF-8",
           "DISKMENU_DRIVE_C": os.path.join(work, "c")}
    shown = lambda s: "Disk 250 of the set" in s.text(1)
    try:
        tree = os.path.join(work, "tree")
        disk_folders(tree)
        print("one disk's catalogue opened from a large image (bytes read, start to shown):")

        cd = os.path.join(work, "cd")
        shutil.copytree(tree, cd)
        with open(os.path.join(cd, "FILLER.DAT"), "wb") as f:
            f.truncate(528 << 20)  # with the sectors' overhead, a 650 MB BIN
        iso = os.path.join(work, "CD.ISO")
        subprocess.run(["xorriso", "-as", "mkisofs", "-R", "-o", iso, cd], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(cd)
        bin_path = os.path.join(work, "CD.BIN")
        raw_sectors(iso, bin_path)
        os.remove(iso)
        cue = os.path.join(work, "CD.CUE")
        with open(cue, "w") as f:
            f.write('FILE "CD.BIN" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n')
        _, read = run_until(menu, dict(env, DISKMENU_DRIVE_A=cue, DISKMENU_DIR_A="\\DISK0250"),
                            work, ["a:"], shown)
        print(f"  BIN/CUE, raw 2352-byte sectors ({os.path.getsize(bin_path) / 1e6:6.1f} MB): "
              f"{read / 1e6:7.3f} MB")
        os.remove(bin_path)

        if shutil.which("mkfs.fat") is None:
            print("  FAT32 image: mkfs.fat not installed")
            return
        image = os.path.join(work, "HARD.IMG")
        with open(image, "wb") as f:
            f.truncate(2 << 30)
        subprocess.run(["mkfs.fat", "-F", "32", image], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["mcopy", "-s", "-i", image] +
                       [os.path.join(tree, d) for d in sorted(os.listdir(tree))] + ["::"],
                       check=True)
        _, read = run_until(menu, dict(env, DISKMENU_DRIVE_A=image, DISKMENU_DIR_A="\\DISK0250"),
                            work, ["a:"], shown)
        print(f"  FAT32 hard-disk image, sparse ({os.path.getsize(image) / 1e6:6.1f} MB): "
              f"{read / 1e6:7.3f} MB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
