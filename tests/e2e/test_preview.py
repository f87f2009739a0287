"""F3 and v in a real terminal: what Enter would do on a line, without
asking anything (the file, its kind, the command, an archive's members and
its FILE_ID.DIZ), paged, and back to the same page and row."""

import os
import shutil
import subprocess
import zipfile

import common
from common import HINT1_START, write_catalogue

PAUSE = "Press Enter to continue, Q to quit."


class PreviewTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        self.disk = self.folder("disk")
        self.c = self.folder("c")
        self.src = self.folder("src")
        self.catalogue = [f"L{i:02d}  filler line {i}" for i in range(1, 31)]

    def write(self, name, data):
        with open(os.path.join(self.src, name), "wb") as f:
            f.write(data)

    def menu(self, lines):
        self.catalogue[24:24 + len(lines)] = lines
        write_catalogue(self.disk, self.catalogue)
        s = self.start(self.disk, env={"DISKMENU_DRIVE_C": self.c})
        s.wait_text(HINT1_START)
        # The lines stand on the second page, from row 2 on.
        s.send("NPage", "Down")
        s.wait_for(lambda sc: sc.cursor == (2, 1), what="row 2 of page 2")
        return s

    def preview(self, s, key, row):
        s.send(*["Down"] * (row - 2), key)
        return s.wait_text(PAUSE)

    def assertBack(self, s, row):
        screen = s.wait_text(HINT1_START)
        self.assertTrue(screen.row(1).startswith("L24"), screen)
        self.assertEqual(screen.cursor, (row, 1))
        self.assertEqual(os.listdir(self.c), [], "nothing was installed")

    def test_a_zip_its_members_and_back_with_esc(self):
        self.write("GAME.EXE", b"MZ" + bytes(2000))
        self.write("README.DOC", b"read me\r\n" * 10)
        with zipfile.ZipFile(os.path.join(self.disk, "GAME.ZIP"), "w", zipfile.ZIP_DEFLATED) as z:
            z.write(os.path.join(self.src, "GAME.EXE"), "GAME.EXE")
            z.write(os.path.join(self.src, "README.DOC"), "README.DOC")
        s = self.menu(["GAME     A space game"])
        screen = self.preview(s, "F3", 2)
        self.assertRow(screen, 1, "Line 25: GAME     A space game")
        self.assertTrue(screen.row(2).startswith("File:     A:\\GAME.ZIP, "), screen)
        self.assertRow(screen, 3, "Kind:     ZIP archive, unpacked into the destination")
        self.assertRow(screen, 4, "Command:  PKUNZIP A:GAME.ZIP")
        self.assertRow(screen, 6, "Members of GAME.ZIP (ZIP):")
        self.assertRegex(screen.row(8), r"^  GAME\.EXE +2002  \d{4}-\d\d-\d\d  Deflat")
        self.assertRegex(screen.row(9), r"^  README\.DOC +90  ")
        self.assertRow(screen, 10, "  2 files, 2092 bytes")
        s.send("Escape")
        self.assertBack(s, 2)

    def test_an_lzh_with_a_description(self):
        if shutil.which("jlha") is None:
            self.skipTest("jlha is not installed (Debian package jlha-utils)")
        self.write("FILE_ID.DIZ", b"SPACEWAR 2.0 - a game for two\r\nplayers, EGA or VGA\r\n")
        self.write("SPACE.EXE", b"MZ" + bytes(500))
        subprocess.run(["jlha", "a", os.path.join(self.disk, "SPACE.LZH"), "FILE_ID.DIZ",
                        "SPACE.EXE"], cwd=self.src, check=True, capture_output=True)
        s = self.menu(["SPACE.LZH  Space war"])
        screen = self.preview(s, "v", 2)
        text = screen.text()
        self.assertIn("Command:  LHA x A:SPACE.LZH", text)
        self.assertIn("Members of SPACE.LZH (LZH):", text)
        self.assertIn("FILE_ID.DIZ:", text)
        self.assertIn("  SPACEWAR 2.0 - a game for two", text)
        self.assertIn("  players, EGA or VGA", text)
        # The last pause goes back.
        s.send("Enter")
        self.assertBack(s, 2)

    def test_a_damaged_arj_lists_what_could_be_read(self):
        if shutil.which("arj") is None:
            self.skipTest("arj is not installed (Debian package arj)")
        for name in ("ONE.TXT", "TWO.TXT", "THREE.TXT"):
            self.write(name, (name.encode() + b" text\r\n") * 20)
        arj = os.path.join(self.disk, "TOOLS.ARJ")
        subprocess.run(["arj", "a", "-y", arj, "ONE.TXT", "TWO.TXT", "THREE.TXT"],
                       cwd=self.src, check=True, capture_output=True)
        data = bytearray(open(arj, "rb").read())
        # The third member's header (after the main header and two
        # members): a byte of its name changed, so its CRC fails.
        at = data.find(b"THREE.TXT")
        data[at] = ord("X")
        with open(arj, "wb") as f:
            f.write(bytes(data))
        s = self.menu(["TOOLS.ARJ  Tools"])
        screen = self.preview(s, "F3", 2)
        text = screen.text()
        self.assertIn("Members of TOOLS.ARJ (ARJ):", text)
        self.assertIn("  ONE.TXT", text)
        self.assertIn("  TWO.TXT", text)
        self.assertNotIn("HREE.TXT", text)  # the damaged header is XHREE.TXT now
        self.assertIn("The archive is damaged: ", text)
        self.assertIn("Only the members above could be read.", text)
        s.send("q")
        self.assertBack(s, 2)

    def test_a_plain_file_and_a_line_without_a_file(self):
        with open(os.path.join(self.disk, "NOTES.TXT"), "wb") as f:
            f.write(b"notes\r\n")
        s = self.menu(["NOTES.TXT  Notes", " a title line"])
        screen = self.preview(s, "v", 2)
        self.assertRow(screen, 2, "File:     A:\\NOTES.TXT, 7 bytes")
        self.assertRow(screen, 3, "Kind:     a file copied into the destination")
        self.assertRow(screen, 4, "Command:  copy A:NOTES.TXT")
        self.assertRow(screen, 5, "")
        s.send("Enter")
        self.assertBack(s, 2)
        screen = self.preview(s, "v", 3)
        self.assertRow(screen, 1, "Line 26:  a title line")
        self.assertRow(screen, 2, "This line does not match a filename on the disk.")
        s.send("x")
        self.assertBack(s, 3)
