// Plays many games headless through the play loop's own pass function, with
// random held keys and the tick counter advanced by the driver, and checks
// the rules after every pass. Ends with the menu and the shutdown path, so a
// short run under valgrind covers a whole session.
//
//   tessarn_soak DATA_DIRECTORY [--games N] [--steps N] [--seed S]
//
// It stops after N games or N gravity steps, whichever comes first, prints
// what it played and exits 1 at the first broken rule.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "main.h"

namespace {

struct options {
    std::string data;
    long long games = 1000;
    long long steps = 1000000;
    unsigned int seed = 1;
};

// Running sums for the closing report; games counts finished games, so broken reports games + 1 as
// the one in play.
struct totals {
    long long games = 0;
    long long passes = 0;
    long long gravity_steps = 0;
    long long landings = 0;
    long long lines = 0;
    int best_score = 0;
    int most_lines = 0;
};

// The driver plays like a careless player: for each piece it picks a place
// where the piece completes rows or lies low, or now and then any place, and
// steers towards it; on top of that it holds random keys now and then.
constexpr int careless_percent = 3;
// On each pass every one of the four steering keys has a 3 in 1000 chance of being forced down,
// and Space a 5 in 1000 chance of being held.
constexpr int noise_per_mille = 3;
constexpr int pause_per_mille = 5;
// Ticks the counter moves between passes: most passes are long enough for a
// gravity step, the others test the shorter intervals.
constexpr int gravity_pass_percent = 50;
constexpr long long max_passes_per_game = 100000;

using grid = int[board::columns][board::rows];

// A filled spot is blocked by a place outside the array or by any nonzero cell; empty spots of the
// piece's grid may lie anywhere.
bool fits(const piece &p, const grid &cells) {
    for (int i = 0; i < p.get_width(); i++)
        for (int j = 0; j < p.get_height(); j++) {
            if (p.get_grid_spot(i, j) == 0)
                continue;
            const int x = p.get_x() + i, y = p.get_y() + j;
            if (x < 0 || x >= board::columns || y < 0 || y >= board::rows || cells[x][y] != 0)
                return false;
        }
    return true;
}

// How good it is to land p where it falls: rows completed first, then few
// holes left under it, then low.
int rate_landing(piece p, const grid &cells) {
    // Returning -1 for a place where the piece does not fit at all means such a place can never
    // beat choose_target's starting best rating of -1.
    if (!fits(p, cells))
        return -1;
    // Drops the copy one row at a time until it stops fitting, then steps back one row to where it
    // would land.
    p.move(0, 1);
    while (fits(p, cells))
        p.move(0, 1);
    p.move(0, -1);
    grid after;
    std::memcpy(after, cells, sizeof after);
    int depth = 0;
    for (int i = 0; i < p.get_width(); i++)
        for (int j = 0; j < p.get_height(); j++)
            if (p.get_grid_spot(i, j) != 0) {
                after[p.get_x() + i][p.get_y() + j] = 1;
                depth += p.get_y() + j;
            }
    int full = 0;
    // Counts full rows among rows 1 to 27 across the well's columns 2 to 11; row 0 is not counted.
    for (int y = 1; y < 28; y++) {
        bool row_full = true;
        for (int x = 2; x < 12; x++)
            row_full = row_full && after[x][y] != 0;
        full += row_full;
    }
    int holes = 0;
    // A hole is an empty cell below the first filled cell of its column.
    for (int x = 2; x < 12; x++) {
        int y = 0;
        while (y < 28 && after[x][y] == 0)
            y++;
        for (; y < 28; y++)
            holes += after[x][y] == 0;
    }
    // A completed row is worth 25 holes. The offset keeps every fitting place above -1, because
    // there are at most 10 by 27 holes and so the penalty stays at or below 10800. One full row,
    // two holes and depth 100 give 101020.
    return 100000 + 1000 * full - 40 * holes + depth;
}

struct target {
    int for_piece;  // the piece count when it was chosen
    std::string shape;
    int x;
};

// Builds the string column by column, with '#' for filled and '.' for empty spots, so steer can
// tell that the piece has turned far enough when the strings match.
std::string shape_of(const piece &p) {
    std::string s;
    for (int i = 0; i < p.get_width(); i++)
        for (int j = 0; j < p.get_height(); j++)
            s += p.get_grid_spot(i, j) != 0 ? '#' : '.';
    return s;
}

target choose_target(std::mt19937 &rng) {
    const piece &now = *g.get_current_piece();
    grid cells;
    for (int x = 0; x < board::columns; x++)
        for (int y = 0; y < board::rows; y++)
            cells[x][y] = g.get_board().get_board_spot(x, y);
    std::uniform_int_distribution<int> percent(0, 99);
    const bool careless = percent(rng) < careless_percent;
    target best{g.get_pieces(), shape_of(now), now.get_x()};
    int best_rating = -1;
    piece turned = now;
    // Turns a copy of the piece through four orientations. x starts at -2 because a grid's first
    // filled column may lie to the right of its origin.
    for (int turns = 0; turns < 4; turns++, turned.rotate())
        for (int x = -2; x < board::columns; x++) {
            piece placed = turned;
            placed.move(x - placed.get_x(), 0);
            // A careless choice gives every fitting place a random rating from 0 to 99, so it
            // lands somewhere at random; ties keep the place tried first.
            const int rating = careless ? (fits(placed, cells) ? percent(rng) : -1) : rate_landing(placed, cells);
            if (rating > best_rating) {
                best_rating = rating;
                best = {g.get_pieces(), shape_of(placed), x};
            }
        }
    return best;
}

void steer(const target &aim, std::mt19937 &rng) {
    std::uniform_int_distribution<int> per_mille(0, 999);
    const piece &now = *g.get_current_piece();
    // Up is held until the shape matches the aim, then Left or Right until the column matches,
    // then Down alone.
    const bool turned = shape_of(now) == aim.shape;
    key[KEY_UP] = !turned;
    key[KEY_LEFT] = turned && now.get_x() > aim.x;
    key[KEY_RIGHT] = turned && now.get_x() < aim.x;
    key[KEY_DOWN] = turned && now.get_x() == aim.x;
    for (const int k : {KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_UP})
        if (per_mille(rng) < noise_per_mille)
            key[k] = 1;
    key[KEY_SPACE] = per_mille(rng) < pause_per_mille;
}

[[noreturn]] void broken(const totals &t, const char *rule) {
    std::fprintf(stderr, "soak: game %lld, pass %lld: %s\n", t.games + 1, t.passes, rule);
    std::exit(1);
}

void check(const bool holds, const totals &t, const char *rule) {
    if (!holds)
        broken(t, rule);
}

void release_keys() {
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
}

void check_board(const totals &t) {
    const board &b = g.get_board();
    for (int x = 0; x < board::columns; x++)
        for (int y = 0; y < board::rows; y++) {
            const int v = b.get_board_spot(x, y);
            // Columns 0, 1 and from 12 on, and rows from 28 on, are wall and floor; each well cell
            // must be empty or hold an even value from 2 to 36.
            const bool wall = x < 2 || x > 11 || y > 27;
            if (wall)
                check(v == board::wall, t, "a wall or floor cell changed");
            else
                check(v == 0 || (v >= 2 && v <= 36 && v % 2 == 0), t, "a cell holds no piece colour");
        }
}

struct counters {
    int score, lines, pieces, level;
};

counters read_counters() {
    return {g.get_score(), g.get_lines(), g.get_pieces(), g.get_level()};
}

void play_one_game(const int type, std::mt19937 &rng, totals &t) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> long_advance(27, 40);
    std::uniform_int_distribution<int> short_advance(0, 26);
    release_keys();
    play_timers timers = start_play_timers();
    g.set_type(type);
    g.reset();
    long long expected_score = 0;
    counters before = read_counters();
    target aim = choose_target(rng);
    for (long long pass = 0; !g.is_game_over() && pass < max_passes_per_game; pass++) {
        // The piece count rises when a piece lands, which is when a new target is needed.
        if (g.get_pieces() != aim.for_piece)
            aim = choose_target(rng);
        steer(aim, rng);
        // The driver moves the tick counter, not a clock: half the passes advance it 27 to 40
        // ticks, the others 0 to 26.
        retrace_count += percent(rng) < gravity_pass_percent ? long_advance(rng) : short_advance(rng);
        const std::uint32_t last_step = timers.last_game_step;
        // A true result ends the play loop; with Escape not held it must stay false. A changed
        // last_game_step marks a gravity step.
        check(!play_pass(timers), t, "the loop ended without Escape");
        t.passes++;
        if (timers.last_game_step != last_step)
            t.gravity_steps++;

        const counters now = read_counters();
        check(now.score >= before.score && now.lines >= before.lines && now.pieces >= before.pieces &&
                  now.level >= before.level,
              t, "a counter fell");
        check(now.pieces - before.pieces <= 1, t, "two landings in one pass");
        if (now.pieces > before.pieces) {
            const int removed = now.lines - before.lines;
            // Type 4 may clear at most 4 rows in one landing and type 5 at most 5.
            check(removed >= 0 && removed <= (type == 5 ? 5 : 4), t, "a landing removed too many rows");
            // Each landing adds 10 times the square of the number of rows it removed: 3 rows add
            // 90.
            expected_score += 10LL * removed * removed;
            t.landings++;
            t.lines += removed;
        }
        check(now.score == expected_score, t, "the score is not the sum of 10 n squared");
        // The level is the lines divided by ten, rounded down and capped at 10: 25 lines give 2,
        // and 130 give 10.
        check(now.level == std::min(10, now.lines / 10), t, "the level does not follow the lines");
        if (!g.is_paused() && !g.is_game_over())
            check(g.get_high_score() >= now.score && g.get_high_lines() >= now.lines &&
                      g.get_high_pieces() >= now.pieces,
                  t, "the best-ever record is below a counter");
        check(!g.is_game_over() || g.get_board().is_game_over(), t, "game over without a cell in row 1");
        check_board(t);
        before = now;
    }
    t.best_score = std::max(t.best_score, before.score);
    t.most_lines = std::max(t.most_lines, before.lines);
    release_keys();
    key[KEY_ESC] = 1;
    check(play_pass(timers), t, "Escape did not end the game");
    release_keys();
    t.games++;
}

// The menu as a player leaves it: a step or two, a game and the help left at
// once with Escape held, and "Exit Tessarn".
void visit_the_menu(const totals &t) {
    release_keys();
    menu_state menu = start_menu();
    // For entries 1, 2 and 0 in turn: one pass with Down held, then the entry is chosen with Enter
    // while Escape is held, so it is entered and left at once; the menu must keep running after
    // each.
    for (const int select : {1, 2, 0}) {
        retrace_count += 15;
        key[KEY_DOWN] = 1;
        menu_pass(menu);
        key[KEY_DOWN] = 0;
        menu.select = select;
        key[KEY_ENTER] = 1;
        key[KEY_ESC] = 1;
        check(!menu_pass(menu), t, "the menu ended before Exit");
        release_keys();
    }
    retrace_count += 15;
    // With entry 0 selected, Up and Enter together must end the menu.
    key[KEY_UP] = 1;
    key[KEY_ENTER] = 1;
    check(menu_pass(menu), t, "Exit did not end the menu");
    release_keys();
}

bool parse(int argc, char **argv, options &o) {
    if (argc < 2)
        return false;
    o.data = argv[1];
    // Reads name and value pairs after the directory. atoll turns a value that is not a number
    // into 0, and an unknown name makes the parse fail.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const long long value = std::atoll(argv[i + 1]);
        if (name == "--games")
            o.games = value;
        else if (name == "--steps")
            o.steps = value;
        else if (name == "--seed")
            o.seed = static_cast<unsigned int>(value);
        else
            return false;
    }
    // argc must be even: the program, the directory and whole pairs. With '--games' and no value,
    // argc is 3 and the result is false.
    return (argc % 2) == 0;
}

std::string make_work_dir(const std::string &data) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessarn-soak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return "";
    const std::string dir = pattern;
    for (const char *name : {"form8.bmp", "tlogo8.bmp"}) {
        // Copies in the two bitmaps that start-up loads, so the run works on copies in its own
        // directory.
        const std::string command = "cp '" + data + "/" + name + "' '" + dir + "/'";
        if (std::system(command.c_str()) != 0)
            return "";
    }
    return dir;
}

}  // namespace

// Exits 2 when the arguments, the working directory, Allegro or start-up fail, 1 through broken at
// the first rule that breaks, and 0 when every rule held.
int main(int argc, char **argv) {
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: tessarn_soak DATA_DIRECTORY [--games N] [--steps N] [--seed S]\n");
        return 2;
    }
    const std::string dir = make_work_dir(o.data);
    // Start-up reads its files from the working directory, so the run moves into its copy before
    // init.
    if (dir.empty() || chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "soak: could not prepare a working directory\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 2;
    set_color_depth(8);
    // Nothing looks at the screen here: a one-pixel one keeps the copy cheap.
    screen = create_bitmap(1, 1);
    if (init() != 1) {
        std::fprintf(stderr, "soak: start-up failed\n");
        return 2;
    }
    std::srand(o.seed);
    std::mt19937 rng(o.seed);
    totals t;
    const auto started = std::chrono::steady_clock::now();
    while (t.games < o.games && t.gravity_steps < o.steps)
        play_one_game(t.games % 2 == 0 ? 4 : 5, rng, t);
    visit_the_menu(t);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    g.save_high();
    free_all();
    destroy_bitmap(screen);
    screen = nullptr;
    destroy_bitmap(double_buffer);
    double_buffer = nullptr;
    allegro_exit();
    const std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0)
        return 2;

    std::printf("soak: %lld games, %lld passes, %lld gravity steps, %lld landings, %lld lines; "
                "best game %d points, %d lines\n",
                t.games, t.passes, t.gravity_steps, t.landings, t.lines, t.best_score, t.most_lines);
    std::printf("soak: %.1f s, %.0f passes a second; every rule held\n", seconds, t.passes / seconds);
    return 0;
}
