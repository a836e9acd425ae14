import os
import re
import struct
import unittest
import zlib

from Xlib import X, display as xdisplay

from harness import DATA, ON_WINE, GameTest, not_under_wine


def read_xpm(path):
    """The art tool's XPM as (width, height, rows of (r, g, b) or None for clear)."""
    with open(path) as f:
        lines = re.findall(r'"([^"]*)"', f.read())
    width, height, count, _ = (int(n) for n in lines[0].split())
    palette = {}
    for line in lines[1:1 + count]:
        key, value = line[0], line.split()[-1]
        palette[key] = None if value == "None" else tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
    rows = [[palette[c] for c in line] for line in lines[1 + count:1 + count + height]]
    return width, height, rows


def read_png(path):
    """The art tool's 8-bit RGBA PNG, unfiltered, as a list of (r, g, b, a)."""
    with open(path, "rb") as f:
        data = f.read()
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        chunks[kind] = chunks.get(kind, b"") + data[at + 8:at + 8 + length]
        at += 12 + length
    width, height = struct.unpack_from(">II", chunks[b"IHDR"])
    rows = zlib.decompress(chunks[b"IDAT"])
    stride = 1 + 4 * width
    return [tuple(rows[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x]) for y in range(height) for x in range(width)]


class Window(GameTest):
    def test_the_title_is_tessarn(self):
        game = self.start()
        self.assertEqual(game.title(), "Tessarn")

    def close_and_expect_record(self, game):
        self.assertTrue(game.send_close(), "the window takes WM_DELETE_WINDOW")
        self.assertEqual(game.wait_exit(), 0)
        return self.record()

    def test_close_from_the_menu(self):
        game = self.start()
        self.assertEqual(self.close_and_expect_record(game), [0, 0, 0])

    def test_close_from_the_help(self):
        game = self.start()
        self.open_help(game)
        self.assertEqual(self.close_and_expect_record(game), [0, 0, 0])

    def test_close_from_a_game_ends_it_and_saves_the_record(self):
        game = self.start()
        self.start_game(game, 0)
        self.hold_down_until_landed(game, 1)
        score, lines, pieces = self.close_and_expect_record(game)
        self.assertGreaterEqual(pieces, 1)

    @not_under_wine("a Windows window's class is the library's own; its icon is tested below")
    def test_the_window_carries_the_games_class_and_icon(self):
        game = self.start()
        d = xdisplay.Display(self.display.name)
        try:
            window = d.create_resource_object("window", int(game.window))
            self.assertEqual(window.get_wm_class(), ("tessarn", "Tessarn"))
            hints = window.get_wm_hints()
            width, height, colours = read_xpm(os.path.join(DATA, "tessarn.xpm"))
            geometry = hints.icon_pixmap.get_geometry()
            self.assertEqual((geometry.width, geometry.height), (width, height))
            image = hints.icon_pixmap.get_image(0, 0, width, height, X.ZPixmap, 0xffffffff).data
            mask = hints.icon_mask.get_image(0, 0, width, height, X.ZPixmap, 0xffffffff).data
        finally:
            d.close()
        pixel_bytes = len(image) // (width * height)
        mask_stride = len(mask) // height
        for y in range(height):
            for x in range(width):
                at = (y * width + x) * pixel_bytes
                b, g, r = image[at], image[at + 1], image[at + 2]
                opaque = bool(mask[y * mask_stride + x // 8] & (1 << (x % 8)))
                expected = colours[y][x]
                self.assertEqual(opaque, expected is not None, f"mask at ({x}, {y})")
                if expected is not None:
                    self.assertEqual((r, g, b), expected, f"icon pixel at ({x}, {y})")

    @unittest.skipUnless(ON_WINE, "the window's icon on X11 is tested above")
    def test_the_windows_build_shows_the_games_icon(self):
        """Wine gives the window the icon of the program's resources, as
        Windows shows it in the task bar."""
        game = self.start()
        d = xdisplay.Display(self.display.name)
        try:
            window = d.create_resource_object("window", int(game.window))
            prop = window.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        finally:
            d.close()
        self.assertIsNotNone(prop, "the window has an icon")
        values, icons = list(prop.value), {}
        while values:
            width, height = values[0], values[1]
            icons[width] = values[2:2 + width * height]
            values = values[2 + width * height:]
        for size, pixels in icons.items():
            with self.subTest(size=size):
                expected = read_png(os.path.join(DATA, "icons", "hicolor", f"{size}x{size}", "apps", "tessarn.png"))
                for i, (r, g, b, a) in enumerate(expected):
                    if a:
                        argb = pixels[i]
                        self.assertEqual(((argb >> 16) & 255, (argb >> 8) & 255, argb & 255), (r, g, b),
                                         f"pixel {i % size}, {i // size}")
