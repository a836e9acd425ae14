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

// Once a session has ended the system may end the process at any moment,
// so the thread that hears of it holds on until the record is saved.
constexpr DWORD session_end_wait_ms = 10000;

std::atomic<bool> heartbeat_started{false};
std::atomic<bool> leaving{false};
void (*stop_callback)() = nullptr;
HANDLE saved_event = nullptr;

void stop_and_wait_for_the_record() {
    if (stop_callback != nullptr)
        stop_callback();
    if (saved_event != nullptr)
        WaitForSingleObject(saved_event, session_end_wait_ms);
}

// Ctrl+C and Ctrl+Break ask the game to leave, and it does. A console that
// closes, a log-off and a shutdown end the process once this returns.
BOOL WINAPI console_control(const DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (stop_callback != nullptr)
            stop_callback();
    } else {
        stop_and_wait_for_the_record();
    }
    return TRUE;
}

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
    if (message == WM_ENDSESSION && wparam) {
        stop_and_wait_for_the_record();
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

void watch_session_end(void (*const request_stop)()) {
    stop_callback = request_stop;
    saved_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(console_control, TRUE);
}

void record_saved() {
    if (saved_event != nullptr)
        SetEvent(saved_event);
}

void prepare_library_shutdown() {
    leaving = true;
}
