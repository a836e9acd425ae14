/*
 * Checks what the game draws: tiles, walls, the falling and next pieces, landed cells, the status
 * line, the record panel, the logo, the pause screen, the menu and the help. SetUp gives each case
 * a fresh type-4 game on a freshly filled screen. A case places pieces or counters through
 * game_test_access, calls a drawing method, then reads pixels back with region_is, getpixel and
 * shows_text, with one 16-pixel cell per board spot.
 */
#include "test_support.h"

namespace {

class screens : public ::testing::Test {
protected:
    // Runs before each case: the sprites are loaded before anything is drawn, the screen is filled
    // with one colour so what a case reads back is what its own drawing left there, and the game
    // starts as type 4.
    void SetUp() override {
        load_test_sprites();
        clear_to_color(screen, 99);
        start_game(gm, 4);
    }
    piece *catalogue_piece(const int type, const int index) {
        return game_test_access::set_of(gm, type).get_piece(static_cast<unsigned>(index));
    }
    board &the_board() { return game_test_access::board_of(gm); }
    // True when the cells of p's filled spots, drawn from (x, y), show tile t
    // and its empty spots show the background.
    static bool shows_piece(const piece &p, const int x, const int y, const int tile) {
        // Each grid spot is a 16-pixel cell: spot (2, 1) drawn from (80, 0) covers x 112 to 127
        // and y 16 to 31, and all 25 cells must match.
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++) {
                const int expected = p.get_grid_spot(i, j) != 0 ? tile : background_colour;
                if (!region_is(screen, x + 16 * i, y + 16 * j, x + 16 * i + 15, y + 16 * j + 15, expected))
                    return false;
            }
        return true;
    }

    game gm;
};

TEST_F(screens, every_tile_is_its_own_index_in_its_top_left_cell) {
    for (int i = 0; i < tile_count; i++) {
        ASSERT_NE(unit_block[i], nullptr);
        EXPECT_TRUE(region_is(unit_block[i], 0, 0, 15, 15, i)) << "tile " << i;
    }
}

// The walls are two 16-pixel cells wide on each side, at x 0 to 31 and 192 to 223, and the floor
// is y 448 to 479; the well is checked from y 80, below the 80 pixels the falling piece can cover.
TEST_F(screens, a_fresh_game_shows_the_walls_in_tile_3) {
    gm.display();
    EXPECT_TRUE(region_is(screen, 0, 0, 31, 479, 3));
    EXPECT_TRUE(region_is(screen, 192, 0, 223, 479, 3));
    EXPECT_TRUE(region_is(screen, 0, 448, 223, 479, 3));
    EXPECT_TRUE(region_is(screen, 32, 80, 191, 447, background_colour)) << "the well below the piece is empty";
}

TEST_F(screens, the_falling_piece_is_drawn_from_its_board_place_and_the_next_in_the_preview) {
    piece *current = catalogue_piece(4, 1);
    piece *next = catalogue_piece(4, 6);
    game_test_access::set_pieces(gm, current, next);
    gm.display();
    // The falling piece starts at column 5, row 0, drawn from (80, 0), and the preview sits at a
    // fixed (224, 384); one step left and one down moves the drawing to (64, 16).
    EXPECT_TRUE(shows_piece(*current, 80, 0, current->get_value()));
    EXPECT_TRUE(shows_piece(*next, 224, 384, next->get_value()));
    EXPECT_TRUE(shows_text(screen, 256, 368, "NEXT"));
    gm.try_move(-1, 0);
    gm.try_move(0, 1);
    gm.display();
    EXPECT_TRUE(shows_piece(*current, 64, 16, current->get_value()));
}

TEST_F(screens, one_piece_as_current_and_next_shows_in_both_places) {
    piece *p = catalogue_piece(4, 0);
    game_test_access::set_pieces(gm, p, p);
    gm.display();
    EXPECT_TRUE(shows_piece(*p, 80, 0, 4));
    EXPECT_TRUE(shows_piece(*p, 224, 384, 4));
}

TEST_F(screens, landed_cells_show_the_darker_tile_and_unknown_values_nothing) {
    struct cell_case {
        int value;
        int tile;  // background when not drawn
    };
    // Each drawn value shows the tile one above it, 1 included; 37, negative values and 1000 draw
    // nothing.
    const cell_case cases[] = {{2, 3}, {4, 5}, {16, 17}, {36, 37}, {1, 2}, {37, 0}, {-4, 0}, {1000, 0}};
    // Each value goes in its own column, 2 to 9, of row 20, so value 2 covers x 32 to 47 and y 320
    // to 335.
    int x = 2;
    for (const cell_case &c : cases)
        the_board().set_board_spot(x++, 20, c.value);
    gm.display();
    x = 2;
    for (const cell_case &c : cases) {
        EXPECT_TRUE(region_is(screen, 16 * x, 320, 16 * x + 15, 335, c.tile)) << "value " << c.value;
        x++;
    }
}

TEST_F(screens, pieces_of_colour_without_a_tile_are_not_drawn) {
    for (const int colour : {0, 1, 38, -2}) {
        // A full 5 by 5 piece covers 80 pixels square at both places, so one region check per
        // place shows that none of it was drawn.
        piece p = piece_from({"#####", "#####", "#####", "#####", "#####"}, colour);
        game_test_access::set_pieces(gm, &p, &p);
        gm.display();
        EXPECT_TRUE(region_is(screen, 80, 0, 159, 79, background_colour)) << "colour " << colour;
        EXPECT_TRUE(region_is(screen, 224, 384, 303, 463, background_colour)) << "colour " << colour;
    }
    piece two = piece_from({"#...."}, 2);
    game_test_access::set_pieces(gm, &two, &two);
    gm.display();
    EXPECT_TRUE(region_is(screen, 80, 0, 95, 15, 2)) << "a falling piece of colour 2 uses tile 2";
}

TEST_F(screens, the_status_line_shows_the_counters) {
    gm.display();
    EXPECT_TRUE(shows_text(screen, 240, 12, "Score:0  Lines:0  Level:0  Pieces:0"));
    EXPECT_TRUE(region_is(screen, 520, 12, 560, 19, background_colour)) << "35 characters end at x 519";
    // The arguments set score, lines, level and pieces in that order, as the expected text shows;
    // a negative count is printed as it is.
    game_test_access::set_counters(gm, 250, 12, 1, -3);
    gm.display();
    EXPECT_TRUE(shows_text(screen, 240, 12, "Score:250  Lines:12  Level:1  Pieces:-3"));
}

TEST_F(screens, the_info_panel_shows_the_record_credit_and_version) {
    game_test_access::set_counters(gm, 120, 12, 1, 45);
    // The panel shows the record, so update_high has to carry the counters set above into it
    // before drawing.
    gm.update_high();
    gm.display();
    EXPECT_TRUE(shows_text(screen, 320, 416, "All Time High"));
    EXPECT_TRUE(shows_text(screen, 320, 432, "Score: 120  Lines: 12  Pieces: 45"));
    EXPECT_TRUE(shows_text(screen, 320, 448, "A falling-block game"));
    EXPECT_TRUE(shows_text(screen, 320, 464, "Tessarn Version 4.0.0"));
}

TEST_F(screens, the_logo_is_placed_by_its_size_from_the_fixed_corner) {
    BITMAP *real = tlogo;
    tlogo = create_bitmap(200, 100);
    clear_to_color(tlogo, 9);
    gm.display_menu(-1);
    // The logo's right edge is x 589 and its bottom row is 429: left is 590 minus the width, 390,
    // and top is 430 minus the height, 330. The block check stops at row 415 because the info text
    // starts at row 416.
    EXPECT_TRUE(region_is(screen, 390, 330, 589, 415, 9));
    EXPECT_EQ(getpixel(screen, 389, 330), background_colour);
    EXPECT_EQ(getpixel(screen, 390, 329), background_colour);
    EXPECT_EQ(getpixel(screen, 590, 400), background_colour);
    EXPECT_EQ(getpixel(screen, 589, 429), 9);
    EXPECT_EQ(getpixel(screen, 450, 430), background_colour);
    destroy_bitmap(tlogo);
    tlogo = real;
}

TEST_F(screens, the_real_logo_leaves_the_info_lines_on_plain_background) {
    gm.display_menu(-1);
    const int left = 590 - tlogo->w;
    const int top = 430 - tlogo->h;
    EXPECT_GE(left, 224) << "the logo stays clear of the board and preview";
    EXPECT_TRUE(shows_text(screen, 320, 416, "All Time High"));
    // Every logo pixel that would lie under the info text, at x 320 to 589 and y 416 to 429, must
    // be background, so the text stays readable over the logo.
    for (int x = 320; x < 590; x++)
        for (int y = 416; y < 430; y++) {
            const int logo_pixel = getpixel(tlogo, x - left, y - top);
            ASSERT_EQ(logo_pixel, background_colour) << "logo pixel under the info text at " << x << "," << y;
        }
}

TEST_F(screens, paused_shows_only_the_word_the_status_line_and_the_panel) {
    gm.change_pause_state();
    gm.display();
    EXPECT_TRUE(shows_text(screen, 80, 240, "PAUSED"));
    EXPECT_TRUE(region_is(screen, 0, 0, 31, 479, background_colour)) << "no walls";
    EXPECT_TRUE(region_is(screen, 80, 0, 159, 79, background_colour)) << "no falling piece";
    EXPECT_TRUE(region_is(screen, 224, 368, 303, 463, background_colour)) << "no NEXT, no preview";
    EXPECT_TRUE(shows_text(screen, 240, 12, "Score:0  Lines:0  Level:0  Pieces:0"));
    gm.change_pause_state();
    gm.display();
    EXPECT_TRUE(region_is(screen, 0, 0, 31, 479, 3));
    EXPECT_FALSE(shows_text(screen, 80, 240, "PAUSED"));
}

TEST_F(screens, a_play_frame_stays_in_the_buffer_but_menu_and_help_clear_it) {
    gm.display();
    EXPECT_TRUE(region_is(double_buffer, 0, 0, 31, 479, 3));
    gm.display_menu(0);
    EXPECT_TRUE(region_is(double_buffer, 0, 0, 639, 479, background_colour));
    gm.display();
    gm.show_keys();
    EXPECT_TRUE(region_is(double_buffer, 0, 0, 639, 479, background_colour));
}

const char *const menu_labels[] = {"Start Game(4)", "Start Game(5)", "Help: Show Keys", "Exit Tessarn"};

TEST_F(screens, the_menu_marks_exactly_the_selected_entry) {
    for (int select = -1; select <= 4; select++) {
        gm.display_menu(select);
        for (int k = 0; k < 4; k++) {
            // Entry k's box spans y 219 + 10k to 228 + 10k and x 56 to 192: for k = 2 its corners
            // are (56, 239), (192, 239), (56, 248) and (192, 248), all in colour 17.
            const int top = 219 + 10 * k;
            EXPECT_TRUE(shows_text(screen, 64, 220 + 10 * k, menu_labels[k])) << "entry " << k;
            const bool marked = k == select;
            for (const auto &[x, y] : {std::pair{56, top}, {192, top}, {56, top + 9}, {192, top + 9}})
                EXPECT_EQ(getpixel(screen, x, y), marked ? 17 : background_colour)
                    << "select " << select << " corner " << x << "," << y;
            if (marked) {
                EXPECT_EQ(getpixel(screen, 55, top), background_colour);
                EXPECT_EQ(getpixel(screen, 193, top), background_colour);
            }
        }
    }
}

TEST_F(screens, the_help_lists_the_keys) {
    const char *const lines[] = {
        "Escape: exit game/go back",    "Up:     rotate piece",         "Down:   slide the piece down",
        "Left:   move the piece left",  "Right:  move the piece right", "P:      save screenshot",
        "Space:  pause the game",
    };
    gm.show_keys();
    // The seven lines start at y 192 and are 16 pixels apart, so the last one is at 288.
    for (int n = 0; n < 7; n++)
        EXPECT_TRUE(shows_text(screen, 16, 192 + 16 * n, lines[n])) << lines[n];
    EXPECT_TRUE(shows_text(screen, 320, 464, "Tessarn Version 4.0.0"));
}

}  // namespace
