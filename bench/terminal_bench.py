"""diskmenu on a pseudo-terminal of 80 x 25: start-up time (against
`dialog --menu` with the same 500 lines), bytes sent per key, CPU while
waiting for a key, and its peak memory at the browser.

The disk is a temporary folder holding a 500-line catalogue, drive C a
temporary folder too. Every figure is taken only after the screen model
shows what the key should have brought (the right catalogue line on row 1,
both hint lines), so a broken frame is reported, not measured.
"""

import os
import shutil
import statistics

import pty_session
import sample_data

HINT1 = " Use the cursor keys to view all of the descriptions."
HINT2 = " Point to a file name (or first name in a list) and press Enter to install it. "

DOWN = b"\x1b[B"
PAGE_UP = b"\x1b[5~"
PAGE_DOWN = b"\x1b[6~"
ESC = b"\x1b"

KEY_QUIET = 0.15  # seconds without output that end the answer to a key


def _frame_complete(screen):
    return screen.text(24).startswith(HINT1) and screen.text(25) == HINT2 + " "


class TerminalBench:
    def __init__(self, build_dir, work_dir, log):
        self.program = os.path.join(build_dir, "src", "app", "diskmenu")
        self.disk = os.path.join(work_dir, "disk")
        self.drive_c = os.path.join(work_dir, "c")
        self.log = log
        os.makedirs(self.disk, exist_ok=True)
        os.makedirs(self.drive_c, exist_ok=True)
        self.lines = sample_data.write_catalogue(self.disk)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("DISKMENU_") and k != "COMSPEC"}
        env.update({"TERM": "xterm-256color", "HOME": work_dir,
                    "DISKMENU_DRIVE_C": self.drive_c})
        self.env = env

    def _start(self):
        return pty_session.PtySession([self.program], self.env, self.disk)

    def _dialog_argv(self):
        """dialog's menu of the same 500 lines on the same 80 x 25 screen, or
        None without dialog."""
        dialog = shutil.which("dialog")
        if dialog is None:
            return None
        argv = [dialog, "--menu", "Catalogue", "25", "80", "18"]
        for number, line in enumerate(self.lines, 1):
            argv += [str(number), line]
        return argv

    def _dialog_complete(self, screen):
        rows = [screen.text(r) for r in range(1, 26)]
        return (any("<  OK  >" in row and "<Cancel>" in row for row in rows)
                and any(self.lines[0][:40] in row for row in rows))

    def _shows(self, screen, top_line):
        """True when the page whose first line is top_line is on screen."""
        for row in range(1, 24):
            index = top_line + row - 1
            expected = self.lines[index - 1] if index <= len(self.lines) else ""
            if screen.text(row).rstrip() != expected.rstrip():
                return False
        return _frame_complete(screen)

    def _check(self, session, top_line, what):
        if not self._shows(session.screen, top_line):
            raise RuntimeError(f"after {what} the screen does not show line {top_line} "
                               f"at the top with both hint lines:\n"
                               + "\n".join(session.screen.text(r) for r in range(1, 26)))

    def startup(self, runs):
        """Seconds from the start to the last byte of the first complete frame
        (median, min, max) and the bytes of that frame; the same for dialog,
        run in turn with ours so that both meet the same machine."""
        times, sizes, dialog_times = [], [], []
        dialog = self._dialog_argv()
        for _ in range(runs):
            session = self._start()
            try:
                count, last = session.read(0.25, until=_frame_complete)
                self._check(session, 1, "start-up")
            finally:
                session.close(ESC)
            times.append(last - session.started)
            sizes.append(count)
            if dialog is not None:
                session = pty_session.PtySession(dialog, self.env, self.disk)
                try:
                    _, last = session.read(0.25, until=self._dialog_complete)
                finally:
                    session.close(ESC)
                dialog_times.append(last - session.started)
        figures = {"median_s": statistics.median(times), "min_s": min(times),
                   "max_s": max(times), "frame_bytes": statistics.median(sizes),
                   "dialog_median_s": None}
        if dialog_times:
            figures.update({"dialog_median_s": statistics.median(dialog_times),
                            "dialog_min_s": min(dialog_times),
                            "dialog_max_s": max(dialog_times)})
        return figures

    def session_figures(self, idle_seconds):
        """Bytes per key, CPU and wake-ups while idle, peak memory."""
        figures = {}
        session = self._start()
        try:
            figures["frame_bytes"], _ = session.read(0.25, until=_frame_complete)
            self._check(session, 1, "start-up")
            figures["hwm_first_frame_kib"] = session.proc_status("VmHWM")

            figures["cursor_down_bytes"] = session.key(DOWN, KEY_QUIET)
            for _ in range(21):
                session.key(DOWN, KEY_QUIET)
            if session.screen.row != 22:
                raise RuntimeError(f"cursor on row {session.screen.row + 1}, not 23")
            figures["scroll_line_bytes"] = session.key(DOWN, KEY_QUIET)
            self._check(session, 2, "Down at row 23")
            # The new line's own bytes: its glyphs to its last one that is not
            # a blank, as UTF-8.
            figures["new_line_bytes"] = len(session.screen.text(23).rstrip().encode("utf-8"))
            figures["scrolled_off"] = session.screen.scrolled_off
            figures["page_down_bytes"] = session.key(PAGE_DOWN, KEY_QUIET)
            self._check(session, 25, "Page Down")
            session.key(PAGE_UP, KEY_QUIET)
            session.key(PAGE_UP, KEY_QUIET)
            self._check(session, 1, "Page Up twice")
            figures["redraw_same_page_bytes"] = session.key(PAGE_UP, KEY_QUIET)
            self._check(session, 1, "Page Up on the first page")

            self.log(f"waiting {idle_seconds:g} s at the browser for the idle figures")
            ticks = session.cpu_ticks()
            switches = session.context_switches()
            idle_bytes = session.drain(idle_seconds)
            figures["idle_cpu_ms"] = ((session.cpu_ticks() - ticks) * 1000.0
                                      / os.sysconf("SC_CLK_TCK"))
            figures["idle_wakeups"] = session.context_switches() - switches
            figures["idle_bytes"] = idle_bytes
            figures["idle_seconds"] = idle_seconds
            figures["hwm_browser_kib"] = session.proc_status("VmHWM")
            figures["rss_browser_kib"] = session.proc_status("VmRSS")
        finally:
            figures["exit_status"] = session.close(ESC)
        return figures
