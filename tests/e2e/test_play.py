import os
import pwd
import time

from harness import DATA, MOVE_TAP_SPACING, GameTest, not_under_wine, read_bmp, wait_for


class Play(GameTest):
    def piece_in_play(self, game):
        """The falling piece, while the stack stays low: the cells above row 18."""
        return {(c, r) for c, r in self.falling_cells(game) if r < 18}

    def a_piece_that_shows_its_turn(self, game):
        """The square and the X look the same turned: drop them for the next piece."""
        for _ in range(10):
            cells = wait_for(lambda: self.piece_in_play(game), what="a piece in play")
            if self.shape(cells) != self.shape({(-r, c) for c, r in cells}):
                return cells
            game.key_down("Down")
            wait_for(lambda: not self.piece_in_play(game), what="the piece to drop")
            game.key_up("Down")
        self.fail("ten pieces in a row looked the same turned")

    def play_one_of_each_key(self, select):
        game = self.start()
        self.start_game(game, select)
        start = self.a_piece_that_shows_its_turn(game)

        game.tap("Left")
        wait_for(lambda: min(c for c, _ in self.piece_in_play(game)) < min(c for c, _ in start),
                 what="a move to the left", seen=lambda: sorted(self.piece_in_play(game)))
        before_turn = self.piece_in_play(game)
        game.tap("Up")
        wait_for(lambda: self.shape(self.piece_in_play(game)) != self.shape(before_turn),
                 what="a turn")

        top = min(r for _, r in self.piece_in_play(game))
        game.key_down("Down")
        try:
            wait_for(lambda: min(r for _, r in self.moving_cells(game) or {(0, 0)}) >= top + 5,
                     what="held Down to push the piece five rows down")
        finally:
            game.key_up("Down")

        game.tap("space")
        wait_for(lambda: self.shows_text_colour(game, game.capture(), 80, 240, 127, 247), what="PAUSED")
        shot = game.capture()
        self.assertEqual(self.index_at(game, shot, 0, 0), 0, "no walls while paused")

        game.tap("p")
        saved = wait_for(self.screenshot, what="the screenshot")
        width, height, palette, rows = saved
        self.assertEqual(palette, read_bmp(os.path.join(DATA, "tlogo8.bmp"))[2])
        self.assertEqual(rows[244][80:128].count(2) > 0, True, "the screenshot shows PAUSED")
        # The paused frame does not change, so the window shows what was saved.
        self.assert_window_shows(game, saved)

        game.tap("space")
        game.wait_for_pixels([(0, 0, 3)], what="the walls after the pause")
        game.tap("p")
        wait_for(lambda: (self.screenshot() or (0, 0, 0, [[0]]))[3][0][0] == 3,
                 what="a screenshot that shows the walls")

        game.tap("Escape")
        self.wait_for_selection(game, select)
        self.assertEqual(self.leave_through_exit(game, select), 0)

    @staticmethod
    def shape(cells):
        left = min(c for c, _ in cells)
        top = min(r for _, r in cells)
        return sorted((c - left, r - top) for c, r in cells)

    def test_a_game_of_four(self):
        self.play_one_of_each_key(0)

    def test_a_game_of_five(self):
        self.play_one_of_each_key(1)

    def test_no_tap_of_left_is_lost(self):
        game = self.start()
        self.start_game(game, 0)

        def leftmost():
            return min(c for c, _ in self.falling_cells(game))

        left = wait_for(lambda: self.falling_cells(game) and leftmost(), what="the first piece")
        for tap in range(20):
            game.tap("Left", hold=0.08)
            # Every tap moves the piece until its leftmost cell reaches column 2,
            # beside the wall. The next comes well after the move.
            if left > 2:
                wait_for(lambda: leftmost() < left,
                         what=f"tap {tap + 1} to move the piece from column {left}",
                         seen=lambda: sorted(self.falling_cells(game)))
                left = leftmost()
            time.sleep(MOVE_TAP_SPACING)
        self.assertEqual(leftmost(), 2, "twenty taps take any piece to the wall")

    def test_a_game_that_lands_pieces_raises_the_record(self):
        game = self.start_game_and_land(2)
        game.tap("Escape")
        self.wait_for_selection(game, 0)
        self.assertEqual(self.leave_through_exit(game), 0)
        score, lines, pieces = self.record()
        self.assertGreaterEqual(pieces, 2)

    @not_under_wine("the Wine prefix belongs to root; no other user can start the game through it")
    def test_a_read_only_record_keeps_its_content(self):
        nobody = pwd.getpwnam("nobody").pw_uid
        with open(self.path("hs.txt"), "w") as f:
            f.write("5 6 7\n")
        os.chmod(self.path("hs.txt"), 0o444)
        game = self.start(user=nobody if os.geteuid() == 0 else None)
        self.assertEqual(self.leave_through_exit(game), 0)
        with open(self.path("hs.txt")) as f:
            self.assertEqual(f.read(), "5 6 7\n")
