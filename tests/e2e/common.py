"""Shared pieces of the end-to-end tests: where the installed programs are,
disk folders with a catalogue, and a session on them."""

import os
import shutil
import tempfile
import unittest

import harness

PREFIX = os.environ.get("DISKMENU_E2E_PREFIX", "")
SOURCE = os.environ.get("DISKMENU_E2E_SOURCE", "")
DISKMENU = os.path.join(PREFIX, "bin", "diskmenu")
DISKMENU_CMD = os.path.join(PREFIX, "bin", "diskmenu-cmd")
# The test helpers of the build: cd_image writes the CD and hard-disk image
# forms no Debian tool writes (src/test_support/cd_image.cc).
BUILD = os.environ.get("DISKMENU_E2E_BUILD", "")
CD_IMAGE = os.path.join(BUILD, "src", "test_support", "cd_image")

HINT1_START = " Use the cursor keys to view all of the descriptions."
HINT2 = " Point to a file name (or first name in a list) and press Enter to install it. "

# The installer's questions, as the menu shows them (wait_text drops the
# trailing blank).
QUESTION = "To which drive and path? (example: C:\\TEST\\SUB1) "
VIEW_PROMPT = "Enter name of file to view or press Enter for none: "
CLOSING = "Install more programs or exit? (m/e) "


def write_catalogue(folder, lines, name="-dirlist"):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(b"".join(line.encode("latin-1") + b"\r\n" for line in lines))


class E2ETest(unittest.TestCase):
    """A test with a scratch folder, removed afterwards."""

    def setUp(self):
        if not os.path.exists(DISKMENU):
            self.skipTest("diskmenu is not installed in the prefix")
        self.tmp = tempfile.mkdtemp(prefix="diskmenu-e2e-case-")
        self.sessions = []

    def tearDown(self):
        for s in self.sessions:
            s.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def folder(self, *parts):
        path = os.path.join(self.tmp, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def start(self, cwd, args=(), env=None, width=80, height=25, program=None):
        env = dict(env or {})
        env.setdefault("DISKMENU_DRIVE_C", self.folder("c"))
        s = harness.Session([program or DISKMENU] + list(args), cwd, env,
                            width, height)
        self.sessions.append(s)
        return s

    def assertPasteModeOff(self, s):
        """After the program ended: the terminal sends a paste plainly
        again (tmux adds the brackets only while a program asks for
        them, and the shell's terminal echoes what arrives)."""
        s.paste("zq", bracketed=True)
        screen = s.wait_text("zq")
        self.assertNotIn("200~", screen.text(), "bracketed paste left on")

    def assertRow(self, screen, row, text):
        self.assertEqual(screen.row(row).rstrip(), text.rstrip(),
                         f"row {row}:\n{screen}")
