#!/usr/bin/env python3
"""Figures of the web page, not tests: the bytes a player downloads, each
file gzipped as a web server sends it, against the goal of 400 KB; and the
time from navigation to the first menu frame on the canvas in headless
Chromium, against the goal of a second, the first visit and then visits
with the files in the browser's cache.
    tools/web_figures.py BUILD_DIRECTORY"""

import gzip
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import browser  # noqa: E402
import harness  # noqa: E402

FILES = ["index.html", "tessarn.js", "tessarn.wasm", "tessarn.data", "tessarn.png"]
SIZE_GOAL_KB = 400
START_GOAL_S = 1.0
VISITS = 6


def sizes(page):
    print("== the bytes a player downloads, gzipped")
    total = 0
    for name in FILES:
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9, mtime=0))
        total += packed
        print(f"{name:14} {len(data) / 1024:8.1f} KB {packed / 1024:8.1f} KB gzipped")
    print(f"{'in all':14} {'':11} {total / 1024:8.1f} KB gzipped (goal: under {SIZE_GOAL_KB} KB)")


def startup(page):
    print("== from navigation to the first menu frame, headless Chromium")
    test = browser.WebTest()
    server = browser.Server(page)
    with tempfile.TemporaryDirectory(prefix="tessarn-figures-") as downloads:
        chromium = browser.Browser(downloads)
        try:
            times = []
            for _ in range(VISITS):
                started = time.monotonic()
                game = browser.WebGame(chromium, server.url)
                test.wait_for_selection(game, 0)
                times.append(time.monotonic() - started)
        finally:
            chromium.close()
            server.close()
    # These looks are the figure's own, not a test's.
    harness.look_times.clear()
    print(f"first visit {times[0] * 1000:.0f} ms; later visits, files cached: median "
          f"{statistics.median(times[1:]) * 1000:.0f} ms, worst {max(times[1:]) * 1000:.0f} ms "
          f"(goal: under {START_GOAL_S * 1000:.0f} ms)")


def main(build):
    page = os.path.join(build, "game", "web", "page")
    harness.DATA = os.path.join(build, "game", "data")
    sizes(page)
    startup(page)


if __name__ == "__main__":
    main(sys.argv[1])
