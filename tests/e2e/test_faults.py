"""Bad disks, bad destinations, signals, crashes and resizes in a real
terminal. Every case ends with the terminal as it was found, no partial or
damaged file, nothing written outside the drive roots, and a message
wherever the user has to know what went wrong."""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
import zipfile

import common
import harness
from common import (CLOSING, DISKMENU, DISKMENU_CMD, HINT1_START, QUESTION, VIEW_PROMPT,
                    write_catalogue)

PAUSE = "Press Enter to continue, Q to quit. "
NO_MATCH = "This line does not match a filename on the disk. Press any key to continue."
FAILED_PAUSE = "Press any key to continue."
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
    """The screen's rows as one string, so that text wrapped over the rows
    of a narrow window can be looked for."""
    return "".join(screen.rows)


def tree_state(root, skip):
    """Every entry below root but those in skip: its kind, size and time."""
    state = {}
    for parent, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(parent, d) not in skip]
        for name in dirs + files:
            path = os.path.join(parent, name)
            if path in skip:
                continue
            st = os.lstat(path)
            state[path] = (st.st_mode, st.st_size, st.st_mtime_ns)
    return state


class FaultTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        self.disk = self.folder("disk")
        self.c = self.folder("c")
        self.outside = self.folder("outside")
        self.cwd_file = os.path.join(self.tmp, "cwd")
        open(self.cwd_file, "w").close()  # made by the shell function

    def menu(self, env=None, wrap=(), width=80, height=25, wait=True):
        """diskmenu on the disk, optionally behind a wrapper command."""
        argv = list(wrap) + [DISKMENU, "--cwd-file", self.cwd_file]
        s = self.start(self.disk, argv[1:], env=dict({"DISKMENU_DRIVE_C": self.c},
                                                    **(env or {})),
                       width=width, height=height, program=argv[0])
        if wait:
            s.wait_text(HINT1_START)
        self.untouched = tree_state(self.tmp, self.writable())
        return s

    def writable(self):
        """Where the menu may write: drive C and the cwd file. The disk, the
        folders outside the drives and everything else stay as they are."""
        return {self.c, self.cwd_file}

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
        self.assertEqual(tree_state(self.tmp, self.writable()), self.untouched,
                         "written outside drive C")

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


class DiskFolderFaultTest(FaultTest):
    def setUp(self):
        super().setUp()
        self.readme = b"README line\r\n" * 3
        make_zip(os.path.join(self.disk, "GAME.ZIP"),
                 {"README.DOC": self.readme, "GAME.EXE": b"MZ game"})

    def drop_root_powers(self):
        """The wrapper that makes file modes count, or a skip."""
        if os.geteuid() != 0:
            return []
        if shutil.which("setpriv") is None:
            self.skipTest("running as root without setpriv: modes cannot be enforced")
        return NO_DAC

    def test_unreadable_files(self):
        wrap = self.drop_root_powers()
        write(os.path.join(self.disk, "SECRET.ZIP"), read(os.path.join(self.disk, "GAME.ZIP")))
        write(os.path.join(self.disk, "LOCKED.TXT"), b"locked\r\n")
        for name in ("SECRET.ZIP", "LOCKED.TXT"):
            os.chmod(os.path.join(self.disk, name), 0)
        write_catalogue(self.disk, ["SECRET.ZIP  an archive nobody may read",
                                    "LOCKED.TXT  a text nobody may read",
                                    "GAME.ZIP  a readable one"])
        cases = [
            # name, catalogue line, destination, message, next prompt
            ("archive", 1, "C:\\S", "Cannot open A:SECRET.ZIP: access denied", VIEW_PROMPT),
            ("plain copy", 2, "C:\\L", "Cannot open A:LOCKED.TXT: access denied", CLOSING),
        ]
        for name, line, answer, message, prompt in cases:
            with self.subTest(name):
                s = self.menu(wrap=wrap)
                self.choose(s, line, answer)
                s.wait_text(message)
                if prompt == VIEW_PROMPT:
                    # The failure waits for a key before the viewer clears it.
                    s.wait_text(FAILED_PAUSE)
                    s.send("x")
                s.wait_text(prompt)
                self.assertEqual(os.listdir(os.path.join(self.c, answer[3:])), [])
                if prompt == VIEW_PROMPT:
                    s.send("Enter")
                    s.wait_text(CLOSING)
                self.leave(s, "e")
        # A text in the destination that cannot be read: its page says so.
        s = self.menu(wrap=wrap)
        self.choose(s, 3, "C:\\G")
        s.wait_text(VIEW_PROMPT)
        os.chmod(os.path.join(self.c, "G", "README.DOC"), 0)
        s.type("README.DOC")
        s.send("Enter")
        screen = s.wait_for(lambda sc: sc.row(25).startswith(PAUSE.rstrip()))
        self.assertEqual(screen.row(1).rstrip(), "Access denied - README.DOC")
        s.send("Enter")
        s.wait_text(VIEW_PROMPT)
        s.send("Enter")
        s.wait_text(CLOSING)
        self.leave(s, "e")

    def test_unreadable_catalogue_is_an_empty_page(self):
        wrap = self.drop_root_powers()
        write_catalogue(self.disk, ["GAME.ZIP  a game"])
        os.chmod(os.path.join(self.disk, "-dirlist"), 0)
        s = self.menu(wrap=wrap)
        screen = s.settle()
        self.assertEqual(screen.row(1).rstrip(), "")
        self.assertEqual(screen.cursor, (1, 1))
        self.leave(s)

    def test_links_out_of_the_drive_root(self):
        secret = b"outside the drive\r\n"
        make_zip(os.path.join(self.outside, "REAL.ZIP"), {"LEAKED.TXT": secret})
        write(os.path.join(self.outside, "SECRET.TXT"), secret)
        os.makedirs(os.path.join(self.outside, "DIR"))
        make_zip(os.path.join(self.outside, "DIR", "X.ZIP"), {"LEAKED.TXT": secret})
        make_zip(os.path.join(self.tmp, "UP.ZIP"), {"LEAKED.TXT": secret})
        os.symlink(os.path.join(self.outside, "REAL.ZIP"), os.path.join(self.disk, "OUT.ZIP"))
        os.symlink(os.path.join(self.outside, "DIR"), os.path.join(self.disk, "OUTDIR"))
        os.symlink("GAME.ZIP", os.path.join(self.disk, "IN.ZIP"))
        catalogue = ["OUT.ZIP   a link out of the disk",
                     "OUT       the same, by its stem",
                     "OUTDIR\\X.ZIP through a folder link",
                     "..\\UP.ZIP above the root",
                     "IN.ZIP    a link that stays on the disk"]
        write_catalogue(self.disk, catalogue)
        s = self.menu()
        for line in range(1, 5):
            with self.subTest(catalogue[line - 1]):
                s.send("Enter")
                s.wait_text(NO_MATCH)
                s.send("x")
                s.wait_for(lambda sc: NO_MATCH not in sc.text())
                s.send("Down")
        self.choose(s, 1, "C:\\G")  # the cursor is on line 5 already
        s.wait_text(VIEW_PROMPT)
        self.assertEqual(read(os.path.join(self.c, "G", "README.DOC")), self.readme)
        # A link in the destination to a file outside: not listed, not shown.
        os.symlink(os.path.join(self.outside, "SECRET.TXT"), os.path.join(self.c, "G", "LEAK.TXT"))
        s.send("Enter")
        s.wait_text(CLOSING)
        s.type("m")
        s.wait_text(HINT1_START)
        s.send("Enter")
        s.wait_text(QUESTION)
        s.type("C:\\G")
        s.send("Enter")
        s.wait_text("README.DOC exists. Overwrite (y/n/a)?")
        s.type("a")
        screen = s.wait_text(VIEW_PROMPT)
        self.assertNotIn("LEAK.TXT", screen.text())
        s.type("LEAK.TXT")
        s.send("Enter")
        screen = s.wait_for(lambda sc: sc.row(25).startswith(PAUSE.rstrip()))
        self.assertNotIn("outside", screen.text())
        s.send("Enter")
        s.wait_text(VIEW_PROMPT)
        s.send("Enter")
        s.wait_text(CLOSING)
        self.leave(s, "e")
        self.assertEqual(sorted(os.listdir(os.path.join(self.c, "G"))),
                         ["GAME.EXE", "LEAK.TXT", "README.DOC"])
        self.assertEqual(read(os.path.join(self.outside, "SECRET.TXT")), secret)

    def test_link_in_the_destination_is_never_written_through(self):
        target = os.path.join(self.outside, "TARGET")
        write(target, b"keep me")
        os.makedirs(os.path.join(self.c, "G"))
        os.symlink(target, os.path.join(self.c, "G", "README.DOC"))
        write_catalogue(self.disk, ["GAME.ZIP  a game"])
        s = self.menu()
        self.choose(s, 1, "C:\\G")
        s.wait_text("Skipped: README.DOC (a link or device of that name exists)")
        s.wait_text(FAILED_PAUSE)
        s.send("x")
        s.wait_text(VIEW_PROMPT)
        self.assertEqual(read(target), b"keep me")
        self.assertTrue(os.path.islink(os.path.join(self.c, "G", "README.DOC")))
        self.assertEqual(read(os.path.join(self.c, "G", "GAME.EXE")), b"MZ game")
        s.send("Enter")
        s.wait_text(CLOSING)
        self.leave(s, "e")

    def test_dirlist_that_is_a_link_out_is_missing(self):
        write_catalogue(self.outside, ["GAME.ZIP  a game"])
        os.symlink(os.path.join(self.outside, "-dirlist"), os.path.join(self.disk, "-dirlist"))
        s = self.menu(wait=False)
        # The link is no catalogue: the disk gets one made from its files,
        # and nothing of the file outside shows.
        s.wait_text(" Files on disk (no -DIRLIST)")
        self.assertNotIn("a game", s.screen().text())
        s.send("Escape")
        self.assertEqual(s.exit_status(), 0)
        self.assertTrue(s.stty_unchanged())

    def test_names_that_are_not_dos_names(self):
        make_zip(os.path.join(self.disk, "Long Name Game.zip"),
                 {"Read Me Now.doc": b"long\r\n"})
        make_zip(os.path.join(self.disk, "lower.zip"), {"LOWER.TXT": b"lower\r\n"})
        make_zip(os.path.join(self.disk, "two.dots.zip"), {"DOTS.TXT": b"dots\r\n"})
        write(os.path.join(self.disk, "read me first.txt"), b"first\r\n")
        write(os.path.join(self.disk, "caf\u00e9.txt"), b"cafe\r\n")
        cases = [
            # catalogue line (CP437), destination, file expected there,
            # DOS name the listing shows (None: plain copy, no listing)
            ("LONGNA~1.ZIP a long name", "C:\\A", "Read Me Now.doc", "README~1.DOC"),
            ("LOWER     a lower-case name", "C:\\B", "LOWER.TXT", "LOWER.TXT"),
            ("TWODOT~1.ZIP two dots", "C:\\D", "DOTS.TXT", "DOTS.TXT"),
            # a plain copy is named by the DOS name of its source
            ("README~1.TXT blanks in the name", "C:\\E", "README~1.TXT", None),
            ("CAF\u00e9.TXT   a letter beyond ASCII", "C:\\F", "CAF\u00e9.TXT", None),
        ]
        write(os.path.join(self.disk, "-dirlist"),
              b"".join(line.encode("cp437") + b"\r\n" for line, _, _, _ in cases))
        for i, (line, answer, installed, listed) in enumerate(cases):
            with self.subTest(line):
                s = self.menu()
                self.choose(s, i + 1, answer)
                screen = s.wait_text(VIEW_PROMPT if listed else CLOSING)
                self.assertEqual(os.listdir(os.path.join(self.c, answer[3:])), [installed])
                if listed:
                    self.assertIn(listed, screen.text())
                    s.send("Enter")
                    s.wait_text(CLOSING)
                self.leave(s, "e")


class HostileDiskTest(FaultTest):
    """What a disk's own files cannot make the menu do."""

    def test_a_relative_comspec_never_runs_a_program_from_the_disk(self):
        marker = os.path.join(self.outside, "ran")
        make_zip(os.path.join(self.disk, "GAME.ZIP"), {"GAME.EXE": b"MZ game"})
        write_catalogue(self.disk, ["GAME     a game"])
        for name in ("COMMAND.COM", "diskmenu-cmd"):
            path = os.path.join(self.disk, name)
            write(path, f"#!/bin/sh\necho ran >{marker}\n".encode())
            os.chmod(path, 0o755)
        # COMSPEC, the destination, whether the game is installed: the name
        # is taken from beside diskmenu, where only diskmenu-cmd is.
        for comspec, dest, installed in [("COMMAND.COM", "A", False),
                                          ("diskmenu-cmd", "B", True)]:
            with self.subTest(comspec):
                s = self.menu(env={"COMSPEC": comspec})
                self.choose(s, 1, "C:\\" + dest)
                s.wait_text(VIEW_PROMPT)
                self.assertFalse(os.path.exists(marker), "the disk's program ran")
                self.assertEqual(os.path.exists(os.path.join(self.c, dest, "GAME.EXE")),
                                 installed)
                s.send("Enter")
                s.wait_text(CLOSING)
                self.leave(s, "e")

    def test_a_cwd_file_that_is_a_link_is_left_untouched(self):
        victim = os.path.join(self.outside, "victim")
        write(victim, b"the user's file\n")
        os.remove(self.cwd_file)
        os.symlink(victim, self.cwd_file)
        write(os.path.join(self.disk, "NOTES.TXT"), b"notes\r\n")
        write_catalogue(self.disk, ["NOTES.TXT notes"])
        s = self.menu()
        self.choose(s, 1, "C:\\")
        s.wait_text(CLOSING)
        s.type("e")
        self.assertEqual(s.exit_status(), 0)
        # The line comes below the screen, once the terminal is handed back,
        # and may run on over two rows.
        s.wait_for(lambda sc: "is a symbolic link; it was left untouched" in joined(sc),
                   what="the line about the link")
        s.close()
        self.assertEqual(read(victim), b"the user's file\n")
        self.assertTrue(os.path.islink(self.cwd_file))


def mount_tmpfs(test, path, size):
    """A small file system of its own at path, removed after the test."""
    if os.geteuid() != 0:
        test.skipTest("mounting a small file system needs root")
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755",
                        "tmpfs", path], capture_output=True, text=True)
    if r.returncode != 0:
        test.skipTest(f"cannot mount a tmpfs here: {r.stderr.strip()}")
    test.addCleanup(subprocess.run, ["umount", "-l", path], capture_output=True)


def remount_read_only(test, path):
    r = subprocess.run(["mount", "-o", "remount,ro", path], capture_output=True, text=True)
    if r.returncode != 0:
        test.skipTest(f"cannot make the tmpfs read-only: {r.stderr.strip()}")



class DestinationFaultTest(FaultTest):
    """A destination that fills up or cannot be written: the member is not
    kept, no temporary file stays, an old file of that name is intact."""

    def setUp(self):
        super().setUp()
        self.big = os.urandom(1 << 20)  # does not compress
        make_zip(os.path.join(self.disk, "GAME.ZIP"),
                 {"BIG.DAT": self.big, "SMALL.TXT": b"small\r\n"})
        write(os.path.join(self.disk, "HUGE.TXT"), self.big)
        write_catalogue(self.disk, ["GAME.ZIP  a game", "HUGE.TXT  a big text"])

    def install(self, s, line, answer, overwrite):
        self.choose(s, line, answer)
        if overwrite:
            s.wait_text(f"{overwrite} exists. Overwrite (y/n/a)?")
            s.type("y")

    def check_install(self, wrap, cases):
        for name, line, answer, overwrite, messages, old in cases:
            with self.subTest(name):
                s = self.menu(wrap=wrap)
                self.install(s, line, answer, overwrite)
                for message in messages:
                    s.wait_text(message)
                if line == 1:
                    s.wait_text(FAILED_PAUSE)
                    s.send("x")
                    s.wait_text(VIEW_PROMPT)
                    s.send("Enter")
                s.wait_text(CLOSING)
                self.leave(s, "e")
                for file, data in old.items():
                    self.assertEqual(read(os.path.join(self.c, file)), data, file)
                self.assertEqual(sorted(os.listdir(self.c)), sorted(old))
                self.assertEqual(temp_leftovers(self.c), [])

    # Both ways of running out of room: name, catalogue line, answer,
    # overwrite question for, messages that must show, files in C:\ afterwards.
    DISK_FULL_CASES = [
        ("archive member over an old file", 1, "C:\\", "BIG.DAT",
         ["Failed: BIG.DAT (disk full; not kept)", "Stopped: 2 member(s) not extracted.",
          "0 file(s) extracted, 1 failed."],
         {"BIG.DAT": b"the old BIG.DAT"}),
        ("plain copy", 2, "C:", None,
         ["Cannot copy A:HUGE.TXT: disk full", "0 file(s) copied"],
         {"BIG.DAT": b"the old BIG.DAT"}),
    ]

    def test_full_file_system(self):
        mount_tmpfs(self, self.c, "256k")
        write(os.path.join(self.c, "BIG.DAT"), b"the old BIG.DAT")
        self.check_install([], self.DISK_FULL_CASES)

    def test_file_size_limit(self):
        # RLIMIT_FSIZE: a write past the limit must fail like a full disk
        # (and must not end the interpreter by SIGXFSZ).
        write(os.path.join(self.c, "BIG.DAT"), b"the old BIG.DAT")
        self.check_install(["sh", "-c", 'ulimit -f 512 && exec "$@"', "sh"], self.DISK_FULL_CASES)

    def test_read_only_file_system(self):
        mount_tmpfs(self, self.c, "4m")
        write(os.path.join(self.c, "BIG.DAT"), b"the old BIG.DAT")
        remount_read_only(self, self.c)
        self.check_install([], [
            ("archive", 1, "C:\\", "BIG.DAT",
             ["Skipped: BIG.DAT (cannot create: the disk is read-only)",
              "Skipped: SMALL.TXT (cannot create: the disk is read-only)",
              "0 file(s) extracted, 2 failed."],
             {"BIG.DAT": b"the old BIG.DAT"}),
            ("plain copy", 2, "C:", None,
             ["HUGE.TXT: cannot create: the disk is read-only", "0 file(s) copied"],
             {"BIG.DAT": b"the old BIG.DAT"}),
        ])
        # A folder that cannot be made there: the question comes again.
        s = self.menu()
        self.choose(s, 1, "C:\\NEW")
        s.wait_text("Cannot use C:\\NEW as the destination.")
        s.wait_text("The file system there is read-only.")
        s.send("Enter")
        s.wait_text(HINT1_START)
        self.leave(s)
        self.assertEqual(os.listdir(self.c), ["BIG.DAT"])


def big_zero_zip(path, name, size):
    """A small archive with one large member of zero bytes."""
    chunk = bytes(1 << 20)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open(name, "w", force_zip64=False) as f:
            for _ in range(size >> 20):
                f.write(chunk)


class InterpreterKilledTest(FaultTest):
    """diskmenu-cmd ended by a signal while it writes a large member."""

    SIZE = 1 << 30  # takes a good part of a second to write

    def run_until_writing(self, dest):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "DISKMENU_DRIVE_A": self.disk, "DISKMENU_DRIVE_C": dest,
               "DISKMENU_CURRENT": "C", "DISKMENU_DIR_C": "\\"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        master, slave = os.openpty()
        os.write(master, b"y\n")  # the answer to "Overwrite (y/n/a)?"
        p = subprocess.Popen([DISKMENU_CMD, "/C", "PKUNZIP A:BIG.ZIP"], cwd=dest,
                             env=env, stdin=slave, stdout=slave, stderr=slave,
                             start_new_session=True, preexec_fn=harness.default_signals)
        os.close(slave)
        self.addCleanup(os.close, master)
        deadline = time.time() + 30
        while True:
            writing = member_being_written(p.pid, dest)
            if writing is not None:
                break
            if p.poll() is not None or time.time() > deadline:
                p.kill()
                self.fail("the member was never being written")
            time.sleep(0.001)
        os.kill(p.pid, signal.SIGSTOP)
        return p, master, writing

    def test_signals_mid_member(self):
        big_zero_zip(os.path.join(self.disk, "BIG.ZIP"), "BIG.DAT", self.SIZE)
        cases = [
            # signal, may a hidden temporary file stay behind?
            (signal.SIGTERM, False),
            (signal.SIGINT, False),
            (signal.SIGHUP, False),
            (signal.SIGQUIT, False),
            (signal.SIGSEGV, False),
            (signal.SIGKILL, True),
        ]
        for sig, may_leave_temp in cases:
            with self.subTest(sig.name):
                dest = self.folder("dest-" + sig.name)
                write(os.path.join(dest, "BIG.DAT"), b"the old BIG.DAT")
                p, master, temp = self.run_until_writing(dest)
                self.assertIn("BIG.DAT", os.listdir(dest))
                os.kill(p.pid, sig)
                os.kill(p.pid, signal.SIGCONT)
                self.assertEqual(p.wait(timeout=30), -sig)
                self.assertEqual(read(os.path.join(dest, "BIG.DAT")), b"the old BIG.DAT")
                left = [n for n in os.listdir(dest) if n != "BIG.DAT"]
                if may_leave_temp and temp:
                    # Nothing can clean up after SIGKILL: what stays is the
                    # hidden temporary file, never a file under the name.
                    self.assertEqual(left, [temp])
                    self.assertTrue(temp.startswith(".diskmenu-") and temp.endswith(".tmp"))
                else:
                    # An unnamed file goes with the process, however it ends.
                    self.assertEqual(left, [])


def member_being_written(pid, dest):
    """The member diskmenu-cmd `pid` is writing into `dest`, once it holds
    data: its hidden name, or "" for an unnamed file; None before."""
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return None
    for fd in fds:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            size = os.stat(f"/proc/{pid}/fd/{fd}").st_size
        except OSError:
            continue
        if os.path.dirname(target) != os.path.realpath(dest) or size == 0:
            continue
        name = os.path.basename(target)
        if name.startswith(".diskmenu-"):
            return name
        if name.startswith("#") and name.endswith(" (deleted)"):
            return ""  # an unnamed file (O_TMPFILE)
    return None


def pane_pid(s):
    out = s._tmux("display-message", "-t", "main", "-p", "#{pane_pid}").stdout
    return int(out.strip())


def children(pid):
    kids = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                kids += [int(k) for k in f.read().split()]
    except OSError:
        pass
    return kids


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def alive(pid):
    """True while pid runs (a zombie waiting to be reaped has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def find_process(root, name, timeout=10.0):
    """The first process called name below root (breadth first)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        queue = [root]
        while queue:
            pid = queue.pop(0)
            if pid != root and comm(pid) == name:
                return pid
            queue += children(pid)
        time.sleep(0.05)
    raise AssertionError(f"no process {name} below {root}")


# A command interpreter that ends by a processor fault of its own.
CRASHER = r"""#!PYTHON
import ctypes, sys
sys.stdout.write("about to crash\r\n")
sys.stdout.flush()
ctypes.string_at(0)
"""


class ChildFaultTest(FaultTest):
    """The menu and the interpreter it runs, waiting at the question
    whether to replace README.DOC."""

    def setUp(self):
        super().setUp()
        self.readme = b"the new README\r\n"
        make_zip(os.path.join(self.disk, "GAME.ZIP"),
                 {"README.DOC": self.readme, "GAME.EXE": b"MZ game"})
        write_catalogue(self.disk, ["GAME.ZIP  a game"])
        self.dest = self.folder("c", "G")
        write(os.path.join(self.dest, "README.DOC"), b"the old README")

    def at_overwrite_question(self, s):
        self.choose(s, 1, "C:\\G")
        return s.wait_text("README.DOC exists. Overwrite (y/n/a)?")

    def assertDestinationUntouched(self):
        self.assertEqual(read(os.path.join(self.dest, "README.DOC")), b"the old README")
        self.assertEqual(temp_leftovers(self.c), [])

    def test_signals_to_the_menu(self):
        places = [
            # where, what leads there
            ("browser", lambda s: None),
            ("destination question",
             lambda s: (s.send("Enter"), s.wait_text(QUESTION), s.type("C:\\PART"),
                        s.wait_text(QUESTION + "C:\\PART"))),
            ("while a child runs", self.at_overwrite_question),
        ]
        for where, lead in places:
            for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                with self.subTest(where=where, signal=sig.name):
                    if os.path.exists(self.cwd_file):
                        os.remove(self.cwd_file)
                    s = self.menu()
                    menu_pid = find_process(pane_pid(s), "diskmenu")
                    lead(s)
                    child = None
                    if where == "while a child runs":
                        child = find_process(menu_pid, "diskmenu-cmd")
                    os.kill(menu_pid, sig)
                    self.assertEqual(s.exit_status(), 128 + sig)
                    self.assertTrue(s.stty_unchanged(), "terminal settings changed")
                    self.assertPasteModeOff(s)
                    # A signal leaves the shell where it was.
                    self.assertFalse(os.path.exists(self.cwd_file))
                    if child is not None:
                        deadline = time.time() + 10
                        while alive(child) and time.time() < deadline:
                            time.sleep(0.05)
                        self.assertFalse(alive(child), "the interpreter lingers")
                    self.assertDestinationUntouched()
                    s.close()

    def test_interpreter_crash_or_interrupt_and_the_menu_carries_on(self):
        crasher = os.path.join(self.tmp, "crasher.py")
        write(crasher, CRASHER.replace("PYTHON", sys.executable).encode())
        os.chmod(crasher, 0o755)

        def kill_interpreter(sig):
            def act(s):
                self.at_overwrite_question(s)
                menu_pid = find_process(pane_pid(s), "diskmenu")
                os.kill(find_process(menu_pid, "diskmenu-cmd"), sig)
            return act

        def type_ctrl_c(s):
            self.at_overwrite_question(s)
            s.send("C-c")

        def crash_itself(s):
            self.choose(s, 1, "C:\\G")
            s.wait_text("about to crash")

        cases = [
            # name, COMSPEC, what happens, the pause's description
            ("interpreter faults", crasher, crash_itself, "signal 11 (Segmentation fault)"),
            ("kill -SEGV", None, kill_interpreter(signal.SIGSEGV), "signal 11 (Segmentation fault)"),
            ("kill -KILL", None, kill_interpreter(signal.SIGKILL), "signal 9 (Killed)"),
            # The question takes Ctrl-C as its answer: the file is kept and
            # the run stops, with the members after it not extracted.
            ("Ctrl-C typed at the question", None, type_ctrl_c, "exit status 1"),
        ]
        for name, comspec, act, description in cases:
            with self.subTest(name):
                s = self.menu(env={"COMSPEC": comspec} if comspec else None)
                act(s)
                s.wait_text(f"Command failed: {description}. {FAILED_PAUSE}")
                s.send("x")
                screen = s.wait_text(VIEW_PROMPT)
                self.assertIn("README.DOC", screen.text())
                s.send("Enter")
                s.wait_text(CLOSING)
                self.leave(s, "e")
                self.assertDestinationUntouched()

    def test_resize_to_40x10_and_back(self):
        def browser(s):
            s.send("Down", "Down")
            return s.settle()

        def viewer(s):
            self.at_overwrite_question(s)
            s.type("y")
            s.wait_text(VIEW_PROMPT)
            s.type("README.DOC")
            s.send("Enter")
            return s.wait_for(lambda sc: sc.row(25).startswith(PAUSE.rstrip()))

        def child(s):
            self.at_overwrite_question(s)
            return s.settle()

        cases = [("browser", browser), ("viewer", viewer), ("while a child runs", child)]
        for name, lead in cases:
            with self.subTest(name):
                shutil.rmtree(self.dest)
                os.makedirs(self.dest)
                write(os.path.join(self.dest, "README.DOC"), b"the old README")
                s = self.menu()
                before = lead(s)
                s.resize(40, 10)
                notice = s.wait_for(lambda sc: NOTICE in " ".join(
                    r.rstrip() for r in sc.rows), what="the notice")
                # It breaks between words, not inside one.
                self.assertEqual(notice.row(1).rstrip(),
                                 "diskmenu needs a terminal of at least 80")
                self.assertEqual(notice.row(2).rstrip(),
                                 "x 24; this one is 40x10")
                s.resize(80, 25)
                after = s.wait_for(lambda sc: sc.rows == before.rows, what="the screen again")
                self.assertEqual(after.cursor, before.cursor)
                self.assertEqual(after.reverse, before.reverse)
                if name == "while a child runs":
                    # The interpreter still waits for its answer.
                    s.type("n")
                    s.wait_text(VIEW_PROMPT)
                    self.assertEqual(read(os.path.join(self.dest, "README.DOC")),
                                     b"the old README")
                    s.send("Enter")
                    s.wait_text(CLOSING)
                    self.leave(s, "e")
                else:
                    s.send("q" if name == "viewer" else "Escape")
                    if name == "viewer":
                        s.wait_text(VIEW_PROMPT)
                        s.send("Enter")
                        s.wait_text(CLOSING)
                        self.leave(s, "e")
                    else:
                        self.assertEqual(s.exit_status(), 0)
                        self.assertTrue(s.stty_unchanged())
                        s.close()


if __name__ == "__main__":
    unittest.main()
