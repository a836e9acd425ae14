#include "board.h"

#include "main.h"

board::board() : width(0), height(0) {
    reset();
}

board::~board() {
    clear();
}

void board::reset() {
    width = columns;
    height = rows;
    grid.resize(width);
    for (std::vector<int> &column : grid)
        column.resize(height);
    for (int i = 0; i < width; i++)
        for (int j = 0; j < height; j++) {
            const bool side_wall = i < wall_thickness || i >= width - wall_thickness;
            const bool floor = j >= height - wall_thickness;
            grid[i][j] = side_wall || floor ? wall : empty;
        }
}

void board::clear() {
    for (std::vector<int> &column : grid)
        column.clear();
    grid.clear();
    width = 0;
    height = 0;
}

bool board::is_on_board(const int x, const int y) const {
    return x >= 0 && x < width && y >= 0 && y < height;
}

int board::get_board_spot(const int x, const int y) const {
    return is_on_board(x, y) ? grid[x][y] : wall;
}

void board::set_board_spot(const int x, const int y, const int value) {
    if (is_on_board(x, y))
        grid[x][y] = value;
}

int board::get_width() const {
    return width;
}

int board::get_height() const {
    return height;
}

void board::drop_piece(const piece p) {
    for (int i = 0; i < p.get_width(); i++)
        for (int j = 0; j < p.get_height(); j++)
            if (p.get_grid_spot(i, j) != 0)
                set_board_spot(p.get_x() + i, p.get_y() + j, p.get_value());
}

// Rows are tested from the lowest row of the well up to row 1; after a
// removal the same row is tested again, since the row above has moved into
// it. Row 0 is never tested.
int board::remove_lines() {
    int line_number = height - wall_thickness - 1;
    int counter = 0;
    while (line_number > 0) {
        if (check_line(line_number)) {
            counter++;
            remove_line(line_number);
        } else {
            line_number--;
        }
    }
    return counter;
}

// The inner wall columns are part of the test; they always hold a wall, so a
// row is full exactly when the well's ten cells are.
bool board::check_line(const int num) const {
    bool result = true;
    for (int i = 1; i < width - 1; i++)
        if (grid[i][num] == empty)
            result = false;
    return result;
}

// Clears the row (inner wall cells included) and moves rows num-1 .. 1 down by
// one, lowest first; the inner walls come back with the rows that move down.
// Rows 1 and 0 keep their cells.
void board::remove_line(const int num) {
    for (int i = 1; i < width - 1; i++)
        grid[i][num] = empty;
    for (int j = num - 1; j >= 1; j--)
        for (int k = 1; k < width - 1; k++)
            grid[k][j + 1] = grid[k][j];
}

bool board::is_game_over() const {
    bool result = false;
    for (int i = wall_thickness; i < width - wall_thickness; i++)
        if (grid[i][game_over_row] != empty)
            result = true;
    return result;
}

// Drawing

// A landed cell of value v shows tile v + 1; values with no such tile are
// skipped rather than read past the last tile.
void board::display_board() const {
    for (int i = 0; i < width; i++)
        for (int j = 0; j < height; j++) {
            const int v = grid[i][j];
            if (v >= 1 && v + 1 <= last_tile)
                draw_tile(v + 1, cell_size * i, cell_size * j);
        }
}
