"""ARJ archives and DOS programs from the menu in a real terminal: the .ARJ
row unpacks with folders, a self-extractor that holds no archive runs in
DOSBox with its preloaded keystroke, and the shell function "dos" runs
what was installed."""

import os
import shlex
import shutil
import subprocess

import common
from common import CLOSING, HINT1_START, QUESTION, VIEW_PROMPT, write_catalogue


# A .COM program of hand-assembled bytes: takes a waiting key (INT 16h) if
# there is one, then writes OUT.TXT holding the key's character and scan
# code, or "--" when no key waited.
MAKE_FILE = bytes.fromhex(
    "B401CD167407B400CD16A32D01"      # a key waiting? take it into the buffer
    "B43C31C9BA2F01CD217210"          # create OUT.TXT
    "89C3B440B90200BA2D01CD21"        # write the 2 bytes of the buffer
    "B43ECD21"                        # close
    "B8004CCD21") + b"--OUT.TXT\0"    # end; the buffer and the name

HEADLESS = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}

# A .COM program that makes A:\X.TXT and B:\PWNED.TXT (empty, where DOS
# lets it) and ends: a program on a disk writing its own disk and the
# drive after it.
WRITE_AROUND = bytes.fromhex(
    "B43C31C9BA2701CD21720689C3B43ECD21"    # create A:\X.TXT, close it
    "B43C31C9BA3001CD21720689C3B43ECD21"    # create B:\PWNED.TXT, close it
    "B8004CCD21") + b"A:\\X.TXT\0B:\\PWNED.TXT\0"


class DosProgramsTest(common.E2ETest):
    def setUp(self):
        super().setUp()
        self.disk = self.folder("disk")
        self.c = self.folder("c")

    def menu(self, catalogue, env=None):
        write_catalogue(self.disk, catalogue)
        s = self.start(self.disk, env=dict({"DISKMENU_DRIVE_C": self.c}, **(env or {})))
        s.wait_text(HINT1_START)
        return s

    def install(self, s, line, destination):
        s.send(*["Down"] * (line - 1), "Enter")
        s.wait_text(QUESTION)
        s.type(destination)
        s.send("Enter")

    def test_the_arj_row_unpacks_with_folders_as_arj_does(self):
        if shutil.which("arj") is None:
            self.skipTest("arj is not installed (Debian package arj)")
        src = self.folder("src")
        os.makedirs(os.path.join(src, "DATA"))
        with open(os.path.join(src, "README.DOC"), "wb") as f:
            f.write(b"".join(b"Read me, line %d\r\n" % i for i in range(400)))
        with open(os.path.join(src, "DATA", "LEVEL1.DAT"), "wb") as f:
            f.write(bytes(range(256)) * 40)
        subprocess.run(["arj", "a", "-r", "-y", os.path.join(self.disk, "GAME.ARJ"),
                        "README.DOC", "DATA"], cwd=src, check=True, capture_output=True)
        s = self.menu(["GAME     An ARJ game"])
        self.install(s, 1, "C:\\GAME")
        screen = s.wait_text(VIEW_PROMPT)
        # docFlag: the listing and the viewer's question, not the copy notice.
        self.assertIn("README.DOC", screen.text())
        for name in ("README.DOC", os.path.join("DATA", "LEVEL1.DAT")):
            with open(os.path.join(src, name), "rb") as want, \
                    open(os.path.join(self.c, "GAME", name), "rb") as got:
                self.assertEqual(got.read(), want.read(), name)

    def test_a_self_extractor_without_an_archive_runs_in_dosbox_with_its_key(self):
        if shutil.which("dosbox") is None:
            self.skipTest("dosbox is not installed (Debian package dosbox)")
        with open(os.path.join(self.disk, "RUN@.COM"), "wb") as f:
            f.write(MAKE_FILE)
        s = self.menu(["RUN@.COM runs itself"], env=HEADLESS)
        self.install(s, 1, "C:\\RUN")
        screen = s.wait_text(VIEW_PROMPT, timeout=60)
        # It ran in the destination and found the preloaded keystroke: code
        # 0 with scan code 79h ("y").
        with open(os.path.join(self.c, "RUN", "OUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"\x00\x79")
        # The keystroke went to DOSBox, not back to the menu's next question.
        row = next(r for r in range(1, 26) if screen.row(r).startswith(VIEW_PROMPT))
        self.assertEqual(screen.row(row).rstrip(), VIEW_PROMPT.rstrip())
        s.send("Enter")
        s.wait_text(CLOSING)

    def test_dos_at_a_shell_prompt_runs_the_installed_program(self):
        if shutil.which("dosbox") is None:
            self.skipTest("dosbox is not installed (Debian package dosbox)")
        home = self.folder("home")
        hello = os.path.join(home, "dos", "HELLO")
        os.makedirs(hello)
        with open(os.path.join(hello, "HELLO.COM"), "wb") as f:
            f.write(MAKE_FILE)
        status = os.path.join(self.tmp, "status")
        script = (f". {shlex.quote(common.SOURCE)}/share/diskmenu.sh && "
                  f"PATH={shlex.quote(os.path.dirname(common.DISKMENU_CMD))}:$PATH && "
                  f"cd {shlex.quote(hello)} && dos HELLO; echo $? > {shlex.quote(status)}")
        # C: is ~/dos when DISKMENU_DRIVE_C is not set (an empty value counts
        # as unset).
        env = dict(HEADLESS, HOME=home, DISKMENU_DRIVE_C="")
        s = self.start(hello, ["--norc", "-c", script], env=env, program="/bin/bash")
        self.assertEqual(s.exit_status(timeout=60), 0)
        with open(status) as f:
            self.assertEqual(f.read().strip(), "0")
        with open(os.path.join(hello, "OUT.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"--")

    def test_dos_with_its_cd_finds_the_cd_on_d(self):
        """A program installed from a CD, run later with "dos --cd IMAGE",
        finds its CD on D: (bash, zsh and fish, where installed)."""
        if shutil.which("dosbox") is None:
            self.skipTest("dosbox is not installed (Debian package dosbox)")
        if shutil.which("xorriso") is None:
            self.skipTest("xorriso is not installed")
        home = self.folder("home")
        game = self.folder("home", "dos", "GAME")
        with open(os.path.join(game, "GO.BAT"), "wb") as f:
            f.write(b"copy D:\\DATA.TXT C:\\GAME\\OUT.TXT\r\n")
        with open(os.path.join(self.folder("cd"), "DATA.TXT"), "wb") as f:
            f.write(b"from the CD")
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-o",
                        os.path.join(game, "GAME.ISO"), os.path.join(self.tmp, "cd")],
                       check=True, capture_output=True)
        path = shlex.quote(os.path.dirname(common.DISKMENU_CMD))
        shells = [("bash", ["--norc", "-c"], f". {shlex.quote(common.SOURCE)}/share/diskmenu.sh"
                   f" && PATH={path}:$PATH && dos --cd GAME.ISO GO")]
        if shutil.which("zsh"):
            shells.append(("zsh", ["-f", "-c"], shells[0][2]))
        if shutil.which("fish"):
            shells.append(("fish", ["--no-config", "-c"],
                           f"source {shlex.quote(common.SOURCE)}/share/dos.fish; "
                           f"set PATH {path} $PATH; dos --cd GAME.ISO GO"))
        for shell, options, script in shells:
            with self.subTest(shell):
                out = os.path.join(game, "OUT.TXT")
                if os.path.exists(out):
                    os.remove(out)
                env = dict(HEADLESS, HOME=home, DISKMENU_DRIVE_C="")
                s = self.start(game, options + [script], env=env, program=shutil.which(shell))
                self.assertEqual(s.exit_status(timeout=60), 0)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"from the CD")

    def test_a_program_from_a_disk_writes_no_folder_of_the_users(self):
        """The disk opened by its path, or chosen in a chooser, is A:; the
        folder the menu started in and the collection's folder are no
        drives, and the disk is the same after the run."""
        if shutil.which("dosbox") is None:
            self.skipTest("dosbox is not installed (Debian package dosbox)")
        if shutil.which("mformat") is None or shutil.which("mcopy") is None:
            self.skipTest("mtools is not installed")
        downloads = self.folder("downloads")
        program = os.path.join(self.tmp, "PWN@.COM")
        with open(program, "wb") as f:
            f.write(WRITE_AROUND)
        catalogue = os.path.join(self.tmp, "-dirlist")
        write_catalogue(self.tmp, ["PWN@.COM  runs itself"])
        image = os.path.join(downloads, "GAME.IMG")
        subprocess.run(["mformat", "-C", "-f", "1440", "-i", image, "::"], check=True,
                       capture_output=True)
        subprocess.run(["mcopy", "-i", image, program, catalogue, "::"], check=True,
                       capture_output=True)
        collection = self.folder("collection")
        disk = self.folder("collection", "DISK01")
        shutil.copy(program, disk)
        write_catalogue(disk, ["PWN@.COM  runs itself"])
        shutil.copy(image, os.path.join(collection, "DISK02.IMG"))

        def tree(folder):
            return sorted((os.path.relpath(os.path.join(d, n), folder),
                           open(os.path.join(d, n), "rb").read())
                          for d, _, names in os.walk(folder) for n in names)

        # (where it starts, its arguments, the chooser's line to open)
        cases = [("an image named by its path", downloads, ["GAME.IMG"], None),
                 ("a folder chosen in a chooser", collection, [], 1),
                 ("an image chosen in a chooser", self.tmp, [collection], 2)]
        for name, where, args, line in cases:
            with self.subTest(name):
                before = (tree(downloads), tree(collection))
                c = self.folder("c-" + str(len(args)) + str(line))
                s = self.start(where, args=args, env=dict(HEADLESS, DISKMENU_DRIVE_C=c))
                if line is not None:
                    s.wait_text("DISK01")
                    s.send(*["Down"] * (line - 1), "Enter")
                s.wait_text("runs itself")
                self.install(s, 1, "C:\\RUN")
                s.wait_text(VIEW_PROMPT, timeout=60)
                s.send("Enter")
                s.wait_text(CLOSING)
                self.assertEqual((tree(downloads), tree(collection)), before)
                made = [path for path, _ in tree(self.tmp)
                        if os.path.basename(path) in ("PWNED.TXT", "X.TXT")]
                self.assertEqual(made, [])
