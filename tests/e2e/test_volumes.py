"""Disks as collections hold them, in a real terminal: the sample disk as a
floppy image, a ZIP of the disk and a CD image, each opened by name,
installed from and viewed, the image bytes unchanged; and a folder of
disks opened through the chooser."""

import os
import shutil
import subprocess

import common
from common import CLOSING, HINT1_START, QUESTION, VIEW_PROMPT

GAME_ROW = 5     # "GAME  Star Warden ..." in the sample catalogue
README_ROW = 14  # README.TXT, copied as it is
README_TIME = 763209000  # 1994-03-09 10:30:00 UTC


def digest(path):
    with open(path, "rb") as f:
        return f.read()


def raw_sectors(iso, bin_path):
    """The ISO's 2048-byte sectors as Mode 1 raw sectors of 2352 bytes (sync,
    header with the sector's address, data, error codes left zero)."""
    with open(iso, "rb") as f, open(bin_path, "wb") as out:
        lba = 0
        while True:
            data = f.read(2048)
            if not data:
                break
            frames = lba + 150
            bcd = lambda v: (v // 10) << 4 | v % 10
            header = bytes([bcd(frames // 75 // 60), bcd(frames // 75 % 60), bcd(frames % 75), 1])
            out.write(b"\0" + b"\xff" * 10 + b"\0" + header + data + bytes(288))
            lba += 1


class VolumeTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        self.disk = self.folder("sample-disk")
        self.image = os.path.join(self.tmp, "SAMPLE.IMG")
        if shutil.which("mformat") is None:
            self.skipTest("mtools not installed")
        subprocess.run([os.path.join(common.SOURCE, "examples", "make-disk.sh"),
                        "--image", self.image, self.disk],
                       check=True, stdout=subprocess.DEVNULL)

    def volumes(self):
        kinds = [("floppy image", self.image)]
        zipped = os.path.join(self.tmp, "sample.zip")
        subprocess.run(["zip", "-q", "-r", zipped, "sample-disk"], cwd=self.tmp, check=True)
        kinds.append(("zipped disk", zipped))
        # CD images as mastered today: xorriso writes Rock Ridge names,
        # genisoimage plain ISO 9660 names ("_DIRLIST") unless asked for
        # Joliet.
        makers = [("CD image (xorriso)", ["xorriso", "-as", "mkisofs"]),
                  ("CD image (genisoimage)", ["genisoimage", "-quiet"]),
                  ("CD image (Joliet)", ["genisoimage", "-quiet", "-J"])]
        for kind, command in makers:
            if shutil.which(command[0]) is None:
                continue
            iso = os.path.join(self.tmp, kind.split("(")[1].rstrip(")") + ".iso")
            subprocess.run(command + ["-o", iso, self.disk], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            kinds.append((kind, iso))
            if command[0] == "xorriso":
                # The same CD as a BIN of raw sectors with its CUE sheet,
                # whose name has blanks.
                raw_sectors(iso, os.path.join(self.tmp, "Sample CD.bin"))
                cue = os.path.join(self.tmp, "Sample CD.cue")
                with open(cue, "w") as f:
                    f.write('FILE "Sample CD.bin" BINARY\n  TRACK 01 MODE1/2352\n'
                            '    INDEX 01 00:00:00\n')
                kinds.append(("BIN/CUE", cue))
        return kinds

    def install_game_and_view(self, s, c):
        """Enter on the sample disk's GAME line, C:\\GAMES as the destination:
        the ZIP's three members land in <c>/GAMES and README.DOC is paged."""
        s.send(*(["Down"] * (GAME_ROW - 1)), "Enter")
        s.wait_text(QUESTION)
        s.type("C:\\GAMES")
        s.send("Enter")
        s.wait_text(VIEW_PROMPT)
        self.assertEqual(sorted(os.listdir(os.path.join(c, "GAMES"))),
                         ["GAME.CFG", "ORDER.FRM", "README.DOC"])
        s.type("README.DOC")
        s.send("Enter")
        s.wait_text("STAR WARDEN  version 1.2")

    def test_each_kind_opens_installs_and_views(self):
        # README.TXT dated 1994-03-09 10:30 UTC in every volume: the floppy
        # image made again with the files' times kept (mcopy -m).
        os.utime(os.path.join(self.disk, "README.TXT"), (README_TIME, README_TIME))
        os.remove(self.image)
        subprocess.run(f"mformat -C -i '{self.image}' -f 1440 -v SAMPLE :: && "
                       f"mcopy -m -i '{self.image}' '{self.disk}'/* ::", shell=True, check=True)
        for kind, path in self.volumes():
            with self.subTest(kind):
                before = digest(path)
                c = self.folder("c-" + "".join(ch for ch in kind if ch.isalnum()))
                s = self.start(self.tmp, args=[os.path.basename(path)],
                               env={"DISKMENU_DRIVE_C": c})
                s.wait_text(HINT1_START)
                # A ZIP inside the volume, unpacked into C:.
                self.install_game_and_view(s, c)
                s.close()
                # A plain file copied out of the volume.
                s = self.start(self.tmp, args=[path], env={"DISKMENU_DRIVE_C": c})
                s.wait_text(HINT1_START)
                s.send(*(["Down"] * (README_ROW - 1)), "Enter")
                s.wait_text(QUESTION)
                s.type("C:\\README")
                s.send("Enter")
                s.wait_text(CLOSING)
                self.assertEqual(digest(os.path.join(c, "README", "README.TXT")),
                                 digest(os.path.join(self.disk, "README.TXT")))
                # Installed with its date and time, as DOS COPY kept them.
                self.assertEqual(os.stat(os.path.join(c, "README", "README.TXT")).st_mtime,
                                 README_TIME)
                s.send("e")
                self.assertEqual(s.exit_status(), 0)
                self.assertEqual(digest(path), before, "the volume file changed")

    def test_every_archive_kind_installs_from_an_image(self):
        before = digest(self.image)
        c = self.folder("c")
        cases = [
            (7, "CHESS", ["CHESS.DOC", "OPENINGS.TXT"]),       # LHA x
            (8, "TOOLS", ["FILES.LST", "TOOLS.DOC"]),          # ARCE
            (9, "WORDS", ["WORDS.DOC", "WORDS.LST"]),          # a self-extractor
        ]
        s = self.start(self.tmp, args=[self.image], env={"DISKMENU_DRIVE_C": c})
        s.wait_text(HINT1_START)
        row = 1
        for target_row, folder, files in cases:
            with self.subTest(folder):
                s.send(*(["Down"] * (target_row - row)), "Enter")
                row = target_row
                s.wait_text(QUESTION)
                s.type(f"C:\\{folder}")
                s.send("Enter")
                s.wait_text(VIEW_PROMPT)
                self.assertEqual(sorted(os.listdir(os.path.join(c, folder))), files)
                s.send("Enter")
                s.wait_text(CLOSING)
                s.send("m")
                s.wait_text(HINT1_START)
        self.assertEqual(digest(self.image), before)

    def test_a_name_that_names_nothing(self):
        s = self.start(self.tmp, args=["nothing-here.img"])
        self.assertEqual(s.exit_status(), 1)
        self.assertIn("diskmenu: nothing-here.img: no such file or folder",
                      s.screen().text())
        self.assertTrue(s.stty_unchanged())

    def test_chooser_enter_and_esc(self):
        collection = self.folder("cd")
        for name, first in (("DISK02", "Second disk"), ("DISK01", "First disk")):
            common.write_catalogue(self.folder("cd", "DISKS", name),
                                   ["", "   ", first, "GAME.ZIP  a game"])
        s = self.start(collection)
        s.wait_text("DISKS\\DISK01  First disk")
        screen = s.screen()
        self.assertRow(screen, 1, "DISKS\\DISK01  First disk")
        self.assertRow(screen, 2, "DISKS\\DISK02  Second disk")
        # The chooser's own hint lines: Enter opens, Esc leaves.
        self.assertRow(screen, 24, " Use the cursor keys to view all of the disks."
                       + " " * 10 + "(the diskmenu program)")
        self.assertRow(screen, 25, " Point to a disk and press Enter to open it. "
                       "Esc leaves. F1 lists the keys.")
        self.assertEqual(screen.reverse_span(25), (1, 79))
        s.send("Down", "Enter")
        s.wait_text("Second disk")
        self.assertRow(s.screen(), 3, "Second disk")
        s.send("Escape")
        s.wait_text("DISKS\\DISK01  First disk")
        self.assertEqual(s.screen().cursor[0], 2, "back on the second row")
        s.send("Escape")
        self.assertEqual(s.exit_status(), 0)
        # The same collection on CD images, with and without long names.
        for command in (["xorriso", "-as", "mkisofs", "-R", "-J"], ["genisoimage", "-quiet"]):
            with self.subTest(command[0]):
                iso = os.path.join(self.tmp, command[0] + ".iso")
                subprocess.run(command + ["-o", iso, collection], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                s = self.start(self.tmp, args=[iso])
                s.wait_text("DISK02  Second disk")
                s.send("Down", "Enter")
                s.wait_text("GAME.ZIP  a game")
                s.send("Escape")
                s.wait_text("DISK01  First disk")
                s.send("Escape")
                self.assertEqual(s.exit_status(), 0)
    def test_chooser_rows_read_cleanly_at_80_and_120_columns(self):
        # Disks of one name in two folders, descriptions longer than a row.
        collection = self.folder("nested")
        long_arcade = "Arcade games: " + "a shoot-them-up, " * 8 + "and one more to try"
        long_puzzle = "Puzzles of every kind, " * 6 + "try"
        common.write_catalogue(self.folder("nested", "Arcade", "Disk 1"), [long_arcade])
        common.write_catalogue(self.folder("nested", "Puzzle", "Disk 1"), [long_puzzle])
        common.write_catalogue(self.folder("nested", "Puzzle", "Disk 2"), ["Short one"])
        rows = [("Arcade\\Disk 1  " + long_arcade)[:80],
                ("Puzzle\\Disk 1  " + long_puzzle)[:80],
                "Puzzle\\Disk 2  Short one"]
        for width, height in ((80, 25), (120, 40)):
            with self.subTest(f"{width} x {height}"):
                s = self.start(collection, width=width, height=height)
                s.wait_text("Short one")
                screen = s.screen()
                for row, text in enumerate(rows, start=1):
                    self.assertEqual(screen.row(row).rstrip(), text.rstrip(), screen)
                # Nothing runs on below the last disk, nor right of column 80,
                # nor below the menu's 25 rows.
                for row in range(4, 24):
                    self.assertEqual(screen.row(row).strip(), "", (row, screen))
                for row in range(1, 26):
                    self.assertEqual(screen.row(row)[80:].strip(), "", (row, screen))
                for row in range(26, height + 1):
                    self.assertEqual(screen.row(row).strip(), "", (row, screen))
                # Page Down and back draw the same clean page.
                s.send("PageDown", "PageUp")
                s.wait_text("Short one")
                self.assertEqual(s.screen().row(4).strip(), "")
                s.send("Down", "Enter")
                s.wait_text("Puzzles of every kind")
                s.send("Escape")
                s.wait_text("Short one")
                self.assertEqual(s.screen().row(2).rstrip(), rows[1].rstrip())
                s.send("Escape")
                self.assertEqual(s.exit_status(), 0)

    def test_a_chooser_of_16000_disks_shows_them_all(self):
        collection = self.folder("sixteen")
        for i in range(1, 16001):
            disk = os.path.join(collection, f"DISK{i:05d}")
            os.mkdir(disk)
            with open(os.path.join(disk, "-dirlist"), "wb") as f:
                f.write(f"Disk {i} of the set\r\nGAME.ZIP  a game\r\n".encode())
        s = self.start(collection)
        s.wait_text("Disk 1 of the set")
        screen = s.screen()
        self.assertRow(screen, 1, "DISK00001  Disk 1 of the set")
        self.assertRow(screen, 23, "DISK00023  Disk 23 of the set")
        # Every disk has its line, the last one included; no count line.
        s.send("End")
        s.wait_text("Disk 16000 of the set")
        screen = s.screen()
        last = [r for r in range(1, 24) if "Disk 16000 of the set" in screen.row(r)][0]
        self.assertRow(screen, last, "DISK16000  Disk 16000 of the set")
        self.assertEqual(screen.cursor[0], last)
        s.send("PageUp")
        s.wait_text(f"Disk {16000 - last + 1 - 23 + 1} of the set")
        s.send("Home", "PageDown", "PageDown")
        s.wait_text("Disk 47 of the set")
        self.assertRow(s.screen(), 1, "DISK00047  Disk 47 of the set")
        s.send("Down", "Enter")
        s.wait_text("GAME.ZIP  a game")
        self.assertRow(s.screen(), 1, "Disk 48 of the set")
        s.send("Escape")
        s.wait_text("DISK00047  Disk 47 of the set")
        self.assertEqual(s.screen().cursor[0], 2, "back on the second row")
        s.send("Escape")
        self.assertEqual(s.exit_status(), 0)

    def test_hard_disk_of_two_partitions_and_a_bin_cue_are_a_collection(self):
        for program in ("sfdisk", "mkfs.fat", "xorriso"):
            if shutil.which(program) is None:
                self.skipTest(program + " not installed")
        disk = os.path.join(self.tmp, "HARD.IMG")
        with open(disk, "wb") as f:
            f.truncate(40 << 20)
        subprocess.run(["sfdisk", "-q", disk], check=True, text=True,
                       input="label: dos\nunit: sectors\nstart=2048, size=32768, type=6\n"
                             "start=34816, size=32768, type=6\n")
        for sector, label in ((2048, "SYSTEM"), (34816, "GAMES")):
            subprocess.run(["mkfs.fat", "-F", "16", "-n", label, "--offset", str(sector),
                            disk, "16384"], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        # The sample disk on partition 2; a note on partition 1.
        part2 = f"{disk}@@{34816 * 512}"
        for name in os.listdir(self.disk):
            subprocess.run(["mcopy", "-s", "-i", part2, os.path.join(self.disk, name), "::"],
                           check=True)
        note = os.path.join(self.tmp, "NOTE.TXT")
        with open(note, "w") as f:
            f.write("system files\n")
        subprocess.run(["mcopy", "-i", f"{disk}@@{2048 * 512}", note, "::"], check=True)
        before = digest(disk)
        s = self.start(self.tmp, args=["HARD.IMG"])
        s.wait_text("Partition 2 (D:)")
        screen = s.screen()
        self.assertRow(screen, 1, "Partition 1 (C:)  FAT16, 16 MB, label SYSTEM")
        self.assertRow(screen, 2, "Partition 2 (D:)  FAT16, 16 MB, label GAMES")
        s.send("Down", "Enter")
        s.wait_text(HINT1_START)
        s.send("Escape")
        s.wait_text("Partition 1 (C:)")
        s.send("Escape")
        self.assertEqual(s.exit_status(), 0)
        self.assertEqual(digest(disk), before, "the disk image changed")
        # A folder of CDs kept as BIN/CUE: one line for the CUE, none for its BIN.
        cds = self.folder("cds")
        iso = os.path.join(self.tmp, "sample.iso")
        subprocess.run(["xorriso", "-as", "mkisofs", "-o", iso, self.disk], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        raw_sectors(iso, os.path.join(cds, "GAME CD.BIN"))
        with open(os.path.join(cds, "game cd.cue"), "w") as f:
            f.write('FILE "GAME CD.BIN" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n')
        s = self.start(self.tmp, args=[cds])
        s.wait_text("game cd.cue")
        screen = s.screen()
        self.assertRow(screen, 1, "game cd.cue  " + self.first_line())
        self.assertNotIn("GAME CD.BIN", "\n".join(screen.rows))
        s.send("Enter")
        s.wait_text(HINT1_START)
        s.send("Escape")
        s.wait_text("game cd.cue")
        s.send("Escape")
        self.assertEqual(s.exit_status(), 0)

    def first_line(self):
        """The first non-blank line of the sample disk's catalogue."""
        with open(os.path.join(self.disk, "-dirlist"), encoding="cp437") as f:
            return next(line.strip() for line in f if line.strip())

    def test_images_and_zipped_images_in_nested_collections(self):
        # A CD laid out as \GAMES\ARCADE holding a set of TOSEC-named ZIPs,
        # each with one image and a text beside it, and a bare image.
        top = self.folder("collection")
        arcade = self.folder("collection", "GAMES", "ARCADE")
        work = self.folder("work")
        shutil.copy(self.image, os.path.join(work, "STAR.IMG"))
        with open(os.path.join(work, "README.TXT"), "w") as f:
            f.write("about the set\n")
        for n in (1, 2, 10):
            subprocess.run(["zip", "-q", os.path.join(
                arcade, f"Star Warden (1993)(Maker)(Disk {n} of 10).zip"),
                "STAR.IMG", "README.TXT"], cwd=work, check=True)
        shutil.copy(self.image, os.path.join(arcade, "BONUS.IMG"))
        c = self.folder("c-nested")
        before = digest(os.path.join(arcade, "BONUS.IMG"))
        s = self.start(top, env={"DISKMENU_DRIVE_C": c})
        s.wait_text("GAMES\\")
        s.send("Enter")
        s.wait_text("ARCADE\\")
        s.send("Enter")
        s.wait_text("BONUS.IMG")
        screen = s.screen()
        # Natural order of the host names: Disk 1, Disk 2, Disk 10, shown
        # as the host has them (cut in the middle where too long for the
        # column), each with its disk's first catalogue line, in one column.
        first = "DISKMENU SAMPLE DISK 1 - a few programs to try"
        for row, name in ((1, "BONUS.IMG"), (2, "Star Warden (1993)~)(Disk 1 of 10).zip"),
                          (3, "Star Warden (1993)~)(Disk 2 of 10).zip"),
                          (4, "Star Warden (1993)~(Disk 10 of 10).zip")):
            self.assertEqual(screen.row(row)[:40].rstrip(), name, screen)
            self.assertEqual(screen.row(row)[40:].rstrip(), first[:40].rstrip(), screen)
        self.assertEqual(screen.row(24)[:79], " Use the cursor keys to view all of the disks."
                         + " " * 10 + "(the diskmenu program) ")
        self.assertEqual(screen.row(25)[:79], " Point to a disk and press Enter to open it. "
                         "Esc goes back. F1 lists the keys. ")
        s.send("Down", "Down", "Enter")   # Disk 2 of 10
        s.wait_text(HINT1_START)
        self.install_game_and_view(s, c)
        s.send("q")
        s.wait_text(VIEW_PROMPT)
        s.send("Enter")
        s.wait_text(CLOSING)
        s.send("m")
        s.wait_text(HINT1_START)
        s.send("Escape")
        s.wait_text("BONUS.IMG")
        self.assertEqual(s.screen().cursor[0], 3, "back on the third row")
        s.send("Escape")
        s.wait_text("ARCADE\\")
        s.send("Escape")
        s.wait_text("GAMES\\")
        s.send("Escape")
        self.assertEqual(s.exit_status(), 0)
        self.assertEqual(digest(os.path.join(arcade, "BONUS.IMG")), before)

    def test_a_volume_without_catalogue_is_named_in_the_message(self):
        empty = self.folder("empty-cd")
        with open(os.path.join(empty, "NOTES.TXT"), "w") as f:
            f.write("nothing to install\n")
        iso = os.path.join(self.tmp, "SHARE.ISO")
        subprocess.run(["xorriso", "-as", "mkisofs", "-o", iso, empty], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s = self.start(self.tmp, args=["SHARE.ISO"])
        self.assertEqual(s.exit_status(), 1)
        self.assertIn("diskmenu: no -DIRLIST and nothing to install in " + os.path.realpath(iso),
                      "".join(s.screen().rows[1:3]))

    def test_a_disk_without_catalogue_gets_one_made(self):
        # Shareware as others shipped it: FILE_ID.DIZ inside each ZIP, a
        # sub-folder of more, no -DIRLIST; on a folder and on a CD image.
        disk = self.folder("bbs", "DISK07")
        work = self.folder("bbs-work")
        with open(os.path.join(work, "FILE_ID.DIZ"), "wb") as f:
            f.write(b"Star Warden 1.2\r\n  a shareware space game\r\n")
        with open(os.path.join(work, "STARWARD.EXE"), "wb") as f:
            f.write(b"MZ game")
        subprocess.run(["zip", "-q", os.path.join(disk, "STAR12.ZIP"), "FILE_ID.DIZ",
                        "STARWARD.EXE"], cwd=work, check=True)
        os.makedirs(os.path.join(disk, "EXTRAS"))
        shutil.copy(os.path.join(disk, "STAR12.ZIP"), os.path.join(disk, "EXTRAS", "MORE.ZIP"))
        iso = os.path.join(self.tmp, "bbs.iso")
        subprocess.run(["xorriso", "-as", "mkisofs", "-o", iso, disk], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for kind, args in (("folder", [disk]), ("CD image", [iso])):
            with self.subTest(kind):
                c = self.folder("c-made-" + kind.replace(" ", ""))
                s = self.start(self.tmp, args=args, env={"DISKMENU_DRIVE_C": c})
                s.wait_text("STAR12.ZIP")
                screen = s.screen()
                name = "DISK07" if kind == "folder" else "bbs.iso"
                self.assertRow(screen, 1, f" Files on {name} (no -DIRLIST; descriptions"
                                          " from FILE_ID.DIZ)")
                self.assertRow(screen, 2, "EXTRAS\\")
                self.assertRow(screen, 3, "STAR12.ZIP   Star Warden 1.2")
                self.assertRow(screen, 4, "               a shareware space game")
                s.send("Down", "Down", "Enter")
                s.wait_text(QUESTION)
                s.type("C:\\STAR")
                s.send("Enter")
                s.wait_text(VIEW_PROMPT)
                self.assertEqual(sorted(os.listdir(os.path.join(c, "STAR"))),
                                 ["FILE_ID.DIZ", "STARWARD.EXE"])
                s.type("FILE_ID.DIZ")
                s.send("Enter")
                s.wait_text("a shareware space game")
                s.send("q")
                s.wait_text(VIEW_PROMPT)
                s.send("Enter")
                s.wait_text(CLOSING)
                s.send("m")
                s.wait_text("STAR12.ZIP   Star Warden 1.2")
                # The sub-folder opens as a disk; Esc comes back to the row.
                s.send("Up", "Enter")
                s.wait_text("Files on EXTRAS")
                self.assertRow(s.screen(), 2, "MORE.ZIP     Star Warden 1.2")
                s.send("Escape")
                s.wait_text("STAR12.ZIP   Star Warden 1.2")
                self.assertEqual(s.screen().cursor[0], 2, "back on the EXTRAS row")
                s.send("Escape")
                self.assertEqual(s.exit_status(), 0)


if __name__ == "__main__":
    import unittest
    unittest.main()
