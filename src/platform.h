#ifndef TESSARN_PLATFORM_H
#define TESSARN_PLATFORM_H

#include <cstdint>
#include <string>

// What the game asks of the desktop beneath the library, one source per
// desktop: platform_x11.cpp, platform_windows.cpp, platform_web.cpp.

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

#ifdef __EMSCRIPTEN__
// A web page runs on the browser's one thread, which draws the page and
// hands it its keys only while the game waits: every pass of a loop that
// waits on the keys ends here, with what the loop knows of its next pass.
// A loop whose passes change nothing by themselves, only when a key goes
// down or up, gives way until a key; one whose passes change nothing
// before a tick (a piece's fall), until that tick. The page then rests
// until the key or the tick, rather than making a pass every tick.
void give_way_until_key();
void give_way_until(std::uint32_t tick);
// The browser keeps the page's files in its storage, which every tab of the
// page shares. Around a save of such a file: the page takes the storage's
// lock where the browser has one, and brings the file up to date from the
// storage, so that the save merges with what another tab saved; then it
// writes the file back to the storage, and lets the lock go once it is
// written.
void begin_keeping(const char *path);
void end_keeping(const char *path);
// Other copies of a kept file, one line each, that the game merges with its
// own: what tabs saved as they were hidden or closed, when they could not
// wait for the storage's lock and so kept a copy of their own.
std::string other_copies(const char *path);
// A screenshot is offered as a download once the key that took it is up.
void offer_file(const char *path);
#else
// On a desktop the library's own threads take the keys and show the window.
inline void give_way_until_key() {
}
inline void give_way_until(std::uint32_t) {
}
// Files on a desktop's disk stay there by themselves, and every game reads
// the same ones.
inline void begin_keeping(const char *) {
}
inline void end_keeping(const char *) {
}
inline std::string other_copies(const char *) {
    return std::string();
}
inline void offer_file(const char *) {
}
#endif

#endif
