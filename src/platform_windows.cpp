#include "platform.h"

#include <allegro.h>
#include <winalleg.h>

namespace {

// As the library takes its window down it holds its graphics lock while it
// restyles the window. Under Wine that deactivates and reactivates the
// window, and the library's handlers of both wait on the window's thread for
// the same lock: neither thread ever goes on, and the process never ends.
// Once the game is leaving, nothing needs to hear of its window's activation.
int ignore_activation(HWND, const UINT message, WPARAM, LPARAM, int *const result) {
    if (message != WM_ACTIVATE)
        return 1;
    *result = 0;
    return 0;
}

}  // namespace

// A Windows desktop is not a connection that can break under the game.
void watch_display(void (*)()) {
}

void prepare_library_shutdown() {
    win_set_msg_pre_proc(ignore_activation);
}
