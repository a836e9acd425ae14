// One play frame of a game set up through the game's test access, shown in
// the game's own window, or on its page in the browser, until Escape: a well
// of landed cells of every colour, a falling piece and the next one, the
// counters and a record. The end-to-end tests compare the desktop's window
// with the browser's canvas, pixel for pixel.
#include "game_test_access.h"
#include "main.h"
#include "platform.h"
#include "test_window.h"

namespace {

constexpr int first_landed_row = 12;
// Pieces are coloured with the even tiles from 4 on, one for each of the
// seventeen pieces of five; a landed cell shows the darker tile after its
// piece's.
constexpr int first_piece_colour = 4;
constexpr int piece_colours = 17;

// Every landed colour, with holes, under a falling piece of five and the
// next one in the preview.
void set_up(game &gm) {
    gm.set_type(game::five_cell_type);
    gm.reset();
    board &b = game_test_access::board_of(gm);
    for (int x = 2; x < 12; x++)
        for (int y = first_landed_row; y < board::rows; y++)
            if ((3 * x + 5 * y) % 7 != 0)
                b.set_board_spot(x, y, first_piece_colour + 2 * ((x + y) % piece_colours));
    piece_set &pieces = game_test_access::set_of(gm, game::five_cell_type);
    piece *const falling = pieces.get_piece(3);
    piece *const next = pieces.get_piece(11);
    falling->reset();
    falling->move(1, 4);
    next->reset();
    game_test_access::set_pieces(gm, falling, next);
    game_test_access::set_counters(gm, 1230, 47, 4, 385);
    game_test_access::set_high(gm, 4410, 96, 1207);
}

}  // namespace

int main() {
    if (start_test_window()) {
        set_up(g);
        while (!key[KEY_ESC]) {
            g.display();
            give_way_until_key();
        }
    }
    free_all();
    allegro_exit();
    return 0;
}
END_OF_MAIN()
