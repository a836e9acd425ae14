"""The web page as a phone or a tablet shows it, in Chromium's device
emulation: the game played by touch alone, fingers held, slid and tapped
together, the page kept from zooming and scrolling, the picture's size and
the buttons' places on a table of screens; and a game played with a
gamepad."""

import math

import harness
from browser import WebGame, WebTest, needs
from harness import HEIGHT, MENU_ENTRIES, WIDTH, wait_for

# The buttons by the accessible names a screen reader finds them by, for
# the desktop's key names the tests press.
BUTTONS = {"Left": "Left", "Right": "Right", "Down": "Down", "Up": "Turn / Up",
           "Return": "Choose", "space": "Pause", "Escape": "Back", "p": "Screenshot"}
# Screens as (CSS width, CSS height, display pixels for each CSS pixel).
PHONE = (390, 844, 3)
PHONE_LANDSCAPE = (844, 390, 3)
TABLET = (800, 1280, 2)
TABLET_LANDSCAPE = (1280, 800, 2)
LAPTOP = (1366, 768, 1)
SMALL = (640, 480, 1)
SMALLEST_BUTTON = 48
SMALLEST_GAP = 8
# How far, in levels of 255, a display pixel of the sharp picture may be
# from its game pixel's colour.
BLUR_LEVELS = 16
# A play-frame's intervals, in the page's milliseconds: gravity at level 0
# steps once 27 ticks of 70 a second have passed.
FALL_MS = 27 * 1000 / 70


class TouchGame(WebGame):
    """The game on a touch screen: a key is a finger on its button, held
    until the canvas shows what it did."""

    def __init__(self, browser, url, tab=0):
        self.fingers = {}
        self.held = {}
        super().__init__(browser, url, tab)

    def button_box(self, name):
        """Where the button of that accessible name is, in CSS pixels, or None."""
        box = self.call("box", name=name, role="button")
        return box and (box["x"], box["y"], box["width"], box["height"])

    def centre(self, key):
        box = self.button_box(BUTTONS[key])
        assert box, f"the page shows no {BUTTONS[key]} button"
        return [box[0] + box[2] / 2, box[1] + box[3] / 2]

    def touch(self):
        self.call("touch", points={str(finger): place for finger, place in self.fingers.items()})

    def key_down(self, name):
        finger = next(n for n in range(1, 11) if n not in self.fingers)
        self.fingers[finger] = self.centre(name)
        self.held[name] = finger
        self.touch()

    def key_up(self, name):
        del self.fingers[self.held.pop(name)]
        self.touch()

    def slide(self, name, to):
        """The finger on one button slides on to another."""
        finger = self.held.pop(name)
        self.fingers[finger] = self.centre(to)
        self.held[to] = finger
        self.touch()


class TouchTest(WebTest):
    def emulate(self, screen, touch=True, insets=None):
        width, height, ratio = screen
        self.browser.call("emulate", width=width, height=height, ratio=ratio, mobile=touch, touch=touch,
                          insets=insets or {})

    def start_on(self, screen, touch=True, insets=None):
        self.emulate(screen, touch, insets)
        game = TouchGame(self.browser, self.server.url)
        self.wait_for_selection(game, 0)
        return game

    def top_row(self, game):
        cells = self.moving_cells(game)
        return min(row for _, row in cells) if cells else None

    @staticmethod
    def shape(cells):
        left, top = min(c for c, _ in cells), min(r for _, r in cells)
        return {(c - left, r - top) for c, r in cells}


@needs("emulation")
class Touch(TouchTest):
    def test_a_whole_game_by_touch_alone(self):
        game = self.start_on(PHONE)
        game.evaluate("window.buzzes = 0; navigator.vibrate = function() { window.buzzes++; return true; }; true")
        # Turn / Up wraps round to the last entry, and Down back to the
        # first; each step is checked as the button is held.
        self.step_menu(game, "Up", until=MENU_ENTRIES - 1)
        self.step_menu(game, "Down", until=0)
        self.assertGreaterEqual(game.evaluate("window.buzzes"), 2, "each press buzzes where the phone can")
        self.start_game(game, 0)

        for side in ("Left", "Right"):
            before = self.moving_cells(game)
            game.press(side, lambda: self.moving_cells(game) not in (before, set()), f"the piece moved {side}")
        # A square looks the same turned: the next piece is taken.
        while self.shape(wait_for(lambda: self.moving_cells(game), what="a falling piece")) == {(0, 0), (0, 1), (1, 0), (1, 1)}:
            self.hold_down_until_landed(game, self.landed_pieces_of_four(game) + 1)
        before = self.shape(self.moving_cells(game))
        game.press("Up", lambda: self.shape(self.moving_cells(game) or before) != before, "the piece turned")

        self.down_held_while_left_is_tapped(game)

        self.set_paused(game, True)
        screenshot = self.take_screenshot(game)
        self.assert_window_shows(game, screenshot)
        self.back_to_menu(game)
        self.open_help(game)
        self.back_to_menu(game, harness.HELP_ENTRY)
        self.leave_through_exit(game)
        self.assertIsNone(game.button_box("Left"), "the buttons go with the game")

    def down_held_while_left_is_tapped(self, game):
        """Down held by one finger while another taps Left: the piece moves
        left, and goes on falling at Down's pace, far faster than gravity,
        with Left let go. A piece that lands before that is seen (a slow
        look on a busy machine) hands the check to the next."""
        for _ in range(3):
            start = wait_for(lambda: self.top_row(game), what="a falling piece")
            game.key_down("Down")
            try:
                wait_for(lambda: (self.top_row(game) or 0) > start, what="Down held pushing the piece down")
                left = min([c for c, _ in self.moving_cells(game)] or [99])
                game.press("Left", lambda: min([c for c, _ in self.moving_cells(game)] or [99]) < left,
                           "the piece moved left with Down held")
                cells = self.moving_cells(game)
                row, column, since = min([r for _, r in cells] or [0]), min([c for c, _ in cells] or [0]), \
                    self.page_clock(game)
                fallen = wait_for(lambda: [r for r in [self.top_row(game)] if r is None or not row <= r < row + 3],
                                  what="Down still held after Left")[0]
                took = self.page_clock(game) - since
                if cells and fallen is not None and fallen >= row + 3:
                    self.assertLess(took, 2 * FALL_MS, "three rows in under two of gravity's steps: Down is held")
                    self.assertEqual(min(c for c, _ in self.moving_cells(game) or {(column, 0)}), column,
                                     "Left came up with its finger")
                    return
            finally:
                game.key_up("Down")
        self.fail("every piece landed before Down was seen held after Left")

    def test_a_finger_slides_from_one_arm_of_the_pad_to_the_next(self):
        game = self.start_on(PHONE)
        game.key_down("Down")
        wait_for(lambda: self.selection(game) == 1, what="Down held stepping the bar")
        # Slid on to Up: the bar goes back up, past the first entry.
        game.slide("Down", "Up")
        wait_for(lambda: self.selection(game) == 3, what="the finger slid on to Up stepping the bar up",
                 seen=lambda: self.selection(game))
        game.key_up("Up")
        self.assert_stays(game, self.current_selection(game))

    def test_held_buttons_come_up_as_the_finger_is_lost_or_the_page_hidden(self):
        """Each way a finger's hold ends without its lifting: the browser
        cancels the touch, the pad loses the pointer (which the browser
        tells at the finger's next move), or another tab comes in front
        (the page hidden, and its window's focus gone)."""
        def nudge(game):
            finger = game.held["Down"]
            game.fingers[finger] = [game.fingers[finger][0], game.fingers[finger][1] + 2]
            game.touch()

        def capture_lost(game):
            # The pad's capture of the finger takes effect at its next move.
            nudge(game)
            wait_for(lambda: game.evaluate("document.getElementById('pad').hasPointerCapture(window.lastPointer)"),
                     what="the pad holding the finger")
            game.evaluate("document.getElementById('pad').releasePointerCapture(window.lastPointer); true")
            nudge(game)

        endings = {
            "the touch cancelled": lambda game: game.call("touch_cancel"),
            "the pointer's capture lost": capture_lost,
            "another tab in front": lambda game: WebGame(self.browser, "about:blank", self.browser.call("open_tab")),
        }
        for ending, end in endings.items():
            with self.subTest(ending):
                self.browser.call("touch", points={})
                game = self.start_on(PHONE)
                game.evaluate("window.addEventListener('pointerdown', function(event) {"
                              " window.lastPointer = event.pointerId; }, true); true")
                game.key_down("Down")
                wait_for(lambda: self.selection(game) == 1, what="Down held stepping the bar")
                end(game)
                game.call("bring_to_front")
                self.assert_stays(game, self.current_selection(game))

    def test_keys_a_finger_holds_go_down_again_once_cmd_comes_up(self):
        game = self.start_on(PHONE)
        game.key_down("Down")
        wait_for(lambda: self.selection(game) == 1, what="Down held stepping the bar")
        game.call("key_down", key="Meta")
        game.call("key_up", key="Meta")
        rest = self.current_selection(game)
        wait_for(lambda: self.selection(game) not in (rest, None), what="the finger's Down stepping the bar on")
        game.key_up("Down")

    def gestures_leave_the_page_alone(self, game):
        """A double tap and a pinch in the middle of the page; gives the
        page's zoom and scroll after them."""
        width, height = game.evaluate("[innerWidth, innerHeight]")
        x, y = width / 2, height / 2
        for _ in range(2):
            game.call("touch", points={"1": [x, y]})
            game.call("touch", points={})
        for step in range(12):
            game.call("touch", points={"1": [x - 10 - 8 * step, y], "2": [x + 10 + 8 * step, y]})
        game.call("touch", points={})
        # The browser settles a gesture in its own frames.
        game.evaluate("new Promise(function(done) { requestAnimationFrame(function() {"
                      " requestAnimationFrame(done); }); })")
        return game.evaluate("[visualViewport.scale, scrollX, scrollY, visualViewport.pageLeft, visualViewport.pageTop]")

    def test_a_double_tap_and_a_pinch_neither_zoom_nor_scroll(self):
        # The same gestures zoom a plain page, so that they are seen to work.
        self.emulate(PHONE)
        plain = WebGame(self.browser, "data:text/html,<meta name=viewport content='width=device-width'>"
                                      "<body style='height:3000px'>plain</body>")
        zoomed = wait_for(lambda: [v for v in [self.gestures_leave_the_page_alone(plain)] if v[0] > 1],
                          what="the gestures zooming a plain page")[0]
        self.assertGreater(zoomed[0], 1)
        game = self.start_on(PHONE)
        self.assertEqual(self.gestures_leave_the_page_alone(game), [1, 0, 0, 0, 0])
        self.assertEqual(self.current_selection(game), 0, "the gestures pressed no key")


@needs("emulation")
class Screens(TouchTest):
    """The picture and the buttons on a table of screens."""

    def picture_box(self, game):
        """Where the page shows the picture, in CSS pixels, and whether it
        shows the game's canvas itself."""
        box = game.evaluate("document.getElementById('picture').dataset.box").split()
        return [float(v) for v in box] + [game.evaluate("!document.getElementById('screen').hidden")]

    @staticmethod
    def apart(a, b):
        """The gap between two boxes, 0 where they overlap."""
        return max(b[0] - (a[0] + a[2]), a[0] - (b[0] + b[2]), b[1] - (a[1] + a[3]), a[1] - (b[1] + b[3]), 0)

    def assert_buttons(self, game, picture, safe):
        boxes = {name: game.button_box(name) for name in BUTTONS.values()}
        for name, box in boxes.items():
            self.assertIsNotNone(box, f"the {name} button shows")
            self.assertGreaterEqual(min(box[2], box[3]), SMALLEST_BUTTON, f"the {name} button's size")
            self.assertGreater(self.apart(box, picture), 0, f"the {name} button is off the picture")
            self.assertTrue(safe[0] <= box[0] and box[0] + box[2] <= safe[0] + safe[2] and
                            safe[1] <= box[1] and box[1] + box[3] <= safe[1] + safe[3],
                            f"the {name} button lies in the safe area")
        names = list(boxes)
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                self.assertGreaterEqual(self.apart(boxes[a], boxes[b]), SMALLEST_GAP, f"{a} and {b} are apart")

    def shot(self, game, box, ratio):
        """The browser's own screenshot of the box, in display pixels. The
        box's edges lie on display pixels; the screenshot is taken of whole
        CSS pixels around it, which the browser does not resample."""
        left, top = math.floor(box[0]), math.floor(box[1])
        right, bottom = math.ceil(box[0] + box[2]), math.ceil(box[1] + box[3])
        width, height, rows = self.browser.screenshot(left, top, right - left, bottom - top)
        self.assertEqual((width, height), ((right - left) * ratio, (bottom - top) * ratio))
        x, y = round((box[0] - left) * ratio), round((box[1] - top) * ratio)
        return [row[x:x + round(box[2] * ratio)] for row in rows[y:y + round(box[3] * ratio)]]

    def assert_whole(self, menu, rows, scale):
        wrong = [(x, y) for y in range(0, HEIGHT, 7) for x in range(WIDTH)
                 if any(rows[y * scale + dy][x * scale + dx] != menu.pixel(x, y)
                        for dy in range(scale) for dx in range(scale))]
        self.assertEqual(wrong[:5], [], f"each of the game's pixels is a {scale}x{scale} square of its colour")

    def assert_sharp(self, menu, rows):
        """Every display pixel that no edge of the game's pixels crosses
        shows its game pixel's colour; one an edge crosses shows a colour
        between its two. A picture smoothed as a whole would blend across
        far more."""
        scale = len(rows[0]) / WIDTH
        # The browser's reduction may reach a little further than its
        # nearest two pixels; a picture smoothed as a whole is off by half
        # the contrast of an edge.
        near = lambda a, b: all(abs(p - q) <= BLUR_LEVELS for p, q in zip(a, b))
        between = lambda c, a, b: all(min(p, q) - BLUR_LEVELS <= v <= max(p, q) + BLUR_LEVELS
                                      for v, p, q in zip(c, a, b))
        edges = wrong = 0
        for gy in range(0, HEIGHT, 11):
            # A row of display pixels that no edge between game rows crosses.
            y = int((gy + 0.5) * scale)
            if not gy * scale + 0.5 <= y + 0.5 <= (gy + 1) * scale - 0.5:
                continue
            for x in range(len(rows[0])):
                centre = (x + 0.5) / scale
                gx = min(int(centre), WIDTH - 1)
                crossed = [g for g in (gx, gx + 1) if 0 < g < WIDTH and abs(g * scale - (x + 0.5)) < 0.5]
                colour = rows[y][x]
                if not crossed:
                    wrong += not near(colour, menu.pixel(gx, gy))
                else:
                    g = crossed[0]
                    if menu.pixel(g - 1, gy) != menu.pixel(g, gy):
                        edges += 1
                        wrong += not between(colour, menu.pixel(g - 1, gy), menu.pixel(g, gy))
        self.assertGreater(edges, 100, "the rows looked at cross many of the game's edges")
        self.assertEqual(wrong, 0, "display pixels blended beyond the edges of the game's pixels")

    def test_the_picture_and_the_buttons_on_each_screen(self):
        # (screen, a touch screen, the picture's width in display pixels,
        # the canvas itself at a whole scale or the sharp picture)
        table = [(PHONE, True, 1168, False), (PHONE_LANDSCAPE, True, 1560, False),
                 (TABLET, True, 1600, False), (TABLET_LANDSCAPE, True, 1644, False),
                 (LAPTOP, False, 1024, False), (SMALL, False, 640, True)]
        for screen, touch, width, whole in table:
            with self.subTest(screen=screen):
                game = self.start_on(screen, touch)
                menu = game.capture()
                ratio = screen[2]
                x, y, w, h, canvas = self.picture_box(game)
                self.assertEqual((round(w * ratio), canvas), (width, whole), "the picture's size and kind")
                self.assertEqual(round(w * ratio) * 3, round(h * ratio) * 4, "the picture is 4:3")
                safe = (0, 0, screen[0], screen[1])
                if touch:
                    self.assert_buttons(game, (x, y, w, h), safe)
                    if screen[0] < screen[1]:
                        self.assertEqual(y, 0, "the picture at the top in portrait")
                else:
                    self.assertIsNone(game.button_box("Left"), "no buttons without a touch screen")
                rows = self.shot(game, (x, y, w, h), ratio)
                if whole:
                    self.assert_whole(menu, rows, round(w * ratio) // WIDTH)
                else:
                    self.assert_sharp(menu, rows)

    def test_a_sharp_picture_lost_and_given_back_is_drawn_again(self):
        game = self.start_on(PHONE)
        self.assertFalse(game.evaluate("document.getElementById('picture').hidden"), "the sharp picture shows")
        # A sum over a sample of the picture's pixels.
        sample = ("(function() { var picture = document.getElementById('picture');"
                  " var data = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data;"
                  " var sum = 0; for (var i = 0; i < data.length; i += 4 * 31) sum += data[i] + data[i + 1] + data[i + 2];"
                  " return sum; })()")
        # The picture is drawn at the display's next frame after the game's.
        shown = wait_for(lambda: [v for v in [game.evaluate(sample)] if v > 0], what="the picture showing the menu")[0]
        game.evaluate("(function() { var picture = document.getElementById('picture');"
                      " picture.dispatchEvent(new Event('contextlost'));"
                      " picture.getContext('2d').clearRect(0, 0, picture.width, picture.height);"
                      " picture.dispatchEvent(new Event('contextrestored')); return true; })()")
        wait_for(lambda: game.evaluate(sample) == shown, what="the picture drawn again", seen=lambda: game.evaluate(sample))

    def test_the_buttons_keep_to_the_safe_area(self):
        insets = {"top": 0, "bottom": 0, "left": 48, "right": 48}
        game = self.start_on(PHONE_LANDSCAPE, insets=insets)
        x, y, w, h, _ = self.picture_box(game)
        self.assert_buttons(game, (x, y, w, h), (48, 0, PHONE_LANDSCAPE[0] - 96, PHONE_LANDSCAPE[1]))
        self.assertTrue(48 <= x and x + w <= PHONE_LANDSCAPE[0] - 48, "the picture lies in the safe area")


# How long a page left untouched listens for a new pad, in milliseconds.
IDLE_MS = 10000
# The standard mapping's buttons for the desktop's keys.
PAD_BUTTONS = {"Return": 0, "Escape": 1, "space": 9, "p": 8, "Up": 12, "Down": 13, "Left": 14, "Right": 15}
# A stand-in gamepad of the mapping given, whose buttons and stick the test
# sets, and the page told it was connected.
STAND_IN_PAD = """(function() {
    var pad = { index: 0, id: 'stand-in', mapping: '%s', connected: true, axes: [0, 0, 0, 0],
                buttons: Array.from({ length: 17 }, function() { return { pressed: false, value: 0 }; }) };
    window.standInPad = pad;
    navigator.getGamepads = function() { return [pad, null, null, null]; };
    var connected = new Event('gamepadconnected');
    connected.gamepad = pad;
    window.dispatchEvent(connected);
    return true;
  })()"""


class PadGame(WebGame):
    """The game with the stand-in gamepad: a key is its button held, or,
    for Left and Down once `stick` is set, the left stick pushed."""

    stick = False

    def set_button(self, name, pressed):
        if self.stick and name in ("Left", "Down"):
            axis, value = (0, -0.9) if name == "Left" else (1, 0.9)
            self.evaluate(f"window.standInPad.axes[{axis}] = {value if pressed else 0}; true")
        else:
            self.evaluate(f"window.standInPad.buttons[{PAD_BUTTONS[name]}].pressed = {str(pressed).lower()}; true")

    def key_down(self, name):
        self.set_button(name, True)

    def key_up(self, name):
        self.set_button(name, False)


class Gamepad(TouchTest):
    """Chromium has no way to emulate a gamepad, so the test stands one in
    through navigator.getGamepads and a gamepadconnected event."""

    def pad_game(self, mapping):
        self.emulate(LAPTOP, touch=False)
        game = PadGame(self.browser, self.server.url)
        self.wait_for_selection(game, 0)
        game.evaluate(STAND_IN_PAD % mapping)
        return game

    def shown_notes(self, game):
        return game.evaluate("Array.from(document.querySelectorAll('#notes p')).filter(function(p) {"
                             " return !p.hidden; }).map(function(p) { return p.id; })")

    def test_a_game_played_with_a_gamepad(self):
        game = self.pad_game("standard")
        self.assertEqual(self.shown_notes(game), ["gamepad-help"], "the page shows the pad's buttons")
        # Up wraps round to the last entry, and Down takes the bar back to
        # the first; each step is checked as the button is held.
        self.step_menu(game, "Up", until=MENU_ENTRIES - 1)
        self.step_menu(game, "Down", until=0)
        self.start_game(game, 0)
        before = self.moving_cells(game)
        game.press("Right", lambda: self.moving_cells(game) not in (before, set()), "the piece moved right")
        game.stick = True
        before = self.moving_cells(game)
        game.press("Left", lambda: self.moving_cells(game) not in (before, set()), "the stick moved the piece")
        self.hold_down_until_landed(game, 1)
        game.stick = False
        self.set_paused(game, True)
        game.press("p", lambda: game.evaluate("Module.FS.analyzePath('/tessarn/sshot.bmp').exists"),
                   "sshot.bmp written")
        self.back_to_menu(game)
        self.leave_through_exit(game)

    def test_a_gamepad_of_no_known_layout_plays_with_its_stick_and_first_buttons(self):
        game = self.pad_game("")
        self.assertEqual(self.shown_notes(game), ["gamepad-other"], "the page says what such a pad does")
        game.stick = True
        self.step_menu(game, "Down", until=1)
        self.step_menu(game, "Down", until=0)
        self.start_game(game, 0)
        before = self.moving_cells(game)
        game.press("Left", lambda: self.moving_cells(game) not in (before, set()), "the stick moved the piece")
        self.back_to_menu(game)

    def test_a_page_left_untouched_listens_for_a_pad_again_at_the_next_key(self):
        """A page left alone stops listening for a new pad, which the
        browser would poll for; the player's next key has it listen
        again."""
        self.emulate(LAPTOP, touch=False)
        game = WebGame(self.browser, self.server.url)
        self.wait_for_selection(game, 0)
        until = self.page_clock(game) + IDLE_MS + 1000
        wait_for(lambda: self.page_clock(game) > until, what="the page's clock to run on")
        game.evaluate(STAND_IN_PAD % "standard")
        self.assertEqual(self.shown_notes(game), [], "a pad seen by a page left untouched")
        self.step_menu(game, "Down", until=1)
        game.evaluate(STAND_IN_PAD % "standard")
        self.assertEqual(self.shown_notes(game), ["gamepad-help"], "the pad seen once a key was pressed")

    def test_a_gamepad_gone_mid_game_lets_go_of_its_keys(self):
        game = self.pad_game("standard")
        game.key_down("Down")
        wait_for(lambda: self.selection(game) == 1, what="Down held stepping the bar")
        game.evaluate("navigator.getGamepads = function() { return [null, null, null, null]; };"
                      " var gone = new Event('gamepaddisconnected'); gone.gamepad = window.standInPad;"
                      " window.dispatchEvent(gone); true")
        self.assert_stays(game, self.current_selection(game))
