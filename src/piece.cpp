#include "piece.h"

#include "main.h"

piece::piece() : board_x(spawn_x), board_y(spawn_y), width(grid_size), height(grid_size), value(0), grid{} {
    reset();
}

piece::~piece() = default;

void piece::set_color(const int color) {
    value = color;
}

// Both turns fill a scratch grid from the whole old one before copying it
// back; turning spot by spot in place would read spots already overwritten.
void piece::rotate() {
    int temp[grid_size][grid_size];
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++)
            temp[x][y] = grid[width - 1 - y][x];
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++)
            grid[x][y] = temp[x][y];
}

void piece::reverse_rotate() {
    int temp[grid_size][grid_size];
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++)
            temp[x][y] = grid[y][width - 1 - x];
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++)
            grid[x][y] = temp[x][y];
}

void piece::move(const int dx, const int dy) {
    board_x += dx;
    board_y += dy;
}

bool piece::is_inside_grid(const int x, const int y) const {
    return x >= 0 && x < width && y >= 0 && y < height;
}

int piece::get_grid_spot(const int x, const int y) const {
    return is_inside_grid(x, y) ? grid[x][y] : outside_grid;
}

void piece::set_grid_spot(const int x, const int y, const int spot) {
    if (is_inside_grid(x, y))
        grid[x][y] = spot;
}

int piece::get_width() const {
    return width;
}

int piece::get_height() const {
    return height;
}

int piece::get_x() const {
    return board_x;
}

int piece::get_y() const {
    return board_y;
}

int piece::get_value() const {
    return value;
}

void piece::reset() {
    board_x = spawn_x;
    board_y = spawn_y;
}

// Drawing

void piece::display_on_board() const {
    draw_at(cell_size * board_x, cell_size * board_y);
}

void piece::display(const int x, const int y) const {
    draw_at(x, y);
}

// Colours 0, 1 and past the last tile have no tile to show a falling piece.
void piece::draw_at(const int left, const int top) const {
    if (value < first_piece_tile || value > last_tile)
        return;
    for (int i = 0; i < width; i++)
        for (int j = 0; j < height; j++)
            if (grid[i][j] != 0)
                draw_tile(value, left + cell_size * i, top + cell_size * j);
}
