"""diskmenu-cmd at a shell prompt in a real terminal: the front end asks
about an existing file on the terminal, and the completion of share/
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
        s.type("y")
        s.send("Enter")
        self.assertEqual(s.exit_status(), 0)
        with open(os.path.join(self.here, "outdir", "README.DOC"), newline="") as f:
            self.assertEqual(f.read(), "from the archive\r\n")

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
