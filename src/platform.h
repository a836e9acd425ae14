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

// Once the library is up: should the desktop session end or the game's
// console close, the callback asks the game to leave as its close button
// does, and the system is held off until record_saved() or a few seconds
// have passed. (Where these come as signals, the signal handlers do it.)
void watch_session_end(void (*request_stop)());

// The record is on the disk; an ending session may take the process now.
void record_saved();

// Just before the library is shut down, whether or not start-up succeeded.
void prepare_library_shutdown();

#endif
