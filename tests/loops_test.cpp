/*
 * Drives the game and menu loops one pass at a time. The clock is set by hand through
 * retrace_count, and keys are held by writing into the key array, so each test fixes exactly when
 * play_pass or menu_pass runs. The tests check when a held key acts or repeats, how the wait for
 * gravity follows the level, when a pass ends the loop, screenshots, and menu stepping. The global
 * game g, the key array and close_requested are shared by every test, which is why SetUp and
 * TearDown put the keys and the close flag back first.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "test_support.h"

namespace {

// Ticks are unsigned 32-bit values; most tests count from here, and a few start near INT_MAX or
// near the 32-bit wrap instead.
constexpr std::uint32_t start_tick = 1000;

// Both SetUp and TearDown call this, so keys one test holds never carry into the next.
void release_all_keys() {
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
}

void set_tick(const std::uint32_t tick) {
    // The loops take retrace_count as their clock, so writing it stands for ticks having passed.
    retrace_count = static_cast<int>(tick);
}

class loops : public in_temp_dir {
protected:
    void SetUp() override {
        in_temp_dir::SetUp();
        load_test_sprites();
        release_all_keys();
        close_requested = false;
    }
    void TearDown() override {
        release_all_keys();
        in_temp_dir::TearDown();
    }
    // What run_tessarn does before its first pass.
    play_timers begin_game(const int type, const std::uint32_t tick = start_tick) {
        set_tick(tick);
        const play_timers timers = start_play_timers();
        std::srand(1);
        g.set_type(type);
        g.reset();
        return timers;
    }
    menu_state begin_menu(const std::uint32_t tick = start_tick) {
        set_tick(tick);
        return start_menu();
    }
    static const piece &falling() { return *g.get_current_piece(); }
};

struct key_case {
    const char *name;
    int k;
    std::uint32_t interval;
    // Returns a text snapshot of what the key changes, so one comparison before and after a pass
    // serves every key.
    std::function<std::string()> observe;
};

void PrintTo(const key_case &c, std::ostream *os) {
    *os << c.name;
}

std::string piece_x() {
    return std::to_string(g.get_current_piece()->get_x());
}
std::string piece_y() {
    return std::to_string(g.get_current_piece()->get_y());
}
std::string piece_grid() {
    std::string all;
    for (const std::string &row : picture_of(*g.get_current_piece()))
        all += row;
    return all;
}
std::string paused() {
    return g.is_paused() ? "paused" : "running";
}

class play_keys : public loops, public ::testing::WithParamInterface<key_case> {};

// A key acts only when more ticks than its interval have passed. For example, from 0xFFFFFFFC with
// left's interval of 8, the tick wraps to 4 after 8 ticks and nothing moves; at 5, with 9 ticks
// passed, the piece moves.
TEST_P(play_keys, act_once_more_ticks_than_their_interval_have_passed) {
    const key_case &c = GetParam();
    for (const std::uint32_t start : {start_tick, 0xFFFFFFFCu, 0x7FFFFFFEu}) {
        play_timers timers = begin_game(4, start);
        const std::string before = c.observe();
        key[c.k] = 1;
        set_tick(start + c.interval);
        play_pass(timers);
        EXPECT_EQ(c.observe(), before) << "fired after only its interval, from tick " << start;
        set_tick(start + c.interval + 1);
        play_pass(timers);
        EXPECT_NE(c.observe(), before) << "did not fire after its interval + 1, from tick " << start;
        release_all_keys();
    }
}

INSTANTIATE_TEST_SUITE_P(keys, play_keys,
                         ::testing::Values(key_case{"left", KEY_LEFT, 8, piece_x},
                                           key_case{"right", KEY_RIGHT, 8, piece_x},
                                           key_case{"down", KEY_DOWN, 2, piece_y},
                                           key_case{"up", KEY_UP, 15, piece_grid},
                                           key_case{"space", KEY_SPACE, 30, paused}),
                         [](const ::testing::TestParamInfo<key_case> &info) { return std::string(info.param.name); });

// Left acts at +9 and moves the piece from 5 to 4. At +17 only 8 ticks have passed since that
// move, so it waits; at +18, 9 have passed and it moves to 3.
TEST_F(loops, a_held_key_repeats_from_its_last_action_not_from_the_press) {
    play_timers timers = begin_game(4);
    key[KEY_LEFT] = 1;
    set_tick(start_tick + 9);
    play_pass(timers);
    EXPECT_EQ(falling().get_x(), 4);
    set_tick(start_tick + 17);
    play_pass(timers);
    EXPECT_EQ(falling().get_x(), 4);
    set_tick(start_tick + 18);
    play_pass(timers);
    EXPECT_EQ(falling().get_x(), 3);
}

// The piece is pushed against the left wall first, so the left press at +9 cannot move it. The
// hand-made step right then shows that the repeat at +17 still waits 9 ticks from that blocked
// try; at +18 the piece goes back to the wall.
TEST_F(loops, a_blocked_move_still_starts_a_new_interval) {
    play_timers timers = begin_game(4);
    while (g.try_move(-1, 0)) {
    }
    const int wall_x = falling().get_x();
    key[KEY_LEFT] = 1;
    set_tick(start_tick + 9);
    play_pass(timers);
    EXPECT_EQ(falling().get_x(), wall_x);
    g.try_move(1, 0);
    set_tick(start_tick + 17);
    play_pass(timers);
    EXPECT_EQ(falling().get_x(), wall_x + 1) << "the blocked move restarted the interval";
    set_tick(start_tick + 18);
    play_pass(timers);
    EXPECT_EQ(falling().get_x(), wall_x);
}

// Both keys act in the same pass, so the piece goes one column each way and ends at its spawn
// column, 5. Both timers are stamped.
TEST_F(loops, left_and_right_in_one_pass_cancel_out) {
    play_timers timers = begin_game(4);
    key[KEY_LEFT] = 1;
    key[KEY_RIGHT] = 1;
    set_tick(start_tick + 9);
    play_pass(timers);
    EXPECT_EQ(falling().get_x(), 5);
    EXPECT_EQ(timers.last_left, start_tick + 9);
    EXPECT_EQ(timers.last_right, start_tick + 9);
}

// At +27, down has waited more than its 2 ticks and gravity has reached its 27 at level 0, so each
// moves the piece down one row.
TEST_F(loops, down_and_gravity_in_one_pass_drop_two_rows) {
    play_timers timers = begin_game(4);
    key[KEY_DOWN] = 1;
    set_tick(start_tick + 27);
    play_pass(timers);
    EXPECT_EQ(falling().get_y(), 2);
}

// The three cases fit 27 ticks minus two per level. Gravity acts once exactly its wait has passed,
// one tick sooner than a key with the same interval would.
TEST_F(loops, gravity_comes_after_27_ticks_at_level_0_and_7_at_level_10) {
    struct gravity_case {
        int lines;
        int level;
        std::uint32_t first_step;
    };
    for (const gravity_case &c : {gravity_case{0, 0, 27}, gravity_case{55, 5, 17}, gravity_case{100, 10, 7}}) {
        play_timers timers = begin_game(4);
        game_test_access::set_progress(g, c.lines, c.level);
        set_tick(start_tick + c.first_step - 1);
        play_pass(timers);
        EXPECT_EQ(falling().get_y(), 0) << "level " << c.level;
        set_tick(start_tick + c.first_step);
        play_pass(timers);
        EXPECT_EQ(falling().get_y(), 1) << "level " << c.level;
        EXPECT_EQ(timers.last_game_step, start_tick + c.first_step);
    }
}

// At +31, space has passed its 30 ticks and gravity its 27. The pass therefore pauses, steps and
// draws before returning true for escape.
TEST_F(loops, escape_ends_the_loop_after_finishing_its_pass) {
    play_timers timers = begin_game(4);
    set_tick(start_tick + 5);
    EXPECT_FALSE(play_pass(timers));
    key[KEY_ESC] = 1;
    key[KEY_SPACE] = 1;
    set_tick(start_tick + 31);
    EXPECT_TRUE(play_pass(timers));
    EXPECT_TRUE(g.is_paused()) << "the pause key of the same pass still acts";
    EXPECT_EQ(timers.last_game_step, start_tick + 31) << "the gravity step still runs";
    EXPECT_TRUE(shows_text(screen, 80, 240, "PAUSED")) << "the pass still draws";
}

// The game is paused beforehand so that its reset shows: run_tessarn starts a fresh game of type 5
// and plays and draws one pass before the held escape ends it.
TEST_F(loops, escape_held_at_the_start_plays_one_pass) {
    g.change_pause_state();
    key[KEY_ESC] = 1;
    set_tick(start_tick);
    run_tessarn(5);
    EXPECT_FALSE(g.is_paused()) << "the game was reset";
    EXPECT_EQ(game_test_access::get_type(g), 5);
    EXPECT_TRUE(region_is(screen, 0, 0, 31, 479, 3)) << "its one pass was drawn";
}

TEST_F(loops, the_close_button_ends_a_game) {
    play_timers timers = begin_game(4);
    close_requested = true;
    EXPECT_TRUE(play_pass(timers));
}

// Pictures match only when they have the same size and every pixel reads the same through
// getpixel.
bool same_picture(BITMAP *a, BITMAP *b) {
    if (a->w != b->w || a->h != b->h)
        return false;
    for (int x = 0; x < a->w; x++)
        for (int y = 0; y < a->h; y++)
            if (getpixel(a, x, y) != getpixel(b, x, y))
                return false;
    return true;
}

// The first pass runs at the starting tick right after display_menu, so its screenshot holds the
// buffer the menu left. With P then held, each following pass saves a copy of what is on screen,
// at 8 bits, along with the palette in force.
TEST_F(loops, p_saves_the_frame_on_screen_with_the_palette_on_every_pass) {
    g.display_menu(0);
    play_timers timers = begin_game(4);
    key[KEY_P] = 1;
    play_pass(timers);
    PALETTE saved_pal;
    BITMAP *shot = load_bmp("sshot.bmp", saved_pal);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(region_is(shot, 0, 0, 639, 479, background_colour)) << "the menu left the buffer cleared";
    destroy_bitmap(shot);

    set_tick(start_tick + 3);
    key[KEY_P] = 0;
    play_pass(timers);
    BITMAP *on_screen = create_bitmap(frame_width, frame_height);
    blit(screen, on_screen, 0, 0, 0, 0, frame_width, frame_height);
    key[KEY_P] = 1;
    for (int pass = 0; pass < 2; pass++) {
        // The old screenshot is removed first, so the file that loads afterwards can only come
        // from this pass.
        std::remove("sshot.bmp");
        play_pass(timers);
        shot = load_bmp("sshot.bmp", saved_pal);
        ASSERT_NE(shot, nullptr) << "pass " << pass;
        EXPECT_EQ(bitmap_color_depth(shot), 8);
        EXPECT_TRUE(same_picture(shot, on_screen));
        destroy_bitmap(shot);
        PALETTE in_force;
        get_palette(in_force);
        // Only the three colour bytes of each entry are compared, so the fourth byte of a palette
        // entry does not count.
        for (int i = 0; i < PAL_SIZE; i++)
            ASSERT_TRUE(std::memcmp(&in_force[i], &saved_pal[i], 3) == 0) << "palette entry " << i;
    }
    destroy_bitmap(on_screen);
}

// The menu has four entries, 0 to 3, and a key steps once 15 ticks have passed since that key last
// acted. Down acts at +30, so it next acts at +45 and not at +44.
TEST_F(loops, the_menu_steps_and_wraps_both_ways) {
    menu_state menu = begin_menu();
    key[KEY_UP] = 1;
    set_tick(start_tick + 14);
    menu_pass(menu);
    EXPECT_EQ(menu.select, 0) << "not after only 14 ticks";
    set_tick(start_tick + 15);
    menu_pass(menu);
    EXPECT_EQ(menu.select, 3) << "up from the first entry wraps to the last";
    key[KEY_UP] = 0;
    key[KEY_DOWN] = 1;
    set_tick(start_tick + 30);
    menu_pass(menu);
    EXPECT_EQ(menu.select, 0) << "down from the last entry wraps to the first";
    set_tick(start_tick + 44);
    menu_pass(menu);
    EXPECT_EQ(menu.select, 0);
    set_tick(start_tick + 45);
    menu_pass(menu);
    EXPECT_EQ(menu.select, 1);
    EXPECT_EQ(getpixel(screen, 56, 229), 17) << "the bar follows the selection";
}

// From 0xFFFFFFF8 the tick wraps to 7. Up and down both act in one pass, so the selection goes out
// and back to 2, and both timers are stamped.
TEST_F(loops, up_and_down_together_step_back_to_where_they_were) {
    menu_state menu = begin_menu(0xFFFFFFF8u);
    menu.select = 2;
    key[KEY_UP] = 1;
    key[KEY_DOWN] = 1;
    set_tick(0xFFFFFFF8u + 15);
    menu_pass(menu);
    EXPECT_EQ(menu.select, 2);
    EXPECT_EQ(menu.last_up, 0xFFFFFFF8u + 15);
    EXPECT_EQ(menu.last_down, 0xFFFFFFF8u + 15);
}

// In this pass, up wraps the selection to entry 3 before Enter is handled, so Enter acts on entry
// 3 and menu_pass returns true. The bar sits at row 249 here and at 229 for entry 1, ten rows per
// entry.
TEST_F(loops, up_and_enter_in_one_pass_act_on_the_new_entry) {
    menu_state menu = begin_menu();
    key[KEY_UP] = 1;
    key[KEY_ENTER] = 1;
    set_tick(start_tick + 15);
    EXPECT_TRUE(menu_pass(menu)) << "up onto Exit, then Enter leaves";
    EXPECT_EQ(getpixel(screen, 56, 249), 17) << "the last pass still draws the menu";
}

// On the first pass, down moves the selection to entry 1 and Enter starts a game of type 5. The
// held escape ends that game after its single pass, so menu_pass returns false. Down is then
// released and the next pass starts the same game again.
TEST_F(loops, enter_held_starts_the_chosen_game_again_on_every_pass) {
    menu_state menu = begin_menu();
    key[KEY_DOWN] = 1;
    key[KEY_ENTER] = 1;
    key[KEY_ESC] = 1;
    set_tick(start_tick + 15);
    for (int pass = 0; pass < 2; pass++) {
        // Pausing and setting type 0 before each pass makes a fresh start visible through
        // is_paused and get_type.
        g.change_pause_state();
        g.set_type(0);
        EXPECT_FALSE(menu_pass(menu));
        EXPECT_EQ(game_test_access::get_type(g), 5) << "pass " << pass;
        EXPECT_FALSE(g.is_paused()) << "a new game began on pass " << pass;
        key[KEY_DOWN] = 0;
    }
    EXPECT_TRUE(shows_text(screen, 64, 230, "Start Game(5)")) << "the menu is drawn after the game";
}

// Entry 2 is Help. With Enter and escape both held, each pass opens the help and leaves it at
// once, and the menu drawn afterwards covers the help text.
TEST_F(loops, help_with_escape_held_returns_at_once_and_the_menu_is_drawn_over_it) {
    menu_state menu = begin_menu();
    menu.select = 2;
    key[KEY_ENTER] = 1;
    key[KEY_ESC] = 1;
    EXPECT_FALSE(menu_pass(menu));
    EXPECT_FALSE(menu_pass(menu));
    EXPECT_TRUE(shows_text(screen, 64, 240, "Help: Show Keys"));
    EXPECT_FALSE(shows_text(screen, 16, 192, "Escape: exit game/go back"));
}

// The menu ignores escape and returns true only for the close request.
TEST_F(loops, escape_does_nothing_in_the_menu_and_the_close_button_leaves_it) {
    menu_state menu = begin_menu();
    key[KEY_ESC] = 1;
    EXPECT_FALSE(menu_pass(menu));
    close_requested = true;
    EXPECT_TRUE(menu_pass(menu));
}

}  // namespace
