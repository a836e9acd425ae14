import os
import pwd
import time

from harness import MENU_TAP_SPACING, START_SECONDS, GameTest, bmp_bytes, not_under_wine, wait_for

SETTLE_SECONDS = 1.5 * START_SECONDS
GOOD = bmp_bytes(16, 16)
BAD_BITMAPS = {
    "empty": b"",
    "not a BMP": b"this is not a bitmap at all\n",
    "truncated": GOOD[:len(GOOD) - 200],
    "1x1": bmp_bytes(1, 1),
    "24-bit": bmp_bytes(16, 16, 24),
    "huge": bmp_bytes(60000, 60000, 8, 0),
    "huge, top-down": bmp_bytes(60000, -60000, 8, 0),
    "two billion wide": bmp_bytes(2000000000, 1, 8, 0),
}


class BadFiles(GameTest):
    def starts_or_ends_at_once(self, what):
        """The game ends at once, or shows its window and leaves through the
        menu; status 0 either way. A logo file decides the palette, so the
        menu is driven blind: Up from the first entry selects "Exit Tessarn"."""
        game = self.start(wait=False)
        try:
            started = time.monotonic()

            # The window opens before the bitmaps are read: a game that is
            # going to end does so within a moment of showing it.
            def settled():
                if game.process.poll() is not None:
                    return "ended"
                if time.monotonic() - started < SETTLE_SECONDS:
                    return None
                found = self.display.run("xdotool", "search", "--name", "^Tessarn$", check=False).stdout.split()
                return "window" if found else None

            outcome = wait_for(settled, timeout=10 * START_SECONDS, what=f"the game to start or end with {what}")
            if outcome == "ended":
                self.assertLess(time.monotonic() - started, SETTLE_SECONDS, f"ended at once with {what}")
                self.assertEqual(game.process.returncode, 0, what)
                return outcome
            game.wait_for_window()
            time.sleep(MENU_TAP_SPACING)
            game.tap("Up")
            time.sleep(MENU_TAP_SPACING)
            game.tap("Return")
            self.assertEqual(game.wait_exit(), 0, what)
            return outcome
        finally:
            game.close()
            self.games.remove(game)

    def test_bad_bitmaps_never_crash_or_hang_the_game(self):
        for target in ("form8.bmp", "tlogo8.bmp"):
            for name, content in BAD_BITMAPS.items():
                with self.subTest(file=target, content=name):
                    with open(self.path(target), "wb") as f:
                        f.write(content)
                    self.starts_or_ends_at_once(f"{name} as {target}")
            with open(os.path.join(os.environ["TESSARN_DATA"], target), "rb") as good, \
                    open(self.path(target), "wb") as f:
                f.write(good.read())

    def test_a_directory_in_place_of_the_record(self):
        os.mkdir(self.path("hs.txt"))
        self.assertEqual(self.starts_or_ends_at_once("a directory as hs.txt"), "window")
        self.assertTrue(os.path.isdir(self.path("hs.txt")))

    @not_under_wine("the Wine prefix belongs to root; no other user can start the game through it")
    def test_a_working_directory_that_cannot_be_written(self):
        if os.geteuid() != 0:
            os.chmod(self.workdir, 0o555)
            user = None
        else:
            user = pwd.getpwnam("nobody").pw_uid
        game = self.start(user=user)
        self.start_game(game, 0)
        game.tap("p")
        time.sleep(0.3)
        game.tap("Escape")
        self.wait_for_selection(game, 0)
        self.assertEqual(self.leave_through_exit(game), 0)
        self.assertEqual(sorted(os.listdir(self.workdir)), ["form8.bmp", "tlogo8.bmp"])
