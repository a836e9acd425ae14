#ifndef TESSARN_PIECE_H
#define TESSARN_PIECE_H

// One falling shape: a 5x5 grid of spots (0 empty, anything else filled),
// the board place of the grid's top-left spot and the colour the piece
// lands with. Spots are indexed grid[x][y], column first.
class piece {
public:
    static constexpr int grid_size = 5;
    static constexpr int spawn_x = 5;
    static constexpr int spawn_y = 0;
    static constexpr int outside_grid = -1;

    piece();
    ~piece();

    void set_color(int color);
    // A quarter turn counter-clockwise on screen, about spot (2, 2).
    void rotate();
    // A quarter turn clockwise on screen; undoes rotate exactly.
    void reverse_rotate();
    // Shifts the grid on the board without any test.
    void move(int dx, int dy);
    // The spot, or outside_grid when (x, y) lies off the grid.
    int get_grid_spot(int x, int y) const;
    // Ignored when (x, y) lies off the grid.
    void set_grid_spot(int x, int y, int value);
    int get_width() const;
    int get_height() const;
    int get_x() const;
    int get_y() const;
    int get_value() const;
    // Back to the spawn position; the orientation and colour stay.
    void reset();

    // Drawing into the double buffer: at the piece's board place, or with
    // the grid's top-left corner at pixel (x, y).
    void display_on_board() const;
    void display(int x, int y) const;

private:
    bool is_inside_grid(int x, int y) const;
    void draw_at(int left, int top) const;

    int board_x;
    int board_y;
    int width;
    int height;
    int value;
    int grid[grid_size][grid_size];
};

#endif
