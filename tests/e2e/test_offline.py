"""The page as a web app in a real Chromium: installable, with icons of
their stated sizes and the maskable ones' art in the safe circle; played
with the server gone (reloaded, and closed and opened again); a new build
on the host run whole at the next visit while a game in the old one plays
on; and a build with a file missing from the host, whose worker fails to
install while the page still plays."""

import math
import os
import shutil
import sys

from browser import PAGE, Server, WebGame, WebTest, read_png
from harness import wait_for

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TEMPLATES = os.path.join(TOP, "packaging", "web")
sys.path.insert(0, os.path.join(TOP, "tools"))
import make_offline  # noqa: E402

# The worker's end once it is installed: 'activated', or 'redundant' for
# an install that failed.
WORKER_END = """navigator.serviceWorker.register('service-worker.js').then(function(registration) {
    var worker = registration.installing || registration.waiting || registration.active;
    return new Promise(function(done) {
      function ended() {
        if (worker.state === 'activated' || worker.state === 'redundant')
          done(worker.state);
      }
      worker.addEventListener('statechange', ended);
      ended();
    });
  })"""
CONTROLLED = "navigator.serviceWorker.controller !== null"
CACHES = "caches.keys()"
BUILD = "document.documentElement.dataset.build"
# Caches of the host's that are not this page's: another app's, and the
# game's own from another folder of the host.
OTHER_CACHES = ["another app of this host", "tessarn http://127.0.0.1/elsewhere/ 0000000000000000"]
# Every file the page has loaded, by address.
LOADED = "performance.getEntriesByType('resource').map(function(entry) { return entry.name; })"
# A launcher may cut a maskable icon down to the circle of this radius, a
# share of the icon's size, about its middle: the art must lie inside it.
SAFE_RADIUS = 0.4
HOME_SCREEN_ICON_SIZE = 180


class Offline(WebTest):
    def copy_of_page(self, name):
        folder = os.path.join(self.workdir, name)
        shutil.copytree(PAGE, folder)
        return folder

    def another_build(self, version):
        """The page's files again, made into a build of another version."""
        folder = self.copy_of_page(version)
        for made in make_offline.MADE:
            os.remove(os.path.join(folder, made))
        make_offline.main(TEMPLATES, folder, version)
        return folder

    def served(self, folder):
        server = Server(folder)
        self.addCleanup(server.close)
        return server

    @staticmethod
    def fetched_image(game, address):
        """A PNG the page can fetch, decoded: (width, height, rows)."""
        data = game.evaluate(f"fetch('{address}').then(function(r) {{ return r.arrayBuffer(); }})"
                             ".then(function(b) { return Array.from(new Uint8Array(b)); })")
        return read_png(bytes(data))

    def assert_art_in_safe_zone(self, rows, what):
        """Every pixel not of the icon's background (its corner's colour)
        lies in the safe circle, and there are such pixels."""
        size, background = len(rows), rows[0][0]
        art = [(x, y) for y, row in enumerate(rows) for x, colour in enumerate(row) if colour != background]
        self.assertTrue(art, f"{what} shows the game's art")
        outside = [(x, y) for x, y in art
                   if math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) > SAFE_RADIUS * size]
        self.assertEqual(len(outside), 0, f"{what}: art outside the safe circle, at {outside[:4]} and on")

    def kept(self, game):
        """A visit's worker installed, and in control of the page."""
        self.assertEqual(game.evaluate(WORKER_END), "activated")
        wait_for(lambda: game.evaluate(CONTROLLED), what="the worker in control of the page")

    def test_chromium_would_install_the_page(self):
        game = self.start()
        self.kept(game)
        self.assertEqual(game.call("installability"), [])
        manifest = game.evaluate("fetch(document.querySelector('link[rel=manifest]').href)"
                                 ".then(function(r) { return r.json(); })")
        self.assertEqual((manifest["name"], manifest["start_url"], manifest["scope"], manifest["display"]),
                         ("Tessarn", "./", "./", "standalone"))
        self.assertEqual(manifest["display_override"], ["fullscreen"])
        sizes = {(icon["sizes"], icon.get("purpose", "any")) for icon in manifest["icons"]}
        self.assertEqual(sizes, {("192x192", "any"), ("512x512", "any"), ("512x512", "maskable")})
        for icon in manifest["icons"]:
            width, height, rows = self.fetched_image(game, icon["src"])
            self.assertEqual(f"{width}x{height}", icon["sizes"], icon["src"])
            if icon.get("purpose") == "maskable":
                self.assert_art_in_safe_zone(rows, icon["src"])
        home_screen = game.evaluate("document.querySelector('link[rel=apple-touch-icon]').href")
        width, height, rows = self.fetched_image(game, home_screen)
        self.assertEqual((width, height), (HOME_SCREEN_ICON_SIZE, HOME_SCREEN_ICON_SIZE), home_screen)
        self.assert_art_in_safe_zone(rows, home_screen)

    def test_the_game_plays_with_the_server_gone(self):
        game = self.start()
        self.kept(game)
        build = game.evaluate(BUILD)
        self.server.close()

        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.assertTrue(all(f"build={build}" in name for name in game.evaluate(LOADED) if "/tessarn" in name))
        wasm_type = game.evaluate(f"caches.keys().then(function(names) {{ return caches.open(names[0]); }})"
                                  f".then(function(cache) {{ return cache.match('tessarn.wasm?build={build}'); }})"
                                  f".then(function(response) {{ return response.headers.get('content-type'); }})")
        self.assertEqual(wasm_type, "application/wasm")
        self.start_game(game, 0)
        self.hold_down_until_landed(game, 1)
        self.back_to_menu(game)
        record = wait_for(game.stored_record, what="the record stored")
        self.assertGreaterEqual(record[2], 1)

        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.assertEqual(game.game_record(), record)

        # Closed, and opened again in the same profile.
        self.browser.call("close_tabs", delays={"0": 0})
        game = WebGame(self.browser, self.server.url, self.browser.call("open_tab"))
        self.wait_for_selection(game, 0)
        self.assertEqual(game.game_record(), record)

    def test_a_new_build_runs_whole_at_the_next_visit(self):
        first = self.start()
        self.kept(first)
        old_build = first.evaluate(BUILD)
        for name in OTHER_CACHES:
            first.evaluate(f"caches.open('{name}').then(function() {{ return true; }})")
        self.start_game(first, 0)

        new_folder = self.another_build("4.0.0-new")
        self.server.serve(new_folder)
        second = WebGame(self.browser, self.server.url, self.browser.call("open_tab"))
        self.wait_for_selection(second, 0)
        new_build = second.evaluate(BUILD)
        self.assertNotEqual(new_build, old_build)
        self.assertEqual(second.evaluate("document.body.title"), "Tessarn 4.0.0-new")
        loaded = [name for name in second.evaluate(LOADED) if "/tessarn" in name or ".js" in name]
        self.assertTrue(loaded)
        self.assertEqual([name for name in loaded if f"build={new_build}" not in name], [],
                         "every file the new page loaded is the new build's")
        self.assertEqual([path for path in self.server.requests if old_build in path], [],
                         "no file of the old build was asked for once the host had the new one")
        self.assertEqual(second.evaluate(WORKER_END), "activated")
        scope = second.evaluate("navigator.serviceWorker.ready.then(function(r) { return r.scope; })")
        wait_for(lambda: sorted(second.evaluate(CACHES)) == sorted(OTHER_CACHES + [f"tessarn {scope} {new_build}"]),
                 what="the old build's cache removed, and the host's other caches kept",
                 seen=lambda: second.evaluate(CACHES))

        # The game in the first tab plays on, in its own build, until it
        # is left.
        first.call("bring_to_front")
        before = self.falling_cells(first)
        first.press("Left", lambda: self.falling_cells(first) not in (before, set()), "the piece moved")
        self.assertEqual(first.evaluate(BUILD), old_build)
        self.back_to_menu(first)
        first.call("reload")
        self.wait_for_selection(first, 0)
        self.assertEqual(first.evaluate(BUILD), new_build)

    def test_a_build_missing_a_file_is_not_kept_and_plays_online(self):
        folder = self.copy_of_page("broken")
        os.remove(os.path.join(folder, "icon-maskable.png"))
        self.server.serve(folder)
        game = self.start()
        self.assertEqual(game.evaluate(WORKER_END), "redundant", "the install failed")
        self.assertFalse(game.evaluate(CONTROLLED))
        self.assertEqual(game.evaluate(CACHES), [], "nothing kept of a build that is not whole")
        self.start_game(game, 0)
        before = self.falling_cells(game)
        game.press("Left", lambda: self.falling_cells(game) not in (before, set()), "the piece moved")
        self.back_to_menu(game)
