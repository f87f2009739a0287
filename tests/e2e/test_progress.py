"""Progress of long work in a real terminal: while a 50 MB member unpacks
(bzip2 in a ZIP, about two seconds), its row shows the bytes done of its
size and a bar, in the front end's terminal and in the menu's rows for the
command's output; once it ends the usual line takes the row. Standard
output through a pipe gets the lines only."""

import os
import random
import shutil
import subprocess

import common
from common import CLOSING, HINT1_START, QUESTION, VIEW_PROMPT, write_catalogue

SIZE = 50 * 1024 * 1024


def big_text(path):
    """50 MB of words: packs small, takes bzip2 a while to unpack."""
    r = random.Random(1)
    words = ["".join(r.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(2, 9)))
             for _ in range(5000)]
    block = "\r\n".join(" ".join(r.choice(words) for _ in range(12)) for _ in range(20000))
    block = (block + "\r\n").encode()
    with open(path, "wb") as f:
        written = 0
        while written < SIZE:
            # Each block shuffled a little, so that the whole does not repeat.
            piece = block[r.randrange(len(block) // 2):] + block
            f.write(piece[: SIZE - written])
            written += min(len(piece), SIZE - written)


class ProgressTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        if shutil.which("7zz") is None:
            self.skipTest("7zz is not installed (scripts/install-deps installs it)")
        self.disk = self.folder("disk")
        src = self.folder("src")
        big_text(os.path.join(src, "BIG.DAT"))
        subprocess.run(["7zz", "a", "-bd", "-bso0", "-tzip", "-mm=BZip2",
                        os.path.join(self.disk, "BIG.ZIP"), "BIG.DAT"], cwd=src, check=True)
        os.remove(os.path.join(src, "BIG.DAT"))

    def wait_progress_then_line(self, s, line):
        """The progress row while the member unpacks, then `line` and no
        progress left on the screen."""
        screen = s.wait_for(lambda sc: " MB of 50.0 MB" in sc.text(), 30, "the progress row")
        row = next(r for r in screen.rows if " MB of 50.0 MB" in r)
        self.assertIn("BIG.DAT", row)
        self.assertRegex(row, r"\[#*\.*\]")
        self.assertLessEqual(len(row.rstrip()), s.width - 1)
        # Later, on the way, the row shows more.
        s.wait_for(lambda sc: row not in sc.text(), 30, "the progress row to move on")
        screen = s.wait_text(line, 30)
        self.assertNotIn(" MB of ", screen.text())
        return screen

    def test_the_front_end_shows_progress_on_a_terminal_and_none_in_a_pipe(self):
        s = self.start(self.disk, ["x", "BIG.ZIP", "-d", "out"], program=common.DISKMENU_CMD)
        screen = self.wait_progress_then_line(s, "1 file(s) extracted.")
        self.assertIn("  Extracting: BIG.DAT", screen.text())
        self.assertEqual(s.exit_status(), 0)
        self.assertEqual(os.path.getsize(os.path.join(self.disk, "out", "BIG.DAT")), SIZE)
        # Through a pipe: the lines as ever, no carriage return.
        piped = subprocess.run([common.DISKMENU_CMD, "x", "BIG.ZIP", "-d", "piped"], cwd=self.disk,
                               capture_output=True, check=True)
        self.assertNotIn(b"\r", piped.stdout)
        self.assertNotIn(b" MB of ", piped.stdout)
        self.assertIn(b"1 file(s) extracted.", piped.stdout)

    def test_the_menu_shows_progress_in_the_commands_rows(self):
        c = self.folder("c")
        write_catalogue(self.disk, ["BIG.ZIP  a big archive"])
        s = self.start(self.disk, [], env={"DISKMENU_DRIVE_C": c})
        s.wait_text(HINT1_START)
        s.send("Enter")
        s.wait_text(QUESTION)
        s.type("C:\\BIG")
        s.send("Enter")
        # The menu moves on to its page about the files when the command
        # is done: nothing of the progress row is left there.
        self.wait_progress_then_line(s, VIEW_PROMPT)
        s.send("Enter")
        s.wait_text(CLOSING, 30)
        self.assertEqual(os.path.getsize(os.path.join(c, "BIG", "BIG.DAT")), SIZE)
