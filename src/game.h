#ifndef TESSARN_GAME_H
#define TESSARN_GAME_H

#include <string>

#include "board.h"
#include "piece.h"
#include "type4_pieces.h"
#include "type5_pieces.h"

// The game in progress and its rules: gravity steps, landings, scoring and
// levels, the player's moves and turns with undo on collision, pause, game
// over and the best-ever record, in memory and in "hs.txt". The falling and
// the next piece are borrowed from the set of the game type and may be the
// same object.
class game {
public:
    static constexpr int four_cell_type = 4;
    static constexpr int five_cell_type = 5;
    static constexpr int max_level = 10;
    static constexpr int lines_per_level = 10;
    static constexpr int points_per_row_squared = 10;

    game();
    ~game();
    game(const game &) = delete;
    game &operator=(const game &) = delete;

    // 5 plays the 5-cell pieces, any other value the 4-cell pieces.
    void set_type(int t);
    // A new game: counters, flags, board and piece positions cleared; the
    // best-ever record and the game type stay.
    void reset();
    // One gravity step: down a row, or land, score and bring in the next piece.
    void game_step();
    // Moves the falling piece unless it would overlap; true when it moved.
    bool try_move(int dx, int dy);
    // Turns the falling piece counter-clockwise unless it would overlap.
    void rotate_current_piece();
    void change_pause_state();
    int get_level() const;
    // Raises each best-ever field to its counter, each on its own.
    void update_high();

    // Fills both piece sets from the catalogue; called once at start-up.
    void load_pieces();
    // Reads the best-ever record from "hs.txt"; keeps it when unreadable.
    void load_high();
    // Writes the best-ever record to "hs.txt", each field raised first to
    // what the file holds now; a file that cannot be written stays as it was.
    void save_high();

    int get_score() const;
    int get_lines() const;
    int get_pieces() const;
    int get_high_score() const;
    int get_high_lines() const;
    int get_high_pieces() const;
    bool is_paused() const;
    bool is_game_over() const;
    const board &get_board() const;
    const piece *get_current_piece() const;
    const piece *get_next_piece() const;

    // Drawing: each screen is drawn whole into the double buffer and copied
    // to the screen. The info panel is drawn into the buffer only.
    void display() const;
    void display_info() const;
    void display_menu(int select) const;
    void show_keys() const;

private:
    friend struct game_test_access;

    bool is_overlap(const piece *p) const;
    // Raises each best-ever field to the given value, each on its own.
    void raise_high(int s, int l, int p);
    // Raises the record to each line of the text, a record each.
    void raise_high_to(const std::string &lines);
    // Raises the record to the one the text holds, read as the file is.
    void raise_high_to_record(const std::string &text);
    void land_current_piece();
    piece *draw_piece() const;

    board b;
    piece *current_piece;
    piece *next_piece;
    int score;
    int lines;
    int pieces;
    int level;
    int high_score;
    int high_lines;
    int high_pieces;
    int gtype;
    bool paused;
    bool game_over;
    type4_pieces cpt4;
    type5_pieces cpt5;
};

#endif
