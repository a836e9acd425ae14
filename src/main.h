#ifndef TESSARN_MAIN_H
#define TESSARN_MAIN_H

#include <allegro.h>

#include <atomic>
#include <cstdint>

#include "game.h"

// The frame every screen is drawn into, and the cells and tiles it is
// drawn with: tile i is a flat 16x16 square of palette index i.
constexpr int frame_width = 640;
constexpr int frame_height = 480;
constexpr int cell_size = 16;
constexpr int tile_count = 38;
constexpr int first_piece_tile = 2;
constexpr int last_tile = tile_count - 1;
constexpr int background_colour = 0;
constexpr int text_colour = 2;

extern BITMAP *double_buffer;
extern BITMAP *unit_block[tile_count];
extern BITMAP *tlogo;
extern game g;
// Set by the window's close button and by a request to stop from outside;
// every loop leaves when it sees it. Lock-free, so that a signal handler and
// the library's own threads may set it.
extern std::atomic<bool> close_requested;
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag must be safe in a signal handler");

// The whole program between the entry and its return: start-up, the menu,
// the saving of the record and shutdown. Always returns 0.
int run_program();
// Makes the double buffer, tiles, logo and palette, seeds the generator,
// fills the piece sets and reads the record: 1 on success, -1 when the
// buffer or a bitmap file could not be made.
int init();
// 1 when all 38 tiles and the logo loaded, -1 otherwise; sets the logo's
// palette whenever the logo loaded.
int load_sprites();
// Destroys whichever tiles and logo exist.
void free_all();

// One game of type n, until Escape; the record is saved as it ends.
void run_tessarn(int n);
// The main menu, until "Exit Tessarn".
void run_menu();
// The help screen, until Escape.
void show_keys();

// The tick of the last action of each play key and of the last gravity step.
struct play_timers {
    std::uint32_t last_game_step;
    std::uint32_t last_left;
    std::uint32_t last_right;
    std::uint32_t last_down;
    std::uint32_t last_rotate;
    std::uint32_t last_pause;
};

// Every timestamp at the present tick.
play_timers start_play_timers();
// One pass of the play loop; true once Escape (or the close button) is seen.
bool play_pass(play_timers &timers);
// The tick at which the next gravity step is due: until then, a pass with
// no key held changes nothing.
std::uint32_t next_game_step(const play_timers &timers);

// The menu's selection and the ticks of its last steps up and down.
struct menu_state {
    std::uint32_t last_up;
    std::uint32_t last_down;
    int select;
};

// The first entry selected, both timestamps at the present tick.
menu_state start_menu();
// One pass of the menu loop; true once "Exit Tessarn" (or the close
// button) has been acted on.
bool menu_pass(menu_state &menu);

// Drawing helpers shared by the screens.
void clear_frame();
// Copies the double buffer to the screen.
void show_frame();
void draw_tile(int tile, int x, int y);
// Formats into an 80-character buffer and draws it in the text colour.
void print_text(int x, int y, const char *format, ...) __attribute__((format(printf, 3, 4)));

#endif
