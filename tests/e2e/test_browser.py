"""The catalogue browser in a real terminal: pages, keys, hint lines, exit."""

import os

import common
from common import HINT1_START, HINT2, write_catalogue


def lines(n):
    return [f"L{i:02d}  catalogue line {i}" for i in range(1, n + 1)]


class BrowserTest(common.E2ETest):
    def open_menu(self, n, height=25, name="disk"):
        disk = self.folder(name)
        write_catalogue(disk, lines(n))
        s = self.start(disk, height=height)
        return s, s.wait_text(HINT1_START)

    def test_first_page_hint_lines_and_cursor(self):
        s, screen = self.open_menu(10)
        self.assertRow(screen, 1, "L01  catalogue line 1")
        self.assertRow(screen, 10, "L10  catalogue line 10")
        self.assertRow(screen, 11, "")
        self.assertTrue(screen.row(24).startswith(HINT1_START))
        self.assertEqual(screen.row(25)[:79], HINT2)
        # Both hint lines are 79 cells of reverse video; column 80 is not.
        self.assertEqual(screen.reverse_span(24), (1, 79))
        self.assertEqual(screen.reverse_span(25), (1, 79))
        self.assertIsNone(screen.reverse_span(1))
        self.assertEqual(screen.cursor, (1, 1))
        self.assertTrue(screen.cursor_visible)

    def test_highlight_draws_the_cursor_line_in_reverse_video(self):
        disk = self.folder("disk")
        write_catalogue(disk, lines(30))
        for name, args, env in [("--highlight", ["--highlight"], {}),
                                ("DISKMENU_HIGHLIGHT=1", [], {"DISKMENU_HIGHLIGHT": "1"})]:
            with self.subTest(name):
                s = self.start(disk, args, env=env)
                screen = s.wait_text(HINT1_START)
                self.assertEqual(screen.reverse_span(1), (1, 80))
                self.assertIsNone(screen.reverse_span(2))
                s.send("Down", "Down")
                screen = s.wait_for(lambda sc: sc.cursor == (3, 1), what="row 3")
                screen = s.settle()
                self.assertEqual(screen.reverse_span(3), (1, 80))
                for row in (1, 2, 4):
                    self.assertIsNone(screen.reverse_span(row), row)
                self.assertTrue(screen.row(3).startswith("L03  catalogue line 3"))
                self.assertEqual(screen.reverse_span(24), (1, 79))
                s.send("Escape")
                self.assertEqual(s.exit_status(), 0)

    def test_cursor_moves_below_a_short_catalogue(self):
        s, _ = self.open_menu(10)
        s.send(*["Down"] * 25)
        screen = s.settle()
        self.assertEqual(screen.cursor, (23, 1))
        self.assertRow(screen, 1, "L01  catalogue line 1")

    def test_scrolling_and_paging(self):
        cases = [
            # name, catalogue lines, keys, expected row 1, cursor row
            ("23 lines: down at row 23 does nothing", 23, ["Down"] * 23, "L01", 23),
            ("23 lines: page down does nothing", 23, ["NPage"], "L01", 1),
            ("24 lines: down at row 23 scrolls", 24, ["Down"] * 23, "L02", 23),
            ("24 lines: page down shows line 24 alone", 24, ["NPage"], "L24", 1),
            ("30 lines: page down keeps the cursor row", 30,
             ["Down"] * 19 + ["NPage"], "L24", 20),
            ("page up on the first page redraws it", 30, ["PPage"], "L01", 1),
            ("cursor up on row 1 of the first page", 30, ["Up"], "L01", 1),
            ("page down then up", 30, ["NPage", "PPage"], "L01", 1),
            ("letters and F2 are ignored", 30, ["x", "F2", "M"], "L01", 1),
            ("70 lines: End shows the last line", 70, ["End"], "L70", 1),
            ("50 lines: End from the first page", 50, ["Down"] * 5 + ["End"], "L47", 4),
            ("70 lines: Home after End", 70, ["End", "Up", "Home"], "L01", 1),
        ]
        for i, (name, n, keys, top, row) in enumerate(cases):
            with self.subTest(name):
                s, _ = self.open_menu(n, name=f"disk{i}")
                s.send(*keys)
                screen = s.settle()
                self.assertTrue(screen.row(1).startswith(top), f"{name}\n{screen}")
                self.assertEqual(screen.cursor, (row, 1), name)

    def test_search_found_wrapped_repeated_and_not_found(self):
        s, _ = self.open_menu(70)
        # Found on a later page: the page scrolls to show it.
        s.send("/")
        typing = s.wait_text(" Find:")
        self.assertEqual(typing.cursor, (25, 8))
        s.type("line 60")
        s.wait_text(" Find: line 60")
        s.send("Enter")
        screen = s.wait_for(lambda sc: sc.row(1).startswith("L48"), what="line 48 on top")
        self.assertEqual(screen.cursor, (13, 1))
        self.assertEqual(screen.row(25)[:79], HINT2)
        # n again: from the top again, and row 25 says so until the next key.
        s.send("n")
        screen = s.wait_text("Found from the top again: line 60")
        self.assertEqual(screen.reverse_span(25), (1, 79))
        self.assertTrue(screen.row(13).startswith("L60"), screen)
        s.send("Up")
        screen = s.wait_for(lambda sc: sc.row(25)[:79] == HINT2, what="the hint line")
        self.assertEqual(screen.cursor, (12, 1))
        # Not found: nothing moves.
        s.send("/")
        s.wait_text(" Find:")
        s.type("nowhere")
        s.send("Enter")
        screen = s.wait_text(" Not found: nowhere")
        self.assertEqual(screen.cursor, (12, 1))
        # Esc cancels a search line.
        s.send("/")
        s.wait_text(" Find:")
        s.type("L0")
        s.send("Escape")
        screen = s.wait_for(lambda sc: sc.row(25)[:79] == HINT2, what="the hint line")
        self.assertEqual(screen.cursor, (12, 1))
        self.assertTrue(screen.row(1).startswith("L48"))

    def test_help_and_back_to_the_same_row(self):
        for key in ("F1", "?"):
            with self.subTest(key):
                s, _ = self.open_menu(70, name=f"disk-{key}")
                s.send("NPage", "Down", "Down", "Down", key)
                help_screen = s.wait_text("Press any key to go back.")
                self.assertRow(help_screen, 1,
                               " Keys of the catalogue and of the chooser of disks")
                for text in ("Home, End", "F1, ?", "on a group line",
                             "on a title line", "in the chooser"):
                    self.assertIn(text, help_screen.text())
                self.assertEqual(help_screen.reverse_span(25), (1, 27))
                s.send("Enter")  # any key; Enter installs nothing here
                screen = s.wait_text(HINT1_START)
                self.assertRow(screen, 1, "L24  catalogue line 24")
                self.assertEqual(screen.cursor, (4, 1))
                s.send("Escape")
                self.assertEqual(s.exit_status(), 0)

    def test_thirty_lines_page_down_leaves_blank_rows(self):
        s, _ = self.open_menu(30)
        s.send(*["Down"] * 19 + ["NPage"])
        screen = s.settle()
        self.assertRow(screen, 7, "L30  catalogue line 30")
        self.assertRow(screen, 8, "")
        self.assertRow(screen, 20, "")

    def test_escape_clears_the_screen_and_restores_the_terminal(self):
        s, _ = self.open_menu(10)
        s.send("Escape")
        self.assertEqual(s.exit_status(), 0)
        screen = s.screen()
        self.assertEqual(screen.text().strip(), "")
        self.assertTrue(s.stty_unchanged())
        self.assertPasteModeOff(s)

    def test_missing_catalogue(self):
        # The message on the screen, then the reason on standard error below
        # it, and status 1: the menu could not run.
        cases = [
            ("no argument", [], "-DIRLIST is not on the drive",
             "diskmenu: no -DIRLIST in {empty} (drive A:)"),
            ("drive argument with words", ["B:", "extra", "words"],
             "-DIRLIST is not on the drive B: extra words",
             "diskmenu: no -DIRLIST in {b} (drive B:)"),
            ("a drive that is not mapped", ["z:"],
             "-DIRLIST is not on the drive z:",
             "diskmenu: drive Z: is not mapped (set DISKMENU_DRIVE_Z)"),
            ("a mapped drive whose folder is missing", ["D:"],
             "-DIRLIST is not on the drive D:",
             "diskmenu: the folder {gone} of drive D: does not exist"),
            # The folder's name is shown, never acted on by the terminal.
            ("a folder named with an escape sequence", [],
             "-DIRLIST is not on the drive",
             "diskmenu: no -DIRLIST in {shown} (drive A:)"),
        ]
        for i, (name, args, message, reason) in enumerate(cases):
            with self.subTest(name):
                empty = self.folder(f"empty-{i}" + ("\x1b[2J" if "escape" in name else ""))
                b = self.folder(f"b-{i}")
                gone = os.path.join(self.tmp, "gone")
                s = self.start(empty, args, env={"DISKMENU_DRIVE_B": b,
                                                 "DISKMENU_DRIVE_D": gone})
                self.assertEqual(s.exit_status(), 1)
                screen = s.screen()
                self.assertRow(screen, 1, message)
                self.assertEqual(
                    "".join(screen.rows[1:3]).rstrip(),
                    reason.format(empty=os.path.realpath(empty),
                                  b=os.path.realpath(b), gone=gone,
                                  shown=os.path.realpath(empty).replace(
                                      "\x1b", "\u2190")))
                self.assertTrue(s.stty_unchanged())

    def test_drive_argument_selects_the_disk(self):
        disk = self.folder("floppy")
        write_catalogue(disk, ["FROMB  the catalogue on drive B"])
        s = self.start(self.folder("elsewhere"), ["b:"],
                       env={"DISKMENU_DRIVE_B": disk})
        screen = s.wait_text(HINT1_START)
        self.assertRow(screen, 1, "FROMB  the catalogue on drive B")

    def test_drive_argument_rules(self):
        here = self.folder("here")
        write_catalogue(here, ["HERE  the catalogue where it started"])
        b = self.folder("floppy")
        write_catalogue(b, ["FROMB  the catalogue on drive B"])
        other = self.folder("other")
        write_catalogue(other, ["OTHER  a disk named by its folder"])
        cases = [
            # name, argument words, the first catalogue line or the line on
            # standard error (and status 1)
            ("blanks and a tab before the drive", ["\t   b:"], "FROMB", None),
            ("blanks alone are no argument", ["   "], "HERE", None),
            ("a digit changes nothing", ["1"], "HERE", None),
            ("an unmapped letter selects nothing", ["Q"], "HERE", None),
            ("a drive and words", ["b:", "extra", "words"], "FROMB", None),
            ("a folder", [other], "OTHER", None),
            ("a name that names nothing", ["nowhere"], None,
             "diskmenu: nowhere: no such file or folder"),
        ]
        for name, args, first, error in cases:
            with self.subTest(name):
                s = self.start(here, args, env={"DISKMENU_DRIVE_B": b})
                if first:
                    screen = s.wait_text(HINT1_START)
                    self.assertTrue(screen.row(1).startswith(first), screen)
                    s.send("Escape")
                    self.assertEqual(s.exit_status(), 0)
                else:
                    self.assertEqual(s.exit_status(), 1)
                    self.assertIn(error, s.screen().text())

    def test_terminal_of_24_rows_keeps_the_cursor_row_in_view(self):
        s, screen = self.open_menu(30, height=24)
        self.assertRow(screen, 1, "L01  catalogue line 1")
        self.assertTrue(screen.row(24).startswith(HINT1_START))
        s.send(*["Down"] * 22)
        screen = s.settle()
        self.assertEqual(screen.cursor[0], 23)

    def test_too_small_terminal_shows_a_notice_then_the_menu(self):
        s, _ = self.open_menu(10)
        s.resize(40, 10)
        small = s.settle()
        self.assertIn("80", small.text())
        s.resize(80, 25)
        screen = s.wait_text(HINT1_START)
        self.assertRow(screen, 1, "L01  catalogue line 1")
