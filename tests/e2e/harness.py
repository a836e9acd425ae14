"""Drives the real game on a real X server: Xvfb for the display, xdotool
for key events, xwd for captures. Every wait is on something observable,
with a bounded time-out."""

import os
import shlex
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from Xlib import display as xdisplay

BIN = os.environ.get("TESSARN_BIN", "")
DATA = os.environ.get("TESSARN_DATA", "")
# What the game runs under, if anything: tools/wine_run.sh for tessarn.exe.
RUNNER = shlex.split(os.environ.get("TESSARN_RUNNER", ""))
ON_WINE = bool(RUNNER)
# Wine starts a program in seconds, not a fraction of one.
START_SECONDS = float(os.environ.get("TESSARN_START_SECONDS", "1.0"))
# How the record's line ends on disk: Windows writes text files with CR LF.
LINE_END = b"\r\n" if ON_WINE else b"\n"
WIDTH, HEIGHT = 640, 480
# Taps spaced well past a key's repeat interval (a tick is 1/70 s): the menu
# steps at most every 15 ticks, a piece moves at most every 9.
MENU_TAP_SPACING = 0.3
MOVE_TAP_SPACING = 0.25


def game_command():
    return RUNNER + [BIN]


def not_under_wine(reason):
    """For a test of what the Windows build does not have or cannot be asked."""
    return unittest.skipIf(ON_WINE, reason)


def wait_for(predicate, timeout=10.0, interval=0.02, what="condition", seen=None):
    """Polls until predicate() is true; `seen` describes the state on a time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            state = f"; saw {seen()}" if seen else ""
            raise AssertionError(f"timed out after {timeout}s waiting for {what}{state}")
        time.sleep(interval)


def read_bmp(path):
    """An 8-bit BMP as (width, height, palette of (r, g, b), rows of indexes top first)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"BM", "not a BMP"
    offset = struct.unpack_from("<I", data, 10)[0]
    header_size, width, height, _, bits = struct.unpack_from("<IiiHH", data, 14)
    assert bits == 8, f"{bits}-bit, not 8-bit"
    colours = struct.unpack_from("<I", data, 46)[0] or 256
    palette_at = 14 + header_size
    palette = [tuple(data[palette_at + 4 * i + 2 - c] for c in range(3)) for i in range(colours)]
    stride = (width + 3) & ~3
    assert len(data) >= offset + stride * abs(height), "truncated"
    rows = [data[offset + stride * y: offset + stride * y + width] for y in range(abs(height))]
    if height > 0:
        rows.reverse()
    return width, abs(height), palette, rows


class Capture:
    """A TrueColor XWD capture of a window; pixels are decoded on demand."""

    def __init__(self, data):
        fields = struct.unpack_from(">25I", data, 0)
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, self.line_bytes = fields[7], fields[11], fields[12]
        self.masks = fields[14:17]
        ncolours = fields[19]
        self.start = header_size + 12 * ncolours
        self.step = bits_per_pixel // 8
        self.order = "little" if byte_order == 0 else "big"
        self.data = data

    def pixel(self, x, y):
        at = self.start + y * self.line_bytes + x * self.step
        value = int.from_bytes(self.data[at:at + self.step], self.order)
        return tuple((value & mask) >> ((mask & -mask).bit_length() - 1) for mask in self.masks)


class Display:
    """An Xvfb server on a free display number. It must not reset when its
    last client leaves: a client connecting during the reset is turned away."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-ac",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.claimed = set()
        wait_for(self.accepts_clients, timeout=10, what=f"the X server {self.name} to accept clients")

    def accepts_clients(self):
        try:
            xdisplay.Display(self.name).close()
            return True
        except Exception:
            return False

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        return env

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env(), check=check, capture_output=True, timeout=10)

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Game:
    """The game running in its own working directory on a display."""

    def __init__(self, display, workdir, command=None, user=None, extra_env=None):
        self.display = display
        self.workdir = workdir
        env = display.env()
        env.update(extra_env or {})
        command = command or game_command()
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
        self.process = subprocess.Popen(command, cwd=workdir, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = None
        self.palette = None

    def wait_for_window(self, timeout=10.0 * START_SECONDS):
        """Finds the game's window, one that no other game on the display has
        claimed, and gives it the keyboard."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended with status {self.process.returncode} before its window showed")
            found = self.display.run("xdotool", "search", "--name", "^Tessarn$", check=False).stdout.split()
            free = [w.decode() for w in found if w.decode() not in self.display.claimed]
            return free[0] if free else None

        self.window = wait_for(find, timeout, what="the game's window")
        self.display.claimed.add(self.window)
        self.focus(timeout)
        return self.window

    def focus(self, timeout=10.0):
        """There is no window manager: the test gives the window the keyboard."""
        def focused():
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended with status {self.process.returncode} as its window showed")
            state = self.display.run("xwininfo", "-id", self.window, check=False).stdout
            if b"IsViewable" not in state:
                return False
            self.display.run("xdotool", "windowfocus", self.window, check=False)
            focus = self.display.run("xdotool", "getwindowfocus", check=False).stdout.strip()
            return focus == self.window.encode()

        wait_for(focused, timeout, what="the window to take the keyboard")

    def key_down(self, name):
        self.display.run("xdotool", "keydown", name)

    def key_up(self, name):
        self.display.run("xdotool", "keyup", name)

    def tap(self, name, hold=0.08):
        self.key_down(name)
        time.sleep(hold)
        self.key_up(name)

    def capture(self):
        return Capture(self.display.run("xwd", "-silent", "-id", self.window).stdout)

    def colour(self, index):
        """The screen colour of a palette index, as the logo file gives it."""
        if self.palette is None:
            self.palette = read_bmp(os.path.join(DATA, "tlogo8.bmp"))[2]
        return self.palette[index]

    def wait_for_pixels(self, checks, timeout=10.0, what="pixels"):
        """Waits until every (x, y, palette index) holds on the window."""
        def holds():
            shot = self.capture()
            return all(shot.pixel(x, y) == self.colour(i) for x, y, i in checks)

        return wait_for(holds, timeout, interval=0.05, what=what)

    def wait_exit(self, timeout=5.0 + 5.0 * START_SECONDS):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the game did not end within {timeout}s")
        self.release_window()
        return status

    def release_window(self):
        """A window that is gone may lend its id to the next game's window."""
        self.display.claimed.discard(self.window)

    def output(self):
        """All the game printed, once it has ended."""
        return self.process.stdout.read() + self.process.stderr.read()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.release_window()
        self.process.stdout.close()
        self.process.stderr.close()


class GameTest(unittest.TestCase):
    """A fresh working directory with the two bitmaps and a fresh display."""

    def setUp(self):
        self.assertTrue(BIN and DATA, "set TESSARN_BIN and TESSARN_DATA")
        self.workdir = tempfile.mkdtemp(prefix="tessarn-e2e-")
        os.chmod(self.workdir, 0o755)
        for name in ("form8.bmp", "tlogo8.bmp"):
            shutil.copy(os.path.join(DATA, name), self.workdir)
        self.display = Display()
        self.addCleanup(self.display.close)
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.games = []

    def tearDown(self):
        for game in self.games:
            game.close()

    def start(self, wait=True, **kwargs):
        game = Game(self.display, self.workdir, **kwargs)
        self.games.append(game)
        if wait:
            game.wait_for_window()
            self.wait_for_selection(game, 0)
            # The menu's first step comes once 15 ticks have passed.
            time.sleep(MENU_TAP_SPACING)
        return game

    def path(self, name):
        return os.path.join(self.workdir, name)

    # The menu bar's top-left corner, per entry.
    @staticmethod
    def bar(select):
        return (56, 219 + 10 * select)

    def wait_for_selection(self, game, select, timeout=5.0):
        checks = [(*self.bar(k), 17 if k == select else 0) for k in range(4)]
        game.wait_for_pixels(checks, timeout, what=f"the menu bar on entry {select}")

    # Reading the screen back as palette indexes.
    def index_at(self, game, shot, x, y):
        colour = shot.pixel(x, y)
        for i in range(38):
            if game.colour(i) == colour:
                return i
        return None

    def falling_cells(self, game, shot=None):
        """The cells of the well (columns 2 to 11, rows 0 to 27) that are not empty."""
        shot = shot or game.capture()
        return {(column, row) for column in range(2, 12) for row in range(28)
                if self.index_at(game, shot, 16 * column + 8, 16 * row + 8) != 0}

    def shows_text_colour(self, game, shot, x0, y0, x1, y1):
        """True when some pixel of the area holds the text colour."""
        return any(self.index_at(game, shot, x, y) == 2 for x in range(x0, x1 + 1) for y in range(y0, y1 + 1))

    def choose(self, game, select, current=0):
        """Steps the menu down from the current entry to another and presses Enter."""
        for _ in range((select - current) % 4):
            game.tap("Down")
            time.sleep(MENU_TAP_SPACING)
        self.wait_for_selection(game, select)
        game.tap("Return")

    def start_game(self, game, select):
        self.choose(game, select)
        game.wait_for_pixels([(0, 0, 3), (223, 479, 3)], what="the play screen")

    def shows_help(self, game):
        return self.shows_text_colour(game, game.capture(), 16, 192, 216, 199)

    def open_help(self, game):
        self.choose(game, 2)
        wait_for(lambda: self.shows_help(game), what="the help screen")

    def leave_through_exit(self, game, current=0):
        self.choose(game, 3, current)
        return game.wait_exit()


def bmp_bytes(width, height, bits=8, pixel_bytes=None):
    """A BMP file with a Windows header, its pixels all index 0."""
    stride = ((abs(width) * bits // 8) + 3) & ~3
    if pixel_bytes is None:
        pixel_bytes = stride * abs(height)
    colours = 256 if bits == 8 else 0
    offset = 14 + 40 + 4 * colours
    header = struct.pack("<2sIHHI", b"BM", offset + pixel_bytes, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, pixel_bytes, 2835, 2835, colours, 0)
    return header + info + bytes(4 * colours + pixel_bytes)
