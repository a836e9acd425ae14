// The game's play loop on the page, every step of the falling piece noted
// with the page's clock in Module.steps as [time in ms, dx, dy], and its
// passes counted in Module.passes, for the test of the page's pace. The
// piece is put back at the top of the well before it could land or reach a
// wall, so that a held key steps for as long as it is held.
#include <cstdlib>

#include <emscripten.h>

#include "game_test_access.h"
#include "main.h"
#include "platform.h"
#include "test_window.h"

namespace {

// Columns and rows the piece keeps to, well away from the walls and the
// floor of the empty well.
constexpr int leftmost = 3;
constexpr int rightmost = 7;
constexpr int lowest = 12;

struct place {
    int x;
    int y;
};

place place_of(const piece &p) {
    return {p.get_x(), p.get_y()};
}

// Notes the step the piece took in the pass, and puts it back at the top
// once it has gone far enough.
place note_step(const place before) {
    piece &falling = *game_test_access::current_of(g);
    const place now = place_of(falling);
    if (now.x != before.x || now.y != before.y)
        EM_ASM({ Module['steps'].push([ performance.now(), $0, $1 ]); }, now.x - before.x, now.y - before.y);
    if (now.x > leftmost && now.x < rightmost && now.y < lowest)
        return now;
    falling.reset();
    return place_of(falling);
}

}  // namespace

int main() {
    if (start_test_window()) {
        EM_ASM({
            Module['steps'] = [];
            Module['passes'] = 0;
        });
        std::srand(1);
        g.set_type(game::four_cell_type);
        g.reset();
        play_timers timers = start_play_timers();
        place last = place_of(*g.get_current_piece());
        while (!play_pass(timers)) {
            last = note_step(last);
            EM_ASM({ Module['passes']++; });
            give_way_until(next_game_step(timers));
        }
    }
    free_all();
    allegro_exit();
    return 0;
}
