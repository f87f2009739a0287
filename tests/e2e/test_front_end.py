"""diskmenu-cmd at a shell prompt in a real terminal: the front end asks
about an existing file on the terminal with a question that takes one key,
and the completion of share/
offers diskmenu-cmd's verbs, x's options and folders after -d, and
diskmenu's disks, in an interactive bash, zsh and fish."""

import os
import shutil
import subprocess
import zipfile

import common


class FrontEndTerminalTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        self.here = self.folder("here")
        with zipfile.ZipFile(os.path.join(self.here, "GAME.ZIP"), "w") as z:
            z.writestr("README.DOC", "from the archive\r\n")
        os.makedirs(os.path.join(self.here, "outdir"))
        for name in ("DISK1.IMG", "notes.txt"):
            open(os.path.join(self.here, name), "w").close()

    def test_an_existing_file_is_asked_about_on_the_terminal(self):
        with open(os.path.join(self.here, "outdir", "README.DOC"), "w") as f:
            f.write("mine")
        s = self.start(self.here, ["x", "GAME.ZIP", "-d", "outdir"], program=common.DISKMENU_CMD)
        s.wait_text("README.DOC exists. Overwrite (y/n/a)?")
        s.type("y")  # one key, no Enter
        self.assertEqual(s.exit_status(), 0)
        self.assertIn("README.DOC exists. Overwrite (y/n/a)? y\n", s.screen().text())
        with open(os.path.join(self.here, "outdir", "README.DOC"), newline="") as f:
            self.assertEqual(f.read(), "from the archive\r\n")
        self.assertTrue(s.stty_unchanged())

    def test_the_overwrite_question_takes_one_key_at_a_shell_prompt(self):
        # y answers at once: what is typed right after it is the shell's next
        # command. Esc keeps the file and stops, and the shell reads on.
        with zipfile.ZipFile(os.path.join(self.here, "TWO.ZIP"), "w") as z:
            z.writestr("A.TXT", "new a")
            z.writestr("B.TXT", "new b")
        for name in ("README.DOC", "A.TXT", "B.TXT"):
            with open(os.path.join(self.here, "outdir", name), "w") as f:
                f.write("mine")
        s = self.shell("bash")
        s.type("diskmenu-cmd x GAME.ZIP -d outdir")
        s.send("Enter")
        s.wait_text("README.DOC exists. Overwrite (y/n/a)?")
        s.type("yecho next-$((40+2))")
        s.send("Enter")
        screen = s.wait_text("next-42")
        self.assertIn("Overwrite (y/n/a)? y", screen.text())
        with open(os.path.join(self.here, "outdir", "README.DOC"), newline="") as f:
            self.assertEqual(f.read(), "from the archive\r\n")
        s.send("C-l")
        s.type("diskmenu-cmd x TWO.ZIP -d outdir; echo status-$?")
        s.send("Enter")
        s.wait_text("A.TXT exists. Overwrite (y/n/a)?")
        s.send("Escape")
        screen = s.wait_text("status-1")
        self.assertIn("Stopped: 1 member(s) not extracted.", screen.text())
        self.assertNotIn("B.TXT exists", screen.text())
        for name in ("A.TXT", "B.TXT"):
            with open(os.path.join(self.here, "outdir", name)) as f:
                self.assertEqual(f.read(), "mine", name)
        # The shell's terminal is as it was: a line typed now is echoed.
        s.type("echo back")
        s.send("Enter")
        s.wait_text("\nback")
        s.close()

    def test_a_missing_volume_is_asked_for_and_esc_stops(self):
        if shutil.which("arj") is None:
            self.skipTest("arj is not installed (scripts/install-deps installs it)")
        src = self.folder("src")
        with open(os.path.join(src, "A.TXT"), "wb") as f:
            f.write(b"first\r\n")
        with open(os.path.join(src, "R.BIN"), "wb") as f:
            f.write(os.urandom(80000))  # does not pack: it goes on in GAME.A01
        made = self.folder("made")
        subprocess.run(["arj", "a", "-v50K", "-y", os.path.join(made, "GAME.ARJ"), "A.TXT",
                        "R.BIN"], cwd=src, check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(made, "GAME.ARJ"), self.here)
        s = self.start(self.here, ["x", "GAME.ARJ", "-d", "outdir"], program=common.DISKMENU_CMD)
        s.wait_text("Insert the disk with GAME.A01 and press Enter (Esc to stop)")
        s.send("Enter")
        s.wait_text("GAME.A01 is not there.")
        s.type("q")  # a key that answers nothing is passed over
        s.send("Escape")  # one key: no Enter after it
        s.wait_text("Skipped: R.BIN")
        self.assertEqual(s.exit_status(), 1)
        self.assertEqual(sorted(os.listdir(os.path.join(self.here, "outdir"))), ["A.TXT"])

    # shell: argv, the lines that set up completion.
    SHELLS = {
        "bash": (["--norc", "--noprofile", "-i"], [f"source {common.SOURCE}/share/diskmenu.sh"]),
        "zsh": (["-f", "-i"], ["autoload -U compinit && compinit -u",
                               f"source {common.SOURCE}/share/diskmenu.sh"]),
        "fish": (["--no-config", "-i"],
                 [f"source {common.SOURCE}/share/diskmenu-completion.fish"]),
    }

    def shell(self, name):
        path = shutil.which(name)
        if path is None:
            self.skipTest(f"{name} is not installed (scripts/install-deps installs it)")
        argv, setup = self.SHELLS[name]
        env = {"PATH": os.path.dirname(common.DISKMENU) + ":" + os.environ.get("PATH", "")}
        s = self.start(self.here, argv, env=env, program=path, width=100)
        for line in setup:
            s.type(line)
            s.send("Enter")
        s.settle(1.0)
        return s

    def complete(self, s, typed, shell):
        """The screen after Tab (twice in bash, which lists on the second)."""
        s.send("C-u", "C-l")
        s.settle(0.3)
        s.type(typed)
        s.send("Tab")
        if shell == "bash":
            s.send("Tab")
        return s.settle(1.0)

    def test_completion_in_each_shell(self):
        for shell in self.SHELLS:
            with self.subTest(shell=shell):
                s = self.shell(shell)
                screen = self.complete(s, "diskmenu-cmd ", shell)
                for verb in ("x", "l", "t", "/C"):
                    self.assertRegex(screen.text(), rf"(^|\s){verb}(\s|$)", f"{shell}:\n{screen}")
                screen = self.complete(s, "diskmenu-cmd x GAME.ZIP -", shell)
                for option in ("-d", "-o", "-n"):
                    self.assertIn(option, screen.text(), f"{shell}:\n{screen}")
                # After -d only folders: the one there is completed in full.
                screen = self.complete(s, "diskmenu-cmd x GAME.ZIP -d ", shell)
                self.assertIn("-d outdir/", screen.text(), f"{shell}:\n{screen}")
                # The DOS command words are diskmenu-cmd's own.
                words = subprocess.run([common.DISKMENU_CMD, "--commands"], check=True,
                                       capture_output=True, text=True).stdout.split()
                self.assertIn("PKUNZIP", words)
                screen = self.complete(s, "diskmenu-cmd /C ", shell)
                for word in words:
                    self.assertRegex(screen.text(), rf"(^|\s){word}(\s|$)", f"{shell}:\n{screen}")
                screen = self.complete(s, "diskmenu ", shell)
                self.assertIn("DISK1.IMG", screen.text(), f"{shell}:\n{screen}")
                self.assertNotIn("notes.txt", screen.text(), f"{shell}:\n{screen}")
                s.send("C-u")
                s.close()
