"""The page as a web app in a real Chromium: installable, with icons of
their stated sizes and the maskable ones' art in the safe circle; played
with the server gone (reloaded, and closed and opened again); started from
its cache with the network hanging or slow; a new build on the host found
in the background and run whole at the start after, while a game in the
old one plays on; a build with a file missing from the host, or files of
another build in its place, not installed while the page still plays; and
the page behind a redirect, in a sub-folder, and in another site's frame."""

import math
import os
import shutil
import sys
import time

from browser import PAGE, Server, WebGame, WebTest, needs, read_png
from harness import wait_for

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TEMPLATES = os.path.join(TOP, "packaging", "web")
sys.path.insert(0, os.path.join(TOP, "tools"))
import make_offline  # noqa: E402

# The worker's end once a new build of it is looked for: 'activated', or
# 'redundant' for an install that failed; 'none' if no new worker came.
UPDATE_END = """navigator.serviceWorker.getRegistration().then(function(registration) {
    return new Promise(function(done) {
      function watch(worker) {
        worker.addEventListener('statechange', function() {
          if (worker.state === 'activated' || worker.state === 'redundant')
            done(worker.state);
        });
      }
      setTimeout(function() { done('none'); }, 20000);
      if (registration.installing)
        return watch(registration.installing);
      registration.addEventListener('updatefound', function() { watch(registration.installing); });
      registration.update().catch(function() {});
    });
  })"""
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
# A game portal's page, which embeds the game from another site.
PORTAL = """<!DOCTYPE html>
<html><head><title>A portal</title></head>
<body style="margin: 0"><iframe src="{}" width="800" height="600" style="border: 0"></iframe></body></html>
"""


class FramedGame(WebGame):
    """The game in a frame of another site's page: looks and scripts go to
    the frame, and keys to it once it has been clicked."""

    def __init__(self, browser, portal, game_url):
        super().__init__(browser, portal)
        self.call("use_frame", url=game_url)


class Offline(WebTest):
    def copy_of_page(self, name):
        folder = os.path.join(self.workdir, name)
        shutil.copytree(PAGE, folder)
        return folder

    def another_build(self, version):
        """The page's files again, made into a build of another version
        whose game script differs too."""
        folder = self.copy_of_page(version)
        for made in make_offline.MADE:
            os.remove(os.path.join(folder, made))
        with open(os.path.join(folder, "tessarn.js"), "a") as f:
            f.write(f"\n// {version}\n")
        make_offline.main(TEMPLATES, folder, version)
        return folder

    @staticmethod
    def script_version(game):
        """The version the last line of the game's script names, as the
        page is given it."""
        build = game.evaluate(BUILD)
        text = game.evaluate(f"fetch('tessarn.js?build={build}').then(function(r) {{ return r.text(); }})")
        last = text.rstrip().rsplit("\n", 1)[-1]
        return last[3:] if last.startswith("// ") else None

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

    def play_and_keep(self, game):
        """A game with a piece landed, left: gives the record stored."""
        self.land_and_leave(game)
        record = wait_for(game.stored_record, what="the record stored")
        self.assertGreaterEqual(record[2], 1)
        return record

    def assert_kept_across_a_reload(self, game, record):
        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.assertEqual(game.game_record(), record, "the record kept")

    def kept(self, game):
        """A visit's worker installed, and in control of the page."""
        self.assertEqual(game.evaluate(WORKER_END), "activated")
        wait_for(lambda: game.evaluate(CONTROLLED), what="the worker in control of the page")

    @needs("installability")
    def test_chromium_would_install_the_page(self):
        game = self.start()
        self.kept(game)
        self.assertEqual(game.call("installability"), [])

    def test_the_apps_manifest_and_icons(self):
        game = self.start()
        self.kept(game)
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
        record = self.play_and_keep(game)
        self.assert_kept_across_a_reload(game, record)

        # Closed, and opened again in the same profile.
        self.browser.call("close_tabs", delays={"0": 0})
        game = WebGame(self.browser, self.server.url, self.browser.call("open_tab"))
        self.wait_for_selection(game, 0)
        self.assertEqual(game.game_record(), record)

    def test_a_new_build_is_found_in_the_background_and_run_whole_at_the_start_after(self):
        first = self.start()
        self.kept(first)
        old_build = first.evaluate(BUILD)
        for name in OTHER_CACHES:
            first.evaluate(f"caches.open('{name}').then(function() {{ return true; }})")
        self.start_game(first, 0)

        new_folder = self.another_build("4.0.0-new")
        self.server.serve(new_folder)
        # The next start runs the build it has, at once; the new one is
        # fetched meanwhile, checked and installed whole.
        second = WebGame(self.browser, self.server.url, self.browser.call("open_tab"))
        self.wait_for_selection(second, 0)
        self.assertEqual(second.evaluate(BUILD), old_build)
        self.assertIn(second.evaluate(UPDATE_END), ("activated", "none"))
        scope = second.evaluate("navigator.serviceWorker.ready.then(function(r) { return r.scope; })")
        wait_for(lambda: any(name.startswith(f"tessarn {scope} ") and not name.endswith(old_build)
                             for name in second.evaluate(CACHES)),
                 what="the new build kept", seen=lambda: second.evaluate(CACHES))

        # The game in the first tab plays on, and is still given its own
        # build's files, which the host no longer has.
        first.call("bring_to_front")
        before = self.falling_cells(first)
        first.press("Left", lambda: self.falling_cells(first) not in (before, set()), "the piece moved")
        manifest = first.evaluate(f"fetch('tessarn.webmanifest?build={old_build}').then(function(r) {{ return r.json(); }})")
        self.assertIn(f"build={old_build}", manifest["icons"][0]["src"], "the old build's file, from its cache")
        self.back_to_menu(first)

        # The start after runs the new build whole, and its worker then
        # removes the old build's cache and keeps the host's others.
        self.server.serve(new_folder)
        first.call("reload")
        self.wait_for_selection(first, 0)
        new_build = first.evaluate(BUILD)
        self.assertNotEqual(new_build, old_build)
        self.assertEqual(first.evaluate("document.body.title"), "Tessarn 4.0.0-new")
        self.assertEqual(self.script_version(first), "4.0.0-new")
        loaded = [name for name in first.evaluate(LOADED) if "/tessarn" in name or ".js" in name]
        self.assertTrue(loaded)
        self.assertEqual([name for name in loaded if f"build={new_build}" not in name], [],
                         "every file the new page loaded is the new build's")
        self.assertEqual([path for path in self.server.requests if not path.startswith("/service-worker.js")], [],
                         "the new build started from its cache alone, the worker looked for anew")
        wait_for(lambda: sorted(first.evaluate(CACHES)) == sorted(OTHER_CACHES + [f"tessarn {scope} {new_build}"]),
                 what="the old build's cache removed, and the host's other caches kept",
                 seen=lambda: first.evaluate(CACHES))

    def test_a_build_uploaded_half_way_is_not_installed_until_it_is_whole(self):
        game = self.start()
        self.kept(game)
        old_build = game.evaluate(BUILD)
        old_folder = self.copy_of_page("old")
        new_folder = self.another_build("4.0.0-new")
        # The new page and worker, with the old build's other files: an
        # upload half done, or a CDN that leaves the query out of its key.
        self.server.serve(new_folder)
        self.server.misbehave(mixed={name: old_folder for name in os.listdir(old_folder)
                                     if name not in ("index.html", "service-worker.js")})
        self.assertEqual(game.evaluate(UPDATE_END), "redundant", "the mixed build's install failed")
        for _ in range(2):
            self.browser.call("reload")
            self.wait_for_selection(game, 0)
            self.assertEqual(game.evaluate(BUILD), old_build, "the old build runs on, whole")
            self.assertIsNone(self.script_version(game))

        # The host whole again: the new build is installed, and run whole.
        self.server.misbehave()
        self.assertEqual(game.evaluate(UPDATE_END), "activated")
        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.assertNotEqual(game.evaluate(BUILD), old_build)
        self.assertEqual(self.script_version(game), "4.0.0-new")

    def first_frame_from_cache(self, what, **misbehaviour):
        """The page installed, then started in a new tab with the network
        misbehaving so: it shows the menu; gives the first frame's time on
        the page's clock."""
        self.kept(self.start())
        self.server.serve(PAGE)
        self.server.misbehave(**misbehaviour)
        tab = self.browser.call("open_tab")
        started = time.monotonic()
        game = WebGame(self.browser, self.server.url, tab)
        self.wait_for_selection(game, 0)
        seen = time.monotonic() - started
        self.assertNotIn("/", self.server.requests, "the page came from the cache, not the host")
        # The page's own clock where the driver can note the first frame
        # as it comes; the test's, to the menu seen, where it cannot.
        first_frame = game.evaluate("window.tessarnFirstFrame")
        print(f"the installed page, {what}: " +
              (f"its first frame at {first_frame:.0f} ms, " if first_frame is not None else "") +
              f"its menu seen by the test {seen * 1000:.0f} ms after it was opened")
        return game

    def test_the_installed_page_starts_from_its_cache_with_the_network_hanging(self):
        game = self.first_frame_from_cache("the network hanging", hang=True)
        self.play_and_keep(game)

    def test_the_installed_page_starts_from_its_cache_with_the_network_slow(self):
        self.first_frame_from_cache("the network at 2 KB/s", rate=2048)

    def test_a_host_that_redirects_the_page_to_its_folder(self):
        self.server.misbehave(redirects={"/index.html": "/"})
        game = self.start()
        self.kept(game)
        # The page's own address, redirected by the host: the page from
        # the cache is no redirect.
        page = WebGame(self.browser, self.server.url + "index.html", self.browser.call("open_tab"))
        self.wait_for_selection(page, 0)
        self.assertEqual(page.evaluate("location.pathname"), "/index.html")
        self.assertEqual(page.evaluate(BUILD), game.evaluate(BUILD))

    def test_the_page_in_a_sub_folder_of_its_host(self):
        server = Server(PAGE, prefix="/games/tessarn/")
        self.addCleanup(server.close)
        game = WebGame(self.browser, server.url)
        self.wait_for_selection(game, 0)
        self.kept(game)
        scope = game.evaluate("navigator.serviceWorker.ready.then(function(r) { return r.scope; })")
        self.assertEqual(scope, server.url)
        self.assertEqual([name for name in game.evaluate(CACHES)], [f"tessarn {scope} {game.evaluate(BUILD)}"])
        server.misbehave(hang=True)
        self.browser.call("reload")
        self.wait_for_selection(game, 0)
        self.start_game(game, 0)
        self.back_to_menu(game)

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

    def test_the_page_in_another_sites_frame(self):
        portal_folder = os.path.join(self.workdir, "portal")
        os.mkdir(portal_folder)
        with open(os.path.join(portal_folder, "index.html"), "w") as f:
            f.write(PORTAL.format(self.server.url))
        portal = self.served(portal_folder)
        self.assertNotEqual(portal.origin, self.server.origin)
        game = FramedGame(self.browser, portal.url, self.server.url)
        self.wait_for_selection(game, 0)
        self.browser.call("click", selector="iframe")
        self.assert_kept_across_a_reload(game, self.play_and_keep(game))
