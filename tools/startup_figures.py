#!/usr/bin/env python3
"""Starts the real game on an Xvfb display and reports: the time from launch
to the first menu frame on its window, the passes per second of the menu
loop on that window (every pass copies the whole frame to the window, so the
area the X DAMAGE extension reports, over the frame's area, counts them) and
the peak resident memory.

    tools/startup_figures.py [BUILD_DIRECTORY] [RUNS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
os.environ.setdefault("TESSARN_BIN", os.path.join(build, "tessarn"))
os.environ.setdefault("TESSARN_DATA", os.path.join(build, "data"))
sys.path.insert(0, os.path.join(top, "tests", "e2e"))

from Xlib import X, display as xdisplay  # noqa: E402
from Xlib.ext import damage  # noqa: E402

import harness  # noqa: E402

BAR = (56, 219)  # the menu bar's corner on the first entry
COUNT_SECONDS = 2.0


def find_window(xd):
    for child in xd.screen().root.query_tree().children:
        if child.get_wm_name() == "Tessarn":
            return child
    return None


def pixel(window, x, y):
    image = window.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
    b, g, r = image.data[0], image.data[1], image.data[2]
    return (r, g, b)


def count_passes_on(display, window_id):
    """The library copies a frame to the window in strips; every pass copies
    all of it, so the damaged area over the frame's area counts the passes."""
    xd = xdisplay.Display(display.name)
    try:
        xd.damage_query_version()
        window = xd.create_resource_object("window", window_id)
        window.damage_create(damage.DamageReportRawRectangles)
        xd.sync()
        area, begin = 0, time.monotonic()
        while time.monotonic() - begin < COUNT_SECONDS:
            time.sleep(0.01)
            while xd.pending_events():
                event = xd.next_event()
                if type(event).__name__ == "DamageNotify":
                    area += event.area.width * event.area.height
        return area / (harness.WIDTH * harness.HEIGHT) / (time.monotonic() - begin)
    finally:
        xd.close()


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def one_run(display, workdir, bar_colour, count_passes):
    xd = xdisplay.Display(display.name)
    started = time.monotonic()
    game = subprocess.Popen([os.environ["TESSARN_BIN"]], cwd=workdir, env=display.env(),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = None
        while True:
            if time.monotonic() - started > 10:
                raise RuntimeError("no menu within 10 s")
            window = window or find_window(xd)
            if window is not None:
                try:
                    if pixel(window, *BAR) == bar_colour:
                        break
                except Exception:
                    pass
            time.sleep(0.002)
        first_frame = time.monotonic() - started
        passes = None
        if count_passes:
            passes = count_passes_on(display, window.id)
        return first_frame, passes, peak_rss_kb(game.pid)
    finally:
        game.terminate()
        game.wait()
        xd.close()


def main():
    workdir = tempfile.mkdtemp(prefix="tessarn-startup-")
    for name in ("form8.bmp", "tlogo8.bmp"):
        shutil.copy(os.path.join(os.environ["TESSARN_DATA"], name), workdir)
    palette = harness.read_bmp(os.path.join(os.environ["TESSARN_DATA"], "tlogo8.bmp"))[2]
    display = harness.Display()
    try:
        results = [one_run(display, workdir, palette[17], count_passes=(i == runs - 1)) for i in range(runs)]
    finally:
        display.close()
        shutil.rmtree(workdir, ignore_errors=True)
    first = [r[0] * 1000 for r in results]
    print(f"{'start-up':<34} {'figure':>12} {'target':>10}")
    print(f"{'launch to first menu frame (ms)':<34} {statistics.median(first):>12.1f} {'< 100':>10}"
          f"   (median of {runs}; {min(first):.1f} to {max(first):.1f})")
    print(f"{'menu loop passes a second':<34} {results[-1][1]:>12.0f} {'':>10}")
    print(f"{'peak resident memory (MB)':<34} {max(r[2] for r in results) / 1024:>12.1f} {'< 20':>10}")


if __name__ == "__main__":
    main()
