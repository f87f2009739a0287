"""The end-to-end harness: runs an installed program in a real terminal.

Each Session starts its own tmux server (a private socket) with one window of
80 x 25 (or any size), the status line off, and the program inside a small
wrapper that records the terminal settings before and after and the exit
status, then keeps the pane open so that the last screen can be read.

The screen is read back with capture-pane: text, reverse-video cells (from
the escape sequences of `capture-pane -e`) and the cursor position.
"""

import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time

WRAPPER = r"""#!/bin/sh
dir=$1; shift
stty -a > "$dir/stty.before" 2>&1
"$@"
echo $? > "$dir/rc.tmp"
stty -a > "$dir/stty.after" 2>&1
mv "$dir/rc.tmp" "$dir/rc"
exec sleep 100000
"""

def default_signals():
    """For preexec_fn: the program started gets every signal's default
    disposition and an empty signal mask, whatever the test run inherited
    (under nohup SIGHUP is ignored, and an ignored signal stays ignored
    across exec), so that a signal a test sends does what it does for a
    user's program."""
    for sig in signal.valid_signals():
        if sig in (signal.SIGKILL, signal.SIGSTOP):
            continue
        try:
            signal.signal(sig, signal.SIG_DFL)
        except (OSError, ValueError):
            pass
    signal.pthread_sigmask(signal.SIG_SETMASK, [])



SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|\][^\x07]*\x07|.)")


class Screen:
    """One capture of the pane: rows of text and reverse-video flags."""

    def __init__(self, rows, reverse, cursor, cursor_visible):
        self.rows = rows                  # list of str, one per row, padded
        self.reverse = reverse            # list of list of bool
        self.cursor = cursor              # (row, column), 1-based
        self.cursor_visible = cursor_visible

    def row(self, n):
        """Row n (1-based), padded to the pane's width."""
        return self.rows[n - 1]

    def text(self):
        return "\n".join(r.rstrip() for r in self.rows)

    def reverse_span(self, n):
        """Columns (1-based, inclusive) of row n that are in reverse video."""
        cols = [i + 1 for i, r in enumerate(self.reverse[n - 1]) if r]
        return (cols[0], cols[-1]) if cols else None

    def find(self, needle):
        """The first row (1-based) holding needle, or 0."""
        for i, r in enumerate(self.rows):
            if needle in r:
                return i + 1
        return 0

    def __str__(self):
        return "\n".join(f"{i + 1:2d}|{r}|" for i, r in enumerate(self.rows))


def parse_capture(escaped, width, height):
    """Turns `capture-pane -e -p` output into text rows and reverse flags."""
    rows, flags = [], []
    reverse = False
    for line in escaped.split("\n")[:height]:
        text, rev = [], []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [p for p in re.split("[;:]", m.group(1))] or ["0"]
                for p in params:
                    if p in ("", "0"):
                        reverse = False
                    elif p == "7":
                        reverse = True
                    elif p == "27":
                        reverse = False
                pos = m.end()
                continue
            m = OTHER_ESCAPE.match(line, pos)
            if line[pos] == "\x1b" and m:
                pos = m.end()
                continue
            text.append(line[pos])
            rev.append(reverse)
            pos += 1
        pad = width - len(text)
        if pad > 0:
            text.extend(" " * pad)
            rev.extend([False] * pad)
        rows.append("".join(text[:width]))
        flags.append(rev[:width])
    while len(rows) < height:
        rows.append(" " * width)
        flags.append([False] * width)
    return rows, flags


class Session:
    def __init__(self, argv, cwd, env=None, width=80, height=25):
        self.width, self.height = width, height
        self.dir = tempfile.mkdtemp(prefix="diskmenu-e2e-")
        self.socket = os.path.join(self.dir, "tmux.sock")
        wrapper = os.path.join(self.dir, "wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(WRAPPER)
        os.chmod(wrapper, 0o755)
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g escape-time 0\n"
                    "set -g default-terminal screen\n")
        full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "HOME": self.dir, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                    "TERM": "screen"}
        # A sanitizer build's settings reach the programs under test.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                full_env[name] = os.environ[name]
        full_env.update(env or {})
        exports = " ".join(f"{k}={shlex.quote(v)}" for k, v in full_env.items())
        command = (f"cd {shlex.quote(cwd)} && exec env -i {exports} "
                   f"{shlex.quote(wrapper)} {shlex.quote(self.dir)} "
                   + " ".join(shlex.quote(a) for a in argv))
        self._tmux("-f", conf, "new-session", "-d", "-s", "main",
                   "-x", str(width), "-y", str(height), command)

    def _tmux(self, *args, check=True):
        # The server the first call starts passes its signal dispositions
        # on to the program in the pane.
        return subprocess.run(["tmux", "-S", self.socket] + list(args),
                              check=check, capture_output=True, text=True,
                              preexec_fn=default_signals)

    def send(self, *keys):
        """Sends tmux key names (Enter, Escape, Up, Down, PPage, NPage, ...)."""
        for k in keys:
            self._tmux("send-keys", "-t", "main", k)
            time.sleep(0.05)

    def type(self, text):
        """Types literal text."""
        self._tmux("send-keys", "-t", "main", "-l", text)
        time.sleep(0.05)

    def paste(self, data, bracketed=False):
        """Writes data to the program in one write, as a terminal passes on
        a paste (a line feed becomes the CR of Enter). bracketed: between
        the brackets of bracketed paste mode, when the program turned it on,
        as terminals that have the mode send a paste; else as those without
        it do."""
        self._tmux("set-buffer", "-b", "paste", data)
        self._tmux("paste-buffer", "-d", "-b", "paste", "-t", "main",
                   *(["-p"] if bracketed else []))
        time.sleep(0.05)

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def screen(self):
        out = self._tmux("capture-pane", "-t", "main", "-p", "-e", "-N").stdout
        rows, flags = parse_capture(out, self.width, self.height)
        info = self._tmux("display-message", "-t", "main", "-p",
                          "#{cursor_y} #{cursor_x} #{cursor_flag}").stdout.split()
        cursor = (int(info[0]) + 1, int(info[1]) + 1)
        return Screen(rows, flags, cursor, info[2] == "1")

    def wait_for(self, predicate, timeout=20.0, what="the screen"):
        """Waits until predicate(screen) is true; returns that screen."""
        deadline = time.time() + timeout
        screen = self.screen()
        while not predicate(screen):
            if time.time() > deadline:
                raise AssertionError(f"timed out waiting for {what}:\n{screen}")
            time.sleep(0.05)
            screen = self.screen()
        return screen

    def wait_text(self, needle, timeout=20.0):
        needle = needle.rstrip()
        return self.wait_for(lambda s: needle in s.text(), timeout, repr(needle))

    def settle(self, seconds=0.5):
        """Waits until the screen stops changing for a moment; returns it."""
        last = self.screen()
        deadline = time.time() + 10
        while time.time() < deadline:
            time.sleep(seconds)
            now = self.screen()
            if now.rows == last.rows and now.cursor == last.cursor:
                return now
            last = now
        return last

    def exit_status(self, timeout=20.0):
        """Waits for the program to end; returns its exit status."""
        path = os.path.join(self.dir, "rc")
        deadline = time.time() + timeout
        while not os.path.exists(path):
            if time.time() > deadline:
                raise AssertionError(f"program did not end:\n{self.screen()}")
            time.sleep(0.05)
        with open(path) as f:
            return int(f.read().strip())

    def stty_unchanged(self):
        def read(name):
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        return read("stty.before") == read("stty.after")

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
