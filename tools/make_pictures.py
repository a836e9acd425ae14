#!/usr/bin/env python3
"""Makes the README's pictures from the real game: starts the built game on
an Xvfb display, plays it with real key events and saves the window as PNG
files in docs/. Given the browser's build too, it also shows the page on an
emulated phone in Chromium, held upright and on its side, a game started by
touch, and saves the browser's own screenshots of the whole screen.

    tools/make_pictures.py [BUILD_DIRECTORY [WEB_BUILD_DIRECTORY]]
                                               (default: build)
"""

import os
import shutil
import struct
import sys
import tempfile
import time
import zlib

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
os.environ.setdefault("TESSARN_BIN", os.path.join(build, "tessarn"))
os.environ.setdefault("TESSARN_DATA", os.path.join(build, "data"))
sys.path.insert(0, os.path.join(top, "tests", "e2e"))

import harness  # noqa: E402

# The phone the page's pictures show, in CSS pixels, one display pixel each.
PHONE = (390, 844)


def save_png(capture, path):
    rows = b"".join(b"\0" + bytes(v for x in range(capture.width) for v in capture.pixel(x, y))
                    for y in range(capture.height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", capture.width, capture.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))
    print(f"make_pictures: wrote {os.path.relpath(path, top)}")


def tap(game, key):
    """A short press: the pictures want a few steps, not a test's proof."""
    game.key_down(key)
    time.sleep(0.08)
    game.key_up(key)


def main():
    docs = os.path.join(top, "docs")
    os.makedirs(docs, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="tessarn-pictures-")
    for name in ("form8.bmp", "tlogo8.bmp"):
        shutil.copy(os.path.join(os.environ["TESSARN_DATA"], name), workdir)
    with open(os.path.join(workdir, "hs.txt"), "w") as f:
        f.write("1250 42 117\n")
    display = harness.Display()
    game = harness.Game(display, workdir)
    try:
        game.wait_for_window()
        time.sleep(0.5)
        save_png(game.capture(), os.path.join(docs, "menu.png"))

        for _ in range(2):
            tap(game, "Down")
            time.sleep(0.25)
        tap(game, "Return")
        time.sleep(0.3)
        save_png(game.capture(), os.path.join(docs, "help.png"))
        tap(game, "Escape")
        time.sleep(0.3)
        for _ in range(2):
            tap(game, "Up")
            time.sleep(0.25)

        tap(game, "Return")
        time.sleep(0.3)
        # A few pieces spread over the well, then one caught falling.
        for side, taps in (("Left", 4), ("Right", 4), ("Left", 1), ("Right", 2), ("Left", 3), (None, 0)):
            for _ in range(taps):
                tap(game, side)
                time.sleep(0.14)
            game.key_down("Down")
            time.sleep(1.0)
            game.key_up("Down")
        time.sleep(0.6)
        save_png(game.capture(), os.path.join(docs, "game.png"))
    finally:
        game.close()
        display.close()
        shutil.rmtree(workdir, ignore_errors=True)


def web_pictures(web_build):
    import base64
    import browser
    import test_touch

    docs = os.path.join(top, "docs")
    harness.DATA = os.path.join(web_build, "game", "data")
    server = browser.Server(os.path.join(web_build, "game", "web", "page"))
    downloads = tempfile.mkdtemp(prefix="tessarn-pictures-")
    chromium = browser.Browser(downloads, engine="chromium")
    try:
        test = test_touch.TouchTest()
        for name, (width, height) in (("phone-portrait", PHONE), ("phone-landscape", PHONE[::-1])):
            chromium.call("emulate", width=width, height=height, ratio=1, mobile=True, touch=True, insets={})
            game = test_touch.TouchGame(chromium, server.url)
            test.wait_for_selection(game, 0)
            test.start_game(game, 0)
            test.hold_down_until_landed(game, 1)
            shot = chromium.call("screenshot", x=0, y=0, width=width, height=height)
            path = os.path.join(docs, name + ".png")
            with open(path, "wb") as f:
                f.write(base64.b64decode(shot))
            print(f"make_pictures: wrote {os.path.relpath(path, top)}")
    finally:
        chromium.close()
        server.close()
        shutil.rmtree(downloads, ignore_errors=True)


if __name__ == "__main__":
    main()
    if len(sys.argv) > 2:
        web_pictures(os.path.abspath(sys.argv[2]))
