"""A small model of an xterm-like screen, fed with the bytes a program writes.

The benchmarks count bytes; this model only lets them check that the bytes
did what the key asked (the page scrolled, both hint lines are drawn), so a
figure never comes from a frame that went wrong. It understands what the
renderer sends for xterm-256color: cursor addressing and motion, erasing,
insert mode and inserted blanks, attributes (ignored), cursor visibility,
UTF-8 text with xterm's deferred wrap at the right margin, the scroll region
with index, reverse index, scrolling and deleting and inserting lines, and
saving and restoring the cursor. Other sequences are skipped.
"""

import re

_CSI = re.compile(rb"\x1b\[([\x30-\x3f]*)([\x20-\x2f]*)([\x40-\x7e])")
_OSC = re.compile(rb"\x1b\][^\x07\x1b]*(\x07|\x1b\\)")


class Screen:
    def __init__(self, rows=25, columns=80):
        self.rows = rows
        self.columns = columns
        self.cells = [[" "] * columns for _ in range(rows)]
        self.row = 0
        self.column = 0
        self.pending_wrap = False
        self.insert_mode = False
        self.cursor_visible = True
        self.top = 0                # the scroll region, 0-based
        self.bottom = rows - 1
        self.saved = (0, 0)
        self.scrolled_off = 0       # lines scrolled off the whole screen's top
        self._tail = b""

    def text(self, row):
        """Row (1-based) as a string of its cells."""
        return "".join(self.cells[row - 1])

    def feed(self, data):
        data = self._tail + data
        self._tail = b""
        pos = 0
        n = len(data)
        while pos < n:
            b = data[pos]
            if b == 0x1B:
                if pos + 1 >= n:
                    self._tail = data[pos:]  # a sequence cut by the read
                    return
                kind = data[pos + 1]
                if kind == 0x5B:  # CSI
                    m = _CSI.match(data, pos)
                    if m:
                        self._csi(m.group(1).decode(), m.group(3).decode())
                        pos = m.end()
                    elif re.fullmatch(rb"[\x20-\x3f]*", data[pos + 2:]):
                        self._tail = data[pos:]
                        return
                    else:
                        pos += 2
                    continue
                if kind == 0x5D:  # OSC
                    m = _OSC.match(data, pos)
                    if not m:
                        self._tail = data[pos:]
                        return
                    pos = m.end()
                    continue
                if kind == 0x4D:  # reverse index
                    self._reverse_line_feed()
                    pos += 2
                    continue
                if kind == 0x37:  # save the cursor
                    self.saved = (self.row, self.column)
                    pos += 2
                    continue
                if kind == 0x38:  # restore it
                    self.row, self.column = self.saved
                    self.pending_wrap = False
                    pos += 2
                    continue
                # Any other escape: intermediate bytes, then one final byte
                # (charset designation ESC ( B, keypad mode ESC =...).
                end = pos + 1
                while end < n and 0x20 <= data[end] <= 0x2F:
                    end += 1
                if end >= n:
                    self._tail = data[pos:]
                    return
                pos = end + 1
                continue
            if b < 0x20 or b == 0x7F:
                self._control(b)
                pos += 1
                continue
            length = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
            if pos + length > n:
                self._tail = data[pos:]
                return
            self._put(data[pos:pos + length].decode("utf-8", "replace"))
            pos += length

    def _control(self, b):
        if b == 0x0D:
            self.column = 0
            self.pending_wrap = False
        elif b == 0x0A:
            self._line_feed()
        elif b == 0x08:
            self.column = max(0, self.column - 1)
            self.pending_wrap = False

    def _line_feed(self):
        self.pending_wrap = False
        if self.row == self.bottom:
            if self.top == 0 and self.bottom == self.rows - 1:
                self.scrolled_off += 1
            self._move_up(self.top, self.bottom, 1)
        elif self.row < self.rows - 1:
            self.row += 1

    def _reverse_line_feed(self):
        self.pending_wrap = False
        if self.row == self.top:
            self._move_down(self.top, self.bottom, 1)
        elif self.row > 0:
            self.row -= 1

    def _move_up(self, top, bottom, count):
        count = min(count, bottom - top + 1)
        del self.cells[top:top + count]
        for _ in range(count):
            self.cells.insert(bottom - count + 1, [" "] * self.columns)

    def _move_down(self, top, bottom, count):
        count = min(count, bottom - top + 1)
        del self.cells[bottom - count + 1:bottom + 1]
        for _ in range(count):
            self.cells.insert(top, [" "] * self.columns)

    def _put(self, ch):
        if self.pending_wrap:
            self.column = 0
            self._line_feed()
        line = self.cells[self.row]
        if self.insert_mode:
            line.insert(self.column, ch)
            line.pop()
        else:
            line[self.column] = ch
        if self.column == self.columns - 1:
            self.pending_wrap = True
        else:
            self.column += 1

    def _csi(self, params, final):
        private = params.startswith("?")
        values = [int(p) if p.isdigit() else 0 for p in params.lstrip("?").split(";")]
        first = values[0] if values else 0
        count = max(1, first)
        self.pending_wrap = False if final not in "mhl" else self.pending_wrap
        if final in "Hf":
            row = values[0] if len(values) > 0 and values[0] else 1
            col = values[1] if len(values) > 1 and values[1] else 1
            self.row = min(self.rows, row) - 1
            self.column = min(self.columns, col) - 1
        elif final == "A":
            self.row = max(0, self.row - count)
        elif final == "B":
            self.row = min(self.rows - 1, self.row + count)
        elif final == "C":
            self.column = min(self.columns - 1, self.column + count)
        elif final == "D":
            self.column = max(0, self.column - count)
        elif final == "G":
            self.column = min(self.columns, count) - 1
        elif final == "d":
            self.row = min(self.rows, count) - 1
        elif final == "J":
            self._erase_display(first)
        elif final == "K":
            self._erase_line(first)
        elif final == "X":
            line = self.cells[self.row]
            for c in range(self.column, min(self.columns, self.column + count)):
                line[c] = " "
        elif final == "@":
            line = self.cells[self.row]
            for _ in range(count):
                line.insert(self.column, " ")
                line.pop()
        elif final == "P":
            line = self.cells[self.row]
            for _ in range(count):
                del line[self.column]
                line.append(" ")
        elif final == "r" and not private:
            top = (values[0] if values and values[0] else 1) - 1
            bottom = min(self.rows, values[1] if len(values) > 1 and values[1] else self.rows) - 1
            if top < bottom:
                self.top, self.bottom = top, bottom
                self.row = self.column = 0
        elif final in "ML":
            if self.top <= self.row <= self.bottom:
                if final == "M":
                    self._move_up(self.row, self.bottom, count)
                else:
                    self._move_down(self.row, self.bottom, count)
                self.column = 0
        elif final == "S":
            self._move_up(self.top, self.bottom, count)
        elif final == "T":
            self._move_down(self.top, self.bottom, count)
        elif final in "hl":
            on = final == "h"
            if private and 25 in values:
                self.cursor_visible = on
            elif not private and 4 in values:
                self.insert_mode = on

    def _erase_display(self, mode):
        if mode in (2, 3):
            self.cells = [[" "] * self.columns for _ in range(self.rows)]
            return
        if mode == 0:
            self._erase_line(0)
            for r in range(self.row + 1, self.rows):
                self.cells[r] = [" "] * self.columns
        elif mode == 1:
            self._erase_line(1)
            for r in range(0, self.row):
                self.cells[r] = [" "] * self.columns

    def _erase_line(self, mode):
        line = self.cells[self.row]
        if mode == 0:
            span = range(self.column, self.columns)
        elif mode == 1:
            span = range(0, self.column + 1)
        else:
            span = range(self.columns)
        for c in span:
            line[c] = " "
