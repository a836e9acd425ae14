"""The game as a package installed it, its launcher in TESSARN_BIN, played
as a player would: Debian's own test of the installed package
(debian/tests/play) runs this."""

import os

from harness import BIN, GameTest


class Installed(GameTest):
    def test_plays_and_keeps_the_record_in_the_players_own_directory(self):
        self.assertTrue(os.access(BIN, os.X_OK), f"{BIN} is installed")
        score, lines, pieces = self.play_as_a_player(BIN)
        self.assertGreaterEqual(pieces, 1, "the landed piece is in the record")
