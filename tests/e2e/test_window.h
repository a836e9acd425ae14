#ifndef TESSARN_TEST_WINDOW_H
#define TESSARN_TEST_WINDOW_H

#include "main.h"
#include "platform.h"

// The library, its timer and keyboard, the game's window (or page) and
// init(), for a test program that shows the game's screens: true once all
// of it is up.
inline bool start_test_window() {
    prepare_window();
    if (allegro_init() != 0 || install_timer() != 0 || install_keyboard() != 0)
        return false;
    set_color_depth(8);
    return set_gfx_mode(GFX_AUTODETECT_WINDOWED, frame_width, frame_height, 0, 0) == 0 && init() == 1;
}

#endif
