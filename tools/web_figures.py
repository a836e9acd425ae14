#!/usr/bin/env python3
"""Figures of the web page, not tests: the bytes a player downloads, each
file gzipped as a web server sends it, against the goal of 400 KB; the
time from navigation to the first menu frame on the canvas in headless
Chromium, against the goal of a second, the first visit and then visits
with the files in the browser's cache; and, on an emulated phone, the time
from a finger on a button to the first frame that shows what it did; and
the play loop's passes a second, with the processor time the browser takes
to run them.
    tools/web_figures.py BUILD_DIRECTORY"""

import contextlib
import gzip
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import browser  # noqa: E402
import harness  # noqa: E402
import test_touch  # noqa: E402

SIZE_GOAL_KB = 400
START_GOAL_S = 1.0
VISITS = 6
TOUCHES = 30
# The span over which the play loop's passes and processor time are taken.
PLAY_SPAN_S = 10.0
# One frame of a 60 Hz display.
DISPLAY_FRAME_MS = 1000 / 60
# Notes, in the page, when each finger went down and when the canvas first
# showed a change after it: a hash of a column through the menu's bars,
# looked at as each frame is shown.
TOUCH_TIMES = """(function() {
    function look() {
      var seen = Module.screenContext.getImageData(%d, %d, 1, %d).data, hash = 0;
      for (var i = 0; i < seen.length; i++)
        hash = (hash * 31 + seen[i]) >>> 0;
      return hash;
    }
    var last = look(), touchedAt = null, shown = Module.onFrame;
    window.latencies = [];
    window.addEventListener('pointerdown', function() { touchedAt = performance.now(); }, true);
    Module.onFrame = function() {
      shown();
      var now = performance.now(), seen = look();
      if (seen !== last && touchedAt !== null) {
        window.latencies.push(now - touchedAt);
        touchedAt = null;
      }
      last = seen;
    };
    return true;
  })()"""


def sizes(page):
    print("== the bytes a player downloads, gzipped")
    names = sorted(os.listdir(page))
    width = max(len(name) for name in names)
    total = 0
    for name in names:
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9, mtime=0))
        total += packed
        print(f"{name:{width}} {len(data) / 1024:8.1f} KB {packed / 1024:8.1f} KB gzipped")
    print(f"{'in all':{width}} {'':11} {total / 1024:8.1f} KB gzipped (goal: under {SIZE_GOAL_KB} KB)")


@contextlib.contextmanager
def served_browser(page):
    """The page served on 127.0.0.1 and a browser of its own, for one
    figure; the looks they take are the figure's, not a test's."""
    server = browser.Server(page)
    with tempfile.TemporaryDirectory(prefix="tessarn-figures-") as downloads:
        chromium = browser.Browser(downloads)
        try:
            yield server, chromium
        finally:
            chromium.close()
            server.close()
            harness.look_times.clear()
            harness.start_look_times.clear()


def startup(page):
    print("== from navigation to the first menu frame, headless Chromium")
    test = browser.WebTest()
    with served_browser(page) as (server, chromium):
        times = []
        for _ in range(VISITS):
            started = time.monotonic()
            game = browser.WebGame(chromium, server.url)
            test.wait_for_selection(game, 0)
            times.append(time.monotonic() - started)
    print(f"first visit {times[0] * 1000:.0f} ms; later visits, files cached: median "
          f"{statistics.median(times[1:]) * 1000:.0f} ms, worst {max(times[1:]) * 1000:.0f} ms "
          f"(goal: under {START_GOAL_S * 1000:.0f} ms)")


def touch_latency(page):
    print("== from a finger on a button to the first frame that shows it, an emulated phone")
    test = test_touch.TouchTest()
    with served_browser(page) as (server, chromium):
        width, height, ratio = test_touch.PHONE
        chromium.call("emulate", width=width, height=height, ratio=ratio, mobile=True, touch=True, insets={})
        game = test_touch.TouchGame(chromium, server.url)
        test.wait_for_selection(game, 0)
        x, top = test.bar(0)
        game.evaluate(TOUCH_TIMES % (x, top, test.bar(harness.MENU_ENTRIES - 1)[1] - top + 1))
        for _ in range(TOUCHES):
            # The menu steps again only once its repeat has passed.
            until = test.page_clock(game) + harness.MENU_REPEAT * 1000 * 1.5
            harness.wait_for(lambda: test.page_clock(game) > until, what="the menu's repeat")
            test.step_menu(game, "Down")
        times = game.evaluate("window.latencies")
    print(f"{len(times)} touches: median {statistics.median(times):.1f} ms, worst {max(times):.1f} ms "
          f"(the game looks at its keys once a tick of {1000 / 70:.1f} ms; the page should add less than a "
          f"display frame, {DISPLAY_FRAME_MS:.1f} ms)")


def processor_ticks(root):
    """The processor time, in clock ticks, of every process under root (the
    driver's browser: its own, its renderers' and its GPU process's)."""
    processes = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            processes[int(name)] = (int(fields[1]), int(fields[11]) + int(fields[12]))
    under, grew = {root}, True
    while grew:
        found = {pid for pid, (parent, _) in processes.items() if parent in under} - under
        under |= found
        grew = bool(found)
    return sum(processes[pid][1] for pid in under - {root})


def play_loop(pace_page):
    print("== the play loop: its passes a second, and the processor the browser takes for them")
    # The canvas itself, at one display pixel for each of the game's, and
    # the sharp picture drawn from it at each frame, in the browser's own
    # window of 800x600 (headless: drawn by the processor, not a GPU).
    for window, shown in (((640, 480), "the canvas itself"), ((800, 600), "the sharp picture")):
        with served_browser(pace_page) as (server, chromium):
            chromium.call("resize", width=window[0], height=window[1])
            game = browser.WebGame(chromium, server.url)
            harness.wait_for(lambda: game.evaluate("typeof Module !== 'undefined' && Module.passes > 70"),
                             what="the play loop running")
            root = chromium.process.pid
            started = (time.monotonic(), processor_ticks(root), game.evaluate("Module.passes"))
            time.sleep(PLAY_SPAN_S)
            ended = (time.monotonic(), processor_ticks(root), game.evaluate("Module.passes"))
        span = ended[0] - started[0]
        busy = (ended[1] - started[1]) / os.sysconf("SC_CLK_TCK") / span
        print(f"{window[0]}x{window[1]}, {shown}: {(ended[2] - started[2]) / span:.1f} passes a second "
              f"(the game's clock ticks 70 times a second); the browser's processes busy {busy * 100:.1f}% "
              f"of one core")


def main(build):
    page = os.path.join(build, "game", "web", "page")
    harness.DATA = os.path.join(build, "game", "data")
    sizes(page)
    startup(page)
    touch_latency(page)
    play_loop(os.path.join(build, "game", "web", "pace"))


if __name__ == "__main__":
    main(sys.argv[1])
