#ifndef TESSARN_GAME_TEST_ACCESS_H
#define TESSARN_GAME_TEST_ACCESS_H

#include <cstdlib>

#include "game.h"

// Reaches into a game to set up the situation a test needs.
struct game_test_access {
    static board &board_of(game &gm) { return gm.b; }
    static piece_set &set_of(game &gm, const int type) {
        if (type == game::five_cell_type)
            return gm.cpt5;
        return gm.cpt4;
    }
    static void set_pieces(game &gm, piece *const current, piece *const next) {
        gm.current_piece = current;
        gm.next_piece = next;
    }
    static void set_progress(game &gm, const int lines, const int level) {
        gm.lines = lines;
        gm.level = level;
    }
    static void set_counters(game &gm, const int score, const int lines, const int level, const int pieces) {
        gm.score = score;
        set_progress(gm, lines, level);
        gm.pieces = pieces;
    }
    static void set_high(game &gm, const int score, const int lines, const int pieces) {
        gm.high_score = score;
        gm.high_lines = lines;
        gm.high_pieces = pieces;
    }
    static piece *current_of(game &gm) { return gm.current_piece; }
    static int get_type(const game &gm) { return gm.gtype; }
    static bool is_overlap(const game &gm, const piece *p) { return gm.is_overlap(p); }
};

// A new game of four-cell pieces whose falling piece is the straight four,
// standing in a one-cell gap of four rows it completes when it lands.
inline void stand_straight_four_in_a_gap(game &gm) {
    std::srand(1);
    gm.set_type(4);
    gm.reset();
    board &b = game_test_access::board_of(gm);
    for (int y = 24; y < 28; y++)
        for (int x = 2; x < 12; x++)
            if (x != 4)
                b.set_board_spot(x, y, 6);
    piece *straight = game_test_access::set_of(gm, 4).get_piece(2);
    straight->reset();
    straight->move(-3, 23);
    game_test_access::set_pieces(gm, straight, straight);
}

#endif
