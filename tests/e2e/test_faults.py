"""Bad disks, bad destinations, signals, crashes and resizes in a real
terminal. Every case ends with the terminal as it was found, no partial or
damaged file, nothing written outside the drive roots, and a message
wherever the user has to know what went wrong."""

import io
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import common
from common import DISKMENU, DISKMENU_CMD, HINT1_START, write_catalogue

QUESTION = "To which drive and path? (example: C:\\TEST\\SUB1) "
VIEW_PROMPT = "Enter name of file to view or press Enter for none: "
PAUSE = "Press Enter to continue, Q to quit. "
CLOSING = "Install more programs or exit? (m/e) "
NO_MATCH = "This line does not match a filename on the disk. Press any key to continue."
NOTICE = "diskmenu needs a terminal of at least 80 x 24; this one is 40x10"

# Drops the capabilities that let root read and write past file modes, so
# that a file of mode 000 cannot be opened, even by root.
NO_DAC = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"]


def make_zip(path, members, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as z:
        for name, data in members.items():
            z.writestr(name, data)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def temp_leftovers(folder):
    """Every name below folder that is not a finished file or folder."""
    found = []
    for parent, dirs, files in os.walk(folder):
        found += [os.path.join(parent, n) for n in files + dirs
                  if n.startswith(".diskmenu-")]
    return found


def joined(screen):
    """The screen's rows as one string, so that text wrapped over rows of a
    narrow window can be looked for."""
    return "".join(r.rstrip().ljust(len(r)) for r in screen.rows)


class FaultTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        self.disk = self.folder("disk")
        self.c = self.folder("c")
        self.outside = self.folder("outside")
        self.cwd_file = os.path.join(self.tmp, "cwd")

    def menu(self, env=None, wrap=(), width=80, height=25, wait=True):
        """diskmenu on the disk, optionally behind a wrapper command."""
        argv = list(wrap) + [DISKMENU, "--cwd-file", self.cwd_file]
        s = self.start(self.disk, argv[1:], env=dict({"DISKMENU_DRIVE_C": self.c},
                                                    **(env or {})),
                       width=width, height=height, program=argv[0])
        if wait:
            s.wait_text(HINT1_START)
        return s

    def choose(self, s, line, answer):
        s.send(*["Down"] * (line - 1), "Enter")
        s.wait_text(QUESTION)
        s.type(answer)
        s.send("Enter")

    def leave(self, s, key="Escape"):
        """Ends the menu; checks the exit status and the terminal."""
        if key == "e":
            s.type("e")
        else:
            s.send(key)
        self.assertEqual(s.exit_status(), 0)
        self.assertTrue(s.stty_unchanged(), "terminal settings changed")
        s.close()

    def assertNothingOutside(self):
        self.assertEqual(os.listdir(self.outside), [], "written outside the roots")

    def assertCell(self, screen, row, column, char, what=""):
        self.assertEqual(screen.row(row)[column - 1], char,
                         f"{what} row {row} column {column}:\n{screen}")


class CatalogueFaultTest(FaultTest):
    def test_binary_catalogue_shows_every_byte_as_its_glyph(self):
        # Every byte value; the end mark (26) goes last, since the data ends
        # there. Line 1 is bytes 0-12 (CR ends it), line 2 the rest: 241
        # bytes, running on over rows 2 to 5.
        data = bytes(b for b in range(256) if b != 26) + b"\x1a"
        write(os.path.join(self.disk, "-dirlist"), data)
        line2 = bytes(b for b in range(14, 256) if b != 26)

        def place(code):
            index = line2.index(code)
            return 2 + index // 80, index % 80 + 1

        s = self.menu()
        screen = s.settle()
        cells = [
            # row, column, expected character, what
            (1, 1, " ", "code 0"),
            (1, 2, "\u263a", "code 1"),
            (1, 8, "\u2022", "code 7"),
            (1, 10, "\u25cb", "code 9 (tab)"),
            (1, 11, "\u25d9", "code 10 (a lone LF)"),
            (1, 13, "\u2640", "code 12"),
            (1, 14, " ", "nothing after the CR"),
            (2, 1, "\u266b", "code 14"),
            (*place(27), "\u2190", "code 27 (Esc)"),
            (*place(127), "\u2302", "code 127"),
            (*place(0xb0), "\u2591", "code 176"),
            (*place(0xc9), "\u2554", "code 201"),
            (*place(0xdb), "\u2588", "code 219"),
            (*place(0xe1), "\u00df", "code 225"),
            (*place(0xfe), "\u25a0", "code 254"),
        ]
        for row, column, char, what in cells:
            self.assertCell(screen, row, column, char, what)
        self.assertTrue(screen.row(24).startswith(HINT1_START))
        self.assertEqual(screen.row(6).rstrip(), "")
        # The line names no file: the message, and the page again after a key.
        s.send("Enter")
        s.wait_text(NO_MATCH)
        s.send("x")
        s.wait_for(lambda sc: NO_MATCH not in sc.text())
        self.leave(s)
        self.assertEqual(os.listdir(self.c), [])

    def test_a_hundred_thousand_lines_load_500(self):
        write(os.path.join(self.disk, "-dirlist"),
              b"".join(b"Line %d\r\n" % i for i in range(1, 100001)))
        s = self.menu()
        s.send(*["NPage"] * 30)
        # 484 is the last top line that page down reaches: 484 + 23 > 500.
        screen = s.wait_for(lambda sc: sc.row(1).startswith("Line 484 "))
        screen = s.settle()
        self.assertEqual(screen.row(1).rstrip(), "Line 484")
        self.assertEqual(screen.row(17).rstrip(), "Line 500")
        self.assertEqual(screen.row(18).rstrip(), "")
        s.send(*["Down"] * 30)
        screen = s.settle()
        self.assertEqual(screen.row(1).rstrip(), "Line 484")
        self.assertEqual(screen.cursor, (23, 1))
        # A row below line 500 stands for no line: the no-match message.
        s.send("Enter")
        s.wait_text(NO_MATCH)
        s.send("x")
        s.wait_for(lambda sc: NO_MATCH not in sc.text())
        self.leave(s)

    def test_a_one_megabyte_line_is_cut_into_lines_of_32766(self):
        pattern = b"ABCDEFGHIJ"
        write(os.path.join(self.disk, "-dirlist"),
              pattern * 100000 + b"\r\nNEXT LINE\r\n")
        # 1,000,000 bytes: 30 lines of 32,766 and one of 17,020, then
        # "NEXT LINE" as line 32. Each line begins where the cut left off.
        cut = 32766

        def first(line):
            return chr(pattern[(line - 1) * cut % len(pattern)])

        s = self.menu()
        screen = s.settle()
        for row in range(1, 24):
            self.assertCell(screen, row, 1, first(row), f"line {row}")
        # Line 23 runs on over rows 24 and 25 as far as the screen goes;
        # the hint lines cover it.
        self.assertTrue(screen.row(24).startswith(HINT1_START))
        s.send("NPage")
        screen = s.wait_for(lambda sc: sc.row(9).startswith("NEXT LINE"))
        for row in range(1, 9):
            self.assertCell(screen, row, 1, first(row + 23), f"line {row + 23}")
        # Line 31 (17,020 bytes from offset 982,980) shows below "NEXT LINE".
        self.assertCell(screen, 9, 10, chr(pattern[(30 * cut + 89) % 10]), "line 31")
        self.assertCell(screen, 10, 1, chr(pattern[(30 * cut + 160) % 10]), "line 31")
        s.send("NPage")
        screen = s.settle()
        self.assertTrue(screen.row(9).startswith("NEXT LINE"), str(screen))
        self.leave(s)

    def test_nul_bytes(self):
        cases = [
            # name, catalogue bytes, expected row 1, expected row 2
            ("NULs inside a line show as blanks",
             b"A\0B\0\0C\r\nnext\r\n", "A B  C", "next"),
            ("a file of NULs only is one blank line",
             b"\0" * 5000, "", ""),
            ("a NUL ends the name handed to the search",
             b"NOTES.TXT\0X the notes\r\n", "NOTES.TXT X the notes", ""),
        ]
        write(os.path.join(self.disk, "NOTES.TXT"), b"notes\r\n")
        for name, data, row1, row2 in cases:
            with self.subTest(name):
                write(os.path.join(self.disk, "-dirlist"), data)
                s = self.menu()
                screen = s.settle()
                self.assertEqual(screen.row(1).rstrip(), row1)
                self.assertEqual(screen.row(2).rstrip(), row2)
                self.assertTrue(screen.row(24).startswith(HINT1_START))
                self.leave(s)
        # The search stops at the NUL, as DOS does: NOTES.TXT is found.
        s = self.menu()
        self.choose(s, 1, "C:\\N")
        s.wait_text(CLOSING)
        self.assertEqual(read(os.path.join(self.c, "N", "NOTES.TXT")), b"notes\r\n")
        self.leave(s, "e")

    def test_box_drawing_art_shows_its_glyphs(self):
        art = ["\u2554" + "\u2550" * 10 + "\u2557  \u2591\u2592\u2593\u2588",
               "\u2551 SPACE WAR\u2551  \u00c7\u00fc\u00e9",
               "\u255a" + "\u2550" * 10 + "\u255d  \u03b1\u00df\u0393\u03c0"]
        write(os.path.join(self.disk, "-dirlist"),
              b"".join(line.encode("cp437") + b"\r\n" for line in art))
        s = self.menu()
        screen = s.settle()
        for row, line in enumerate(art, 1):
            self.assertEqual(screen.row(row).rstrip(), line)
        self.leave(s)


if __name__ == "__main__":
    unittest.main()
