import os
import subprocess

from harness import DEADLINE, LINE_END, GameTest, game_command, not_under_wine


class Menu(GameTest):
    def test_down_and_up_step_and_wrap(self):
        game = self.start()
        self.wait_for_selection(game, 0)
        for select in (1, 2, 3, 0):
            self.step_menu(game, "Down", select)
        for select in (3, 2):
            self.step_menu(game, "Up", select)

    def test_help_stays_until_escape(self):
        game = self.start()
        self.open_help(game)
        shot = game.capture()
        self.assertEqual(self.index_at(game, shot, *self.bar(2)), 0, "no menu bar on the help screen")
        # Were the help to close on Down or Enter, the menu would then act on
        # them: a step to "Exit Tessarn", or the game ending.
        game.tap("Down")
        game.tap("Return")
        self.assertTrue(self.shows_help(game))
        game.tap("Escape")
        self.wait_for_selection(game, 2)
        self.assertIsNone(game.process.poll(), "the game goes on")

    def test_no_tap_is_lost(self):
        game = self.start()
        self.wait_for_selection(game, 0)
        for tap in range(1, 21):
            self.step_menu(game, "Down", tap % 4)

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
