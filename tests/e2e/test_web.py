"""The game's web page in a real Chromium: the menu, the help, games of
both kinds, the pause, Escape, "Exit Tessarn" and a new start, a
screenshot as a download, the record kept across a reload and a browser
restart, saved as the page is hidden or goes away, kept by tabs that save
at the same moment and stored again after the browser refused it; no wait
on the storage without an end (its lock, its database, a later build's
database), no shared record written by a save that could not read it
back, and the record kept for good where the browser grants it; the
canvas drawn again once the browser gives a lost one back; the page's
scaling and keys, its pace against its own clock at two display rates, a
game in a hidden tab standing still, and the frames the same as the
desktop game's, pixel for pixel."""

import os
import random
import shutil
import tempfile
import unittest

import harness
from browser import PAGE, Server, WebGame, WebTest, needs
from harness import HEIGHT, WIDTH, wait_for

# The desktop game, built from the same sources on this machine, and a
# play frame set up through the game's test access, on the desktop and as a
# page.
NATIVE = os.environ.get("TESSARN_BIN", "")
NATIVE_FRAME = os.environ.get("TESSARN_FRAME_BIN", "")
WEB_FRAME = os.environ.get("TESSARN_WEB_FRAME", "")
# The play loop noting its steps, and the record's saving alone on a page
# built for debugging.
PACE_PAGE = os.environ.get("TESSARN_WEB_PACE", "")
RECORD_PAGE = os.environ.get("TESSARN_WEB_RECORD", "")
# The desktop's intervals, in ticks of its 70 a second: a held Down steps
# once 3 have passed, a held move once 9 have, and gravity at level 0 once
# 27 have.
TICK_MS = 1000 / 70
DOWN_MS = 3 * TICK_MS
MOVE_MS = 9 * TICK_MS
FALL_MS = 27 * TICK_MS
# The game's passes a second: one a tick of its clock.
PASSES_A_SECOND = 70
# The storage's lock, as the page names it.
STORAGE_LOCK = "tessarn:storage"
# A record another tab stored, straight into the database.
STORE_RECORD = """new Promise(function(done) {{
    var opening = indexedDB.open('tessarn', 1);
    opening.onupgradeneeded = function() {{ opening.result.createObjectStore('files'); }};
    opening.onsuccess = function() {{
      var writing = opening.result.transaction('files', 'readwrite');
      writing.objectStore('files').put(new TextEncoder().encode('{}\\n'), 'hs.txt');
      writing.oncomplete = function() {{ opening.result.close(); done(true); }};
    }};
  }})"""
# The copies of the record that saves without the shared file kept.
OWN_COPIES = """Object.keys(localStorage).filter(function(key) { return key.startsWith('tessarn:hs.txt:'); })
    .map(function(key) { return localStorage.getItem(key).trim(); })"""
# Run before the page's own scripts: the database's opening is held until
# the test lets it go (letOpen), as a browser whose database hangs.
HOLD_DATABASE = """(function() {
    var open = IDBFactory.prototype.open;
    var held = [];
    window.letOpen = function() { window.openHeld = false; held.forEach(function(go) { go(); }); held = []; };
    window.openHeld = true;
    IDBFactory.prototype.open = function(name, version) {
      if (!window.openHeld)
        return open.call(this, name, version);
      var factory = this, request = {};
      held.push(function() {
        var real = open.call(factory, name, version);
        ['onupgradeneeded', 'onsuccess', 'onerror', 'onblocked'].forEach(function(event) {
          real[event] = function(e) { request.result = real.result; if (request[event]) request[event](e); };
        });
      });
      return request;
    };
  })()"""


class WebPage(WebTest):
    def test_menu_steps_opens_the_help_and_exit_ends_the_page(self):
        game = self.start()
        self.assertEqual(game.title(), "Tessarn")
        # Up wraps round to the last entry, and Down back to the first: each
        # step is checked as the key is held. Where the bar rests after is
        # not: on a loaded machine, the key's release can reach the page
        # after one more repeat.
        self.step_menu(game, "Up", until=harness.MENU_ENTRIES - 1)
        self.step_menu(game, "Down", until=0)
        self.open_help(game)
        self.back_to_menu(game, harness.HELP_ENTRY)
        self.leave_through_exit(game)
        self.browser.call("click", selector="#again")
        self.wait_for_selection(game, 0)

    def test_the_canvas_is_scaled_by_whole_numbers_without_blur(self):
        game = self.start()
        menu = game.capture()
        for (width, height), scale in (((640, 480), 1), ((1300, 1000), 2), ((1930, 1460), 3)):
            self.browser.call("resize", width=width, height=height)
            x, y, w, h = wait_for(lambda: [b for b in [game.canvas_box()] if b[2:] == (640 * scale, 480 * scale)],
                                  what=f"the canvas at {scale}x in a {width}x{height} page")[0]
            self.assertEqual((x, y), ((width - w) // 2, (height - h) // 2), "the canvas is centred")
            if scale == 1:
                continue
            shot = self.browser.screenshot(x, y, w, h)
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
        icon = game.evaluate("fetch(document.querySelector('link[rel=icon]').href)"
                             ".then(r => r.arrayBuffer()).then(b => Array.from(new Uint8Array(b)))")
        with open(os.path.join(harness.DATA, "icons", "hicolor", "32x32", "apps", "tessarn.png"), "rb") as f:
            self.assertEqual(bytes(icon), f.read(), "the page's icon is the game's")

    @needs("meta key")
    def test_keys_pressed_with_cmd_never_stick(self):
        game = self.start()
        # A Mac sends no release for Down let go while Cmd is held: Down
        # must not have reached the game.
        game.call("key_down", key="Meta")
        game.key_down("Down")
        game.call("key_up", key="Meta")
        self.step_menu(game, "Up", until=harness.MENU_ENTRIES - 1)
        self.assert_stays(game, self.current_selection(game))
        game.key_up("Down")
        # Down held first, and still held as Cmd comes and goes on a Mac,
        # which sends no release for it: it comes up with Cmd.
        rest = self.step_menu(game, "Down")
        game.key_down("Down")
        wait_for(lambda: self.selection(game) == (rest + 1) % harness.MENU_ENTRIES, what="Down held stepping the bar")
        game.call("key_down", key="Meta")
        game.call("key_up", key="Meta")
        self.assert_stays(game, self.current_selection(game))
        game.key_up("Down")

    @needs("hidden tabs")
    def test_a_game_in_play_is_kept_as_the_page_is_hidden(self):
        game = self.start()
        self.start_game(game, 0)
        self.hold_down_until_landed(game, 2)
        self.assertIsNone(game.stored_record(), "nothing is stored while the game goes on in sight")
        # Another tab in front hides this one, which a phone's browser may
        # then discard with no further word; the next tab of the page, its
        # first save, has the record.
        other = WebGame(self.browser, self.server.url, self.browser.call("open_tab"))
        self.wait_for_selection(other, 0)
        self.assertGreaterEqual(self.kept_record(other)[2], 2, "the hidden game's landed pieces were kept")

    def test_a_record_the_storage_refuses_is_told_and_stored_at_the_next_save(self):
        """The database refuses the write at once (it throws), or later, as
        a real quota or disk failure does (the transaction aborts); and
        localStorage refuses the copy."""
        refusals = {
            "at once": "IDBObjectStore.prototype.put = function() {"
                       " throw new DOMException('full', 'QuotaExceededError'); };",
            # Aborted as the write's request succeeds, while the transaction
            # is still open: a timer could come after a busy browser had
            # already committed it.
            "later": "IDBObjectStore.prototype.put = function() { var writing = this.transaction;"
                     " var request = window.put.apply(this, arguments);"
                     " request.addEventListener('success', function() { writing.abort(); }); return request; };",
        }
        for when, refusal in refusals.items():
            with self.subTest(refused=when):
                self.server = Server(PAGE)
                self.addCleanup(self.server.close)
                game = self.start()
                game.evaluate("window.put = IDBObjectStore.prototype.put; window.setItem = Storage.prototype.setItem;"
                              " Storage.prototype.setItem = function() {"
                              f" throw new DOMException('full', 'QuotaExceededError'); }}; {refusal} true")
                self.land_and_leave(game)
                note = wait_for(lambda: game.evaluate(
                    "(function() { var n = document.getElementById('note');"
                    " var r = n.getBoundingClientRect(); return n.hidden ? null : [n.textContent, r.y]; })()"),
                    what="the note that the browser will not keep the record")
                self.assertEqual(note[0], "This browser will not keep the record: it lasts until the page is closed.")
                x, y, w, h = game.canvas_box()
                self.assertGreaterEqual(note[1], y + h, "the note lies beside the picture, not on it")
                self.assertIsNone(game.stored_record())
                game.evaluate("IDBObjectStore.prototype.put = window.put; Storage.prototype.setItem = window.setItem;"
                              " true")
                # The next save, of a game that landed nothing, stores what
                # the refused one could not.
                self.start_game(game, 0)
                self.back_to_menu(game)
                self.assertGreaterEqual(wait_for(game.stored_record, what="the record stored")[2], 1)
                wait_for(lambda: game.evaluate("document.getElementById('note').hidden"), what="the note gone")

    def passes_while_untouched(self, game, span_ms):
        """How many passes the game made while the page's clock ran on for
        the span, with no key held: each pass reads the gamepads once."""
        game.evaluate("(function() { if (window.passes === undefined) { var poll = Module.pollGamepads;"
                      " Module.pollGamepads = function() { window.passes++; return poll.apply(this, arguments); }; }"
                      " window.passes = 0; return true; })()")
        until = self.page_clock(game) + span_ms
        wait_for(lambda: self.page_clock(game) > until, what="the page's clock to run on")
        return game.evaluate("window.passes")

    def test_the_page_rests_while_nothing_moves_and_wakes_for_a_key(self):
        game = self.start()
        # The menu, untouched, makes no pass at all; a key wakes it.
        self.assertEqual(self.passes_while_untouched(game, 1000), 0, "the menu untouched made a pass")
        self.step_menu(game, "Down", until=1)
        self.step_menu(game, "Up", until=0)
        # A paused game makes a pass at each of gravity's steps, and none
        # between them.
        self.start_game(game, 0)
        self.set_paused(game, True)
        span_ms = 10 * FALL_MS
        self.assertLessEqual(self.passes_while_untouched(game, span_ms), span_ms / FALL_MS + 2,
                             "a paused game made passes between gravity's steps")
        self.set_paused(game, False)
        self.back_to_menu(game)

    @staticmethod
    def wait_for_own_copy(game, pieces):
        """Waits for a copy of the record a save kept of its own, with at
        least that many pieces: a copy saved earlier, as the page was
        hidden, may come first."""
        def copies():
            return [copy for copy in ([int(n) for n in text.split()] for text in game.evaluate(OWN_COPIES))
                    if copy[2] >= pieces]
        return wait_for(copies, what=f"the save's own copy, with {pieces} pieces",
                        seen=lambda: game.evaluate(OWN_COPIES))

    def test_a_save_that_cannot_have_the_lock_keeps_its_own_copy_and_the_game_goes_on(self):
        game = self.start()
        # Another tab takes the storage's lock and never lets it go.
        holder = WebGame(self.browser, self.server.url, self.browser.call("open_tab"))
        self.wait_for_selection(holder, 0)
        holder.evaluate(f"navigator.locks.request('{STORAGE_LOCK}', function() {{ return new Promise(function() {{}}); }});"
                        " true")
        game.call("bring_to_front")
        self.land_and_leave(game)
        self.wait_for_own_copy(game, pieces=1)
        self.assertIsNone(game.stored_record(), "no shared record written without the lock")
        # The lock let go (its tab closed), the next save stores the copy.
        self.browser.call("close_tabs", delays={str(holder.tab): 0})
        self.assertGreaterEqual(self.kept_record(game)[2], 1)
        wait_for(lambda: game.evaluate(OWN_COPIES) == [], what="the copy merged, and gone",
                 seen=lambda: game.evaluate(OWN_COPIES))

    def test_a_game_that_stops_before_its_write_lets_the_lock_go(self):
        game = self.start()
        # The save takes the lock and reads the record back; the write that
        # would let it go never comes.
        game.evaluate("Module.keepFile = function() {}; true")
        self.start_game(game, 0)
        self.back_to_menu(game)
        wait_for(lambda: game.evaluate(f"navigator.locks.query().then(function(state) {{ return state.held"
                                       f".filter(function(lock) {{ return lock.name === '{STORAGE_LOCK}'; }})"
                                       f".length === 0; }})"),
                 what="the storage's lock let go")

    @needs("script first")
    def test_a_database_that_does_not_open_holds_nothing_back(self):
        game = self.start()
        record = self.kept_record(game)
        # The database hangs as the page starts: the game starts without
        # the stored record, and takes it in once the database answers.
        game.call("before_each_page", source=HOLD_DATABASE)
        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.assertIsNone(game.game_record())
        game.evaluate("window.letOpen(); true")
        wait_for(lambda: game.game_record() == record, what="the stored record in the game's folder",
                 seen=game.game_record)
        self.assertEqual(self.kept_record(game), record)

    def test_a_later_build_that_changes_the_database_is_never_held_up(self):
        game = self.start()
        self.kept_record(game)
        upgraded = game.evaluate("""new Promise(function(done) {
            var opening = indexedDB.open('tessarn', 2);
            opening.onsuccess = function() { opening.result.close(); done('opened'); };
            opening.onblocked = function() { setTimeout(function() { done('blocked'); }, 10000); };
          })""")
        self.assertEqual(upgraded, "opened", "the page let its database go")
        # Its database gone, the page still saves: a copy of its own.
        self.land_and_leave(game)
        self.wait_for_own_copy(game, pieces=1)

    def test_a_save_that_cannot_read_the_record_back_never_writes_it(self):
        game = self.start()
        # Another tab's record, stored since this page read it; then the
        # database fails to read it back under the lock.
        game.evaluate(STORE_RECORD.format("50 0 0"))
        game.evaluate("window.openCursor = IDBObjectStore.prototype.openCursor;"
                      " IDBObjectStore.prototype.openCursor = function() {"
                      " throw new DOMException('failed', 'UnknownError'); }; true")
        self.land_and_leave(game)
        self.wait_for_own_copy(game, pieces=1)
        game.evaluate("IDBObjectStore.prototype.openCursor = window.openCursor; true")
        self.assertEqual(game.stored_record(), [50, 0, 0], "the other tab's record stays")
        self.assertEqual(self.kept_record(game)[0], 50)

    @needs("script first", "permissions")
    def test_the_record_is_kept_for_good_where_the_browser_grants_it(self):
        """The page asks the browser to keep its storage for good where the
        browser grants it without a word, and never where it might ask the
        player (as Firefox does)."""
        game = WebGame(self.browser, "about:blank")
        game.call("before_each_page", source="""(function() {
            var persist = StorageManager.prototype.persist;
            window.persistAsked = false;
            StorageManager.prototype.persist = function() { window.persistAsked = true; return persist.call(this); };
          })()""")
        game.call("goto", url=self.server.url)
        self.wait_for_selection(game, 0)
        self.assertFalse(game.evaluate("window.persistAsked"), "not asked where the player might be asked")
        self.browser.call("grant", origin=self.server.origin, permissions=["persistent-storage"])
        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        wait_for(lambda: game.evaluate("window.persistAsked"), what="the page asking to keep its storage")
        self.assertTrue(game.evaluate("navigator.storage.persisted()"), "the storage kept for good")

    def test_a_canvas_lost_and_given_back_shows_the_still_screen_again(self):
        game = self.start()
        self.open_help(game)
        shown = game.capture()
        game.evaluate("(function() { var canvas = document.getElementById('screen');"
                      " canvas.dispatchEvent(new Event('contextlost'));"
                      " canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);"
                      " canvas.dispatchEvent(new Event('contextrestored')); return true; })()")
        wait_for(lambda: game.capture().data == shown.data, what="the help drawn again")
        self.back_to_menu(game, harness.HELP_ENTRY)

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

        # A reload finds it, and gives it to the game as its hs.txt.
        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.assertEqual(game.game_record(), record)

    @needs("same profile")
    def test_a_new_browser_on_the_same_profile_finds_the_record(self):
        game = self.start()
        self.land_and_leave(game)
        record = wait_for(game.stored_record, what="the record in the browser's storage")
        self.browser.call("restart")
        game = self.start()
        self.assertEqual(game.game_record(), record)

    def kept_record(self, game):
        """The record the page keeps for every tab: a game started and left
        at once saves it under the storage's lock, merged with what tabs
        kept as they went."""
        self.start_game(game, 0)
        self.back_to_menu(game)
        return game.stored_record()

    def test_a_game_left_by_a_reload_keeps_its_record(self):
        game = self.start()
        self.start_game(game, 0)
        self.hold_down_until_landed(game, 2)
        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.assertGreaterEqual(self.kept_record(game)[2], 2, "the game in play counted its landed pieces")

    def test_a_screenshot_is_downloaded_and_shows_the_frame(self):
        game = self.start()
        self.start_game(game, 0)
        self.set_paused(game, True)
        screenshot = self.take_screenshot(game)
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


@unittest.skipUnless(PACE_PAGE, "set TESSARN_WEB_PACE")
class Pace(WebTest):
    """The game's play loop on a page that notes every step of the falling
    piece with the page's clock: held keys and gravity step at the
    desktop's intervals, one pass a tick, at the browser's usual display
    rate (60 a second)."""

    display_rate = "frames at 60 a second"

    def held_steps(self, game, key, wanted, count):
        """Holds the key until `count` steps it makes are noted, and gives
        their times: wanted(dx, dy) tells how many of them a noted change of
        place is (a held Down and gravity may both step in one pass)."""
        noted = game.evaluate("Module.steps.length")
        game.key_down(key)
        try:
            wait_for(lambda: game.evaluate(f"Module.steps.slice({noted}).length") >= count * 1.5,
                     what=f"{key} held stepping")
        finally:
            game.key_up(key)
        steps = game.evaluate(f"Module.steps.slice({noted})")
        times = [t for t, dx, dy in steps for _ in range(wanted(dx, dy))]
        self.assertGreaterEqual(len(times), count, f"{key} held stepped")
        return times

    def test_held_keys_and_gravity_step_at_the_desktops_pace(self):
        server = Server(PACE_PAGE)
        self.addCleanup(server.close)
        game = WebGame(self.browser, server.url)
        wait_for(lambda: game.evaluate("typeof Module !== 'undefined' && Module.steps !== undefined"),
                 what="the pace page running")
        started = game.evaluate("[performance.now(), Module.passes]")

        # A held move steps every 9 ticks, on the tick: the mean of many
        # intervals is the desktop's to a fraction of a tick.
        moves = self.held_steps(game, "Left", lambda dx, dy: max(0, -dx), 30)
        move_ms = (moves[-1] - moves[0]) / (len(moves) - 1)
        self.assertAlmostEqual(move_ms, MOVE_MS, delta=2.0, msg="a held move's interval")

        # A held Down, with gravity on top: as many steps down as the two
        # intervals give in that time, give or take the ends.
        downs = self.held_steps(game, "Down", lambda dx, dy: max(0, dy), 100)
        span = downs[-1] - downs[0]
        expected = span / DOWN_MS + span / FALL_MS
        self.assertAlmostEqual(len(downs) - 1, expected, delta=3, msg=f"steps down in {span:.0f} ms")

        ended = game.evaluate("[performance.now(), Module.passes]")
        passes = (ended[1] - started[1]) * 1000 / (ended[0] - started[0])
        print(f"the page's pace, {self.display_rate}: a held move every {move_ms:.1f} ms "
              f"(the desktop's {MOVE_MS:.1f}), {len(downs) - 1} steps down in {span:.0f} ms "
              f"({expected:.1f} on the desktop), {passes:.1f} passes a second")
        # One pass a tick at most, as a loop that spun would make more. A
        # busy machine's late timers may make fewer, a tick's worth caught
        # up in one pass, which the intervals above show to keep the pace.
        self.assertLessEqual(passes, PASSES_A_SECOND + 2, "the page makes no more than a pass a tick")


@needs("display rate")
class PaceUnlimitedFrames(Pace):
    """The same with the browser's frames as fast as it can make them,
    hundreds a second: the page keeps the desktop's pace."""

    browser_args = ("--disable-frame-rate-limit",)
    display_rate = "frames unlimited"


@needs("hidden tabs")
class HiddenTab(WebTest):
    """The browser slowing a hidden tab, as it does for players: a hidden
    page's game stands still, and goes on once it is shown."""

    background_throttling = True
    # How long the game is left hidden, on the page's clock: many of
    # gravity's intervals.
    HIDDEN_MS = 5000
    SETTLE_MS = 200

    def test_a_game_in_a_hidden_tab_stands_still_until_it_is_shown(self):
        game = self.start()
        self.start_game(game, 0)
        WebGame(self.browser, "about:blank", self.browser.call("open_tab"))
        wait_for(lambda: game.evaluate("document.hidden"), what="the game's tab hidden")
        # A pass under way as the page was hidden may still draw its frame.
        settled_at = self.page_clock(game) + self.SETTLE_MS
        wait_for(lambda: self.page_clock(game) > settled_at, what="the page's clock to run on")
        before = self.moving_cells(game)
        wait_for(lambda: self.page_clock(game) > settled_at + self.HIDDEN_MS, what="the page's clock to run on")
        self.assertEqual(self.moving_cells(game), before, "the piece stayed where it was")
        game.call("bring_to_front")
        wait_for(lambda: self.moving_cells(game) not in (before, set()), what="the game going on once shown")


class Tabs(WebTest):
    """Tabs and windows of one profile save the record one after the other,
    or at the same moment: the stored record is never below the best of
    theirs. The browser slows the hidden tabs, as for players."""

    background_throttling = True

    def origin(self, folder):
        """The folder served at an address of its own, whose storage starts
        empty."""
        server = Server(folder)
        self.addCleanup(server.close)
        return server.url

    def open_tab(self, url, window=False):
        return WebGame(self.browser, url, self.browser.call("open_tab", window=window))

    def play_and_leave(self, game, pieces):
        """A game with at least that many pieces landed in the tab in front,
        left with Escape: the record is saved once the menu shows."""
        game.call("bring_to_front")
        self.land_and_leave(game, pieces)
        return game.game_record()

    def test_a_short_game_in_one_tab_never_lowers_a_long_one_in_another(self):
        for long_tab in (0, 1):
            with self.subTest(long_game_in=("the first tab", "the second tab")[long_tab]):
                url = self.origin(PAGE)
                games = [WebGame(self.browser, url, 0), self.open_tab(url)]
                for game in games:
                    self.wait_for_selection(game, 0)
                long_record = self.play_and_leave(games[long_tab], 3)
                self.assertEqual(games[0].stored_record(), long_record)
                short_record = self.play_and_leave(games[1 - long_tab], 1)
                self.assertGreaterEqual(short_record[2], long_record[2],
                                        "the short game's save merged with the long one's")
                self.assertEqual(games[0].stored_record(), short_record)

    @staticmethod
    def wait_running(tabs):
        for tab in tabs:
            wait_for(lambda: tab.evaluate("typeof Module !== 'undefined' && Module.saves !== undefined"),
                     what="the record page running")

    @unittest.skipUnless(RECORD_PAGE, "set TESSARN_WEB_RECORD")
    def test_tabs_that_leave_or_close_at_the_same_moment_keep_the_best_of_both(self):
        """Dozens of rounds: each tab's game reaches counters of its own,
        and both save at the same moment, within a few milliseconds of each
        other, as games left, or as tabs closed; or one tab is closed just
        as it saves, waiting for the storage's lock or holding it. The page
        is built for debugging, so its runtime's own checks watch every
        save."""
        url = self.origin(RECORD_PAGE)
        chance = random.Random(26)
        # Windows side by side: a tab behind another is hidden, and its game
        # stands still.
        tabs = [WebGame(self.browser, url, 0), self.open_tab(url, window=True)]
        best = [0, 0, 0]
        saves = {tab.tab: 0 for tab in tabs}
        for round_number in range(36):
            self.wait_running(tabs)
            played = [[chance.randint(0, 1000) for _ in range(3)] for _ in tabs]
            for tab, counters in zip(tabs, played):
                tab.evaluate(f"Module._tessarn_test_play({', '.join(map(str, counters))}); true")
            best = [max(field) for field in zip(best, *played)]
            delays = [chance.uniform(0, 15) for _ in tabs]
            closed_as_it_saves = None
            if round_number % 4 == 3:
                # Closed tabs keep copies of their own; the next save, of a
                # new tab, takes them in.
                self.browser.call("close_tabs", delays={str(tab.tab): delay for tab, delay in zip(tabs, delays)})
                tabs = [self.open_tab(url, window=True), self.open_tab(url, window=True)]
                saves.update({tab.tab: 0 for tab in tabs})
                self.wait_running(tabs)
                savers, delays = tabs[:1], [0]
            else:
                savers = tabs
                if round_number % 4 == 1:
                    closed_as_it_saves = tabs[1]
            at = tabs[0].evaluate("Date.now()") + 100
            for tab, delay in zip(savers, delays):
                tab.evaluate(f"setTimeout(function() {{ Module._tessarn_test_save(); }},"
                             f" {at + delay} - Date.now()); true")
            if closed_as_it_saves:
                close_in = at + delays[1] + chance.uniform(0, 5) - tabs[0].evaluate("Date.now()")
                self.browser.call("close_tabs", delays={str(closed_as_it_saves.tab): max(0, close_in)})
                savers = tabs[:1]
            for tab in savers:
                saves[tab.tab] += 1
                wait_for(lambda: tab.evaluate(f"Module.saves >= {saves[tab.tab]}"),
                         what=f"round {round_number} saved")
            if closed_as_it_saves:
                # What the closed tab kept goes in at the next save.
                tabs = [tabs[0], self.open_tab(url, window=True)]
                saves[tabs[1].tab] = 0
                self.wait_running(tabs)
                saves[tabs[0].tab] += 1
                tabs[0].evaluate("Module._tessarn_test_save(); true")
                wait_for(lambda: tabs[0].evaluate(f"Module.saves >= {saves[tabs[0].tab]}"),
                         what=f"round {round_number} saved again")
            self.assertEqual(tabs[0].stored_record(), best, f"round {round_number}: the best of both tabs")
