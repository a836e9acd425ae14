#ifndef TESSARN_PLATFORM_H
#define TESSARN_PLATFORM_H

// What the game asks of the desktop beneath the library, one source per
// desktop: platform_x11.cpp, platform_windows.cpp.

// Before the library starts: what it reads as it makes its window.
void prepare_window();

// Once the window is open: should the display go away, the callback runs and
// the process ends at once with status 0, since the library cannot be shut
// down without its display.
void watch_display(void (*on_loss)());

// Just before the library is shut down, whether or not start-up succeeded.
void prepare_library_shutdown();

#endif
