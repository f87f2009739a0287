"""diskmenu among a Linux user's habits, in a real terminal: terminals that
cannot show the menu, locales that are not UTF-8, Ctrl-Z and Ctrl-C,
redirected output, exit statuses and the cwd file."""

import os
import re
import shutil
import subprocess
import zipfile

import common
from common import CLOSING, HINT1_START, QUESTION, VIEW_PROMPT, write_catalogue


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

    def test_h_is_help(self):
        outputs = [subprocess.run([common.DISKMENU, flag], capture_output=True, text=True,
                                  check=True).stdout for flag in ("-h", "--help")]
        self.assertEqual(outputs[0], outputs[1])
        self.assertIn("-h, --help", outputs[0])
        # Every key of the menu, as its help screen lists them.
        for keys in ("Up, Down", "Page Up, Page Down", "Home, End", "/ ", "n ", "F3, v",
                     "F1, ?", "Esc ", "Ctrl-C, Ctrl-Z", "Enter installs"):
            self.assertIn(keys, outputs[0])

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


def process_states(session, name):
    """The ps states (R, S, T...) of the processes called name that run in
    the session's pane."""
    pane = int(session._tmux("display-message", "-t", "main", "-p",
                             "#{pane_pid}").stdout.strip())
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid=,stat=,comm="],
                         capture_output=True, text=True).stdout
    procs = [line.split(None, 3) for line in out.splitlines() if line.strip()]
    inside, states = {pane}, []
    for _ in range(10):  # parents before children, whatever the order
        for pid, ppid, stat, comm in procs:
            if int(ppid) in inside:
                inside.add(int(pid))
    for pid, ppid, stat, comm in procs:
        if int(pid) in inside and comm.strip() == name:
            states.append(stat[:1])
    return states


class ShellTest(common.E2ETest):
    """diskmenu started from an interactive bash, as a user starts it."""

    def setUp(self):
        super().setUp()
        self.disk = self.folder("disk")
        self.c = self.folder("c")
        self.cwd_file = os.path.join(self.tmp, "cwd")
        open(self.cwd_file, "w").close()  # made by the shell function
        with zipfile.ZipFile(os.path.join(self.disk, "GAME.ZIP"), "w") as z:
            z.writestr("README.DOC", "".join(f"README line {i}\r\n" for i in range(30)))
        write_catalogue(self.disk, ["GAME.ZIP  A space game"])
        self.s = self.start(self.disk, ["--norc", "--noprofile", "-i"],
                            env={"PS1": "$ ", "DISKMENU_DRIVE_C": self.c},
                            program="/bin/bash")
        self.s.wait_text("$")

    def run_menu(self):
        self.s.type(f"{common.DISKMENU} --cwd-file {self.cwd_file}")
        self.s.send("Enter")
        return self.s.wait_text(HINT1_START)

    def status(self):
        """The exit status of the command that ended last, as the shell saw
        it (typed on its own line: the shell drops the rest of a command
        line that an interrupt ended)."""
        self.s.wait_text("$ ")
        self.s.send("C-l")
        self.s.type('echo "rc:$?:"')
        self.s.send("Enter")
        found = re.compile(r"rc:(\d+):")
        screen = self.s.wait_for(lambda sc: found.search(sc.text()), what="rc:N:")
        return int(found.search(screen.text()).group(1))

    def shell_works(self):
        """The shell has its terminal back as it was: typed text echoes and
        a command runs."""
        self.s.type("echo works-$((20+22))")
        self.s.send("Enter")
        self.s.wait_text("works-42")

    def suspend_and_resume(self, redrawn):
        self.s.send("C-z")
        self.s.wait_text("Stopped")
        self.shell_works()
        self.s.send("C-l")
        self.s.type("fg")
        self.s.send("Enter")
        return self.s.wait_for(redrawn, what="the screen drawn again")

    def cwd_file_text(self):
        if not os.path.exists(self.cwd_file):
            return ""
        with open(self.cwd_file) as f:
            return f.read()

    def test_ctrl_z_suspends_everywhere_and_fg_redraws(self):
        self.run_menu()
        screen = self.suspend_and_resume(
            lambda sc: sc.row(1).startswith("GAME.ZIP") and HINT1_START in sc.text())
        self.assertEqual(screen.cursor, (1, 1))
        self.s.send("Enter")
        self.s.wait_text(QUESTION)
        self.s.type("C:\\G")
        screen = self.suspend_and_resume(
            lambda sc: (QUESTION + "C:\\G") in sc.text())
        self.assertEqual(screen.cursor, (2, 54))
        self.s.send("Enter")
        self.s.wait_text(VIEW_PROMPT)
        self.s.type("README.DOC")
        self.s.send("Enter")
        self.s.wait_text("Press Enter to continue, Q to quit.")
        self.suspend_and_resume(lambda sc: sc.row(1).startswith("README line 0"))
        self.s.type("q")
        self.s.wait_text(VIEW_PROMPT)
        self.s.send("Enter")
        self.s.wait_text(CLOSING)
        self.s.type("e")
        self.assertEqual(self.status(), 0)
        self.assertEqual(os.path.realpath(self.cwd_file_text()),
                         os.path.realpath(os.path.join(self.c, "G")))

    def test_ctrl_z_while_a_command_runs_stops_both(self):
        os.makedirs(os.path.join(self.c, "G"))
        with open(os.path.join(self.c, "G", "README.DOC"), "w") as f:
            f.write("old")
        self.run_menu()
        self.s.send("Enter")
        self.s.wait_text(QUESTION)
        self.s.type("C:\\G")
        self.s.send("Enter")
        self.s.wait_text("README.DOC exists. Overwrite (y/n/a)?")
        self.s.send("C-z")
        self.s.wait_text("Stopped")
        self.assertEqual(process_states(self.s, "diskmenu-cmd"), ["T"])
        self.assertEqual(process_states(self.s, "diskmenu"), ["T"])
        self.s.type("fg")
        self.s.send("Enter")
        self.s.wait_for(lambda sc: "README.DOC exists. Overwrite (y/n/a)?" in sc.text()
                        and "Stopped" not in sc.text(), what="the question again")
        self.assertNotIn("T", process_states(self.s, "diskmenu-cmd"))
        self.s.type("n")
        self.s.wait_text(VIEW_PROMPT)
        with open(os.path.join(self.c, "G", "README.DOC")) as f:
            self.assertEqual(f.read(), "old")

    def test_an_unknown_option_reaches_the_terminal_only_as_glyphs(self):
        # A glob over a disk's files may hand the menu a name that starts
        # with "--": an escape sequence in it must not retitle the terminal.
        self.s.type(f"{common.DISKMENU} $'--\\e]2;PWNED\\a'")
        self.s.send("Enter")
        self.s.wait_text("diskmenu: unknown option '--\u2190]2;PWNED\u2022'")
        self.assertEqual(self.status(), 2)
        title = self.s._tmux("display-message", "-t", "main", "-p", "#{pane_title}")
        self.assertNotIn("PWNED", title.stdout)

    def test_exit_statuses_and_the_cwd_file(self):
        cases = [
            # name, keys before the end, status
            ("Esc", lambda: self.s.send("Escape"), 0),
            ("Ctrl-C in the browser", lambda: self.s.send("C-c"), 130),
            ("Ctrl-C in a typed line",
             lambda: (self.s.send("Enter"), self.s.wait_text(QUESTION),
                      self.s.type("C:\\AB"), self.s.wait_text(QUESTION + "C:\\AB"),
                      self.s.send("C-c")), 130),
            ("Ctrl-C at the closing question",
             lambda: (self.s.send("Enter"), self.s.wait_text(QUESTION),
                      self.s.type("C:\\X"), self.s.send("Enter"),
                      self.s.wait_text(VIEW_PROMPT), self.s.send("Enter"),
                      self.s.wait_text(CLOSING), self.s.send("C-c")), 130),
        ]
        for name, keys, status in cases:
            with self.subTest(name):
                self.s.send("C-l")
                self.run_menu()
                keys()
                self.assertEqual(self.status(), status)
                self.assertEqual(self.cwd_file_text(), "", "the shell stays where it was")
                self.shell_works()
        # A bad option, and a folder without a catalogue.
        empty = self.folder("empty")
        for args, status in (("--bogus", 2), ("", 1)):
            self.s.send("C-l")
            self.s.type(f"cd {empty} && {common.DISKMENU} {args}")
            self.s.send("Enter")
            self.assertEqual(self.status(), status)


class ShellFunctionTest(common.E2ETest):
    """The diskmenu shell function of share/ in an interactive bash, zsh and
    fish: however the menu ends (Ctrl-C, or Ctrl-Z and fg after the
    function has returned), no temporary file stays behind, the user's own
    Ctrl-C trap stays, and leaving with "e" still moves the shell."""

    # shell: argv, the file to source, the last status, the user's Ctrl-C
    # trap set and shown (None: fish keeps none of this kind).
    SHELLS = {
        "bash": (["--norc", "--noprofile", "-i"], "diskmenu.sh", "$?",
                 ("trap 'echo user-trap' INT", "trap -p INT")),
        "zsh": (["-f", "-i"], "diskmenu.sh", "$?", ("trap 'echo user-trap' INT", "trap")),
        "fish": (["--no-config", "-i"], "diskmenu.fish", "$status", None),
    }

    def setUp(self):
        super().setUp()
        self.disk = self.folder("disk")
        self.c = self.folder("c")
        self.temps = self.folder("temps")
        with zipfile.ZipFile(os.path.join(self.disk, "GAME.ZIP"), "w") as z:
            z.writestr("README.DOC", "read me\r\n")
        write_catalogue(self.disk, ["GAME.ZIP  A space game"])

    def shell(self, name):
        path = shutil.which(name)
        if path is None:
            self.skipTest(f"{name} is not installed (scripts/install-deps installs it)")
        argv, source, _, _ = self.SHELLS[name]
        self.s_name = name
        env = {"DISKMENU_DRIVE_C": self.c, "TMPDIR": self.temps,
               "PATH": os.path.dirname(common.DISKMENU) + ":" + os.environ.get("PATH", "")}
        self.s = self.start(self.disk, argv, env=env, program=path)
        self.command(f"source {common.SOURCE}/share/{source}")
        return self.s

    def command(self, line, marker="done-42"):
        """Types a command line followed by an echo of a marker (computed by
        the shell, so that the typed line does not show it) and waits for it."""
        self.s.send("C-l")
        self.s.type(f"{line}; echo done-$((6*7))" if "fish" not in self.s_name
                    else f"{line}; echo done-(math 6 \\* 7)")
        self.s.send("Enter")
        return self.s.wait_text(marker)

    def status(self, name):
        """The status the last command line ended with, typed on its own."""
        self.s.send("C-l")
        self.s.type(f'echo "rc:{self.SHELLS[name][2]}:"')
        self.s.send("Enter")
        found = re.compile(r"rc:(\d+):")
        screen = self.s.wait_for(lambda sc: found.search(sc.text()), what="rc:N:")
        return int(found.search(screen.text()).group(1))

    def leftovers(self):
        """The shell function's temporary files still there."""
        return [n for n in os.listdir(self.temps) if n.startswith("diskmenu.")]

    def install_and_leave(self, dest):
        self.s.send("Enter")
        self.s.wait_text(QUESTION)
        self.s.type(dest)
        self.s.send("Enter")
        self.s.wait_text(VIEW_PROMPT)
        self.s.send("Enter")
        self.s.wait_text(CLOSING)
        self.s.type("e")

    def test_ctrl_c_leaves_no_temporary_file_and_the_users_trap(self):
        for name, (_, _, _, trap) in self.SHELLS.items():
            with self.subTest(name):
                self.shell(name)
                # Without a trap of the user's and with one, which stays.
                for user_trap in ([None, trap] if trap else [None]):
                    if user_trap:
                        self.command(user_trap[0])
                    self.s.send("C-l")
                    self.s.type("diskmenu")
                    self.s.send("Enter")
                    self.s.wait_text(HINT1_START)
                    self.s.send("C-c")
                    self.assertEqual(self.status(name), 130)
                    self.assertEqual(self.leftovers(), [], user_trap)
                    if user_trap:
                        self.assertIn("echo user-trap", self.command(user_trap[1]).text())
                # And "e" still leaves the shell in the destination.
                self.s.type("diskmenu")
                self.s.send("Enter")
                self.s.wait_text(HINT1_START)
                self.install_and_leave("C:\\" + name.upper())
                self.assertEqual(self.status(name), 0)
                self.assertIn(os.path.realpath(os.path.join(self.c, name.upper())),
                              self.command("pwd -P").text())
                self.assertEqual(self.leftovers(), [])
                self.s.close()

    def test_ctrl_z_then_fg_then_e_moves_the_shell(self):
        # No shell can wait for a stopped function: bash returns from it
        # (status 148), zsh goes on with it in a copy of itself, fish goes on
        # at once. The prompt's hook does the "cd" once the menu, continued,
        # has written the folder, and leaves no file behind.
        stopped = {"bash": "Stopped", "zsh": "suspended", "fish": None}
        for name in self.SHELLS:
            with self.subTest(name):
                self.shell(name)
                self.s.send("C-l")
                self.s.type("diskmenu")
                self.s.send("Enter")
                self.s.wait_text(HINT1_START)
                self.s.send("C-z")
                if stopped[name]:
                    screen = self.s.wait_text(stopped[name])
                    at = next(r for r in range(1, 26) if stopped[name] in screen.row(r))
                    self.assertTrue(screen.row(at).startswith(("[1]", "zsh:")), screen.row(at))
                else:
                    # fish says nothing of a job stopped in a function: its
                    # prompt comes.
                    screen = self.s.wait_for(lambda sc: sc.row(25).rstrip().endswith(("#", ">")),
                                             what="the prompt")
                    at = 25
                self.assertEqual(process_states(self.s, "diskmenu"), ["T"])
                # The shell's words on rows of their own, below the menu.
                below = "\n".join(screen.row(r) for r in range(at, 26))
                for menu_text in ("GAME.ZIP", "space game", HINT1_START):
                    self.assertNotIn(menu_text, below, str(screen))
                self.s.send("C-l")
                self.s.type("fg")
                self.s.send("Enter")
                self.s.wait_for(lambda sc: sc.row(1).startswith("GAME.ZIP")
                                and HINT1_START in sc.text() and "fg" not in sc.text(),
                                what="the whole menu again")
                self.install_and_leave("C:\\" + name.upper())
                self.assertIn(os.path.realpath(os.path.join(self.c, name.upper())),
                              self.command("pwd -P").text())
                self.assertEqual(self.leftovers(), [])
                self.s.close()

