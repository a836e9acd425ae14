#include "platform.h"

#include <allegro.h>
#include <winalleg.h>

#include <atomic>

namespace {

// The library's window thread sleeps in GetMessage between messages. Under
// Wine it can fall asleep there just as the game thread hands it a keyboard
// request and waits for the answer, and both then wait until some message
// comes. A timer on the window sends one every few milliseconds.
constexpr UINT_PTR heartbeat_timer = 0x7e55;  // the library's own timer is 1
constexpr UINT heartbeat_ms = 20;

std::atomic<bool> heartbeat_started{false};
std::atomic<bool> leaving{false};

// Runs on the window thread before the library sees each message.
int window_hook(const HWND window, const UINT message, const WPARAM wparam, LPARAM, int *const result) {
    if (!heartbeat_started.exchange(true))
        SetTimer(window, heartbeat_timer, heartbeat_ms, nullptr);
    if (message == WM_TIMER && wparam == heartbeat_timer) {
        *result = 0;
        return 0;
    }
    // As the library takes its window down it holds its graphics lock while
    // it restyles the window. Under Wine that deactivates and reactivates
    // the window, and the library's handlers of both wait on this thread for
    // the same lock: neither thread would ever go on. Once the game is
    // leaving, nothing needs to hear of its window's activation.
    if (leaving && message == WM_ACTIVATE) {
        *result = 0;
        return 0;
    }
    return 1;
}

}  // namespace

// The hook sees the window's first message, and starts the timer on the
// window's own thread, the only one that may.
void prepare_window() {
    win_set_msg_pre_proc(window_hook);
}

// A Windows desktop is not a connection that can break under the game.
void watch_display(void (*)()) {
}

void prepare_library_shutdown() {
    leaving = true;
}
