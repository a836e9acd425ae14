#!/usr/bin/env python3
"""Figures of the web page, not tests: the bytes a player downloads, each
file gzipped as a web server sends it, against the goal of 400 KB; the
time from navigation to the first menu frame on the canvas in Chromium,
Firefox and WebKit, against the goal of a second, the first visit and then
visits with the files in the browser's cache; and, on an emulated phone,
the time from a finger on a button to the first frame that shows what it
did; the play loop's passes a second, with the processor time the browser
takes to run them; the processor each engine takes while nothing moves
(the menu untouched, a game paused) and while a game is left to fall,
against goals of 2% and 4% of one core; and Lighthouse's view of the page
on a phone, the median of three runs.
    tools/web_figures.py BUILD_DIRECTORY"""

import contextlib
import gzip
import os
import json
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import browser  # noqa: E402
import harness  # noqa: E402
import test_touch  # noqa: E402

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SIZE_GOAL_KB = 400
START_GOAL_S = 1.0
# The engines whose start-up is measured, WebKit's with MiniBrowser on its
# own X server; and those whose processor is, headless.
ENGINES = ("chromium", "firefox", "webkit")
HEADLESS_ENGINES = ("chromium", "firefox")
# The share of one core the browser may take while nothing moves, and
# while a game falls. Each is measured once the page has been left alone
# for a while: its worker has installed it, the engine's later compiling of
# the game is done, and the page has stopped listening for a new gamepad
# (10 s after the last key).
STILL_GOAL = 0.02
FALLING_GOAL = 0.04
SETTLE_S = 11.0
# Lighthouse's runs, and its goals.
LIGHTHOUSE = os.path.join(TOP, "tools", "lighthouse", "node_modules", "lighthouse", "cli", "index.js")
LIGHTHOUSE_RUNS = 3
PERFORMANCE_GOAL = 0.95
BLOCKING_GOAL_MS = 200
LIGHTHOUSE_CATEGORIES = ("performance", "accessibility", "best-practices", "seo")
LIGHTHOUSE_AUDITS = (("first-contentful-paint", "first contentful paint"),
                     ("largest-contentful-paint", "largest contentful paint"), ("speed-index", "speed index"),
                     ("total-blocking-time", "total blocking time"), ("interactive", "time to interactive"),
                     ("max-potential-fid", "max potential first input delay"),
                     ("cumulative-layout-shift", "cumulative layout shift"))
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
      shown.apply(null, arguments);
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
def served_browser(page, engine="chromium"):
    """The page served on 127.0.0.1 and a browser of its own, for one
    figure; the looks they take are the figure's, not a test's."""
    server = browser.Server(page)
    with tempfile.TemporaryDirectory(prefix="tessarn-figures-") as downloads:
        chromium = browser.Browser(downloads, engine=engine)
        try:
            yield server, chromium
        finally:
            chromium.close()
            server.close()
            harness.look_times.clear()
            harness.start_look_times.clear()


def startup(page):
    print("== from navigation to the first menu frame")
    test = browser.WebTest()
    for engine in ENGINES:
        with served_browser(page, engine) as (server, driven):
            times = []
            for _ in range(VISITS):
                started = time.monotonic()
                game = browser.WebGame(driven, server.url)
                test.wait_for_selection(game, 0)
                times.append(time.monotonic() - started)
        print(f"{engine}: first visit {times[0] * 1000:.0f} ms; later visits, files cached: median "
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


def busy_share(driven, span):
    """The share of one core the browser's processes take over the span."""
    root = driven.process.pid
    started = (time.monotonic(), processor_ticks(root))
    time.sleep(span)
    ended = (time.monotonic(), processor_ticks(root))
    return (ended[1] - started[1]) / os.sysconf("SC_CLK_TCK") / (ended[0] - started[0])


def left_alone(driven):
    """The share of one core the browser takes once the page has been left
    alone a while."""
    time.sleep(SETTLE_S)
    return busy_share(driven, PLAY_SPAN_S)


def at_rest(page):
    print(f"== the processor the browser takes, {PLAY_SPAN_S:.0f} s each after {SETTLE_S:.0f} s left alone, "
          f"in a window of 800x600")
    test = browser.WebTest()
    for engine in HEADLESS_ENGINES:
        with served_browser(page, engine) as (server, driven):
            game = browser.WebGame(driven, server.url)
            test.wait_for_selection(game, 0)
            game.evaluate("navigator.serviceWorker.ready.then(function() { return true; })")
            menu = left_alone(driven)
            test.start_game(game, 0)
            test.set_paused(game, True)
            paused = left_alone(driven)
            test.set_paused(game, False)
            falling = left_alone(driven)
        print(f"{engine}: the menu untouched {menu * 100:.1f}%, a game paused {paused * 100:.1f}% "
              f"(goal: {STILL_GOAL * 100:.0f}% at most), a game left to fall {falling * 100:.1f}% "
              f"(goal: {FALLING_GOAL * 100:.0f}% at most) of one core")


def lighthouse_run(url, report):
    """One run of Lighthouse's mobile profile (a mid-range phone on a slow
    4G network, simulated) on Chromium; gives its report."""
    flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    subprocess.run(["/usr/bin/node", LIGHTHOUSE, url, "--quiet", "--output=json", f"--output-path={report}",
                    f"--chrome-flags={' '.join(flags)}", "--only-categories=" + ",".join(LIGHTHOUSE_CATEGORIES)],
                   check=True, env=dict(os.environ, CHROME_PATH="/usr/bin/chromium"))
    with open(report) as f:
        return json.load(f)


def lighthouse(page):
    print(f"== Lighthouse 12, its mobile profile, the median of {LIGHTHOUSE_RUNS} runs")
    server = browser.Server(page)
    try:
        with tempfile.TemporaryDirectory(prefix="tessarn-lighthouse-") as folder:
            reports = [lighthouse_run(server.url, os.path.join(folder, f"{run}.json"))
                       for run in range(LIGHTHOUSE_RUNS)]
    finally:
        server.close()
    for category in LIGHTHOUSE_CATEGORIES:
        scores = [report["categories"][category]["score"] for report in reports]
        goal = PERFORMANCE_GOAL if category == "performance" else 1.0
        print(f"{category}: {statistics.median(scores):.2f} (runs {', '.join(f'{s:.2f}' for s in scores)}; "
              f"goal: {goal:.2f} at least)")
    for audit, name in LIGHTHOUSE_AUDITS:
        values = [report["audits"][audit]["numericValue"] for report in reports]
        unit = "" if audit == "cumulative-layout-shift" else " ms"
        goal = f" (goal: {BLOCKING_GOAL_MS} ms at most)" if audit == "total-blocking-time" else ""
        print(f"{name}: {statistics.median(values):.{3 if not unit else 0}f}{unit}{goal}")
    # What keeps a category below 1, from the median run of performance.
    report = sorted(reports, key=lambda r: r["categories"]["performance"]["score"])[len(reports) // 2]
    for category in LIGHTHOUSE_CATEGORIES[1:]:
        failed = [ref["id"] for ref in report["categories"][category]["auditRefs"]
                  if ref["weight"] > 0 and (report["audits"][ref["id"]]["score"] or 0) < 1]
        if failed:
            print(f"{category} short of 1 for: {', '.join(failed)}")
    tasks = report["audits"].get("long-tasks", {}).get("details", {}).get("items", [])
    print("the longest tasks on the page's thread, simulated phone: " +
          (", ".join(f"{task['duration']:.0f} ms at {task['startTime']:.0f} ms ({task['url'].rsplit('/', 1)[-1]})"
                     for task in tasks[:3]) or "none"))


def play_loop(pace_page):
    print("== the play loop: its passes a second, and the processor the browser takes for them")
    # The canvas itself, at one display pixel for each of the game's, and
    # the sharp picture drawn from it at each frame, in the browser's own
    # window of 800x600 (headless: drawn by the processor, not a GPU).
    for window, shown in (((640, 480), "the canvas itself"), ((800, 600), "the sharp picture")):
        with served_browser(pace_page) as (server, chromium):
            chromium.call("resize", width=window[0], height=window[1])
            game = browser.WebGame(chromium, server.url)
            harness.wait_for(lambda: game.evaluate("typeof Module !== 'undefined' && Module.passes > 2"),
                             what="the play loop running")
            started = (time.monotonic(), game.evaluate("Module.passes"))
            busy = busy_share(chromium, PLAY_SPAN_S)
            ended = (time.monotonic(), game.evaluate("Module.passes"))
        print(f"{window[0]}x{window[1]}, {shown}: {(ended[1] - started[1]) / (ended[0] - started[0]):.1f} passes "
              f"a second (the game's clock ticks 70 times a second); the browser's processes busy "
              f"{busy * 100:.1f}% of one core")


def main(build):
    page = os.path.join(build, "game", "web", "page")
    harness.DATA = os.path.join(build, "game", "data")
    sizes(page)
    startup(page)
    touch_latency(page)
    play_loop(os.path.join(build, "game", "web", "pace"))
    at_rest(page)
    lighthouse(page)


if __name__ == "__main__":
    main(sys.argv[1])
