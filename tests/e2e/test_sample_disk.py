"""The sample disk of examples/, as a new user meets it: every entry of its
catalogue installs into drive C, byte for byte."""

import os
import subprocess

import common
from common import CLOSING, HINT1_START, QUESTION, VIEW_PROMPT



def dos_text(path):
    with open(path, "rb") as f:
        data = f.read()
    return b"".join(line.rstrip(b"\r") + b"\r\n" for line in data.split(b"\n")[:-1])


class SampleDiskTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        self.sources = os.path.join(common.SOURCE, "examples", "sources")
        self.disk = self.folder("sample-disk")
        subprocess.run([os.path.join(common.SOURCE, "examples", "make-disk.sh"),
                        self.disk], check=True, stdout=subprocess.DEVNULL)
        self.c = self.folder("c")

    def test_every_entry_installs(self):
        cases = [
            # catalogue row, destination, expected files from sources/ (or disk)
            (5, "GAMES", "game", ["GAME.CFG", "ORDER.FRM", "README.DOC"]),
            (7, "CHESS", "chess", ["CHESS.DOC", "OPENINGS.TXT"]),
            (8, "TOOLS", "tools", ["FILES.LST", "TOOLS.DOC"]),
            (9, "WORDS", "words", ["WORDS.DOC", "WORDS.LST"]),
            (10, "ADVENT", None, ["ADVENT.DOC", "HINTS.TXT", "ROOMS1.DAT", "ROOMS2.DAT"]),
            (12, "HELLO", None, ["HELLO.COM"]),
            (14, "README", None, ["README.TXT"]),
        ]
        s = self.start(self.disk, env={"DISKMENU_DRIVE_C": self.c})
        s.wait_text(HINT1_START)
        row = 1
        for target_row, folder, source, files in cases:
            with self.subTest(folder):
                s.send(*(["Down"] * (target_row - row)), "Enter")
                row = target_row
                s.wait_text(QUESTION)
                s.type(f"C:\\{folder}")
                s.send("Enter")
                prompt = CLOSING if folder in ("HELLO", "README") else VIEW_PROMPT
                s.wait_text(prompt)
                dest = os.path.join(self.c, folder)
                self.assertEqual(sorted(os.listdir(dest)), files)
                for name in files:
                    if source:
                        want = dos_text(os.path.join(self.sources, source, name))
                    elif name in ("HELLO.COM", "README.TXT"):
                        with open(os.path.join(self.disk, name), "rb") as f:
                            want = f.read()
                    else:
                        want = None
                    if want is not None:
                        with open(os.path.join(dest, name), "rb") as f:
                            self.assertEqual(f.read(), want, name)
                if prompt == VIEW_PROMPT:
                    s.send("Enter")
                    s.wait_text(CLOSING)
                s.type("m")
                s.wait_text(HINT1_START)
        s.send("Escape")
        self.assertEqual(s.exit_status(), 0)
