"""Under Wine: the Windows build keeps its record however the session ends,
as the Linux build does on its stop signals: the desktop session ending,
and Ctrl+C, which Wine hands to a console program as it comes from the
terminal it was started in."""

import signal
import unittest

from harness import ON_WINE, GameTest


@unittest.skipUnless(ON_WINE, "the endings of a Windows session; the Linux build's are in test_record")
class WindowsEndings(GameTest):
    def assert_left_with_the_record(self, game):
        self.assertEqual(game.wait_exit(), 0)
        self.assertGreaterEqual(self.record()[2], 2, "the pieces landed in the game are in the record")

    def test_the_session_ending_saves_the_record(self):
        game = self.start_game_and_land(2)
        self.wine("wineboot", "--end-session")
        self.assert_left_with_the_record(game)

    def test_ctrl_c_saves_the_record(self):
        game = self.start_game_and_land(2)
        game.process.send_signal(signal.SIGINT)
        self.assert_left_with_the_record(game)
