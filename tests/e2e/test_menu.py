import os
import subprocess

from harness import DEADLINE, HELP_ENTRY, LINE_END, GameTest, game_command, not_under_wine, wait_for


class Menu(GameTest):
    def test_down_and_up_step_and_wrap(self):
        game = self.start()
        # Each press goes on until the bar moves, and shows every step it made.
        self.assertEqual(self.step_menu(game, "Down", until=3), 3)
        self.assertEqual(self.step_menu(game, "Down", until=0), 0, "Down wraps from the last entry to the first")
        self.assertEqual(self.step_menu(game, "Up", until=3), 3, "Up wraps from the first entry to the last")
        self.assertEqual(self.step_menu(game, "Up", until=2), 2)

    def test_help_stays_until_escape(self):
        game = self.start()
        self.open_help(game)
        self.assertIsNone(self.selection(game), "no menu bar on the help screen")
        # Were the help to close on Down or Enter, the menu would then act on
        # them: a step to "Exit Tessarn", or the game ending. Both are held
        # until the X server has them down, and let go before Escape.
        game.key_down("Down")
        game.key_down("Return")
        try:
            wait_for(lambda: game.keys_down("Down", "Return"), what="Down and Enter held")
            self.assertTrue(self.shows_help(game))
        finally:
            game.key_up("Return")
            game.key_up("Down")
        self.assertTrue(self.shows_help(game))
        self.back_to_menu(game, HELP_ENTRY)
        self.assertIsNone(game.process.poll(), "the game goes on")

    def test_no_press_is_lost(self):
        game = self.start()
        current = 0
        for press in range(20):
            after = self.step_menu(game, "Down")
            self.assertNotEqual(after, current, f"press {press + 1} moved the bar")
            current = after

    def test_exit_writes_a_fresh_record(self):
        game = self.start()
        self.assertEqual(self.leave_through_exit(game), 0)
        with open(self.path("hs.txt"), "rb") as f:
            self.assertEqual(f.read(), b"0 0 0" + LINE_END)

    def test_a_missing_bitmap_ends_at_once_writing_nothing(self):
        for missing in ("form8.bmp", "tlogo8.bmp"):
            os.rename(self.path(missing), self.path(missing + ".away"))
            before = sorted(os.listdir(self.workdir))
            game = self.start(wait=False)
            # A game that went on to its menu would never end by itself.
            self.assertEqual(game.wait_exit(), 0)
            self.assertEqual(sorted(os.listdir(self.workdir)), before, f"nothing written without {missing}")
            os.rename(self.path(missing + ".away"), self.path(missing))

    @not_under_wine("Wine itself needs the display")
    def test_no_display_ends_normally(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        with open(self.path("hs.txt"), "w") as f:
            f.write("1 2 3\n")
        result = subprocess.run(game_command(), cwd=self.workdir, env=env, capture_output=True, timeout=DEADLINE)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"")
        with open(self.path("hs.txt")) as f:
            self.assertEqual(f.read(), "1 2 3\n")
