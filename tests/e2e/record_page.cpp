// The record's saving on the page, alone, for the tests of tabs that save at
// the same moment. The page's game holds the counters it is given, as a game
// in play does, and saves its record when asked, as a game that is left
// does; as the page is hidden or closed it saves as the game does. Built for
// debugging, with the runtime's own checks.
#include <emscripten.h>

#include "game_test_access.h"
#include "main.h"
#include "platform.h"
#include "test_window.h"

namespace {

bool save_asked = false;

void save_now() {
    g.save_high();
}

}  // namespace

// A game played to these counters: the record rises to them.
extern "C" EMSCRIPTEN_KEEPALIVE void tessarn_test_play(const int score, const int lines, const int pieces) {
    game_test_access::set_counters(g, score, lines, 0, pieces);
    g.update_high();
}

// Saved at the next pass of the loop, where a game that is left saves.
extern "C" EMSCRIPTEN_KEEPALIVE void tessarn_test_save() {
    save_asked = true;
}

int main() {
    if (start_test_window()) {
        watch_display(save_now);
        g.display_menu(0);
        EM_ASM({ Module['saves'] = 0; });
        while (!key[KEY_ESC]) {
            if (save_asked) {
                save_asked = false;
                g.save_high();
                EM_ASM({ Module['saves']++; });
            }
            // A save is asked for by the test's script, not by a key: a
            // pass every tick looks for it.
            give_way_until(static_cast<std::uint32_t>(retrace_count) + 1);
        }
    }
    free_all();
    allegro_exit();
    return 0;
}
