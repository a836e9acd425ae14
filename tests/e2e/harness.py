"""Drives the real game on a real X server: Xvfb for the display, key
events through the XTEST extension and looks at the window through GetImage,
both from this process over one connection. Every wait is on something
observable, with a bounded time-out; a key is held until the window shows
what it did."""

import atexit
import os
import shlex
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, XK, display as xdisplay, protocol
from Xlib.ext import res, xtest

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
# A held key repeats: the menu steps every 15 ticks, a piece moves every 9
# (a tick is 1/70 s). A look must take a small part of the shorter, so that
# a held key's every step is seen; the run prints how long looks took.
MENU_REPEAT = 15 / 70
MOVE_REPEAT = 9 / 70
SHORTEST_REPEAT = MOVE_REPEAT
# How often a wait looks again: well inside the shortest repeat.
LOOK_INTERVAL = 0.002
# Where the figures of the looks go, besides the test's own output.
LOOK_LOG = os.environ.get("TESSARN_LOOK_LOG", "")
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
# The menu: its entries, and the colour of the bar on the chosen one.
MENU_ENTRIES = 4
HELP_ENTRY, EXIT_ENTRY = 2, 3
MENU_BAR_COLOUR = 17
# The colours the game draws with, at the start of its palette.
PALETTE_COLOURS = 38
# The middle of each cell of the well, columns 2 to 11 and rows 0 to 27 of
# 16-pixel cells; and a line of the help screen, as (x0, y0, x1, y1)
# inclusive.
WELL_MIDDLES = [(16 * column + 8, 16 * row + 8) for column in range(2, 12) for row in range(28)]
HELP_LINE = (16, 192, 216, 199)
# Where "PAUSED" is written, as (x0, y0, x1, y1) inclusive.
PAUSED_TEXT = (80, 240, 127, 247)


def game_command():
    return RUNNER + [BIN]


def not_under_wine(reason):
    """For a test of what the Windows build does not have or cannot be asked."""
    return unittest.skipIf(ON_WINE, reason)


def wait_for(predicate, timeout=DEADLINE, interval=LOOK_INTERVAL, what="condition", seen=None):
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


# How long each look at the window took, in seconds: the looks at the few
# pixels a check needs, and the captures of the whole window that checks
# comparing whole frames take; and, of the looks, those made while a held
# key repeats, which must each come well within its repeat for every step
# to be seen.
look_times = []
capture_times = []
held_look_times = []
# A page's first answer to a look, which waited on the page still starting.
start_look_times = []
# The steps of held keys that a look came too late to see one by one, and
# that the check let pass for that reason.
excused_steps = []


def figures(times):
    ordered = sorted(times)
    return (f"{len(ordered)}, median {statistics.median(ordered) * 1000:.2f} ms, "
            f"99th percentile {ordered[int(len(ordered) * 0.99)] * 1000:.2f} ms, worst {ordered[-1] * 1000:.2f} ms")


def report_looks():
    """How fast the test saw, against the game's shortest repeat."""
    if not look_times:
        return
    line = f"{os.path.basename(sys.argv[-1])}: looks {figures(look_times)}"
    if held_look_times:
        line += (f"; while a held key repeats {figures(held_look_times)}, "
                 f"steps excused for a late look {sum(excused_steps)}")
    if capture_times:
        line += f"; whole-window captures {figures(capture_times)}"
    if start_look_times:
        line += f"; first looks at a page just started {figures(start_look_times)}"
    line += f"; the shortest repeat is {SHORTEST_REPEAT * 1000:.0f} ms"
    print(line, file=sys.stderr)
    if LOOK_LOG:
        with open(LOOK_LOG, "a") as f:
            f.write(line + "\n")


atexit.register(report_looks)


class Capture:
    """A rectangle of a window as the X server holds it, from a GetImage;
    pixels are decoded on demand, at window coordinates."""

    def __init__(self, connection, window, x, y, width, height):
        started = time.monotonic()
        image = window.get_image(x, y, width, height, X.ZPixmap, 0xffffffff)
        whole = (width, height) == (WIDTH, HEIGHT)
        (capture_times if whole else look_times).append(time.monotonic() - started)
        info = connection.display.info
        pixmap_format = next(f for f in info.pixmap_formats if f.depth == image.depth)
        self.step = pixmap_format.bits_per_pixel // 8
        pad = pixmap_format.scanline_pad
        self.line_bytes = (width * pixmap_format.bits_per_pixel + pad - 1) // pad * pad // 8
        self.order = "little" if info.image_byte_order == X.LSBFirst else "big"
        visual = next(v for d in connection.screen().allowed_depths for v in d.visuals
                      if v.visual_id == image.visual)
        self.masks = (visual.red_mask, visual.green_mask, visual.blue_mask)
        self.x, self.y, self.width, self.height = x, y, width, height
        self.data = image.data

    def pixel(self, x, y):
        at = (y - self.y) * self.line_bytes + (x - self.x) * self.step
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

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Game:
    """The game running in its own working directory on a display, with a
    connection of the test's own to see its window and press its keys."""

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
        self.connection = xdisplay.Display(display.name)
        self.window = None
        self.palette = None

    def wait_for_window(self, timeout=DEADLINE):
        """Finds the game's own window, the 640x480 one its process made,
        and gives it the keyboard."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended with status {self.process.returncode} before its window showed")
            return self.display.window_of(process_tree(self.process.pid))

        self.window = wait_for(find, timeout, interval=0.02, what="the game's window")
        self.focus(timeout)
        return self.window

    def x_window(self):
        return self.connection.create_resource_object("window", int(self.window))

    def title(self):
        return self.x_window().get_wm_name()

    def focus(self, timeout=DEADLINE):
        """There is no window manager: the test gives the window the keyboard."""
        def focused():
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended with status {self.process.returncode} as its window showed")
            window = self.x_window()
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    return False
                window.set_input_focus(X.RevertToParent, X.CurrentTime)
                return self.connection.get_input_focus().focus == window
            except Exception:
                # The window went away, or is not viewable yet.
                return False

        wait_for(focused, timeout, interval=0.02, what="the window to take the keyboard")

    def send_key(self, name, event):
        keycode = self.connection.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.connection, event, keycode)
        self.connection.sync()

    def key_down(self, name):
        self.send_key(name, X.KeyPress)

    def key_up(self, name):
        self.send_key(name, X.KeyRelease)

    def keys_down(self, *names):
        """True when the X server holds every one of the keys down."""
        keymap = self.connection.query_keymap()
        codes = [self.connection.keysym_to_keycode(XK.string_to_keysym(n)) for n in names]
        return all(keymap[code // 8] & (1 << (code % 8)) for code in codes)

    def press(self, name, shows, what, seen=None):
        """Holds a key down until the game shows what it did: `shows()` is
        true. A press of a fixed length may fall between two of the game's
        looks at its keys on a busy machine, and never be seen."""
        self.key_down(name)
        try:
            return wait_for(shows, what=f"{name} held to show {what}", seen=seen)
        finally:
            self.key_up(name)

    def capture(self, x=0, y=0, width=WIDTH, height=HEIGHT):
        """The window, or a rectangle of it, as the X server holds it now."""
        return Capture(self.connection, self.x_window(), x, y, width, height)

    def look(self, points):
        """The colour at each (x, y) of the window, from one look at the
        rectangle around them."""
        xs, ys = [x for x, _ in points], [y for _, y in points]
        shot = self.capture(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        return {point: shot.pixel(*point) for point in points}

    def colour(self, index):
        """The screen colour of a palette index, as the logo file gives it."""
        if self.palette is None:
            self.palette = read_bmp(os.path.join(DATA, "tlogo8.bmp"))[2]
        return self.palette[index]

    def index_of(self, colour):
        """The first palette index of that screen colour, or None."""
        for i in range(PALETTE_COLOURS):
            if self.colour(i) == colour:
                return i
        return None

    def shows_pixels(self, checks):
        """True when every (x, y, palette index) holds on the window; each
        pixel is looked at alone."""
        return all(self.capture(x, y, 1, 1).pixel(x, y) == self.colour(i) for x, y, i in checks)

    def wait_for_pixels(self, checks, timeout=DEADLINE, what="pixels"):
        """Waits until every (x, y, palette index) holds on the window."""
        return wait_for(lambda: self.shows_pixels(checks), timeout, what=what)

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
        try:
            self.connection.close()
        except Exception:
            # The display went away first.
            pass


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
                # still refuse them and end as the close request comes, its
                # window going before its process. Either way it ends.
                try:
                    game.send_close()
                except Exception:
                    pass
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

    def selection(self, game):
        """The entry the menu bar is on, from one look at a column through
        the four bars; None while the window shows no menu, or shows it
        half drawn."""
        colours = game.look([self.bar(k) for k in range(MENU_ENTRIES)])
        lit = [k for k in range(MENU_ENTRIES) if colours[self.bar(k)] == game.colour(MENU_BAR_COLOUR)]
        dark = [k for k in range(MENU_ENTRIES) if colours[self.bar(k)] == game.colour(0)]
        return lit[0] if len(lit) == 1 and len(dark) == MENU_ENTRIES - 1 else None

    def wait_for_selection(self, game, select, timeout=DEADLINE):
        wait_for(lambda: self.selection(game) == select, timeout, what=f"the menu bar on entry {select}",
                 seen=lambda: self.selection(game))

    def current_selection(self, game):
        return wait_for(lambda: [s for s in [self.selection(game)] if s is not None], what="the menu")[0]

    def hold_and_count_steps(self, game, key, read, steps, done, repeat, what):
        """Holds a key that repeats until done(reading), looking all the
        while. Every change seen must be one step (`steps(before, after)`
        counts them), unless the last look that saw `before` began long
        enough before this one ended for the key to have repeated in
        between: a look reads the window somewhere within its own time.
        Gives the last reading."""
        current = wait_for(lambda: [r for r in [read()] if r is not None], what=what)[0]
        seen_at = time.monotonic()
        deadline = seen_at + DEADLINE
        game.key_down(key)
        try:
            while not done(current):
                looked_at = time.monotonic()
                reading = read()
                look_ended = time.monotonic()
                held_look_times.append(look_ended - looked_at)
                if reading is not None and reading != current:
                    count = steps(current, reading)
                    self.assertGreaterEqual(count, 1, f"{key} went back from {current} to {reading}")
                    self.assertGreaterEqual(look_ended - seen_at, (count - 1) * repeat,
                                            f"{key} went from {current} to {reading}, skipping a step between "
                                            f"two looks {(look_ended - seen_at) * 1000:.0f} ms apart")
                    excused_steps.append(count - 1)
                    current = reading
                if reading == current:
                    seen_at = looked_at
                if looked_at > deadline:
                    raise AssertionError(f"timed out after {DEADLINE}s waiting for {key} held to show {what}; "
                                         f"saw {current}")
                time.sleep(LOOK_INTERVAL)
        finally:
            game.key_up(key)
        return current

    def step_menu(self, game, key, until=None):
        """Holds Up or Down until the bar has moved, or has reached the
        entry `until`, and gives the entry it rests on. A held key steps
        again and again: every step seen must go to the very next entry in
        the key's direction, none skipped."""
        direction = 1 if key == "Down" else -1
        start = self.current_selection(game)
        target = (start + direction) % MENU_ENTRIES if until is None else until
        self.hold_and_count_steps(game, key, lambda: self.selection(game),
                                  lambda before, after: (after - before) * direction % MENU_ENTRIES,
                                  lambda entry: entry == target, MENU_REPEAT, f"the bar on entry {target}")
        return self.current_selection(game)

    def choose(self, game, select, shows, what):
        """Takes the bar down to an entry and holds Enter until the game
        shows what the entry does. The bar may step once more as Down is let
        go on a slow machine: it is taken round again."""
        while self.current_selection(game) != select:
            self.step_menu(game, "Down", until=select)
        game.press("Return", shows, what)

    # Reading the screen back as palette indexes.
    def index_at(self, game, shot, x, y):
        return game.index_of(shot.pixel(x, y))

    def falling_cells(self, game):
        """The cells of the well (columns 2 to 11, rows 0 to 27) that are not empty."""
        return set(self.well_cells(game))

    def well_cells(self, game):
        """The palette index of every cell of the well that is not empty,
        from one look at the cells' middles."""
        colours = game.look(WELL_MIDDLES)
        cells = {}
        for (x, y), colour in colours.items():
            index = game.index_of(colour)
            if index != 0:
                cells[((x - 8) // 16, (y - 8) // 16)] = index
        return cells

    def moving_cells(self, game):
        """The falling piece: a piece is drawn in its colour, a landed cell
        in the darker shade at the odd index after it."""
        return {cell for cell, index in self.well_cells(game).items() if index % 2 == 0}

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
        game.press("Down", lambda: self.landed_pieces_of_four(game) >= pieces, f"{pieces} pieces landed",
                   seen=lambda: self.landed_pieces_of_four(game))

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

    def shows_text_colour(self, game, x0, y0, x1, y1):
        """True when some pixel of the area, inclusive, holds the text colour."""
        shot = game.capture(x0, y0, x1 - x0 + 1, y1 - y0 + 1)
        return any(self.index_at(game, shot, x, y) == 2 for x in range(x0, x1 + 1) for y in range(y0, y1 + 1))

    def shows_paused(self, game):
        return self.shows_text_colour(game, *PAUSED_TEXT)

    def set_paused(self, game, paused):
        """Holds Space until the game shows the pause, or the play screen
        again. A held Space toggles again every 31 ticks: should the key be
        let go too late on a slow machine, it is pressed again."""
        def shows():
            return self.shows_paused(game) if paused else self.shows_play_screen(game)

        while not shows():
            game.press("space", shows, "PAUSED" if paused else "the walls after the pause")

    def shows_play_screen(self, game):
        return game.shows_pixels([(0, 0, 3), (223, 479, 3)])

    def start_game(self, game, select):
        """Chooses a game, and waits until it takes every key."""
        self.choose(game, select, lambda: self.shows_play_screen(game), "the play screen")
        self.wait_for_two_gravity_steps(game)

    def shows_help(self, game):
        return self.shows_text_colour(game, *HELP_LINE)

    def open_help(self, game):
        self.choose(game, HELP_ENTRY, lambda: self.shows_help(game), "the help screen")

    def leave_through_exit(self, game):
        """Chooses "Exit Tessarn", holding Enter until the process ends."""
        self.choose(game, EXIT_ENTRY, lambda: game.process.poll() is not None, "the game ending")
        return game.wait_exit()

    def back_to_menu(self, game, select=0):
        """Holds Escape in a game or the help until the menu shows."""
        game.press("Escape", lambda: self.selection(game) == select, f"the menu bar on entry {select}",
                   seen=lambda: self.selection(game))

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
        self.back_to_menu(game)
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
