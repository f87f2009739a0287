"""Every form of CD and hard-disk image in a real terminal: each opened by
name, a file installed from its catalogue (its bytes and date checked on
the host), and its program run, with a stand-in dosbox on PATH that keeps
the settings it was given, so that what DOSBox would mount at which letter
and the line that starts the program can be read."""

import os
import shutil
import subprocess

import common
from common import CLOSING, HINT1_START, QUESTION, VIEW_PROMPT, write_catalogue

README_TIME = 763209000  # 1994-03-09 10:30:00 UTC
README = b"".join(b"Notes of the disk, line %d\r\n" % i for i in range(50))
PROGRAM = bytes.fromhex("B8004CCD21")  # mov ax,4C00h; int 21h

# A dosbox that answers -version as DOSBox 0.74 does, keeps the settings
# file diskmenu-cmd writes (the last -conf) and the scratch folder it runs
# in (the copies of the disk it mounts), and leaves the marker a real
# DOSBox's start-up commands write there.
STANDIN = r"""#!/bin/sh
if [ "$1" = -version ]; then
  echo "DOSBox version 0.74-3, copyright 2002-2019 DOSBox Team."; exit 0
fi
last=
for word in "$@"; do
  [ "$last" = -conf ] && cp "$word" "$RECORD/conf"
  last=$word
done
printf 'dosbox\r\ndrive\r\nprogram\r\n' > STARTED.TXT
cp -r . "$RECORD/scratch"
"""

MIB = 1 << 20


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ImageFormsTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        tools = ["xorriso", "mformat", "mcopy", "mkfs.fat", "sfdisk", "zip"]
        missing = [t for t in tools if shutil.which(t) is None]
        if missing:
            self.skipTest(" ".join(missing) + " not installed")
        if not os.access(common.CD_IMAGE, os.X_OK):
            self.skipTest("the build's cd_image helper is missing")
        self.disk = self.folder("disk")
        write_catalogue(self.disk, ["README.TXT  the notes, copied as they are",
                                    "RUN@.COM    runs itself"])
        for name, data in (("README.TXT", README), ("RUN@.COM", PROGRAM)):
            path = os.path.join(self.disk, name)
            with open(path, "wb") as f:
                f.write(data)
        os.utime(os.path.join(self.disk, "README.TXT"), (README_TIME, README_TIME))
        self.bin = self.folder("bin")
        with open(os.path.join(self.bin, "dosbox"), "w") as f:
            f.write(STANDIN)
        os.chmod(os.path.join(self.bin, "dosbox"), 0o755)

    def run_quietly(self, *command, **kwargs):
        subprocess.run(list(command), check=True, cwd=self.tmp, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, **kwargs)

    def path(self, name):
        return os.path.join(self.tmp, name)

    # The forms, each made from the disk folder; each returns the name the
    # menu is started with.

    def iso(self):
        if not os.path.exists(self.path("CD.ISO")):
            self.run_quietly("xorriso", "-as", "mkisofs", "-o", "CD.ISO", self.disk)
        return "CD.ISO"

    def raw(self, name, mode, subchannel=0, pregap=0):
        self.run_quietly(common.CD_IMAGE, "raw", str(mode), str(subchannel), str(pregap),
                         self.path(self.iso()), self.path(name))

    def bin_cue(self, mode):
        stem = f"Game CD mode {mode}"
        self.raw(stem + ".bin", mode)
        with open(self.path(stem + ".cue"), "w") as f:
            f.write(f'FILE "{stem}.bin" BINARY\n  TRACK 01 MODE{mode}/2352\n'
                    '    INDEX 01 00:00:00\n')
        return stem + ".cue"

    def bin_alone(self):
        self.raw("ALONE.BIN", 1)
        return "ALONE.BIN"

    def mdf(self):
        self.raw("GAME.MDF", 1, subchannel=96)
        return "GAME.MDF"

    def clone_cd(self):
        self.raw("CLONE.IMG", 1)
        self.run_quietly(common.CD_IMAGE, "ccd", "1", self.path(self.iso()), self.path("CLONE.CCD"))
        return "CLONE.CCD"

    def nrg(self):
        self.run_quietly(common.CD_IMAGE, "nrg", self.path(self.iso()), self.path("GAME.NRG"))
        return "GAME.NRG"

    def fat_files(self, image):
        """The disk's files copied into the FAT file system at `image`
        (mtools' image@@offset), their times kept."""
        files = [os.path.join(self.disk, n) for n in sorted(os.listdir(self.disk))]
        self.run_quietly("mcopy", "-m", "-i", image, *files, "::")

    def hard_disk(self, name, size_mb, partitions):
        """A sparse disk of `size_mb` with the partitions (start, sectors,
        type, FAT bits) and a FAT file system on each; the disk's files on
        the last."""
        with open(self.path(name), "wb") as f:
            f.truncate(size_mb * MIB)
        script = "label: dos\nunit: sectors\n" + "".join(
            f"start={start}, size={size}, type={kind}\n" for start, size, kind, _ in partitions)
        self.run_quietly("sfdisk", "-q", name, input=script.encode())
        for start, size, _, bits in partitions:
            cluster = ["-s", "1"] if bits == 32 else []
            self.run_quietly("mkfs.fat", "-F", str(bits), *cluster, "--offset", str(start), name,
                             str(size // 2))
        self.fat_files(f"{self.path(name)}@@{partitions[-1][0] * 512}")
        return name

    def fat32_partition(self):
        return self.hard_disk("FAT32.IMG", 64, [(2048, 120000, "c", 32)])

    def two_partitions(self):
        return self.hard_disk("TWO.IMG", 90, [(2048, 32768, "6", 16), (34816, 140000, "c", 32)])

    def vhd(self):
        self.run_quietly("mkfs.fat", "-F", "16", "-C", "GAME.VHD", "16384")
        self.fat_files(self.path("GAME.VHD"))
        self.run_quietly(common.CD_IMAGE, "vhd", self.path("GAME.VHD"))
        return "GAME.VHD"

    def floppy(self):
        if not os.path.exists(self.path("FLOPPY.IMG")):
            self.run_quietly("mformat", "-C", "-f", "1440", "-i", "FLOPPY.IMG", "::")
            self.fat_files(self.path("FLOPPY.IMG"))
        return "FLOPPY.IMG"

    def zipped_floppy(self):
        self.run_quietly("zip", "-q", "FLOPPY.ZIP", self.floppy())
        return "FLOPPY.ZIP"

    def floppy_on_a_cd(self):
        cd = self.folder("floppy-cd", "DISKS")
        shutil.copy(self.path(self.floppy()), os.path.join(cd, "GAME.IMG"))
        self.run_quietly("xorriso", "-as", "mkisofs", "-o", "FLOPPIES.ISO",
                         self.path("floppy-cd"))
        return "FLOPPIES.ISO/DISKS/GAME.IMG"

    def test_each_form_opens_installs_and_runs(self):
        # (form, how it is made, the collection row to open or None, how
        # DOSBox gets the disk: a CD image file by its name and imgmount
        # type, or a copy in the scratch folder)
        cases = [
            ("ISO", self.iso, None, ("cd", "CD.ISO", "-t iso")),
            ("BIN/CUE Mode 1/2352", lambda: self.bin_cue(1), None,
             ("cd", "Game CD mode 1.cue", "-t cdrom")),
            ("BIN/CUE Mode 2/2352", lambda: self.bin_cue(2), None,
             ("cd", "Game CD mode 2.cue", "-t cdrom")),
            ("BIN without its CUE", self.bin_alone, None, ("cd", "ALONE.BIN", "-t iso")),
            ("MDF of 2448-byte sectors", self.mdf, None, ("cd copy",)),
            ("CloneCD", self.clone_cd, None, ("cd", "CLONE.IMG", "-t iso")),
            ("NRG with a pregap", self.nrg, None, ("cd copy",)),
            ("FAT32 in a partition", self.fat32_partition, None, ("files copy",)),
            ("partition 2 of a disk of two", self.two_partitions, "Partition 2 (D:)  FAT32",
             ("files copy",)),
            ("fixed VHD", self.vhd, None, ("files copy",)),
            ("zipped floppy image", self.zipped_floppy, None, ("floppy copy",)),
            ("floppy image on a CD image", self.floppy_on_a_cd, None, ("floppy copy",)),
        ]
        for form, make, row, mount in cases:
            with self.subTest(form):
                name = make()
                key = "".join(ch for ch in form if ch.isalnum())
                c = self.folder("c-" + key)
                record = self.folder("record-" + key)
                image = name.split(".ISO/")[0] + ".ISO" if ".ISO/" in name else name
                before = read(self.path(image))
                s = self.start(self.tmp, args=[name], env={
                    "DISKMENU_DRIVE_C": c, "RECORD": record, "SDL_VIDEODRIVER": "dummy",
                    "PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
                if row is not None:
                    screen = s.wait_text(row)
                    self.assertTrue(screen.row(2).startswith(row), screen)
                    s.send("Down", "Enter")
                s.wait_text(HINT1_START)
                # A plain file copied out of the image, with its date.
                s.send("Enter")
                s.wait_text(QUESTION)
                s.type("C:\\NOTES")
                s.send("Enter")
                s.wait_text(CLOSING)
                installed = os.path.join(c, "NOTES", "README.TXT")
                self.assertEqual(read(installed), README)
                self.assertEqual(os.stat(installed).st_mtime, README_TIME)
                s.send("m")
                s.wait_text(HINT1_START)
                # The disk's program, run in the stand-in DOSBox.
                s.send("Down", "Enter")
                s.wait_text(QUESTION)
                s.type("C:\\RUN")
                s.send("Enter")
                s.wait_text(VIEW_PROMPT)
                s.send("Enter")
                s.wait_text(CLOSING)
                s.send("e")
                self.assertEqual(s.exit_status(), 0)
                self.assertEqual(read(self.path(image)), before, "the image changed")
                self.check_mounts(record, mount)

    def check_mounts(self, record, mount):
        with open(os.path.join(record, "conf"), encoding="latin-1") as f:
            conf = f.read()
        lines = conf.splitlines()
        scratch = next(l for l in lines if l.startswith("mount Y "))[len("mount Y "):].strip('"')
        copies = os.path.join(record, "scratch")
        if mount[0] == "cd":
            letter, expected = "D", f'imgmount D "{self.path(mount[1])}" {mount[2]}'
        elif mount[0] == "cd copy":
            letter, expected = "D", f'imgmount D "{scratch}/DRIVED.ISO" -t iso'
            self.assertEqual(read(os.path.join(copies, "DRIVED.ISO")), read(self.path("CD.ISO")))
        elif mount[0] == "floppy copy":
            letter, expected = "A", f'imgmount A "{scratch}/DRIVEA.IMG" -t floppy'
            self.assertEqual(read(os.path.join(copies, "DRIVEA.IMG")),
                             read(self.path("FLOPPY.IMG")))
        else:
            letter, expected = "A", f'mount A "{scratch}/DRIVEA"'
            self.assertEqual(sorted(os.listdir(os.path.join(copies, "DRIVEA"))),
                             ["-DIRLIST", "README.TXT", "RUN@.COM"])
            self.assertEqual(read(os.path.join(copies, "DRIVEA", "RUN@.COM")), PROGRAM)
        mounts = [l for l in lines if l.split(" ")[0] in ("mount", "imgmount")
                  and l.split(" ")[1] in ("A", "D")]
        self.assertEqual(mounts, [expected], conf)
        # Started in the destination, C:\RUN, the program named on the
        # disk's letter as DOSBox has it.
        start = lines.index("config -securemode")
        self.assertEqual(lines[start + 1:], ["C:", "cd \\RUN", f"{letter}:\\RUN@.COM", "exit"],
                         conf)


if __name__ == "__main__":
    import unittest
    unittest.main()
