"""The game's web page in a real Chromium: the menu, the help, games of
both kinds, the pause, Escape, "Exit Tessarn" and a new start, a
screenshot as a download, the record kept across a reload and a browser
restart and saved as the page goes away, the page's scaling and keys, and
the frames the same as the desktop game's, pixel for pixel."""

import base64
import os
import shutil
import tempfile
import unittest

import harness
from browser import Server, WebGame, WebTest, read_png
from harness import HEIGHT, WIDTH, read_bmp, wait_for

# The desktop game, built from the same sources on this machine, and a
# play frame set up through the game's test access, on the desktop and as a
# page.
NATIVE = os.environ.get("TESSARN_BIN", "")
NATIVE_FRAME = os.environ.get("TESSARN_FRAME_BIN", "")
WEB_FRAME = os.environ.get("TESSARN_WEB_FRAME", "")


class WebPage(WebTest):
    def test_menu_steps_opens_the_help_and_exit_ends_the_page(self):
        game = self.start()
        self.assertEqual(game.title(), "Tessarn")
        self.assertEqual(self.step_menu(game, "Up"), 3, "Up wraps round to the last entry")
        self.assertEqual(self.step_menu(game, "Down"), 0, "Down wraps round to the first entry")
        self.open_help(game)
        self.back_to_menu(game, harness.HELP_ENTRY)
        self.leave_through_exit(game)
        self.browser.call("click", selector="#again")
        self.wait_for_selection(game, 0)

    def test_the_canvas_is_scaled_by_whole_numbers_without_blur(self):
        game = self.start()
        menu = game.capture()
        for (width, height), scale in (((640, 480), 1), ((1000, 900), 1), ((1300, 1000), 2), ((1930, 1460), 3)):
            self.browser.call("resize", width=width, height=height)
            x, y, w, h = wait_for(lambda: [b for b in [game.canvas_box()] if b[2:] == (640 * scale, 480 * scale)],
                                  what=f"the canvas at {scale}x in a {width}x{height} page")[0]
            self.assertEqual((x, y), ((width - w) // 2, (height - h) // 2), "the canvas is centred")
            if scale == 1:
                continue
            shot = read_png(base64.b64decode(self.browser.call("screenshot", x=x, y=y, width=w, height=h)))
            wrong = [(px, py) for py in range(0, HEIGHT, 7) for px in range(WIDTH)
                     if any(shot[2][py * scale + dy][px * scale + dx] != menu.pixel(px, py)
                            for dy in range(scale) for dx in range(scale))]
            self.assertEqual(wrong[:5], [], f"each of the game's pixels is a {scale}x{scale} square of its colour")

    def test_the_game_keys_do_not_reach_the_page(self):
        game = self.start()
        game.evaluate("window.seenKeys = []; window.addEventListener('keydown', function(e) {"
                      " window.seenKeys.push([e.code, e.defaultPrevented]); }); true")
        self.step_menu(game, "Down")
        self.start_game(game, 0)
        self.set_paused(game, True)
        seen = {code: prevented for code, prevented in game.evaluate("window.seenKeys")}
        self.assertEqual({code: seen.get(code) for code in ("ArrowDown", "Enter", "Space")},
                         {"ArrowDown": True, "Enter": True, "Space": True})
        self.assertEqual(game.evaluate("[window.scrollX, window.scrollY]"), [0, 0])
        icon = game.evaluate("fetch(document.querySelector('link[rel=icon]').href)"
                             ".then(r => r.arrayBuffer()).then(b => Array.from(new Uint8Array(b)))")
        with open(os.path.join(harness.DATA, "icons", "hicolor", "32x32", "apps", "tessarn.png"), "rb") as f:
            self.assertEqual(bytes(icon), f.read(), "the page's icon is the game's")

    def test_a_game_of_each_kind_and_the_record_kept(self):
        game = self.start()
        self.assertIsNone(game.stored_record())
        self.start_game(game, 0)
        before = self.falling_cells(game)
        game.press("Left", lambda: self.falling_cells(game) not in (before, set()), "the piece moved")
        self.set_paused(game, True)
        self.set_paused(game, False)
        self.hold_down_until_landed(game, 2)
        self.back_to_menu(game)
        record = wait_for(game.stored_record, what="the record in the browser's storage")
        self.assertGreaterEqual(record[2], 2, "the record counts the landed pieces")

        self.start_game(game, 1)
        self.back_to_menu(game, 1)

        # A reload, and then a new browser on the same profile, find it,
        # and give it to the game as its hs.txt.
        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.assertEqual(game.stored_record(), record)
        self.browser.call("restart")
        game = self.start()
        self.assertEqual(game.stored_record(), record)
        self.assertEqual(game.evaluate("new TextDecoder().decode(Module.FS.readFile('/tessarn/hs.txt'))").split(),
                         [str(n) for n in record])

    def test_a_game_left_by_a_reload_keeps_its_record(self):
        game = self.start()
        self.start_game(game, 0)
        self.hold_down_until_landed(game, 2)
        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.assertGreaterEqual(game.stored_record()[2], 2, "the game in play counted its landed pieces")

    def test_a_screenshot_is_downloaded_and_shows_the_frame(self):
        game = self.start()
        self.start_game(game, 0)
        self.set_paused(game, True)
        shot = os.path.join(self.workdir, "sshot.bmp")

        def downloaded():
            try:
                return read_bmp(shot)
            except (OSError, AssertionError, IndexError, ValueError):
                return None

        # Held until the game has written it; offered as P comes up.
        game.press("p", lambda: game.evaluate("Module.FS.analyzePath('/tessarn/sshot.bmp').exists"),
                   "sshot.bmp written")
        screenshot = wait_for(downloaded, what="sshot.bmp downloaded")
        self.assert_window_shows(game, screenshot)


@unittest.skipUnless(NATIVE and NATIVE_FRAME and WEB_FRAME,
                     "set TESSARN_BIN, TESSARN_FRAME_BIN and TESSARN_WEB_FRAME to compare frames")
class SameFrames(WebTest):
    """The canvas and the desktop game's window, whole, through the same
    palette: the menu, the help, a game paused before its first piece
    lands (its counters, panel and status line), and a play frame with the
    same board, pieces and counters in both."""

    def frames(self, game):
        frames = {}
        frames["menu"] = self.whole(game)
        self.open_help(game)
        frames["help"] = self.whole(game)
        self.back_to_menu(game, harness.HELP_ENTRY)
        self.choose(game, 0, lambda: self.shows_play_screen(game), "the play screen")
        self.set_paused(game, True)
        frames["paused"] = self.whole(game)
        return frames

    @staticmethod
    def whole(game):
        shot = game.capture()
        return [shot.pixel(x, y) for y in range(HEIGHT) for x in range(WIDTH)]

    def desktop(self, command):
        """A program of the game's in its window on a display of its own."""
        workdir = tempfile.mkdtemp(prefix="desktop-", dir=self.workdir)
        for name in ("form8.bmp", "tlogo8.bmp"):
            shutil.copy(os.path.join(harness.DATA, name), workdir)
        display = harness.Display()
        self.addCleanup(display.close)
        game = harness.Game(display, workdir, command=command)
        self.addCleanup(game.close)
        game.wait_for_window()
        return game

    def assert_same(self, page, desktop, name):
        differ = [i for i, (a, b) in enumerate(zip(page, desktop)) if a != b]
        self.assertEqual([(i % WIDTH, i // WIDTH) for i in differ[:5]], [],
                         f"the {name} frame: canvas and desktop window differ")

    def test_the_canvas_shows_the_desktop_games_frames(self):
        page = self.frames(self.start())
        desktop = self.desktop([NATIVE])
        self.wait_for_selection(desktop, 0)
        native = self.frames(desktop)
        for name in page:
            self.assert_same(page[name], native[name], name)

    def test_a_play_frame_set_up_alike_is_drawn_alike(self):
        server = Server(WEB_FRAME)
        self.addCleanup(server.close)
        page = WebGame(self.browser, server.url)
        desktop = self.desktop([NATIVE_FRAME])
        frames = []
        for game in (page, desktop):
            wait_for(lambda: self.shows_play_screen(game), what="the play frame")
            frames.append(self.whole(game))
        self.assert_same(*frames, "play")
        self.assertGreater(len(set(frames[0])), 20, "the frame shows the well's many colours")
