"""Drives the game's web page in a browser engine of Debian's: Chromium,
Firefox or WebKit (TESSARN_BROWSER; Chromium unless it says otherwise).
The page is served from the build tree on 127.0.0.1, keys go through the
browser's own input (held until the canvas shows what they did, as on the
desktop), and looks read the canvas back. The browser is driven by
web/driver.js: Chromium and Firefox with puppeteer-core, WebKit through its
WebDriver, on an X display of its own."""

import base64
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

import harness
from harness import DEADLINE, HEIGHT, WIDTH, wait_for

PAGE = os.environ.get("TESSARN_WEB_PAGE", "")
DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web", "driver.js")
NODE = ["/usr/bin/node", "--no-experimental-fetch"]
ENGINE = os.environ.get("TESSARN_BROWSER", "chromium")
ENGINES = ("chromium", "firefox", "webkit")
assert ENGINE in ENGINES, f"TESSARN_BROWSER is one of {', '.join(ENGINES)}"

# What an engine, as this machine drives it, cannot do; a test that needs
# it says so and is skipped there.
LIMITS = {
    "firefox": {
        "emulation": "Firefox has no device, touch or safe-area emulation over WebDriver BiDi",
        "installability": "only Chromium reports whether it would install a page",
        "display rate": "Firefox has no switch for an unlimited display rate",
    },
    "webkit": {
        "emulation": "WebKitGTK's WebDriver has no device, touch or safe-area emulation",
        "installability": "only Chromium reports whether it would install a page",
        "display rate": "MiniBrowser has no switch for an unlimited display rate",
        "script first": "WebDriver runs no script of the test's before the page's own",
        "permissions": "WebDriver cannot give an origin a permission",
        "hidden tabs": "MiniBrowser's tabs are windows of their own, every one in sight: none is hidden",
        "same profile": "MiniBrowser under automation keeps a profile only as long as its session",
        "meta key": "WebKitGTK's WebDriver sends Meta as Alt (code AltLeft), unlike a Mac's Cmd",
    },
}


def needs(*abilities):
    """Skips the test, or the class, in an engine that lacks one of the
    abilities, with the reason."""
    reasons = [LIMITS.get(ENGINE, {})[ability] for ability in abilities if ability in LIMITS.get(ENGINE, {})]
    return unittest.skipIf(bool(reasons), f"not in {ENGINE}: {'; '.join(reasons)}")

# The desktop's key names, as the tests use them, and the browser's.
KEYS = {"Down": "ArrowDown", "Up": "ArrowUp", "Left": "ArrowLeft", "Right": "ArrowRight",
        "Return": "Enter", "Escape": "Escape", "space": "Space", "p": "KeyP"}


def read_png(data):
    """An 8-bit RGB or RGBA PNG, not interlaced, as (width, height, rows of
    (r, g, b) tuples): what the browser's screenshots are."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert depth == 8 and colour_type in (2, 6) and interlace == 0, f"an unexpected PNG: {header}"
    step = 3 if colour_type == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                              (abs(guess - corner), 2, corner))[2]
                line[i] = (line[i] + nearest) & 0xFF
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


class Server:
    """A folder on a port of its own on 127.0.0.1, in a thread, as a host
    serves a page; the folder it serves may be changed, as a host is given a
    new build. It notes the path of every request, and can misbehave as real
    hosts and networks do:
    - `prefix`: the folder served under that path (a sub-folder of a host);
    - `hang`: every request after this is taken and never answered;
    - `rate`: every answer after this sent at that many bytes a second;
    - `redirects`: a path answered with 301 and the address given;
    - `missing`: names answered 404;
    - `mixed`: names served from another folder (a build half uploaded).
    Like many static hosts, it ignores the query of an address."""

    def __init__(self, folder, prefix="/"):
        self.httpd = QuietServer(("127.0.0.1", 0), QuietHandler)
        self.httpd.folder = folder
        self.httpd.prefix = prefix
        self.httpd.requests = []
        self.httpd.hang = False
        self.httpd.rate = None
        self.httpd.redirects = {}
        self.httpd.missing = set()
        self.httpd.mixed = {}
        self.httpd.closing = threading.Event()
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.origin = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        self.url = self.origin + prefix
        self.closed = False

    def serve(self, folder):
        self.httpd.folder = folder
        self.httpd.requests.clear()

    def misbehave(self, hang=False, rate=None, redirects=None, missing=(), mixed=None):
        """From now on, as the arguments say; with none, as a good host."""
        self.httpd.hang = hang
        self.httpd.rate = rate
        self.httpd.redirects = dict(redirects or {})
        self.httpd.missing = set(missing)
        self.httpd.mixed = dict(mixed or {})

    @property
    def requests(self):
        return list(self.httpd.requests)

    def close(self):
        if not self.closed:
            self.closed = True
            self.httpd.closing.set()
            self.httpd.shutdown()
            self.httpd.server_close()


class QuietServer(http.server.ThreadingHTTPServer):
    """A browser drops connections mid-answer (a page reloaded, a worker's
    install given up): no fault of the server's, and not reported."""

    daemon_threads = True

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".webmanifest": "application/manifest+json"}
    # The slow network's pieces, in bytes.
    slow_piece = 256

    def __init__(self, request, client_address, server):
        self.folder = server.folder
        super().__init__(request, client_address, server, directory=server.folder)

    def name(self):
        """The file the request's path names in the folder, or None when
        the path lies outside the served prefix."""
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if not path.startswith(self.server.prefix):
            return None
        return path[len(self.server.prefix):] or "index.html"

    def translate_path(self, path):
        name = self.name()
        return os.path.join(self.server.mixed.get(name, self.folder), *name.split("/"))

    def do_GET(self):
        server = self.server
        server.requests.append(self.path)
        if server.hang:
            server.closing.wait()
            return
        path = self.path.split("?", 1)[0]
        if path in server.redirects:
            self.send_response(301)
            self.send_header("Location", server.redirects[path])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.name() is None or self.name() in server.missing:
            self.send_error(404)
            return
        super().do_GET()

    def copyfile(self, source, outputfile):
        rate = self.server.rate
        if rate is None:
            return super().copyfile(source, outputfile)
        while not self.server.closing.is_set():
            piece = source.read(self.slow_piece)
            if not piece:
                break
            outputfile.write(piece)
            outputfile.flush()
            time.sleep(len(piece) / rate)

    def log_message(self, *args):
        pass


class Capture:
    """A rectangle of the canvas as RGBA bytes, at canvas coordinates."""

    def __init__(self, data, x, y, width, height):
        self.data, self.x, self.y, self.width = data, x, y, width

    def pixel(self, x, y):
        at = 4 * ((y - self.y) * self.width + (x - self.x))
        return tuple(self.data[at:at + 3])


class Browser:
    """The engine with one page, through the driver; WebKit's on an X
    display of its own, as it has no headless mode."""

    def __init__(self, downloads, background_throttling=False, args=(), engine=ENGINE):
        self.engine = engine
        self.display = harness.Display() if engine == "webkit" else None
        environment = dict(os.environ, **({"DISPLAY": self.display.name} if self.display else {}))
        self.process = subprocess.Popen(NODE + [DRIVER, downloads, engine], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, env=environment)
        self.call("start", background_throttling=background_throttling, args=list(args))

    def call(self, op, **arguments):
        self.process.stdin.write(json.dumps({"op": op, **arguments}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError(f"the browser driver ended during {op}")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError(f"the browser driver failed at {op}: {answer['error']}")
        return answer["value"]

    def close(self):
        """Stops the browser, and ends the driver by closing its input:
        stopped, it would still wait on that input."""
        if self.process.poll() is None:
            try:
                self.call("stop")
            except (AssertionError, OSError):
                pass
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        if self.display:
            self.display.close()

    def screenshot(self, x, y, width, height):
        """The browser's own picture of a box of the page, in the display's
        pixels, as (width, height, rows). An engine that gives the whole
        page in sight has the box cut out of it here."""
        shot = read_png(base64.b64decode(self.call("screenshot", x=x, y=y, width=width, height=height)))
        if self.engine != "webkit":
            return shot
        return width, height, [row[x:x + width] for row in shot[2][y:y + height]]


class WebGame:
    """The game on the page, with the same means of pressing and looking as
    a game on the desktop."""

    def __init__(self, browser, url, tab=0, wait="load"):
        self.browser = browser
        self.url = url
        self.tab = tab
        self.palette = None
        self.call("goto", url=url, wait=wait)

    def call(self, op, **arguments):
        """A command for this game's tab."""
        return self.browser.call(op, tab=self.tab, **arguments)

    def key_down(self, name):
        self.call("key_down", key=KEYS[name])

    def key_up(self, name):
        self.call("key_up", key=KEYS[name])

    def read_canvas(self, op, times, **arguments):
        """What the page answers to a look at its canvas, once it has drawn
        one. How long the look took goes in `times`, unless it was the
        first a page answered, which waited on the page still starting, and
        is timed apart."""
        started = time.monotonic()
        while True:
            asked = time.monotonic()
            answer = self.call(op, **arguments)
            if answer is not None:
                (harness.start_look_times if answer["first"] else times).append(time.monotonic() - asked)
                return answer["value"]
            if time.monotonic() - started > DEADLINE:
                raise AssertionError(f"the page drew nothing to look at in {DEADLINE}s")

    def capture(self, x=0, y=0, width=WIDTH, height=HEIGHT):
        whole = (width, height) == (WIDTH, HEIGHT)
        data = self.read_canvas("capture", harness.capture_times if whole else harness.look_times,
                                x=x, y=y, width=width, height=height)
        return Capture(base64.b64decode(data), x, y, width, height)

    def look(self, points):
        """The colour at each (x, y) of the canvas, read in the page."""
        colours = self.read_canvas("look", harness.look_times, points=points)
        return {point: (c >> 16, (c >> 8) & 0xFF, c & 0xFF) for point, c in zip(points, colours)}

    # Held keys and looks at palette colours, as for a game on the desktop.
    press = harness.Game.press
    colour = harness.Game.colour
    index_of = harness.Game.index_of
    shows_pixels = harness.Game.shows_pixels
    wait_for_pixels = harness.Game.wait_for_pixels

    def evaluate(self, expression):
        return self.call("evaluate", expression=expression)

    def ended(self):
        """True once the page says the game has ended."""
        return self.evaluate("getComputedStyle(document.getElementById('ended')).display !== 'none'")

    def title(self):
        return self.evaluate("document.title")

    def canvas_box(self):
        """Where the canvas is on the page, and its size there, in pixels."""
        box = self.evaluate("(function() { var r = document.getElementById('screen').getBoundingClientRect();"
                            " return [r.x, r.y, r.width, r.height]; })()")
        return tuple(round(v) for v in box)

    def game_record(self):
        """The record in the game's own hs.txt, or None."""
        text = self.evaluate("Module.FS.analyzePath('/tessarn/hs.txt').exists ?"
                             " new TextDecoder().decode(Module.FS.readFile('/tessarn/hs.txt')) : null")
        return None if text is None else [int(n) for n in text.split()]

    def stored_record(self):
        """The record as the page's database holds it, or None."""
        text = self.evaluate("""new Promise(function(done) {
            var opening = indexedDB.open('tessarn', 1);
            opening.onupgradeneeded = function() { opening.result.createObjectStore('files'); };
            opening.onsuccess = function() {
              var getting = opening.result.transaction('files').objectStore('files').get('hs.txt');
              getting.onsuccess = function() {
                opening.result.close();
                done(getting.result ? new TextDecoder().decode(getting.result) : null);
              };
            };
          })""")
        return None if text is None else [int(n) for n in text.split()]


class WebTest(harness.GameTest):
    """A fresh browser with a fresh profile, and the page served. The
    browser slows hidden tabs as it does for players where the test class
    says so, and is started with the class's further switches."""

    background_throttling = False
    browser_args = ()

    def setUp(self):
        self.assertTrue(PAGE and harness.DATA, "set TESSARN_WEB_PAGE and TESSARN_DATA")
        self.workdir = tempfile.mkdtemp(prefix="tessarn-web-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.server = Server(PAGE)
        self.addCleanup(self.server.close)
        self.browser = Browser(self.workdir, self.background_throttling, self.browser_args)
        self.addCleanup(self.browser.close)
        self.games = []

    def tearDown(self):
        pass

    def start(self, wait=True, query=""):
        game = WebGame(self.browser, self.server.url + query)
        if wait:
            self.wait_for_selection(game, 0)
        return game

    def land_and_leave(self, game, pieces=1):
        """A game of four with that many pieces landed, left with Escape:
        the record is saved as the menu shows."""
        self.start_game(game, 0)
        self.hold_down_until_landed(game, pieces)
        self.back_to_menu(game)

    def leave_through_exit(self, game):
        self.choose(game, harness.EXIT_ENTRY, game.ended, "the page saying the game has ended")

    @staticmethod
    def page_clock(game):
        """The page's own clock, in milliseconds."""
        return game.evaluate("performance.now()")

    def assert_stays(self, game, select, repeats=3):
        """The bar rests on the entry while the page's clock runs on for a
        few of the menu's repeats: no key is held in the game."""
        until = self.page_clock(game) + repeats * harness.MENU_REPEAT * 1000
        wait_for(lambda: self.page_clock(game) > until or self.selection(game) != select,
                 what="the page's clock to run on")
        self.assertEqual(self.selection(game), select, "a key left held in the game moved the bar")

    def take_screenshot(self, game):
        """Holds P until the game has written sshot.bmp, which the page
        offers as P comes up; gives the downloaded bitmap."""
        shot = os.path.join(self.workdir, "sshot.bmp")

        def downloaded():
            try:
                return harness.read_bmp(shot)
            except (OSError, AssertionError, IndexError, ValueError):
                return None

        game.press("p", lambda: game.evaluate("Module.FS.analyzePath('/tessarn/sshot.bmp').exists"),
                   "sshot.bmp written")
        return wait_for(downloaded, what="sshot.bmp downloaded")
