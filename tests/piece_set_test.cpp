/*
 * Checks how a piece set picks, keeps, resets and empties its pieces. The draw tests read the
 * coming numbers from the C library generator and then reseed it, so the set meets the very same
 * numbers. Each piece gets its own colour, so its value tells the pieces apart.
 */
#include <cstdlib>

#include "test_support.h"

namespace {

// Numbers the generator will give after srand(seed), taken from the generator
// itself so the test does not depend on the C library's sequence.
std::vector<int> upcoming_draws(const unsigned int seed, const int n) {
    // The numbers are read here and the generator is seeded again below, so the set's draws repeat
    // exactly this sequence.
    std::srand(seed);
    std::vector<int> draws;
    for (int i = 0; i < n; i++)
        draws.push_back(std::rand());
    std::srand(seed);
    return draws;
}

// The piece is made with new and handed to the set; its colour marks it among the others.
piece *add_numbered(piece_set &set, const int colour) {
    piece *p = new piece();
    p->set_color(colour);
    set.add_piece(p);
    return p;
}

TEST(piece_set, an_empty_set_draws_nothing_and_gives_null) {
    const type4_pieces set;
    const std::vector<int> draws = upcoming_draws(7, 1);
    EXPECT_EQ(set.return_random(), nullptr);
    EXPECT_EQ(std::rand(), draws[0]) << "the empty set must not take a number";
}

TEST(piece_set, each_draw_takes_one_number_modulo_the_size) {
    type5_pieces set;
    std::vector<piece *> added;
    for (int i = 0; i < 7; i++)
        added.push_back(add_numbered(set, i));
    EXPECT_EQ(set.how_many_pieces(), 7u);
    const std::vector<int> draws = upcoming_draws(12345, 50);
    // With 7 pieces, a draw of r gives the piece added at position r % 7, one number taken per
    // draw.
    for (const int r : draws)
        ASSERT_EQ(set.return_random(), added[static_cast<unsigned>(r) % 7u]);
}

TEST(piece_set, a_set_of_one_always_gives_that_piece_and_draws_each_time) {
    type4_pieces set;
    piece *only = add_numbered(set, 4);
    const std::vector<int> draws = upcoming_draws(3, 4);
    EXPECT_EQ(set.return_random(), only);
    EXPECT_EQ(set.return_random(), only);
    // After two draws the third number is still unused, so each draw took exactly one, even with a
    // single piece.
    EXPECT_EQ(std::rand(), draws[2]);
}

TEST(piece_set, pieces_are_kept_in_the_order_added) {
    type4_pieces set;
    piece *first = add_numbered(set, 4);
    piece *second = add_numbered(set, 6);
    EXPECT_EQ(set.get_piece(0), first);
    EXPECT_EQ(set.get_piece(1), second);
    EXPECT_EQ(set.get_piece(2), nullptr);
}

TEST(piece_set, reset_returns_every_piece_to_spawn_keeping_turn_and_colour) {
    type5_pieces set;
    piece *p = add_numbered(set, 18);
    p->set_grid_spot(4, 2, 1);
    p->rotate();
    p->move(3, 12);
    piece *q = add_numbered(set, 20);
    q->move(-1, 4);
    set.reset();
    for (const piece *each : {p, q}) {
        EXPECT_EQ(each->get_x(), 5);
        EXPECT_EQ(each->get_y(), 0);
    }
    // A turn moves spot (4, 2) to (2, 0), so finding it there after reset shows the turn was kept.
    EXPECT_EQ(p->get_grid_spot(2, 0), 1) << "the turn stays";
    EXPECT_EQ(p->get_value(), 18);
}

TEST(piece_set, clear_empties_the_set) {
    type4_pieces set;
    add_numbered(set, 4);
    add_numbered(set, 6);
    set.clear();
    EXPECT_EQ(set.how_many_pieces(), 0u);
    EXPECT_EQ(set.return_random(), nullptr);
}

}  // namespace
