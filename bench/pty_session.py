"""Runs a program on a pseudo-terminal of a given size and reads what it draws.

The size is set on the terminal in the child before the program is started,
so the program finds 80 x 25 from its first look. Every byte read is fed to
a screen model (vt.Screen) and counted.
"""

import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

import vt


class PtySession:
    def __init__(self, argv, env, cwd, rows=25, columns=80):
        self.screen = vt.Screen(rows, columns)
        self.total_bytes = 0
        self.exit_status = None
        self.started = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                fcntl.ioctl(0, termios.TIOCSWINSZ,
                            struct.pack("HHHH", rows, columns, 0, 0))
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid = pid
        self.fd = fd

    def read(self, quiet, until=None, timeout=10.0):
        """Reads until the output has been quiet for `quiet` seconds, and, when
        `until` is given, until until(screen) is true as well. Returns
        (bytes read, monotonic time of the last byte or None)."""
        count = 0
        last = None
        deadline = time.monotonic() + timeout
        mark = time.monotonic()
        while True:
            now = time.monotonic()
            done = until is None or until(self.screen)
            if done and now - mark >= quiet:
                break
            if now >= deadline:
                raise TimeoutError(f"no complete screen within {timeout} s")
            wait = quiet - (now - mark) if done else deadline - now
            ready, _, _ = select.select([self.fd], [], [], max(0.0, min(wait, deadline - now)))
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:  # EIO: the program closed the terminal
                data = b""
            if not data:
                break
            last = mark = time.monotonic()
            count += len(data)
            self.screen.feed(data)
        self.total_bytes += count
        return count, last

    def drain(self, seconds):
        """Reads whatever comes for exactly `seconds`; returns the byte count."""
        count = 0
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    break
                count += len(data)
                self.screen.feed(data)
        self.total_bytes += count
        return count

    def send(self, data):
        os.write(self.fd, data)

    def key(self, data, quiet):
        """Sends one key and returns the bytes drawn in answer to it."""
        self.send(data)
        return self.read(quiet)[0]

    def proc_status(self, field):
        """A kB field of /proc/<pid>/status, such as VmHWM."""
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise KeyError(field)

    def cpu_ticks(self):
        """utime + stime of the program, in clock ticks."""
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # fields 14 and 15 of stat

    def context_switches(self):
        with open(f"/proc/{self.pid}/status") as f:
            values = dict(line.split(":", 1) for line in f)
        return (int(values["voluntary_ctxt_switches"])
                + int(values["nonvoluntary_ctxt_switches"]))

    def close(self, quit_key=None, grace=3.0):
        """Ends the program (with quit_key if given, else SIGTERM) and reaps it."""
        try:
            if quit_key is not None:
                self.send(quit_key)
            else:
                os.kill(self.pid, signal.SIGTERM)
        except OSError:
            pass
        deadline = time.monotonic() + grace
        while self.exit_status is None:
            try:
                ready, _, _ = select.select([self.fd], [], [], 0.05)
                if ready:
                    os.read(self.fd, 65536)
            except OSError:
                pass
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.exit_status = os.waitstatus_to_exitcode(status)
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                _, status = os.waitpid(self.pid, 0)
                self.exit_status = os.waitstatus_to_exitcode(status)
        os.close(self.fd)
        return self.exit_status
