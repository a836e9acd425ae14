/*
 * Checks a piece's five-by-five grid on its own: the spawn place, edge reads and writes, turns
 * about the centre spot, reset and copying. Pictures are rows of '#' for a set spot and '.' for an
 * empty one, turned into pieces by piece_from and read back by picture_of.
 */
#include "test_support.h"

namespace {

using picture = std::vector<std::string>;

TEST(piece, starts_five_by_five_at_the_spawn_position) {
    const piece p;
    EXPECT_EQ(p.get_width(), 5);
    EXPECT_EQ(p.get_height(), 5);
    EXPECT_EQ(p.get_x(), 5);
    EXPECT_EQ(p.get_y(), 0);
}

TEST(piece, spots_off_the_grid_read_minus_one_and_ignore_writes) {
    piece p = piece_from({"#....", ".....", ".....", ".....", "....#"});
    // Each of these spots lies one step off a different edge, so every edge is checked for the -1
    // read and the ignored write.
    for (const auto &[x, y] : {std::pair{-1, 0}, {5, 0}, {0, -1}, {0, 5}}) {
        EXPECT_EQ(p.get_grid_spot(x, y), -1) << x << "," << y;
        p.set_grid_spot(x, y, 1);
    }
    EXPECT_EQ(p.get_grid_spot(0, 0), 1);
    EXPECT_EQ(p.get_grid_spot(4, 4), 1);
    EXPECT_EQ(picture_of(p), (picture{"#....", ".....", ".....", ".....", "....#"}));
}

// Single spots show the direction of each turn and that it is about (2, 2).
struct turn_case {
    const char *name;
    picture before;
    picture after_rotate;
    picture after_reverse_rotate;
};

void PrintTo(const turn_case &c, std::ostream *os) {
    *os << c.name;
}

class piece_turns : public ::testing::TestWithParam<turn_case> {};

piece from_picture(const picture &rows) {
    return piece_from({rows[0].c_str(), rows[1].c_str(), rows[2].c_str(), rows[3].c_str(), rows[4].c_str()});
}

// With y counting down, rotate sends (x, y) to (y, 4 - x) and reverse_rotate sends it to (4 - y,
// x). For example, (4, 2) goes to (2, 0) and to (2, 4) respectively, and (0, 0) goes to (0, 4) and
// (4, 0).
TEST_P(piece_turns, rotate_is_counter_clockwise_and_reverse_rotate_clockwise) {
    const turn_case &c = GetParam();
    piece turned = from_picture(c.before);
    turned.rotate();
    EXPECT_EQ(picture_of(turned), c.after_rotate);
    piece reversed = from_picture(c.before);
    reversed.reverse_rotate();
    EXPECT_EQ(picture_of(reversed), c.after_reverse_rotate);
}

INSTANTIATE_TEST_SUITE_P(
    spots, piece_turns,
    ::testing::Values(
        turn_case{"right_of_centre",
                  {".....", ".....", "....#", ".....", "....."},
                  {"..#..", ".....", ".....", ".....", "....."},
                  {".....", ".....", ".....", ".....", "..#.."}},
        turn_case{"top_left_corner",
                  {"#....", ".....", ".....", ".....", "....."},
                  {".....", ".....", ".....", ".....", "#...."},
                  {"....#", ".....", ".....", ".....", "....."}},
        turn_case{"centre_stays",
                  {".....", ".....", "..#..", ".....", "....."},
                  {".....", ".....", "..#..", ".....", "....."},
                  {".....", ".....", "..#..", ".....", "....."}},
        turn_case{"straight_four",
                  {".....", "..#..", "..#..", "..#..", "..#.."},
                  {".....", ".....", ".####", ".....", "....."},
                  {".....", ".....", "####.", ".....", "....."}}),
    [](const ::testing::TestParamInfo<turn_case> &info) { return std::string(info.param.name); });

// A two-by-two block does not have the centre spot at its own middle, so each turn shifts it. Only
// after four turns is it back where it started.
TEST(piece, square_circles_a_small_square_as_it_turns) {
    piece square = piece_from({".....", ".....", "..##.", "..##.", "....."});
    const picture expected[] = {
        {".....", "..##.", "..##.", ".....", "....."},
        {".....", ".##..", ".##..", ".....", "....."},
        {".....", ".....", ".##..", ".##..", "....."},
        {".....", ".....", "..##.", "..##.", "....."},
    };
    for (const picture &after : expected) {
        square.rotate();
        EXPECT_EQ(picture_of(square), after);
    }
}

// Two turns send (x, y) to (4 - x, 4 - y), so the column in rows 1 to 4 lands in rows 0 to 3.
TEST(piece, straight_four_turned_twice_moves_up_a_spot) {
    piece straight = piece_from({".....", "..#..", "..#..", "..#..", "..#.."});
    straight.rotate();
    straight.rotate();
    EXPECT_EQ(picture_of(straight), (picture{"..#..", "..#..", "..#..", "..#..", "....."}));
}

TEST(piece, a_turn_and_its_reverse_restore_everything) {
    const piece original = piece_from({".#...", ".##..", "..#..", "...##", "#...."}, 22);
    for (const bool rotate_first : {true, false}) {
        piece p = original;
        // Moving is relative: from the spawn column 5, a move of -3 puts the piece at column 2,
        // and the turns must leave that place alone.
        p.move(-3, 7);
        if (rotate_first) {
            p.rotate();
            p.reverse_rotate();
        } else {
            p.reverse_rotate();
            p.rotate();
        }
        EXPECT_EQ(picture_of(p), picture_of(original));
        EXPECT_EQ(p.get_x(), 2);
        EXPECT_EQ(p.get_y(), 7);
        EXPECT_EQ(p.get_value(), 22);
    }
    piece four_turns = original;
    for (int i = 0; i < 4; i++)
        four_turns.rotate();
    EXPECT_EQ(picture_of(four_turns), picture_of(original));
}

// Reset puts the piece back at (5, 0) but keeps both its turned grid and its value.
TEST(piece, reset_restores_the_place_but_keeps_the_turn_and_colour) {
    piece p = piece_from({".....", "..#..", "..#..", "..##.", "....."}, 14);
    p.rotate();
    p.move(-2, 9);
    const picture turned = picture_of(p);
    p.reset();
    EXPECT_EQ(p.get_x(), 5);
    EXPECT_EQ(p.get_y(), 0);
    EXPECT_EQ(picture_of(p), turned);
    EXPECT_EQ(p.get_value(), 14);
}

// Turning the original leaves the copy unchanged, and writing or moving the copy leaves the
// original's grid spot and place unchanged.
TEST(piece, a_copy_is_independent_of_the_original) {
    piece original = piece_from({".....", "..#..", "..#..", "..##.", "....."});
    piece copy = original;
    original.rotate();
    EXPECT_EQ(picture_of(copy), (picture{".....", "..#..", "..#..", "..##.", "....."}));
    copy.set_grid_spot(0, 0, 1);
    copy.move(1, 1);
    EXPECT_EQ(original.get_grid_spot(0, 0), 0);
    EXPECT_EQ(original.get_x(), 5);
}

}  // namespace
