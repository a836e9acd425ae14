import os
import pwd

from harness import DATA, MOVE_REPEAT, GameTest, not_under_wine, read_bmp, wait_for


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
            game.press("Down", lambda: not self.piece_in_play(game), "the piece dropped")
        self.fail("ten pieces in a row looked the same turned")

    def play_one_of_each_key(self, select):
        game = self.start()
        self.start_game(game, select)
        start = self.a_piece_that_shows_its_turn(game)

        game.press("Left", lambda: min(c for c, _ in self.piece_in_play(game)) < min(c for c, _ in start),
                   "a move to the left", seen=lambda: sorted(self.piece_in_play(game)))
        before_turn = self.piece_in_play(game)
        game.press("Up", lambda: self.shape(self.piece_in_play(game)) != self.shape(before_turn), "a turn")

        top = min(r for _, r in self.piece_in_play(game))
        game.press("Down", lambda: min(r for _, r in self.moving_cells(game) or {(0, 0)}) >= top + 5,
                   "the piece pushed five rows down")

        self.set_paused(game, True)
        self.assertFalse(self.shows_play_screen(game), "no walls while paused")

        saved = game.press("p", self.screenshot, "the screenshot")
        width, height, palette, rows = saved
        self.assertEqual(palette, read_bmp(os.path.join(DATA, "tlogo8.bmp"))[2])
        self.assertEqual(rows[244][80:128].count(2) > 0, True, "the screenshot shows PAUSED")
        # The paused frame does not change, so the window shows what was saved.
        self.assert_window_shows(game, saved)

        self.set_paused(game, False)
        game.press("p", lambda: (self.screenshot() or (0, 0, 0, [[0]]))[3][0][0] == 3,
                   "a screenshot that shows the walls")

        self.back_to_menu(game, select)
        self.assertEqual(self.leave_through_exit(game), 0)

    @staticmethod
    def shape(cells):
        left = min(c for c, _ in cells)
        top = min(r for _, r in cells)
        return sorted((c - left, r - top) for c, r in cells)

    def test_a_game_of_four(self):
        self.play_one_of_each_key(0)

    def test_a_game_of_five(self):
        self.play_one_of_each_key(1)

    def test_no_press_of_left_is_lost(self):
        """Each press of Left is held until the piece moves; a held key
        moves it again and again, and every move seen is one column."""
        game = self.start()
        self.start_game(game, 0)

        def leftmost():
            cells = self.moving_cells(game)
            return min(c for c, _ in cells) if cells else None

        left = wait_for(leftmost, what="the first piece")
        presses = 0
        while left > 2:
            before = left
            left = self.hold_and_count_steps(game, "Left", leftmost, lambda a, b: a - b, lambda c: c < before,
                                             MOVE_REPEAT, f"a move from column {before}")
            presses += 1
        self.assertGreater(presses, 0, "the piece started away from the wall")
        self.assertEqual(wait_for(leftmost, what="the piece"), 2, "the piece rests beside the wall")

    def test_a_game_that_lands_pieces_raises_the_record(self):
        game = self.start_game_and_land(2)
        self.back_to_menu(game)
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
