#include "test_support.h"

namespace {

bool is_wall_cell(const int x, const int y) {
    return x < 2 || x > 11 || y > 27;
}

void expect_fresh(const board &b) {
    for (int x = 0; x < board::columns; x++)
        for (int y = 0; y < board::rows; y++)
            ASSERT_EQ(b.get_board_spot(x, y), is_wall_cell(x, y) ? 2 : 0) << "cell " << x << "," << y;
}

void expect_walls_intact(const board &b) {
    for (int y = 0; y < board::rows; y++)
        for (const int x : {0, 1, 12, 13})
            ASSERT_EQ(b.get_board_spot(x, y), 2) << "wall " << x << "," << y;
    for (int x = 0; x < board::columns; x++)
        for (const int y : {28, 29})
            ASSERT_EQ(b.get_board_spot(x, y), 2) << "floor " << x << "," << y;
}

TEST(board, a_fresh_board_is_a_walled_empty_well) {
    const board b;
    EXPECT_EQ(b.get_width(), 14);
    EXPECT_EQ(b.get_height(), 30);
    expect_fresh(b);
}

TEST(board, reset_after_play_gives_a_fresh_board) {
    board b;
    for (int x = 0; x < board::columns; x++)
        for (int y = 0; y < board::rows; y++)
            b.set_board_spot(x, y, 36);
    b.reset();
    expect_fresh(b);
}

TEST(board, clear_empties_the_board) {
    board b;
    b.clear();
    EXPECT_EQ(b.get_width(), 0);
    EXPECT_EQ(b.get_height(), 0);
    b.reset();
    expect_fresh(b);
}

TEST(board, cells_off_the_board_read_as_wall_and_ignore_writes) {
    board b;
    for (const auto &[x, y] : {std::pair{-1, 5}, {14, 5}, {5, -1}, {5, 30}, {-100, -100}, {1000, 1000}}) {
        EXPECT_EQ(b.get_board_spot(x, y), board::wall) << x << "," << y;
        b.set_board_spot(x, y, 9);
    }
    expect_fresh(b);
}

TEST(board, remove_lines_without_a_full_row_changes_nothing) {
    board b;
    paint_well(b, 25, {"#.........", "#########.", "##.#######"});
    const auto before = cells_of(b);
    EXPECT_EQ(b.remove_lines(), 0);
    EXPECT_EQ(cells_of(b), before);
}

TEST(board, adjacent_full_rows_go_and_everything_above_drops_two) {
    board b;
    paint_well(b, 1, {"...#......", "....#....."});
    paint_well(b, 20, {"#.........", ".#........", "..#.......", "...#......", "....#.....", "#.#.#.#.#.",
                       "##########", "##########"});
    const auto before = cells_of(b);
    EXPECT_EQ(b.remove_lines(), 2);
    for (int r = 3; r <= 27; r++)
        for (int x = 0; x < board::columns; x++)
            ASSERT_EQ(b.get_board_spot(x, r), before[x][r - 2]) << "row " << r;
    EXPECT_EQ(well_row(b, 2), "...#......");
    EXPECT_EQ(well_row(b, 1), "...#......");
    expect_walls_intact(b);
}

TEST(board, rows_apart_are_both_removed_in_one_call) {
    board b;
    paint_well(b, 24, {"#.........", "##########", ".#........", "##########"});
    EXPECT_EQ(b.remove_lines(), 2);
    EXPECT_EQ(well_row(b, 27), ".#........");
    EXPECT_EQ(well_row(b, 26), "#.........");
    EXPECT_EQ(well_row(b, 25), "..........");
    expect_walls_intact(b);
}

TEST(board, any_non_zero_values_fill_a_row_even_the_wall_value) {
    board b;
    paint_well(b, 27, {"##########"}, board::wall);
    b.set_board_spot(2, 27, 36);
    EXPECT_EQ(b.remove_lines(), 1);
    EXPECT_EQ(well_row(b, 27), "..........");
    expect_walls_intact(b);
}

TEST(board, five_full_rows_are_all_removed) {
    board b;
    paint_well(b, 22, {"#.........", "##########", "##########", "##########", "##########", "##########"});
    EXPECT_EQ(b.remove_lines(), 5);
    EXPECT_EQ(well_row(b, 27), "#.........");
    expect_walls_intact(b);
}

TEST(board, cells_in_row_1_stay_and_are_copied_down_by_a_removal) {
    board b;
    paint_well(b, 0, {"#########.", "..##......"});
    paint_well(b, 27, {"##########"});
    const std::string row0 = well_row(b, 0);
    EXPECT_EQ(b.remove_lines(), 1);
    EXPECT_EQ(well_row(b, 0), row0);
    EXPECT_EQ(well_row(b, 1), "..##......");
    EXPECT_EQ(well_row(b, 2), "..##......");
    EXPECT_TRUE(b.is_game_over());
    expect_walls_intact(b);
}

TEST(board, drop_piece_writes_the_colour_under_filled_spots_only) {
    board b;
    const piece square = piece_from({".....", ".....", "..##.", "..##.", "....."}, 12);
    b.drop_piece(square);
    auto expected = cells_of(board{});
    for (const auto &[x, y] : {std::pair{7, 2}, {8, 2}, {7, 3}, {8, 3}})
        expected[x][y] = 12;
    EXPECT_EQ(cells_of(b), expected);
}

TEST(board, drop_piece_overwrites_occupied_cells) {
    board b;
    paint_well(b, 2, {"#####.....", "#####....."}, 30);
    b.drop_piece(piece_from({".....", ".....", "..##.", "..##.", "....."}, 12));
    EXPECT_EQ(b.get_board_spot(7, 2), 12);
    EXPECT_EQ(b.get_board_spot(6, 2), 30);
}

TEST(board, drop_piece_leaves_out_spots_off_the_board) {
    board b;
    piece p = piece_from({"#####", ".....", ".....", ".....", "#####"}, 20);
    p.move(-7, 27);  // grid over columns -2 to 2, rows 27 to 31
    b.drop_piece(p);
    EXPECT_EQ(b.get_board_spot(0, 27), 20);
    EXPECT_EQ(b.get_board_spot(2, 27), 20);
    EXPECT_EQ(b.get_board_spot(2, 28), 2);
    EXPECT_EQ(b.get_board_spot(3, 27), 0);
}

TEST(board, game_over_only_for_row_1_between_the_walls) {
    board b;
    EXPECT_FALSE(b.is_game_over());
    paint_well(b, 0, {"##########"});
    EXPECT_FALSE(b.is_game_over()) << "row 0 does not count";
    for (int x = 2; x <= 11; x++) {
        board one;
        one.set_board_spot(x, 1, 4);
        EXPECT_TRUE(one.is_game_over()) << "column " << x;
    }
}

}  // namespace
