#ifndef TESSARN_BOARD_H
#define TESSARN_BOARD_H

#include <vector>

#include "piece.h"

// The walled well: 14 columns by 30 rows of cell values, grid[x][y],
// stored column by column. Walls two cells thick stand left, right and
// below; the top is open. 0 is an empty cell, 2 a wall, any other value
// a landed cell holding its piece's colour; every non-zero cell blocks.
class board {
public:
    static constexpr int columns = 14;
    static constexpr int rows = 30;
    static constexpr int wall_thickness = 2;
    static constexpr int wall = 2;
    static constexpr int empty = 0;
    // A landed cell here ends the game.
    static constexpr int game_over_row = 1;

    board();
    ~board();

    // Walls and an empty well, whatever the board held before.
    void reset();
    void clear();
    // Off the board every spot reads as wall, so nothing can move there.
    int get_board_spot(int x, int y) const;
    // Ignored off the board.
    void set_board_spot(int x, int y, int value);
    int get_width() const;
    int get_height() const;
    // Writes the piece's colour under its filled spots; spots off the board
    // are left out.
    void drop_piece(piece p);
    // Removes every full row, lowest first, and returns how many.
    int remove_lines();
    // True when a cell of the game-over row between the walls is occupied.
    bool is_game_over() const;

    // Draws every occupied cell into the double buffer.
    void display_board() const;

private:
    bool is_on_board(int x, int y) const;
    bool check_line(int num) const;
    void remove_line(int num);

    std::vector<std::vector<int>> grid;
    int width;
    int height;
};

#endif
