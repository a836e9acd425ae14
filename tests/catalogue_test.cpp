#include "test_support.h"

#include <set>
#include <utility>

namespace {

using spots = std::set<std::pair<int, int>>;

struct entry {
    int type;
    int index;
    int colour;
    spots filled;
};

// The catalogue as (x, y) lists, written apart from the pictures in the game.
const entry catalogue[] = {
    {4, 0, 4, {{3, 1}, {2, 2}, {3, 2}, {2, 3}}},
    {4, 1, 6, {{2, 1}, {3, 1}, {2, 2}, {2, 3}}},
    {4, 2, 8, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
    {4, 3, 10, {{2, 1}, {2, 2}, {3, 2}, {3, 3}}},
    {4, 4, 12, {{2, 2}, {3, 2}, {2, 3}, {3, 3}}},
    {4, 5, 14, {{1, 1}, {2, 1}, {2, 2}, {2, 3}}},
    {4, 6, 16, {{2, 1}, {2, 2}, {3, 2}, {2, 3}}},
    {5, 0, 4, {{3, 1}, {2, 2}, {3, 2}, {2, 3}, {3, 3}}},
    {5, 1, 6, {{2, 1}, {2, 2}, {3, 2}, {2, 3}, {3, 3}}},
    {5, 2, 2, {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}},
    {5, 3, 10, {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}}},
    {5, 4, 12, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {1, 3}}},
    {5, 5, 14, {{1, 1}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}},
    {5, 6, 16, {{2, 1}, {3, 1}, {2, 2}, {2, 3}, {2, 4}}},
    {5, 7, 18, {{1, 1}, {2, 1}, {2, 2}, {2, 3}, {3, 3}}},
    {5, 8, 20, {{2, 1}, {3, 1}, {2, 2}, {1, 3}, {2, 3}}},
    {5, 9, 22, {{2, 1}, {1, 2}, {2, 2}, {1, 3}, {1, 4}}},
    {5, 10, 24, {{2, 1}, {2, 2}, {1, 3}, {2, 3}, {1, 4}}},
    {5, 11, 26, {{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}},
    {5, 12, 28, {{2, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}}},
    {5, 13, 30, {{2, 1}, {1, 2}, {2, 2}, {3, 2}, {3, 3}}},
    {5, 14, 32, {{2, 1}, {2, 2}, {1, 3}, {2, 3}, {2, 4}}},
    {5, 15, 34, {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {1, 4}}},
    {5, 16, 36, {{2, 1}, {2, 2}, {1, 3}, {2, 3}, {3, 3}}},
};

void PrintTo(const entry &e, std::ostream *os) {
    *os << "type " << e.type << " index " << e.index;
}

class catalogue_entries : public ::testing::TestWithParam<entry> {};

TEST_P(catalogue_entries, has_its_shape_and_colour_at_spawn) {
    const entry &e = GetParam();
    game gm;
    gm.load_pieces();
    const piece *p = game_test_access::set_of(gm, e.type).get_piece(static_cast<unsigned>(e.index));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->get_value(), e.colour);
    EXPECT_EQ(p->get_width(), 5);
    EXPECT_EQ(p->get_height(), 5);
    EXPECT_EQ(p->get_x(), 5);
    EXPECT_EQ(p->get_y(), 0);
    for (int x = 0; x < 5; x++)
        for (int y = 0; y < 5; y++)
            EXPECT_EQ(p->get_grid_spot(x, y), e.filled.count({x, y}) ? 1 : 0) << "spot " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(all, catalogue_entries, ::testing::ValuesIn(catalogue),
                         [](const ::testing::TestParamInfo<entry> &info) {
                             return "type" + std::to_string(info.param.type) + "_index" +
                                    std::to_string(info.param.index);
                         });

TEST(catalogue, fills_seven_and_seventeen_pieces) {
    game gm;
    gm.load_pieces();
    EXPECT_EQ(game_test_access::set_of(gm, 4).how_many_pieces(), 7u);
    EXPECT_EQ(game_test_access::set_of(gm, 5).how_many_pieces(), 17u);
}

}  // namespace
