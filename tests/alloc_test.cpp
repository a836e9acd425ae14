// Nothing allocates once the game has started: not a gravity step, a landing,
// a move, a turn, a frame of any screen, nor a pass of either loop. Every
// malloc, calloc and realloc of the process is counted here, operator new's
// included.

#include <malloc.h>

#include <cerrno>
#include <functional>

#include "test_support.h"

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *old, size_t size);
}

namespace {

volatile bool counting = false;
volatile long allocations = 0;

void note_allocation() {
    if (counting)
        allocations = allocations + 1;
}

}  // namespace

extern "C" void *malloc(size_t size) {
    note_allocation();
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size) {
    note_allocation();
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *old, size_t size) {
    note_allocation();
    return __libc_realloc(old, size);
}

namespace {

struct action {
    const char *name;
    std::function<void()> run;
};

void PrintTo(const action &a, std::ostream *os) {
    *os << a.name;
}

// Counts the allocations of 50 runs, after one run to settle anything done
// lazily on first use.
long allocations_of(const std::function<void()> &run) {
    run();
    allocations = 0;
    counting = true;
    for (int i = 0; i < 50; i++)
        run();
    counting = false;
    return allocations;
}

void new_game() {
    std::srand(1);
    g.set_type(4);
    g.reset();
}

void land_with_four_rows() {
    stand_straight_four_in_a_gap(g);
    g.game_step();
}

play_timers timers{};
menu_state menu{};

void hold_play_keys() {
    for (const int k : {KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_UP, KEY_SPACE})
        key[k] = 1;
}

void release_keys() {
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
}

const action actions[] = {
    {"gravity_step_moving", [] { new_game(); g.game_step(); }},
    {"landing_removing_four_rows", land_with_four_rows},
    {"move", [] { new_game(); g.try_move(-1, 0); g.try_move(1, 0); }},
    {"rotation", [] { new_game(); g.rotate_current_piece(); }},
    {"play_frame", [] { g.display(); }},
    {"menu_frame", [] { g.display_menu(2); }},
    {"help_frame", [] { g.show_keys(); }},
    {"play_pass_with_every_key_but_p", [] {
         hold_play_keys();
         retrace_count += 31;
         play_pass(timers);
         release_keys();
     }},
    {"menu_pass_stepping", [] {
         key[KEY_UP] = 1;
         key[KEY_DOWN] = 1;
         retrace_count += 15;
         menu_pass(menu);
         release_keys();
     }},
};

class no_allocation : public ::testing::TestWithParam<action> {
protected:
    void SetUp() override {
        load_test_sprites();
        release_keys();
        new_game();
        timers = start_play_timers();
        menu = start_menu();
    }
};

TEST_P(no_allocation, after_start_up) {
    EXPECT_EQ(allocations_of(GetParam().run), 0);
}

INSTANTIATE_TEST_SUITE_P(game, no_allocation, ::testing::ValuesIn(actions),
                         [](const ::testing::TestParamInfo<action> &info) { return std::string(info.param.name); });

// The counter itself must see an allocation, or the zeros above prove nothing.
TEST(allocation_counter, sees_new_and_malloc) {
    EXPECT_EQ(allocations_of([] {
                  int *volatile p = new int(1);
                  delete p;
              }),
              50);
    EXPECT_EQ(allocations_of([] {
                  void *volatile p = malloc(8);
                  free(p);
              }),
              50);
}

}  // namespace
