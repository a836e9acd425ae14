#include "platform.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace {

void (*display_lost_callback)() = nullptr;

// Xlib must never get control back once its display is gone, and the
// library's own exit handlers would call it again: the game leaves here.
int leave_on_display_loss(Display *) {
    if (display_lost_callback != nullptr)
        display_lost_callback();
    _exit(0);
}

}  // namespace

// The window is named later, as it opens.
void prepare_window() {
}

void watch_display(void (*const on_loss)()) {
    display_lost_callback = on_loss;
    XSetIOErrorHandler(leave_on_display_loss);
}

// The library shuts its X window down cleanly by itself.
void prepare_library_shutdown() {
}
