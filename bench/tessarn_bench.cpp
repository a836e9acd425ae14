// What a frame and a gravity step cost, headless into memory bitmaps, and how
// the frames compare with two floors measured in the same run: clearing and
// copying a frame with memset and memcpy, and issuing the very library calls
// that the frame prescribes from a fixed list, with no game objects between.
//
//   tessarn_bench DATA_DIRECTORY [benchmark options]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game_test_access.h"
#include "main.h"

namespace {

constexpr size_t frame_bytes = static_cast<size_t>(frame_width) * frame_height;

// The library calls of one frame, recorded from a game, to be replayed bare.
struct call_list {
    struct cell {
        int tile, x, y;
    };
    struct text {
        std::string s;
        int x, y;
    };
    struct rect {
        int x0, y0, x1, y1, colour;
    };
    std::vector<rect> rects;  // the first one clears the frame
    std::vector<cell> cells;
    std::vector<text> texts;
    bool clear_after = false;
};

void replay(const call_list &calls) {
    acquire_screen();
    for (const call_list::rect &r : calls.rects)
        rectfill(double_buffer, r.x0, r.y0, r.x1, r.y1, r.colour);
    for (const call_list::cell &c : calls.cells)
        blit(unit_block[c.tile], double_buffer, 0, 0, c.x, c.y, cell_size, cell_size);
    blit(tlogo, double_buffer, 0, 0, 590 - tlogo->w, 430 - tlogo->h, tlogo->w, tlogo->h);
    for (const call_list::text &t : calls.texts)
        textout_ex(double_buffer, font, t.s.c_str(), t.x, t.y, text_colour, -1);
    blit(double_buffer, screen, 0, 0, 0, 0, frame_width, frame_height);
    if (calls.clear_after)
        rectfill(double_buffer, 0, 0, frame_width - 1, frame_height - 1, background_colour);
    release_screen();
}

call_list::rect clear_rect() {
    return {0, 0, frame_width - 1, frame_height - 1, background_colour};
}

void add_piece_cells(call_list &calls, const piece &p, const int left, const int top) {
    for (int i = 0; i < p.get_width(); i++)
        for (int j = 0; j < p.get_height(); j++)
            if (p.get_grid_spot(i, j) != 0)
                calls.cells.push_back({p.get_value(), left + cell_size * i, top + cell_size * j});
}

void add_info_texts(call_list &calls, const game &gm) {
    char line[80];
    std::snprintf(line, sizeof line, "Score: %d  Lines: %d  Pieces: %d", gm.get_high_score(), gm.get_high_lines(),
                  gm.get_high_pieces());
    calls.texts.push_back({"All Time High", 320, 416});
    calls.texts.push_back({line, 320, 432});
    calls.texts.push_back({"A falling-block game", 320, 448});
    calls.texts.push_back({"Tessarn Version 4.0.0", 320, 464});
}

call_list play_calls(const game &gm) {
    call_list calls;
    calls.rects.push_back(clear_rect());
    const board &b = gm.get_board();
    for (int x = 0; x < board::columns; x++)
        for (int y = 0; y < board::rows; y++)
            if (b.get_board_spot(x, y) != 0)
                calls.cells.push_back({b.get_board_spot(x, y) + 1, cell_size * x, cell_size * y});
    const piece &current = *gm.get_current_piece();
    add_piece_cells(calls, current, cell_size * current.get_x(), cell_size * current.get_y());
    add_piece_cells(calls, *gm.get_next_piece(), 224, 384);
    char status[80];
    std::snprintf(status, sizeof status, "Score:%d  Lines:%d  Level:%d  Pieces:%d", gm.get_score(), gm.get_lines(),
                  gm.get_level(), gm.get_pieces());
    calls.texts.push_back({"NEXT", 256, 368});
    calls.texts.push_back({status, 240, 12});
    add_info_texts(calls, gm);
    return calls;
}

call_list menu_calls(const game &gm, const int select) {
    call_list calls;
    calls.rects.push_back(clear_rect());
    calls.rects.push_back({56, 219 + 10 * select, 192, 228 + 10 * select, 17});
    const char *const labels[] = {"Start Game(4)", "Start Game(5)", "Help: Show Keys", "Exit Tessarn"};
    for (int k = 0; k < 4; k++)
        calls.texts.push_back({labels[k], 64, 220 + 10 * k});
    add_info_texts(calls, gm);
    calls.clear_after = true;
    return calls;
}

call_list help_calls(const game &gm) {
    call_list calls;
    calls.rects.push_back(clear_rect());
    const char *const lines[] = {"Escape: exit game/go back",   "Up:     rotate piece",
                                 "Down:   slide the piece down", "Left:   move the piece left",
                                 "Right:  move the piece right", "P:      save screenshot",
                                 "Space:  pause the game"};
    for (int n = 0; n < 7; n++)
        calls.texts.push_back({lines[n], 16, 192 + 16 * n});
    add_info_texts(calls, gm);
    calls.clear_after = true;
    return calls;
}

// A game with a fixed first piece and, when asked, a board full up to row 2.
void prepare(game &gm, const bool full) {
    std::srand(1);
    gm.set_type(4);
    gm.reset();
    if (!full)
        return;
    board &b = game_test_access::board_of(gm);
    for (int x = 2; x < 12; x++)
        for (int y = 2; y < 28; y++)
            b.set_board_spot(x, y, 4 + 2 * ((x + y) % 17));
}

game &bench_game() {
    static game gm;
    if (game_test_access::set_of(gm, 4).how_many_pieces() == 0)
        gm.load_pieces();
    return gm;
}

void floor_memset_memcpy(benchmark::State &state) {
    static unsigned char frame[frame_bytes];
    static unsigned char shown[frame_bytes];
    for (auto _ : state) {
        std::memset(frame, background_colour, frame_bytes);
        std::memcpy(shown, frame, frame_bytes);
        // Both buffers are seen from outside, as the screen is, so that no
        // compiler (emscripten's least of all) drops the fill or the copy.
        unsigned char *seen = shown;
        benchmark::DoNotOptimize(seen);
        seen = frame;
        benchmark::DoNotOptimize(seen);
        benchmark::ClobberMemory();
    }
}

void floor_bare_calls(benchmark::State &state, const int kind) {
    game &gm = bench_game();
    prepare(gm, kind == 1);
    const call_list calls = kind == 2 ? menu_calls(gm, 1) : kind == 3 ? help_calls(gm) : play_calls(gm);
    for (auto _ : state)
        replay(calls);
}

void frame_play(benchmark::State &state, const bool full) {
    game &gm = bench_game();
    prepare(gm, full);
    for (auto _ : state)
        gm.display();
}

void frame_menu(benchmark::State &state) {
    game &gm = bench_game();
    prepare(gm, false);
    for (auto _ : state)
        gm.display_menu(1);
}

void frame_help(benchmark::State &state) {
    game &gm = bench_game();
    prepare(gm, false);
    for (auto _ : state)
        gm.show_keys();
}

// The step moves the piece down; moving it back up keeps it in the open.
void gravity_step_moving(benchmark::State &state) {
    game &gm = bench_game();
    prepare(gm, false);
    piece *p = const_cast<piece *>(gm.get_current_piece());
    for (auto _ : state) {
        gm.game_step();
        p->move(0, -1);
    }
}

// A straight four standing in a gap of four nearly full rows; only the step
// that lands it and removes them is timed.
void gravity_step_landing_four_rows(benchmark::State &state) {
    game &gm = bench_game();
    for (auto _ : state) {
        stand_straight_four_in_a_gap(gm);
        const auto start = std::chrono::steady_clock::now();
        gm.game_step();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

void overlap_test(benchmark::State &state) {
    game &gm = bench_game();
    prepare(gm, true);
    const piece *p = gm.get_current_piece();
    for (auto _ : state)
        benchmark::DoNotOptimize(game_test_access::is_overlap(gm, p));
}

void remove_five_lines(benchmark::State &state) {
    board b;
    for (auto _ : state) {
        for (int y = 23; y < 28; y++)
            for (int x = 2; x < 12; x++)
                b.set_board_spot(x, y, 8);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(b.remove_lines());
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

BENCHMARK(floor_memset_memcpy);
BENCHMARK_CAPTURE(floor_bare_calls, play_empty, 0);
BENCHMARK_CAPTURE(floor_bare_calls, play_full, 1);
BENCHMARK_CAPTURE(floor_bare_calls, menu, 2);
BENCHMARK_CAPTURE(floor_bare_calls, help, 3);
BENCHMARK_CAPTURE(frame_play, empty_board, false);
BENCHMARK_CAPTURE(frame_play, full_to_row_2, true);
BENCHMARK(frame_menu);
BENCHMARK(frame_help);
BENCHMARK(gravity_step_moving);
BENCHMARK(gravity_step_landing_four_rows)->UseManualTime();
BENCHMARK(overlap_test);
BENCHMARK(remove_five_lines)->UseManualTime();

// Prints, after the usual table, each frame against both floors.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The median of repeated runs where there is one, else the single run.
        for (const Run &run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                nanoseconds[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && nanoseconds.count(name) == 0)
                nanoseconds[name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::pair<const char *, const char *> frames[] = {
            {"frame_play/empty_board", "floor_bare_calls/play_empty"},
            {"frame_play/full_to_row_2", "floor_bare_calls/play_full"},
            {"frame_menu", "floor_bare_calls/menu"},
            {"frame_help", "floor_bare_calls/help"},
        };
        const double memset_floor = nanoseconds["floor_memset_memcpy"];
        std::printf("\n%-26s %10s %14s %16s\n", "frame", "us", "x memset/cpy", "x bare calls");
        for (const auto &[frame, floor] : frames) {
            const double ns = nanoseconds[frame];
            std::printf("%-26s %10.2f %14.2f %16.3f\n", frame, ns / 1000, ns / memset_floor, ns / nanoseconds[floor]);
        }
    }

private:
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessarn_bench DATA_DIRECTORY [benchmark options]\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0 || chdir(argv[1]) != 0)
        return 2;
    set_color_depth(8);
    double_buffer = create_bitmap(frame_width, frame_height);
    screen = create_bitmap(frame_width, frame_height);
    if (load_sprites() != 1) {
        std::fprintf(stderr, "tessarn_bench: no bitmaps in %s\n", argv[1]);
        return 2;
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
