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

from Xlib import X, display as xdisplay, protocol
from Xlib.ext import res

BIN = os.environ.get("TESSARN_BIN", "")
DATA = os.environ.get("TESSARN_DATA", "")
# What the game runs under, if anything: tools/wine_run.sh for tessarn.exe,
# qemu for a game built for another architecture.
RUNNER = shlex.split(os.environ.get("TESSARN_RUNNER", ""))
ON_WINE = BIN.lower().endswith(".exe")
# Wine and qemu start a program in seconds, not a fraction of one.
START_SECONDS = float(os.environ.get("TESSARN_START_SECONDS", "1.0"))
# How the record's line ends on disk: Windows writes text files with CR LF.
LINE_END = b"\r\n" if ON_WINE else b"\n"
WIDTH, HEIGHT = 640, 480
# Taps spaced well past a key's repeat interval (a tick is 1/70 s): the menu
# steps at most every 15 ticks, a piece moves at most every 9.
MENU_TAP_SPACING = 0.3
MOVE_TAP_SPACING = 0.25
# How long a wait may take before the test gives up. Every wait is for
# something the test can see, so this is only a safety net against a game
# that never gets there; a busy machine must never come near it.
DEADLINE = 30.0 * START_SECONDS
# What a game does with the files it is given: refuses them and ends on its
# own without touching the record, or plays with them.
REFUSED, PLAYS = "refused", "plays"
# In a game of four with only Down pressed, every piece lands in the columns
# it spawns in, no row can fill, and each landed piece leaves four cells.
CELLS_PER_PIECE_OF_FOUR = 4


def game_command():
    return RUNNER + [BIN]


def not_under_wine(reason):
    """For a test of what the Windows build does not have or cannot be asked."""
    return unittest.skipIf(ON_WINE, reason)


def wait_for(predicate, timeout=DEADLINE, interval=0.02, what="condition", seen=None):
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


def process_tree(pid):
    """The process and all its descendants: under Wine the window belongs to
    a process that the runner starts."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    tree, todo = set(), [pid]
    while todo:
        p = todo.pop()
        tree.add(p)
        todo.extend(children.get(p, []))
    return tree


def send_close(display_name, window_id):
    """What a window manager sends when its close button is pressed."""
    d = xdisplay.Display(display_name)
    try:
        window = d.create_resource_object("window", int(window_id))
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        advertised = window.get_wm_protocols() or []
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        # A round trip: a flush alone can lose the event when the connection closes.
        d.sync()
        return delete in advertised
    finally:
        d.close()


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
        wait_for(self.accepts_clients, what=f"the X server {self.name} to accept clients")

    def accepts_clients(self):
        try:
            xdisplay.Display(self.name).close()
            return True
        except Exception:
            return False

    def window_of(self, processes):
        """The id of a mapped 640x480 top-level window made by one of the
        processes, as the X server knows its clients, or None."""
        d = xdisplay.Display(self.name)
        try:
            for window in d.screen().root.query_tree().children:
                geometry = window.get_geometry()
                if (geometry.width, geometry.height) != (WIDTH, HEIGHT):
                    continue
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                owners = d.res_query_client_ids([{"client": window.id, "mask": res.LocalClientPIDMask}]).ids
                if any(owner.value and owner.value[0] in processes for owner in owners):
                    return str(window.id)
            return None
        except Exception:
            # A window may go away while it is being looked at.
            return None
        finally:
            d.close()

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        return env

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env(), check=check, capture_output=True, timeout=DEADLINE)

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

    def wait_for_window(self, timeout=DEADLINE):
        """Finds the game's own window, the 640x480 one its process made,
        and gives it the keyboard."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended with status {self.process.returncode} before its window showed")
            return self.display.window_of(process_tree(self.process.pid))

        self.window = wait_for(find, timeout, what="the game's window")
        self.focus(timeout)
        return self.window

    def title(self):
        return self.display.run("xdotool", "getwindowname", self.window).stdout.decode().strip()

    def focus(self, timeout=DEADLINE):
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

    def wait_for_pixels(self, checks, timeout=DEADLINE, what="pixels"):
        """Waits until every (x, y, palette index) holds on the window."""
        def holds():
            shot = self.capture()
            return all(shot.pixel(x, y) == self.colour(i) for x, y, i in checks)

        return wait_for(holds, timeout, interval=0.05, what=what)

    def wait_exit(self, timeout=DEADLINE):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the game did not end within {timeout}s")

    def send_close(self):
        """What a window manager sends when the close button is pressed; true
        when the window says it takes it."""
        return send_close(self.display.name, self.window)

    def output(self):
        """All the game printed, once it has ended."""
        return self.process.stdout.read() + self.process.stderr.read()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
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

    def start(self, wait=True, workdir=None, **kwargs):
        game = Game(self.display, workdir or self.workdir, **kwargs)
        self.games.append(game)
        if wait:
            game.wait_for_window()
            self.wait_for_selection(game, 0)
            # The menu's first step comes once 15 ticks have passed.
            time.sleep(MENU_TAP_SPACING)
        return game

    def outcome(self, what, **kwargs):
        """Starts the game and tells how it went: a game that refuses its
        files ends by itself before the menu and writes no record; one that
        plays leaves through its close button, as from the menu, saving the
        record. The status is 0 either way, and nothing is printed. What the
        window shows is not read: a logo file decides the palette."""
        record = self.path("hs.txt")
        game = self.start(wait=False, **kwargs)
        try:
            def ended_or_shown():
                if game.process.poll() is not None:
                    return REFUSED
                game.window = self.display.window_of(process_tree(game.process.pid))
                return PLAYS if game.window else None

            if wait_for(ended_or_shown, what=f"the game to end or show its window with {what}") == PLAYS:
                # The window shows before the files are read: the game may
                # still refuse them and end as the close request comes.
                try:
                    game.send_close()
                except Exception:
                    self.assertIsNotNone(game.process.poll(), f"the window of a running game went away with {what}")
            status = game.wait_exit()
            printed = game.output()
            self.assertEqual(status, 0, f"{what}: {printed.decode(errors='replace')[-3000:]}")
            self.assertEqual(printed, b"", f"the game prints nothing with {what}")
            return PLAYS if os.path.lexists(record) else REFUSED
        finally:
            game.close()
            self.games.remove(game)
            if os.path.lexists(record):
                os.remove(record)

    def wine(self, *args):
        """A Windows program run through the game's runner, on the test's display."""
        return subprocess.run(RUNNER + list(args), env=self.display.env(), capture_output=True,
                              text=True, timeout=DEADLINE)

    def record(self, directory=None):
        """The record on disk as [score, lines, pieces]."""
        with open(os.path.join(directory or self.workdir, "hs.txt")) as f:
            return [int(n) for n in f.read().split()]

    def start_game_and_land(self, pieces):
        """A record of 0 0 0, the game started, and a game of four in which
        Down is held until that many pieces have landed."""
        with open(self.path("hs.txt"), "w") as f:
            f.write("0 0 0\n")
        game = self.start()
        self.start_game(game, 0)
        self.hold_down_until_landed(game, pieces)
        return game

    def path(self, name):
        return os.path.join(self.workdir, name)

    # The menu bar's top-left corner, per entry.
    @staticmethod
    def bar(select):
        return (56, 219 + 10 * select)

    def wait_for_selection(self, game, select, timeout=DEADLINE):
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
        return set(self.well_cells(game, shot))

    def well_cells(self, game, shot=None):
        """The palette index of every cell of the well that is not empty."""
        shot = shot or game.capture()
        cells = {}
        for column in range(2, 12):
            for row in range(28):
                index = self.index_at(game, shot, 16 * column + 8, 16 * row + 8)
                if index != 0:
                    cells[(column, row)] = index
        return cells

    def moving_cells(self, game, shot=None):
        """The falling piece: a piece is drawn in its colour, a landed cell
        in the darker shade at the odd index after it."""
        return {cell for cell, index in self.well_cells(game, shot).items() if index % 2 == 0}

    def wait_for_two_gravity_steps(self, game):
        """Waits until the falling piece has fallen two rows on its own: more
        than two intervals of gravity, 54 ticks, have passed since the game
        began, and so every play key's own interval since its start."""
        def top_row():
            cells = self.moving_cells(game)
            return [min(r for _, r in cells)] if cells else []

        first, = wait_for(top_row, what="a falling piece")
        wait_for(lambda: any(r >= first + 2 for r in top_row()), what="the piece to fall two rows", seen=top_row)

    def landed_pieces_of_four(self, game):
        landed = [cell for cell, index in self.well_cells(game).items() if index % 2 == 1]
        return len(landed) // CELLS_PER_PIECE_OF_FOUR

    def hold_down_until_landed(self, game, pieces):
        """Holds Down in a game of four until the well shows that many
        pieces landed."""
        game.key_down("Down")
        try:
            wait_for(lambda: self.landed_pieces_of_four(game) >= pieces, interval=0.05,
                     what=f"{pieces} pieces to land", seen=lambda: self.landed_pieces_of_four(game))
        finally:
            game.key_up("Down")

    def screenshot(self):
        """The screenshot once it has been written whole, else None."""
        try:
            return read_bmp(self.path("sshot.bmp"))
        except (OSError, AssertionError, IndexError, struct.error):
            return None

    def assert_window_shows(self, game, screenshot):
        """The window, pixel for pixel, through the screenshot's palette."""
        width, height, palette, rows = screenshot
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        shot = game.capture()
        mismatches = [(x, y) for y in range(HEIGHT) for x in range(WIDTH)
                      if shot.pixel(x, y) != palette[rows[y][x]]]
        self.assertEqual(mismatches[:5], [], "window and screenshot differ")

    def shows_text_colour(self, game, shot, x0, y0, x1, y1):
        """True when some pixel of the area holds the text colour."""
        return any(self.index_at(game, shot, x, y) == 2 for x in range(x0, x1 + 1) for y in range(y0, y1 + 1))

    def step_menu(self, game, key, select):
        """One tap of Up or Down, seen to select the entry; the next tap
        comes well after the step, past the key's repeat interval."""
        game.tap(key)
        self.wait_for_selection(game, select)
        time.sleep(MENU_TAP_SPACING)

    def choose(self, game, select, current=0):
        """Steps the menu down from the current entry to another and presses Enter."""
        while current != select:
            current = (current + 1) % 4
            self.step_menu(game, "Down", current)
        self.wait_for_selection(game, select)
        game.tap("Return")

    def start_game(self, game, select):
        """Chooses a game, and waits until it takes every key."""
        self.choose(game, select)
        game.wait_for_pixels([(0, 0, 3), (223, 479, 3)], what="the play screen")
        self.wait_for_two_gravity_steps(game)

    def shows_help(self, game):
        return self.shows_text_colour(game, game.capture(), 16, 192, 216, 199)

    def open_help(self, game):
        self.choose(game, 2)
        wait_for(lambda: self.shows_help(game), what="the help screen")

    def leave_through_exit(self, game, current=0):
        self.choose(game, 3, current)
        return game.wait_exit()

    def play_as_a_player(self, launcher):
        """An installed game's launcher started by a player with a home of
        their own: the menu, a game of four until a piece has landed, back
        to the menu, Exit. Gives the record, which must be in the player's
        own data directory."""
        home = tempfile.mkdtemp(prefix="tessarn-player-")
        self.addCleanup(shutil.rmtree, home, True)
        data_home = os.path.join(home, "data")
        game = self.start(command=[launcher], extra_env={"HOME": home, "XDG_DATA_HOME": data_home})
        self.start_game(game, 0)
        self.hold_down_until_landed(game, 1)
        game.tap("Escape")
        self.wait_for_selection(game, 0)
        self.assertEqual(self.leave_through_exit(game), 0)
        self.assertEqual(game.output(), b"", "the game prints nothing")
        return self.record(os.path.join(data_home, "tessarn"))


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
