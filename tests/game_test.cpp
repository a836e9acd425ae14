#include <cstdlib>

#include "test_support.h"

namespace {

constexpr int straight_four = 2;  // index in the 4-cell set
constexpr int square = 4;
constexpr int straight_five = 2;  // index in the 5-cell set

class game_rules : public ::testing::Test {
protected:
    void SetUp() override { start_game(gm, 4); }

    piece *catalogue_piece(const int type, const int index) {
        return game_test_access::set_of(gm, type).get_piece(static_cast<unsigned>(index));
    }
    // Makes p the falling piece with its grid's top-left spot on (x, y).
    piece *falling(piece *p, const int x, const int y, piece *next = nullptr) {
        p->reset();
        p->move(x - piece::spawn_x, y - piece::spawn_y);
        game_test_access::set_pieces(gm, p, next != nullptr ? next : catalogue_piece(4, square));
        return p;
    }
    // The straight five standing in board column 4 with its foot on row 27,
    // over n rows that it completes when it lands.
    piece *straight_five_completing(const int n) {
        for (int r = 0; r < n; r++)
            paint_well(the_board(), 27 - r, {"##.#######"});
        return falling(catalogue_piece(5, straight_five), 2, 23);
    }
    board &the_board() { return game_test_access::board_of(gm); }

    game gm;
};

struct landing_case {
    int rows_removed;
    int points;
};

void PrintTo(const landing_case &c, std::ostream *os) {
    *os << c.rows_removed << " rows";
}

class game_scoring : public game_rules, public ::testing::WithParamInterface<landing_case> {};

TEST_P(game_scoring, a_landing_scores_ten_times_the_rows_squared) {
    const landing_case c = GetParam();
    straight_five_completing(c.rows_removed);
    gm.game_step();
    EXPECT_EQ(gm.get_score(), c.points);
    EXPECT_EQ(gm.get_lines(), c.rows_removed);
    EXPECT_EQ(gm.get_pieces(), 1);
    EXPECT_EQ(gm.get_high_score(), c.points);
}

INSTANTIATE_TEST_SUITE_P(rows, game_scoring,
                         ::testing::Values(landing_case{0, 0}, landing_case{1, 10}, landing_case{2, 40},
                                           landing_case{3, 90}, landing_case{4, 160}, landing_case{5, 250}));

struct level_case {
    int lines_before;
    int level_before;
    int rows_removed;
    int level_after;
};

void PrintTo(const level_case &c, std::ostream *os) {
    *os << c.lines_before << " lines at level " << c.level_before << " + " << c.rows_removed;
}

class game_levels : public game_rules, public ::testing::WithParamInterface<level_case> {};

TEST_P(game_levels, the_level_follows_whole_tens_of_lines_up_to_ten) {
    const level_case c = GetParam();
    game_test_access::set_progress(gm, c.lines_before, c.level_before);
    straight_five_completing(c.rows_removed);
    gm.game_step();
    EXPECT_EQ(gm.get_lines(), c.lines_before + c.rows_removed);
    EXPECT_EQ(gm.get_level(), c.level_after);
}

INSTANTIATE_TEST_SUITE_P(lines, game_levels,
                         ::testing::Values(level_case{8, 0, 1, 0},      // 9 lines
                                           level_case{9, 0, 1, 1},      // 9 -> 10
                                           level_case{7, 0, 4, 1},      // 7 -> 11
                                           level_case{19, 1, 1, 2},     // 19 -> 20
                                           level_case{99, 9, 1, 10},    // 99 -> 100
                                           level_case{109, 10, 1, 10},  // 109 -> 110
                                           level_case{150, 10, 5, 10},  // far past 110
                                           level_case{35, 0, 0, 1}));   // one level a landing at most

TEST_F(game_rules, a_step_that_only_moves_changes_no_counter) {
    game_test_access::set_progress(gm, 9, 0);
    const piece *p = gm.get_current_piece();
    gm.game_step();
    EXPECT_EQ(p->get_y(), 1);
    EXPECT_EQ(gm.get_level(), 0);
    EXPECT_EQ(gm.get_pieces(), 0);
}

TEST_F(game_rules, a_paused_step_changes_nothing) {
    game_test_access::set_counters(gm, 500, 3, 0, 7);
    gm.change_pause_state();
    ASSERT_TRUE(gm.is_paused());
    const piece *p = gm.get_current_piece();
    gm.game_step();
    EXPECT_EQ(p->get_y(), 0);
    EXPECT_EQ(gm.get_high_score(), 0) << "no best-ever update while paused";
    gm.change_pause_state();
    gm.game_step();
    EXPECT_EQ(p->get_y(), 1);
    EXPECT_EQ(gm.get_high_score(), 500);
    EXPECT_EQ(gm.get_high_lines(), 3);
    EXPECT_EQ(gm.get_high_pieces(), 7);
}

TEST_F(game_rules, game_over_is_noticed_the_step_after_the_landing_that_reaches_row_1) {
    paint_well(the_board(), 5, {"..#......."});
    piece *five = falling(catalogue_piece(5, straight_five), 2, 0);
    gm.game_step();
    EXPECT_EQ(gm.get_pieces(), 1) << "the landing completes in full";
    EXPECT_FALSE(gm.is_game_over());
    EXPECT_EQ(the_board().get_board_spot(4, 1), five->get_value());
    gm.change_pause_state();
    gm.game_step();
    EXPECT_TRUE(gm.is_game_over()) << "tested before the pause";
}

TEST_F(game_rules, after_game_over_steps_change_nothing_but_moves_and_turns_work) {
    the_board().set_board_spot(11, 1, 4);
    gm.game_step();
    ASSERT_TRUE(gm.is_game_over());
    piece *p = falling(catalogue_piece(4, straight_four), 5, 3);
    gm.change_pause_state();
    gm.change_pause_state();
    gm.game_step();
    EXPECT_EQ(p->get_y(), 3);
    EXPECT_EQ(gm.get_high_pieces(), 0);
    EXPECT_TRUE(gm.try_move(1, 0));
    EXPECT_EQ(p->get_x(), 6);
    const auto before = picture_of(*p);
    gm.rotate_current_piece();
    EXPECT_NE(picture_of(*p), before);
}

TEST_F(game_rules, moves_and_turns_work_while_paused) {
    piece *p = falling(catalogue_piece(4, straight_four), 5, 3);
    gm.change_pause_state();
    EXPECT_TRUE(gm.try_move(0, 1));
    EXPECT_EQ(p->get_y(), 4);
    const auto before = picture_of(*p);
    gm.rotate_current_piece();
    EXPECT_NE(picture_of(*p), before);
}

TEST_F(game_rules, a_move_into_a_wall_is_undone) {
    piece *p = falling(catalogue_piece(4, straight_four), 0, 3);  // column 2, against the wall
    EXPECT_FALSE(gm.try_move(-1, 0));
    EXPECT_EQ(p->get_x(), 0);
    EXPECT_EQ(p->get_y(), 3);
    EXPECT_TRUE(gm.try_move(1, 0));
    EXPECT_EQ(p->get_x(), 1);
}

TEST_F(game_rules, a_refused_turn_leaves_the_grid_as_it_was) {
    struct blocker {
        const char *name;
        int piece_x;
        int cell_x;  // a landed cell in the turned piece's row, or none
    };
    for (const blocker &c : {blocker{"wall", 0, -1}, blocker{"landed cell", 5, 9}}) {
        the_board().reset();
        if (c.cell_x >= 0)
            the_board().set_board_spot(c.cell_x, 5, 8);
        piece *p = falling(catalogue_piece(4, straight_four), c.piece_x, 3);
        const auto before = picture_of(*p);
        gm.rotate_current_piece();
        EXPECT_EQ(picture_of(*p), before) << c.name;
        EXPECT_EQ(p->get_x(), c.piece_x) << c.name;
    }
}

TEST_F(game_rules, spots_that_would_leave_the_board_block) {
    // The straight five standing with its top two spots above the board:
    // one more row up would put a third spot where there is no cell.
    piece *p = falling(catalogue_piece(5, straight_five), 3, -2);
    EXPECT_FALSE(gm.try_move(0, -1));
    EXPECT_EQ(p->get_y(), -2);
}

TEST_F(game_rules, a_failed_move_down_in_a_step_lands_the_piece) {
    piece *p = falling(catalogue_piece(4, square), 5, 24);  // square on rows 26 and 27
    piece *next = catalogue_piece(4, 0);
    game_test_access::set_pieces(gm, p, next);
    gm.game_step();
    EXPECT_EQ(the_board().get_board_spot(7, 27), 12);
    EXPECT_EQ(the_board().get_board_spot(8, 26), 12);
    EXPECT_EQ(gm.get_current_piece(), next);
    EXPECT_EQ(next->get_x(), 5);
    EXPECT_EQ(next->get_y(), 0);
}

TEST_F(game_rules, pieces_are_drawn_current_first_then_next_after_each_landing) {
    std::srand(99);
    const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
    std::srand(99);
    gm.set_type(5);
    gm.reset();
    piece_set &set = game_test_access::set_of(gm, 5);
    EXPECT_EQ(gm.get_current_piece(), set.get_piece(static_cast<unsigned>(r1) % 17u));
    EXPECT_EQ(gm.get_next_piece(), set.get_piece(static_cast<unsigned>(r2) % 17u));
    const piece *next = gm.get_next_piece();
    while (gm.get_pieces() == 0)
        gm.game_step();
    EXPECT_EQ(gm.get_current_piece(), next);
    EXPECT_EQ(gm.get_next_piece(), set.get_piece(static_cast<unsigned>(r3) % 17u));
}

TEST_F(game_rules, any_type_but_five_plays_the_four_cell_pieces) {
    for (const int type : {4, 3, 0}) {
        start_game(gm, type);
        piece_set &four = game_test_access::set_of(gm, 4);
        bool found = false;
        for (unsigned i = 0; i < four.how_many_pieces(); i++)
            found = found || four.get_piece(i) == gm.get_current_piece();
        EXPECT_TRUE(found) << "type " << type;
    }
}

TEST_F(game_rules, the_same_piece_as_current_and_next_turns_together_and_falls_again_as_landed) {
    piece *p = falling(catalogue_piece(4, 5), 5, 20);
    game_test_access::set_pieces(gm, p, p);
    gm.rotate_current_piece();
    const auto turned = picture_of(*gm.get_next_piece());
    EXPECT_EQ(picture_of(*p), turned);
    while (gm.get_pieces() == 0)
        gm.game_step();
    EXPECT_EQ(gm.get_current_piece(), p);
    EXPECT_EQ(p->get_y(), 0);
    EXPECT_EQ(picture_of(*p), turned);
}

TEST_F(game_rules, orientation_is_kept_across_games) {
    start_game(gm, 4, 5);
    piece *p = const_cast<piece *>(gm.get_current_piece());
    gm.rotate_current_piece();
    const auto turned = picture_of(*p);
    start_game(gm, 4, 6);
    EXPECT_EQ(picture_of(*p), turned);
    EXPECT_EQ(p->get_y(), 0);
}

TEST_F(game_rules, reset_clears_the_game_but_keeps_the_record_and_type) {
    game_test_access::set_counters(gm, 90, 9, 0, 12);
    gm.update_high();
    gm.change_pause_state();
    the_board().set_board_spot(5, 1, 4);
    gm.game_step();
    gm.set_type(5);
    gm.reset();
    EXPECT_EQ(gm.get_score(), 0);
    EXPECT_EQ(gm.get_lines(), 0);
    EXPECT_EQ(gm.get_level(), 0);
    EXPECT_EQ(gm.get_pieces(), 0);
    EXPECT_FALSE(gm.is_paused());
    EXPECT_FALSE(gm.is_game_over());
    EXPECT_EQ(the_board().get_board_spot(5, 1), 0);
    EXPECT_EQ(gm.get_high_score(), 90);
    EXPECT_EQ(gm.get_high_lines(), 9);
    EXPECT_EQ(gm.get_high_pieces(), 12);
    EXPECT_EQ(game_test_access::get_type(gm), 5);
}

TEST_F(game_rules, the_best_ever_fields_rise_each_on_its_own) {
    game_test_access::set_counters(gm, 300, 2, 0, 40);
    gm.update_high();
    game_test_access::set_counters(gm, 100, 8, 0, 10);
    gm.update_high();
    EXPECT_EQ(gm.get_high_score(), 300);
    EXPECT_EQ(gm.get_high_lines(), 8);
    EXPECT_EQ(gm.get_high_pieces(), 40);
}

}  // namespace
