#include "platform.h"

#include <allegro.h>
#include <xalleg.h>
#include <unistd.h>

// The library's icon for the windows it opens, in XPM form.
extern void *allegro_icon;

namespace {

// Made by the art tool from the game's own art.
#include "tessarn.xpm"

// The class a desktop ties the window to the game's desktop entry by.
const char *const window_instance = "tessarn";
const char *const window_class = "Tessarn";

void (*display_lost_callback)() = nullptr;

// Xlib must never get control back once its display is gone, and the
// library's own exit handlers would call it again: the game leaves here.
int leave_on_display_loss(Display *) {
    if (display_lost_callback != nullptr)
        display_lost_callback();
    _exit(0);
}

}  // namespace

// The library makes its window as it starts, with this icon and class.
void prepare_window() {
    allegro_icon = const_cast<char **>(tessarn_xpm);
    xwin_set_window_name(window_instance, window_class);
}

void watch_display(void (*const on_loss)()) {
    display_lost_callback = on_loss;
    XSetIOErrorHandler(leave_on_display_loss);
}

// A session that ends sends the stop signals, which the game catches itself.
void watch_session_end(void (*)()) {
}

void record_saved() {
}

// The library shuts its X window down cleanly by itself.
void prepare_library_shutdown() {
}
