"""diskmenu among a Linux user's habits, in a real terminal: terminals that
cannot show the menu, locales that are not UTF-8, Ctrl-Z and Ctrl-C,
redirected output, exit statuses and the cwd file."""

import os
import zipfile

import common
from common import HINT1_START, write_catalogue


class TerminalTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        self.disk = self.folder("disk")
        write_catalogue(self.disk, ["GAME.ZIP  A space game",
                                    "\xc9\xcd\xcd\xbb box \x82t\xe9 \xdb\x01"])

    def test_a_dumb_terminal_gets_one_line_and_status_1(self):
        s = self.start(self.disk, env={"TERM": "dumb"})
        self.assertEqual(s.exit_status(), 1)
        screen = s.screen()
        self.assertEqual(screen.text().strip(),
                         "diskmenu: this terminal (TERM=dumb) cannot place "
                         "the cursor; the menu needs it")
        self.assertTrue(s.stty_unchanged())

    def test_an_unknown_terminal_type_gets_the_ansi_codes(self):
        s = self.start(self.disk, env={"TERM": "no-such-terminal"})
        s.wait_text(HINT1_START)

    def test_glyphs_in_a_locale_without_utf8(self):
        cases = [
            ("C", "+--+ box etT #o"),
            ("C.UTF-8", "\u2554\u2550\u2550\u2557 box \u00e9t\u0398 \u2588\u263a"),
        ]
        for locale, shown in cases:
            with self.subTest(locale):
                s = self.start(self.disk, env={"LANG": locale, "LC_ALL": locale})
                screen = s.wait_text(HINT1_START)
                self.assertRow(screen, 2, shown)


QUESTION = "To which drive and path? (example: C:\\TEST\\SUB1) "
VIEW_PROMPT = "Enter name of file to view or press Enter for none: "
CLOSING = "Install more programs or exit? (m/e) "


class RedirectedOutputTest(common.E2ETest):
    def test_every_screen_stays_on_the_terminal(self):
        disk = self.folder("disk")
        c = self.folder("c")
        with zipfile.ZipFile(os.path.join(disk, "GAME.ZIP"), "w") as z:
            z.writestr("README.DOC", "read me\r\n")
        write_catalogue(disk, ["GAME.ZIP  A space game"])
        out = os.path.join(self.tmp, "log")
        for i, how in enumerate((f"> {out}", f"| cat > {out}")):
            with self.subTest(how):
                s = self.start(disk, program="/bin/sh",
                               args=["-c", f'"$0" {how}', common.DISKMENU],
                               env={"DISKMENU_DRIVE_C": c})
                s.wait_text(common.HINT1_START)
                s.send("Enter")
                s.wait_text(QUESTION)
                s.type(f"C:\\G{i}")
                s.send("Enter")
                screen = s.wait_text(VIEW_PROMPT)
                self.assertIn("README.DOC", screen.text())
                self.assertIn("The documentation for this program", screen.text())
                s.send("Enter")
                s.wait_text(CLOSING)
                s.send("e")
                self.assertEqual(s.exit_status(), 0)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"", "nothing of the screens in the file")
