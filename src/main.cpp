#include "main.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bmp_check.h"
#include "platform.h"

BITMAP *double_buffer = nullptr;
BITMAP *unit_block[tile_count] = {};
BITMAP *tlogo = nullptr;
game g;
std::atomic<bool> close_requested{false};

namespace {

const char *const window_title = "Tessarn";
const char *const tile_file = "form8.bmp";
const char *const logo_file = "tlogo8.bmp";
const char *const screenshot_file = "sshot.bmp";
constexpr int colour_depth = 8;
constexpr int text_buffer_size = 80;

// Play keys: more ticks than these must pass between two actions of a key.
constexpr std::uint32_t move_interval = 8;
constexpr std::uint32_t down_interval = 2;
constexpr std::uint32_t rotate_interval = 15;
constexpr std::uint32_t pause_interval = 30;
// Gravity: 26 ticks at level 0, two fewer for every level.
constexpr std::uint32_t level0_fall_interval = 26;
constexpr std::uint32_t fall_speedup_per_level = 2;

// Menu keys.
constexpr std::uint32_t menu_step_interval = 14;
constexpr int menu_entries = 4;
enum menu_entry { start_game4, start_game5, help_entry, exit_entry };

std::uint32_t now() {
    return static_cast<std::uint32_t>(retrace_count);
}

// An unsigned difference stays right when the counter wraps.
bool interval_passed(const std::uint32_t since, const std::uint32_t interval) {
    return now() - since > interval;
}

bool key_fires(const int k, const std::uint32_t since, const std::uint32_t interval) {
    return key[k] && interval_passed(since, interval);
}

std::uint32_t fall_interval(const int level) {
    return level0_fall_interval - fall_speedup_per_level * static_cast<std::uint32_t>(level);
}

void save_screenshot() {
    PALETTE pal;
    get_palette(pal);
    if (save_bmp(screenshot_file, double_buffer, pal) == 0)
        offer_file(screenshot_file);
}

// Carries out a menu entry; true for "Exit Tessarn".
bool carry_out(const int select) {
    switch (select) {
    case start_game4:
        run_tessarn(game::four_cell_type);
        break;
    case start_game5:
        run_tessarn(game::five_cell_type);
        break;
    case help_entry:
        show_keys();
        break;
    case exit_entry:
        return true;
    default:
        break;
    }
    return false;
}

void request_stop() {
    close_requested = true;
}

// Logging out, Ctrl+C, a closed terminal, a task manager: each is a request
// to leave like the close button, so the record is saved and the library
// shut down in order. The library's own handlers would abort instead.
void stop_signal_handler(int) {
    request_stop();
}

void catch_stop_signals() {
    std::signal(SIGTERM, stop_signal_handler);
    std::signal(SIGINT, stop_signal_handler);
#ifdef SIGHUP
    std::signal(SIGHUP, stop_signal_handler);
    std::signal(SIGQUIT, stop_signal_handler);
#endif
}

// Nothing can be drawn or shut down any more; the record can still be kept.
void save_record_now() {
    g.save_high();
}

// On a desktop the game lives in a window with a title and a close button;
// the library's own choice, full screen on X11, is the fallback (a console).
bool set_frame_mode() {
    return set_gfx_mode(GFX_AUTODETECT_WINDOWED, frame_width, frame_height, 0, 0) == 0 ||
           set_gfx_mode(GFX_AUTODETECT, frame_width, frame_height, 0, 0) == 0;
}

// The library, timer, keyboard and a 640x480 8-bit window. Without a
// display the library cannot start, and the timer must then not be
// installed: the program takes the path of a failed start-up instead.
bool start_library() {
    prepare_window();
    if (allegro_init() != 0)
        return false;
    catch_stop_signals();
    watch_session_end(request_stop);
    if (install_timer() != 0 || install_keyboard() != 0)
        return false;
    // Before the window exists, so that no click on its close button is missed.
    set_close_button_callback(request_stop);
    set_color_depth(colour_depth);
    if (!set_frame_mode())
        return false;
    set_window_title(window_title);
    watch_display(save_record_now);
    return true;
}

// text_mode is kept by the library for older programs only; this is the one
// call to it.
void set_transparent_text() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    text_mode(-1);
#pragma GCC diagnostic pop
}

BITMAP *load_game_bitmap(const char *const file, RGB *const pal) {
    return is_safe_bmp(file) ? load_bmp(file, pal) : nullptr;
}

}  // namespace

int run_program() {
    if (start_library() && init() == 1) {
        run_menu();
        g.save_high();
    }
    record_saved();
    free_all();
    prepare_library_shutdown();
    remove_keyboard();
    remove_timer();
    allegro_exit();
    return 0;
}

int init() {
    double_buffer = create_bitmap(frame_width, frame_height);
    if (double_buffer == nullptr)
        return -1;
    if (load_sprites() == -1)
        return -1;
    set_transparent_text();
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    g.load_pieces();
    g.load_high();
    return 1;
}

// Every tile is the template file with its top-left corner painted in the
// tile's own index; the corner runs to (16, 16) and the library clips it.
int load_sprites() {
    int result = 1;
    // A true-colour file is matched to this palette as it loads, and a logo
    // of fewer than 256 colours leaves the rest as they are: all start black.
    PALETTE pal = {};
    for (int i = 0; i < tile_count; i++) {
        unit_block[i] = load_game_bitmap(tile_file, pal);
        if (unit_block[i] == nullptr) {
            result = -1;
            continue;
        }
        rectfill(unit_block[i], 0, 0, cell_size, cell_size, i);
    }
    tlogo = load_game_bitmap(logo_file, pal);
    if (tlogo == nullptr)
        result = -1;
    else
        set_palette(pal);
    return result;
}

void free_all() {
    for (BITMAP *&tile : unit_block) {
        if (tile != nullptr)
            destroy_bitmap(tile);
        tile = nullptr;
    }
    if (tlogo != nullptr)
        destroy_bitmap(tlogo);
    tlogo = nullptr;
}

play_timers start_play_timers() {
    play_timers timers{};
    timers.last_game_step = now();
    timers.last_left = now();
    timers.last_right = now();
    timers.last_down = now();
    timers.last_rotate = now();
    timers.last_pause = now();
    return timers;
}

// Each timestamp restarts from a fresh reading after its action, whether or
// not the move or turn succeeded. Escape still lets the pass finish.
bool play_pass(play_timers &timers) {
    if (key_fires(KEY_LEFT, timers.last_left, move_interval)) {
        g.try_move(-1, 0);
        timers.last_left = now();
    }
    if (key_fires(KEY_RIGHT, timers.last_right, move_interval)) {
        g.try_move(1, 0);
        timers.last_right = now();
    }
    if (key_fires(KEY_DOWN, timers.last_down, down_interval)) {
        g.try_move(0, 1);
        timers.last_down = now();
    }
    if (key_fires(KEY_UP, timers.last_rotate, rotate_interval)) {
        g.rotate_current_piece();
        timers.last_rotate = now();
    }
    const bool done = key[KEY_ESC] || close_requested;
    if (key_fires(KEY_SPACE, timers.last_pause, pause_interval)) {
        g.change_pause_state();
        timers.last_pause = now();
    }
    if (key[KEY_P])
        save_screenshot();
    if (interval_passed(timers.last_game_step, fall_interval(g.get_level()))) {
        g.game_step();
        timers.last_game_step = now();
    }
    g.display();
    return done;
}

std::uint32_t next_game_step(const play_timers &timers) {
    return timers.last_game_step + fall_interval(g.get_level()) + 1;
}

// The record earned in a game is kept as the game is left, so nothing that
// happens later in the session can lose it.
void run_tessarn(const int n) {
    play_timers timers = start_play_timers();
    g.set_type(n);
    g.reset();
    while (!play_pass(timers))
        give_way_until(next_game_step(timers));
    g.save_high();
}

menu_state start_menu() {
    menu_state menu{};
    menu.last_up = now();
    menu.last_down = now();
    menu.select = start_game4;
    return menu;
}

bool menu_pass(menu_state &menu) {
    if (key_fires(KEY_UP, menu.last_up, menu_step_interval)) {
        menu.select--;
        if (menu.select < 0)
            menu.select += menu_entries;
        menu.last_up = now();
    }
    if (key_fires(KEY_DOWN, menu.last_down, menu_step_interval)) {
        menu.select = (menu.select + 1) % menu_entries;
        menu.last_down = now();
    }
    const bool done = key[KEY_ENTER] && carry_out(menu.select);
    g.display_menu(menu.select);
    return done || close_requested;
}

void run_menu() {
    menu_state menu = start_menu();
    while (!menu_pass(menu))
        give_way_until_key();
}

// Spins on Escape alone: the help stays up because nothing else draws.
void show_keys() {
    g.show_keys();
    while (!key[KEY_ESC] && !close_requested)
        give_way_until_key();
}

// Drawing helpers

void clear_frame() {
    rectfill(double_buffer, 0, 0, frame_width - 1, frame_height - 1, background_colour);
}

// The screen is locked only for the copy: holding it while the frame is
// drawn keeps the library's input thread from the display and loses taps.
void show_frame() {
    acquire_screen();
    blit(double_buffer, screen, 0, 0, 0, 0, frame_width, frame_height);
    release_screen();
}

void draw_tile(const int tile, const int x, const int y) {
    blit(unit_block[tile], double_buffer, 0, 0, x, y, cell_size, cell_size);
}

void print_text(const int x, const int y, const char *const format, ...) {
    char temp_string[text_buffer_size];
    va_list args;
    va_start(args, format);
    std::vsnprintf(temp_string, sizeof temp_string, format, args);
    va_end(args);
    textout_ex(double_buffer, font, temp_string, x, y, text_colour, -1);
}
