"""The installation road in a real terminal: a catalogue line, the
destination question, the unpacking command, the listing and the viewer,
and the closing question; files are checked on disk."""

import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import common
from common import CLOSING, HINT1_START, QUESTION, VIEW_PROMPT, write_catalogue

PAUSE = "Press Enter to continue, Q to quit. "
NO_MATCH = "This line does not match a filename on the disk. Press any key to continue. "


def dos_lines(n, stem="Line"):
    return b"".join(f"{stem} {i}\r\n".encode() for i in range(1, n + 1))


def make_zip(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members.items():
            z.writestr(name, data)


# A command interpreter that stands in for diskmenu-cmd: it records the
# command line and the first bytes waiting on its terminal.
STANDIN = r"""#!PYTHON
import os, select, sys, termios, tty
out = os.environ["STANDIN_LOG"]
tty.setraw(0, termios.TCSANOW)  # keep what already waits
data = b""
while select.select([0], [], [], 1.0)[0]:
    chunk = os.read(0, 16)
    if not chunk:
        break
    data += chunk
with open(out, "w") as f:
    f.write(repr(sys.argv[1:]) + "\n" + data.hex() + "\n")
sys.stdout.write("stand-in ran\r\n")
"""


def self_extractor(members):
    """A DOS program stub with a ZIP behind it."""
    stub = b"MZ" + bytes(62) + b"This program unpacks the archive behind it.$"
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members.items():
            z.writestr(name, data)
    return stub + buf.getvalue()


class InstallTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        self.disk = self.folder("disk")
        self.c = self.folder("c")
        self.cwd_file = os.path.join(self.tmp, "cwd")
        open(self.cwd_file, "w").close()  # made by the shell function
        self.readme = dos_lines(30, "README line")
        make_zip(os.path.join(self.disk, "GAME.ZIP"),
                 {"README.DOC": self.readme, "GAME.EXE": b"MZ game"})
        make_zip(os.path.join(self.disk, "PART1.ZIP"), {"ONE.TXT": b"one\r\n"})
        make_zip(os.path.join(self.disk, "PART2.ZIP"), {"TWO.TXT": b"two\r\n"})
        with open(os.path.join(self.disk, "HELLO.COM"), "wb") as f:
            f.write(b"\xb4\x09\xba\x09\x01\xcd\x21\xcd\x20Hi$")
        with open(os.path.join(self.disk, "NOTES.TXT"), "wb") as f:
            f.write(b"notes\r\n")
        for name, data in [("V24.TXT", dos_lines(24)), ("V25.TXT", dos_lines(25)),
                           ("V30.TXT", dos_lines(30)), ("EMPTY.TXT", b"")]:
            with open(os.path.join(self.disk, name), "wb") as f:
                f.write(data)
        with open(os.path.join(self.disk, "SETUP@.EXE"), "wb") as f:
            f.write(self_extractor({"SETUP.DOC": b"setup\r\n", "PLAY.DAT": b"x"}))
        make_zip(os.path.join(self.disk, "VIEW.ZIP"),
                 {n: open(os.path.join(self.disk, n), "rb").read()
                  for n in ["V24.TXT", "V25.TXT", "V30.TXT", "EMPTY.TXT"]})
        self.catalogue = [
            "GAME     A space game",                 # 1
            " A description line",                   # 2
            "|PART1.ZIP first part",                 # 3
            "|PART2.ZIP second part",                # 4
            "Next program",                          # 5
            "HELLO    says hello",                   # 6
            "Notes about the disk (NOTES.TXT)",      # 7
            "VIEW.ZIP texts to page",                # 8
            "MISSING  not on the disk",              # 9
            "SETUP@.EXE unpacks itself",             # 10
        ]
        write_catalogue(self.disk, self.catalogue)

    def menu(self, env=None):
        s = self.start(self.disk, ["--cwd-file", self.cwd_file],
                       env=dict({"DISKMENU_DRIVE_C": self.c}, **(env or {})))
        s.wait_text(HINT1_START)
        return s

    def choose(self, s, line, answer):
        """Enter on catalogue line `line` (cursor from row 1), then answer."""
        s.send(*["Down"] * (line - 1), "Enter")
        screen = s.wait_text(QUESTION)
        self.assertEqual(screen.cursor, (2, 50))
        s.type(answer)
        s.send("Enter")

    def test_a_pasted_destination_and_a_burst_of_keys_lose_no_key(self):
        # Far more than the 15-key buffer holds, each in one write.
        s = self.menu()
        s.paste("\x1b[B" * 20)
        s.wait_for(lambda sc: sc.cursor == (21, 1), what="the cursor on row 21")
        s.paste("\x1b[A" * 13)
        s.wait_for(lambda sc: sc.cursor == (8, 1), what="the cursor on row 8")
        s.send("Enter")
        s.wait_text(QUESTION)
        s.paste("C:\\GAMES\\SHARE\\NEWGAMES\n")
        s.wait_text(VIEW_PROMPT)
        self.assertTrue(os.path.exists(
            os.path.join(self.c, "GAMES", "SHARE", "NEWGAMES", "V30.TXT")))
        s.paste("V30.TXT\n")
        screen = s.wait_text("Line 24")
        self.assertRow(screen, 1, "Line 1")

    def test_a_bracketed_paste_is_never_a_key(self):
        s = self.menu()
        # At the list: ignored, although it holds line breaks.
        s.paste("notes\nC:\\UTIL\nmore text\n", bracketed=True)
        s.send("Down")
        screen = s.wait_for(lambda sc: sc.cursor == (2, 1), what="the cursor on row 2")
        self.assertRow(screen, 1, self.catalogue[0])
        self.assertEqual(os.listdir(self.c), [])
        # At the destination question: the first line typed, not entered.
        s.send("Up", "Enter")
        s.wait_text(QUESTION)
        s.paste("C:\\UTIL\nmore text\n", bracketed=True)
        screen = s.wait_text(QUESTION + "C:\\UTIL")
        self.assertEqual(screen.cursor, (2, 57))
        s.type("S")
        s.send("Enter")
        s.wait_text(VIEW_PROMPT)
        self.assertTrue(os.path.exists(os.path.join(self.c, "UTILS", "README.DOC")))
        # At the file question a paste is typed too; at the closing
        # question it is no answer.
        s.paste("README.DOC\nextra", bracketed=True)
        s.send("Enter")
        s.wait_text("README line 24")
        s.send("q")
        s.wait_text(VIEW_PROMPT)
        s.send("Enter")
        s.wait_text(CLOSING)
        s.paste("e", bracketed=True)
        s.paste("m\n", bracketed=True)
        s.send("Down")
        time.sleep(0.3)
        self.assertFalse(os.path.exists(os.path.join(s.dir, "rc")))
        s.send("m")
        screen = s.wait_text(HINT1_START)
        self.assertEqual(screen.cursor, (1, 1))

    def test_a_refused_destination_says_why_and_leaves_nothing(self):
        env, cases = {}, []
        if shutil.which("mformat"):
            # A floppy image is a drive nothing is ever written to.
            image = os.path.join(self.tmp, "DISK1.IMG")
            subprocess.run(["mformat", "-C", "-f", "1440", "-i", image, "::"],
                           check=True, capture_output=True)
            env["DISKMENU_DRIVE_D"] = image
            cases.append(("D:\\GAMES", "Drive D: is read-only."))
        s = self.menu(env)
        cases += [
            ("C:\\GAMES\\MY GAME", "A DOS name cannot hold a blank."),
            ("C:\\GAMES\\A|B", 'A DOS name cannot hold "|".'),
            ("Q:\\GAMES", "Drive Q: is not mapped (set DISKMENU_DRIVE_Q)."),
        ]
        # An answer that does not begin with a drive: row 3 says what does.
        no_drive = "Give a drive letter and a colon first, such as C:\\GAMES"
        cases += [(None, no_drive, typed) for typed in ("~/games", "C;\\GAMES", "GAMES")]
        s.send("Enter")
        for answer, reason, *typed in cases:
            s.wait_text(QUESTION)
            s.type(typed[0] if typed else answer)
            s.send("Enter")
            notice = reason if answer is None else \
                f"Cannot use {answer} as the destination. {reason}"
            # A notice longer than a row goes on in the next one, cut at a
            # blank between words; the question asked again (the answer gone
            # from row 2) shows the answer was taken, not the notice of the
            # one before.
            screen = s.wait_for(
                lambda sc: (sc.row(3).rstrip() + ("" if len(sc.row(3).rstrip()) == 80
                                                   else " ") + sc.row(4)).rstrip() == notice
                and sc.row(2).rstrip() == QUESTION.rstrip(),
                what=notice)
            self.assertEqual(os.listdir(self.c), [], answer)
        # A level longer than 8.3 gets the name DOS gives it.
        s.type("C:\\GAMES\\SHAREWARE")
        s.send("Enter")
        s.wait_text(VIEW_PROMPT)
        self.assertEqual(os.listdir(os.path.join(self.c, "GAMES")), ["SHAREWAR"])
        self.assertTrue(os.path.exists(
            os.path.join(self.c, "GAMES", "SHAREWAR", "README.DOC")))

    def test_a_level_cut_to_8_3_is_named_below_the_question(self):
        s = self.menu()
        self.choose(s, 7, "  C:\\NOTESFOLDER")
        screen = s.wait_text(CLOSING)
        self.assertRow(screen, 2, QUESTION + "  C:\\NOTESFOLDER")
        self.assertRow(screen, 3, "NOTESFOLDER is made as NOTESFOL")
        self.assertTrue(os.path.isfile(os.path.join(self.c, "NOTESFOL", "NOTES.TXT")))

    def test_the_road_of_one_installation(self):
        s = self.menu()
        s.send("Enter")
        screen = s.wait_text(QUESTION)
        self.assertRow(screen, 1, "GAME")
        s.type("C:\\GAMES")
        s.send("Enter")
        screen = s.wait_text(VIEW_PROMPT)
        self.assertIn("README.DOC", screen.text())
        with open(os.path.join(self.c, "GAMES", "README.DOC"), "rb") as f:
            self.assertEqual(f.read(), self.readme)
        s.type("README.DOC")
        s.send("Enter")
        page = s.wait_text(PAUSE)
        self.assertRow(page, 1, "README line 1")
        self.assertRow(page, 24, "README line 24")
        self.assertEqual(page.row(25).rstrip(), PAUSE.rstrip())
        s.send("Enter")
        page = s.wait_for(lambda sc: sc.row(1).startswith("README line 25"))
        self.assertRow(page, 6, "README line 30")
        s.send("Enter")
        s.wait_text(VIEW_PROMPT)
        s.send("Enter")
        s.wait_text(CLOSING)
        s.type("E")
        s.type("x")
        s.send("Down")
        self.assertFalse(os.path.exists(os.path.join(s.dir, "rc")))
        s.type("e")
        self.assertEqual(s.exit_status(), 0)
        screen = s.screen()
        # The closing question stays; the shell's prompt comes below it.
        self.assertEqual(screen.cursor, (screen.find(CLOSING.rstrip()) + 1, 1))
        with open(self.cwd_file) as f:
            self.assertEqual(os.path.realpath(f.read().strip()),
                             os.path.realpath(os.path.join(self.c, "GAMES")))
        self.assertTrue(s.stty_unchanged())

    def test_the_overwrite_question_takes_one_key(self):
        # README.DOC is there already. "y" answers at once, and the keys
        # typed right after it are the viewer's: its question gets
        # README.DOC and Enter, and pages the new file.
        os.makedirs(os.path.join(self.c, "GAMES"))
        with open(os.path.join(self.c, "GAMES", "README.DOC"), "wb") as f:
            f.write(b"the old README")
        s = self.menu()
        self.choose(s, 1, "C:\\GAMES")
        s.wait_text("README.DOC exists. Overwrite (y/n/a)?")
        s.type("yREADME.DOC")
        s.send("Enter")
        page = s.wait_text(PAUSE)
        self.assertRow(page, 1, "README line 1")
        with open(os.path.join(self.c, "GAMES", "README.DOC"), "rb") as f:
            self.assertEqual(f.read(), self.readme)
        s.send("Enter", "Enter")
        s.wait_text(VIEW_PROMPT)
        s.send("Enter")
        s.wait_text(CLOSING)
        s.type("e")
        self.assertEqual(s.exit_status(), 0)

    def test_a_group_is_asked_for_once(self):
        s = self.menu()
        self.choose(s, 3, "C:\\ADV")
        s.wait_text(VIEW_PROMPT)
        self.assertEqual(sorted(os.listdir(os.path.join(self.c, "ADV"))),
                         ["ONE.TXT", "TWO.TXT"])
        self.assertEqual(s.screen().text().count(QUESTION.rstrip()), 0)

    def test_second_member_of_a_group_installs_the_rest(self):
        s = self.menu()
        self.choose(s, 4, "C:\\ADV2")
        s.wait_text(VIEW_PROMPT)
        self.assertEqual(os.listdir(os.path.join(self.c, "ADV2")), ["TWO.TXT"])

    def test_copy_of_a_program_gives_the_notice(self):
        s = self.menu()
        self.choose(s, 6, "C:\\HELLO")
        screen = s.wait_text(CLOSING)
        self.assertIn("There is no documentation file for this file or program.",
                      screen.text())
        self.assertIn("Just type HELLO to run the program.", screen.text())
        self.assertTrue(os.path.isfile(os.path.join(self.c, "HELLO", "HELLO.COM")))

    def test_copy_of_a_text_file_has_no_run_line(self):
        s = self.menu()
        self.choose(s, 7, "C:\\NOTES")
        screen = s.wait_text(CLOSING)
        self.assertIn("(Or it may be an archive of a type not supported by this program.)",
                      screen.text())
        self.assertNotIn("Just type", screen.text())
        self.assertTrue(os.path.isfile(os.path.join(self.c, "NOTES", "NOTES.TXT")))

    def test_no_match_message_on_the_row_above_the_cursor(self):
        for line in (2, 9):
            with self.subTest(line=line):
                s = self.menu()
                s.send(*["Down"] * (line - 1), "Enter")
                screen = s.wait_text(NO_MATCH.rstrip())
                self.assertEqual(screen.find(NO_MATCH.rstrip()), line - 1)
                self.assertEqual(screen.reverse_span(line - 1), (1, 76))
                s.send("x")
                screen = s.wait_for(lambda sc: NO_MATCH.rstrip() not in sc.text())
                self.assertRow(screen, line - 1, self.catalogue[line - 2])
                self.assertEqual(screen.cursor, (line, 1))
                s.send("Escape")
                s.exit_status()

    def test_no_match_on_row_one_stays_on_the_screen(self):
        write_catalogue(self.disk, [" only a description"])
        s = self.menu()
        s.send("Enter")
        screen = s.wait_text(NO_MATCH.rstrip())
        self.assertGreaterEqual(screen.find(NO_MATCH.rstrip()), 1)

    def test_names_dos_cannot_show_stay_apart_and_case_twins_fail(self):
        # Made on Linux: nine names that differ only in Polish letters, two
        # that differ only in case. Each file holds its own name.
        src = self.folder("names")
        polish = ["za\u017c" + c + ".txt" for c in "a\u0105c\u0107e\u0119l\u0142n"]
        names = polish + ["README.TXT", "readme.txt"]
        for name in names:
            with open(os.path.join(src, name), "w", encoding="utf-8") as f:
                f.write(name)
        subprocess.run(["zip", "-q", os.path.join(self.disk, "NAMES.ZIP")] + names,
                       cwd=src, check=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        write_catalogue(self.disk, ["NAMES.ZIP names made on Linux"])
        s = self.menu()
        self.choose(s, 1, "C:\\NAMES")
        # The twin is a failure: named with the file it is one with under
        # DOS, counted, and the menu waits for a key before it goes on.
        screen = s.wait_text("Press any key to continue.")
        self.assertIn("Skipped: readme.txt (the same name under DOS as README.TXT before it)",
                      screen.text())
        self.assertIn("10 file(s) extracted, 1 failed.", screen.text())
        self.assertNotIn("Overwrite", screen.text())
        dest = os.path.join(self.c, "NAMES")
        got = {}
        for name in os.listdir(dest):
            with open(os.path.join(dest, name), encoding="utf-8") as f:
                got[name] = f.read()
        self.assertEqual(got, {name: name for name in polish + ["README.TXT"]})
        s.send("x")
        s.wait_text(VIEW_PROMPT)

    def test_destination_answers(self):
        os.makedirs(os.path.join(self.c, "GAMES"))
        cases = [
            # answer, folder below C's root that receives NOTES.TXT
            ("C", ""),
            ("C:", ""),
            ("C:\\", ""),
            ("C:GAMES", "GAMES"),
            ("c:\\games\\new", os.path.join("GAMES", "NEW")),
            ("C:D:\\X", "X"),
        ]
        for answer, folder in cases:
            with self.subTest(answer=answer):
                target = os.path.join(self.c, folder, "NOTES.TXT")
                if os.path.exists(target):
                    os.remove(target)
                s = self.menu()
                self.choose(s, 7, answer)
                s.wait_text(CLOSING)
                self.assertTrue(os.path.isfile(target), f"{answer}: {target}")
                s.type("e")
                s.exit_status()

    def test_answer_without_drive_is_asked_again_and_empty_goes_back(self):
        s = self.menu()
        self.choose(s, 7, "GAMES")
        # The question again, empty, with the reason below it.
        screen = s.wait_for(lambda sc: sc.cursor == (2, 50)
                            and sc.row(2).rstrip() == QUESTION.rstrip())
        self.assertRow(screen, 1, "NOTES.TXT")
        self.assertRow(screen, 3, "Give a drive letter and a colon first, such as C:\\GAMES")
        s.send("Enter")
        screen = s.wait_text(HINT1_START)
        self.assertEqual(screen.cursor, (7, 1))
        self.assertEqual(os.listdir(self.c), [])

    def test_m_goes_back_and_the_next_installation_asks_again(self):
        s = self.menu()
        self.choose(s, 7, "C:\\ONE")
        s.wait_text(CLOSING)
        s.type("m")
        screen = s.wait_text(HINT1_START)
        self.assertEqual(screen.cursor, (7, 1))
        s.send("Up", "Enter")
        screen = s.wait_text(QUESTION)
        self.assertRow(screen, 1, "HELLO")
        s.type("C:\\TWO")
        s.send("Enter")
        s.wait_text(CLOSING)
        self.assertTrue(os.path.isfile(os.path.join(self.c, "TWO", "HELLO.COM")))

    def test_viewer_pages(self):
        cases = [
            # file, first rows of each page, in order
            ("V24.TXT", [("Line 1", "Line 24")]),
            ("V25.TXT", [("Line 1", "Line 24"), ("Line 25", None)]),
            ("EMPTY.TXT", [("", None)]),
            ("NOSUCH.TXT", [("File not found - NOSUCH.TXT", None)]),
        ]
        s = self.menu()
        self.choose(s, 8, "C:\\VIEW")
        s.wait_text(VIEW_PROMPT)
        for name, pages in cases:
            with self.subTest(name):
                s.type(name)
                s.send("Enter")
                for first, last in pages:
                    screen = s.wait_for(lambda sc: sc.row(25).startswith(PAUSE.rstrip()))
                    self.assertRow(screen, 1, first)
                    if last:
                        self.assertRow(screen, 24, last)
                    else:
                        self.assertRow(screen, 2, "")
                    s.send("Enter")
                s.wait_text(VIEW_PROMPT)
        s.type("V30.TXT")
        s.send("Enter")
        s.wait_for(lambda sc: sc.row(25).startswith(PAUSE.rstrip()))
        s.type("q")
        screen = s.wait_text(VIEW_PROMPT)
        self.assertIn("V30.TXT", screen.text())

    def test_destination_on_the_disks_own_drive(self):
        # The disk lies inside the folder mounted as C:, the common case here.
        disk = os.path.join(self.c, "DISKS", "DISK1")
        os.makedirs(os.path.dirname(disk))
        os.rename(self.disk, disk)
        self.disk = disk
        s = self.menu()
        self.choose(s, 3, "C:\\ADV")
        s.wait_text(VIEW_PROMPT)
        self.assertEqual(sorted(os.listdir(os.path.join(self.c, "ADV"))),
                         ["ONE.TXT", "TWO.TXT"])
        s.send("Enter")
        s.wait_text(CLOSING)
        s.type("m")
        s.wait_text(HINT1_START)
        s.send("Up", "Up", "Enter")
        s.wait_text(QUESTION)
        s.type("C:\\GAMES")
        s.send("Enter")
        s.wait_text(VIEW_PROMPT)
        self.assertTrue(os.path.isfile(os.path.join(self.c, "GAMES", "README.DOC")))

    def test_unreachable_destination_is_asked_again(self):
        with open(os.path.join(self.c, "AFILE"), "w") as f:
            f.write("x")
        for answer in ("Q:\\GAMES", "C:\\AFILE"):
            with self.subTest(answer=answer):
                s = self.menu()
                self.choose(s, 7, answer)
                screen = s.wait_for(lambda sc: sc.cursor == (2, 50) and sc.row(2).rstrip() == QUESTION.rstrip())
                s.send("Enter")
                s.wait_text(HINT1_START)
                s.send("Escape")
                s.exit_status()
        self.assertEqual(sorted(os.listdir(self.c)), ["AFILE"])
        self.assertEqual(sorted(os.listdir(self.disk)).count("NOTES.TXT"), 1)

    def test_several_new_levels_are_created(self):
        s = self.menu()
        self.choose(s, 7, "C:\\A\\B\\C")
        s.wait_text(CLOSING)
        self.assertTrue(os.path.isfile(os.path.join(self.c, "A", "B", "C", "NOTES.TXT")))

    def test_self_extractor_unpacks_itself(self):
        s = self.menu()
        self.choose(s, 10, "C:\\SFX")
        screen = s.wait_text(VIEW_PROMPT)
        self.assertIn("SETUP.DOC", screen.text())
        self.assertEqual(sorted(os.listdir(os.path.join(self.c, "SFX"))),
                         ["PLAY.DAT", "SETUP.DOC"])

    def test_self_extractor_finds_the_preloaded_key_first(self):
        standin = os.path.join(self.tmp, "standin.py")
        with open(standin, "w") as f:
            f.write(STANDIN.replace("PYTHON", sys.executable))
        os.chmod(standin, 0o755)
        log = os.path.join(self.tmp, "standin.log")
        s = self.menu(env={"COMSPEC": standin, "STANDIN_LOG": log})
        self.choose(s, 10, "C:\\SFX")
        s.wait_text(VIEW_PROMPT)
        with open(log) as f:
            argv, data = f.read().splitlines()
        self.assertEqual(argv, repr(["/C", "A:SETUP@.EXE"]))
        # Code 0 and then "y": one keystroke with scan code 79h.
        self.assertEqual(data, "0079")

    def test_shell_function_leaves_the_shell_in_the_destination(self):
        out = os.path.join(self.tmp, "pwd")
        script = (f". {common.SOURCE}/share/diskmenu.sh && "
                  f"PATH={os.path.dirname(common.DISKMENU)}:$PATH && "
                  f"diskmenu && pwd > {out}")
        s = self.start(self.disk, ["--norc", "-c", script],
                       env={"DISKMENU_DRIVE_C": self.c}, program="/bin/bash")
        s.wait_text(HINT1_START)
        self.choose(s, 7, "C:\\LEFT")
        s.wait_text(CLOSING)
        s.type("e")
        self.assertEqual(s.exit_status(), 0)
        with open(out) as f:
            self.assertEqual(os.path.realpath(f.read().strip()),
                             os.path.realpath(os.path.join(self.c, "LEFT")))


def tree_of(root):
    """{relative path: bytes} of every file below root."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def noise(size, seed):
    data = bytearray(size)
    x = seed
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        data[i] = x >> 24
    return bytes(data)


class SetInstallTest(common.E2ETest):
    """Installs from the archives collectors keep: a multi-volume ARJ whose
    volumes are on the next disks of the set (found without asking), the
    same as arj's own self-extractor, and today's repacks (7z, CAB) named
    by a catalogue line. The installed bytes are what the reference tool
    unpacks."""

    def setUp(self):
        super().setUp()
        self.c = self.folder("c")
        src = self.folder("src")
        with open(os.path.join(src, "README.DOC"), "wb") as f:
            f.write(dos_lines(3000, "README line"))
        with open(os.path.join(src, "GAME.DAT"), "wb") as f:
            f.write(noise(120000, 31))  # does not pack: split across the volumes
        self.src = src
        self.made = self.folder("made")
        self.disks = [self.folder("set", f"DISK{i}") for i in (1, 2, 3, 4)]

    def tool(self, name):
        if shutil.which(name) is None:
            self.skipTest(f"{name} is not installed")

    def make(self, argv, cwd=None):
        subprocess.run(argv, cwd=cwd or self.src, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def reference(self, argv):
        """What the reference tool unpacks (argv run in a fresh folder)."""
        out = tempfile.mkdtemp(dir=self.tmp)
        self.make(argv, cwd=out)
        return tree_of(out)

    def spread(self, first, rest):
        """The first volume on DISK1, each of the rest on the next disk."""
        shutil.copy(os.path.join(self.made, first), self.disks[0])
        for i, name in enumerate(rest):
            shutil.copy(os.path.join(self.made, name), self.disks[i + 1])
        return rest

    def install(self, line, destination):
        s = self.start(self.disks[0], env={"DISKMENU_DRIVE_C": self.c})
        s.wait_text(HINT1_START)
        s.send(*["Down"] * (line - 1), "Enter")
        s.wait_text(QUESTION)
        s.type(destination)
        s.send("Enter")
        screen = s.wait_text(VIEW_PROMPT, timeout=30)
        self.assertNotIn("Insert the disk", screen.text(), screen)
        return screen

    def test_installs_from_a_set_and_from_repacks(self):
        self.tool("arj")
        made = self.made
        self.make(["arj", "a", "-v50K", "-y", os.path.join(made, "GAME.ARJ"),
                   "README.DOC", "GAME.DAT"])
        self.make(["arj", "a", "-je", "-v50K", "-y", os.path.join(made, "INST@.EXE"),
                   "README.DOC", "GAME.DAT"])
        volumes = lambda stem: sorted(n for n in os.listdir(made)
                                      if n.startswith(stem + ".") and n[-2:].isdigit())
        rows = [
            # (catalogue line, what the reference unpacks, on DISK1, on the next disks)
            ("GAME.ARJ a game on three disks",
             ["arj", "x", "-v", "-y", os.path.join(made, "GAME.ARJ")],
             "GAME.ARJ", volumes("GAME")),
            ("INST@.EXE the same, unpacking itself",
             ["arj", "x", "-v", "-y", os.path.join(made, "GAME.ARJ")],
             "INST@.EXE", volumes("INST@")),
        ]
        if shutil.which("7zz"):
            self.make(["7zz", "a", "-bso0", os.path.join(made, "PACK.7Z"), "README.DOC", "GAME.DAT"])
            rows.append(("PACK.7Z a 7z repack", ["7zz", "x", "-bso0", os.path.join(made, "PACK.7Z")],
                         "PACK.7Z", []))
        if shutil.which("gcab"):
            self.make(["gcab", "-c", "-z", os.path.join(made, "PACK.CAB"), "README.DOC", "GAME.DAT"])
            rows.append(("PACK.CAB a cabinet", ["gcab", "-x", os.path.join(made, "PACK.CAB")],
                         "PACK.CAB", []))
        self.assertGreaterEqual(len(volumes("GAME")), 2)
        self.assertGreaterEqual(len(volumes("INST@")), 2)  # INST@.E01 ... as arj names them
        for line, reference, first, rest in rows:
            self.spread(first, rest)
        write_catalogue(self.disks[0], [row[0] for row in rows])
        for number, (line, reference, first, rest) in enumerate(rows, start=1):
            with self.subTest(line=line):
                expected = self.reference(reference)
                self.assertEqual(len(expected), 2)
                destination = f"C:\\T{number}"
                screen = self.install(number, destination)
                self.assertIn("README.DOC", screen.text())
                self.assertEqual(tree_of(os.path.join(self.c, f"T{number}")), expected)
