#include "game.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <iterator>
#include <string>

#include "main.h"
#include "platform.h"
#include "record_file.h"

namespace {

const char *const high_score_file = "hs.txt";

// The catalogue: each shape on its 5x5 grid, rows top first, '#' a filled
// spot. The order fixes which piece each random draw yields.
struct catalogue_entry {
    int color;
    const char *rows[piece::grid_size];
};

const catalogue_entry type4_catalogue[] = {
    {4, {".....", "...#.", "..##.", "..#..", "....."}},   // Z
    {6, {".....", "..##.", "..#..", "..#..", "....."}},   // J
    {8, {".....", "..#..", "..#..", "..#..", "..#.."}},   // I, the straight four
    {10, {".....", "..#..", "..##.", "...#.", "....."}},  // S
    {12, {".....", ".....", "..##.", "..##.", "....."}},  // O, the square
    {14, {".....", ".##..", "..#..", "..#..", "....."}},  // L
    {16, {".....", "..#..", "..##.", "..#..", "....."}},  // T
};

const catalogue_entry type5_catalogue[] = {
    {4, {".....", "...#.", "..##.", "..##.", "....."}},   // P
    {6, {".....", "..#..", "..##.", "..##.", "....."}},   // P, mirrored
    {2, {"..#..", "..#..", "..#..", "..#..", "..#.."}},   // I, the straight five
    {10, {".....", ".##..", "..##.", "...#.", "....."}},  // W
    {12, {".....", ".###.", ".#...", ".#...", "....."}},  // V
    {14, {".....", ".##..", "..#..", "..#..", "..#.."}},  // L
    {16, {".....", "..##.", "..#..", "..#..", "..#.."}},  // L, mirrored
    {18, {".....", ".##..", "..#..", "..##.", "....."}},  // Z
    {20, {".....", "..##.", "..#..", ".##..", "....."}},  // Z, mirrored
    {22, {".....", "..#..", ".##..", ".#...", ".#..."}},  // N
    {24, {".....", "..#..", "..#..", ".##..", ".#..."}},  // N, turned half a turn
    {26, {".....", "..#..", ".###.", "..#..", "....."}},  // X
    {28, {".....", "..#..", ".###.", ".#...", "....."}},  // F
    {30, {".....", "..#..", ".###.", "...#.", "....."}},  // F, mirrored
    {32, {".....", "..#..", "..#..", ".##..", "..#.."}},  // Y
    {34, {".....", ".#...", ".#...", ".##..", ".#..."}},  // Y, mirrored
    {36, {".....", "..#..", "..#..", ".###.", "....."}},  // T
};

piece *make_piece(const catalogue_entry &entry) {
    piece *const p = new piece();
    for (int x = 0; x < p->get_width(); x++)
        for (int y = 0; y < p->get_height(); y++)
            p->set_grid_spot(x, y, 0);
    for (int y = 0; y < piece::grid_size; y++)
        for (int x = 0; x < piece::grid_size; x++)
            if (entry.rows[y][x] == '#')
                p->set_grid_spot(x, y, 1);
    p->set_color(entry.color);
    return p;
}

void fill_set(piece_set &target, const catalogue_entry *const first, const catalogue_entry *const last) {
    for (const catalogue_entry *entry = first; entry != last; entry++)
        target.add_piece(make_piece(*entry));
}

// Reads one decimal integer the way "%d" does (white space, an optional sign,
// digits), but refuses a number that does not fit an int instead of leaving
// it undefined. False means reading stops here.
bool read_number(const std::string &text, std::string::size_type &at, int &out) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        at++;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        at++;
    if (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return false;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); at++) {
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > limit)
            return false;
    }
    out = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

// Reading stops at the first item that is not a number that fits; the fields
// from there on keep their values. An empty text leaves all three as they are.
void read_record(const std::string &text, int &score, int &lines, int &pieces) {
    std::string::size_type at = 0;
    if (read_number(text, at, score) && read_number(text, at, lines))
        read_number(text, at, pieces);
}

// Three numbers of up to eleven characters, two spaces and a line end.
constexpr int record_line_size = 40;
// Games that keep saving over this one's save, time after time, win: the
// record they write is whole, and this game's is merged into it at its next
// save.
constexpr int save_attempts = 8;

// Where the screens put things, in pixels.
constexpr int next_label_x = 256;
constexpr int next_label_y = 368;
constexpr int preview_x = 224;
constexpr int preview_y = 384;
constexpr int paused_x = 80;
constexpr int paused_y = 240;
constexpr int status_x = 240;
constexpr int status_y = 12;
// The logo grows up and to the left from its fixed bottom-right corner.
constexpr int logo_right = 590;
constexpr int logo_bottom = 430;
constexpr int info_x = 320;
constexpr int info_y = 416;
constexpr int info_line_height = 16;

constexpr int menu_text_x = 64;
constexpr int menu_text_y = 220;
constexpr int menu_line_height = 10;
constexpr int menu_bar_x = 56;
constexpr int menu_bar_width = 136;  // corner to corner, both inclusive
constexpr int menu_bar_height = 9;
constexpr int menu_bar_colour = 17;
const char *const menu_labels[] = {"Start Game(4)", "Start Game(5)", "Help: Show Keys", "Exit Tessarn"};

constexpr int help_x = 16;
constexpr int help_y = 192;
constexpr int help_line_height = 16;
// Key names padded to eight characters, so every description lines up.
const char *const help_lines[] = {
    "Escape: exit game/go back",
    "Up:     rotate piece",
    "Down:   slide the piece down",
    "Left:   move the piece left",
    "Right:  move the piece right",
    "P:      save screenshot",
    "Space:  pause the game",
};

}  // namespace

game::game()
    : current_piece(nullptr),
      next_piece(nullptr),
      score(0),
      lines(0),
      pieces(0),
      level(0),
      high_score(0),
      high_lines(0),
      high_pieces(0),
      gtype(0),
      paused(false),
      game_over(false) {}

game::~game() = default;

void game::set_type(const int t) {
    gtype = t;
}

piece *game::draw_piece() const {
    return gtype == five_cell_type ? cpt5.return_random() : cpt4.return_random();
}

void game::reset() {
    score = 0;
    lines = 0;
    pieces = 0;
    level = 0;
    paused = false;
    game_over = false;
    b.reset();
    cpt4.reset();
    cpt5.reset();
    current_piece = draw_piece();
    next_piece = draw_piece();
}

// Game over is tested before the pause, on every step: it is noticed on the
// step after the landing that reached the game-over row.
void game::game_step() {
    if (b.is_game_over())
        game_over = true;
    if (game_over || paused)
        return;
    if (!try_move(0, 1))
        land_current_piece();
    update_high();
}

void game::land_current_piece() {
    b.drop_piece(*current_piece);
    const int lines_this_time = b.remove_lines();
    score += points_per_row_squared * lines_this_time * lines_this_time;
    lines += lines_this_time;
    // One landing removes at most five rows, so one level a landing suffices.
    if (lines >= lines_per_level * level + lines_per_level)
        level++;
    if (level > max_level)
        level = max_level;
    pieces++;
    current_piece = next_piece;
    next_piece = draw_piece();
    next_piece->reset();
    current_piece->reset();
}

bool game::try_move(const int dx, const int dy) {
    current_piece->move(dx, dy);
    if (is_overlap(current_piece)) {
        current_piece->move(-dx, -dy);
        return false;
    }
    return true;
}

void game::rotate_current_piece() {
    current_piece->rotate();
    if (is_overlap(current_piece))
        current_piece->reverse_rotate();
}

void game::change_pause_state() {
    paused = !paused;
}

int game::get_level() const {
    return level;
}

void game::update_high() {
    raise_high(score, lines, pieces);
}

void game::raise_high(const int s, const int l, const int p) {
    if (s > high_score)
        high_score = s;
    if (l > high_lines)
        high_lines = l;
    if (p > high_pieces)
        high_pieces = p;
}

// The board answers a wall for any cell off it, so such a spot blocks.
bool game::is_overlap(const piece *const p) const {
    bool result = false;
    for (int i = 0; i < p->get_width(); i++)
        for (int j = 0; j < p->get_height(); j++)
            if (p->get_grid_spot(i, j) != 0 && b.get_board_spot(i + p->get_x(), j + p->get_y()) != 0)
                result = true;
    return result;
}

void game::load_pieces() {
    fill_set(cpt4, std::begin(type4_catalogue), std::end(type4_catalogue));
    fill_set(cpt5, std::begin(type5_catalogue), std::end(type5_catalogue));
}

void game::load_high() {
    read_record(read_text(high_score_file), high_score, high_lines, high_pieces);
    raise_high_to(other_copies(high_score_file));
}

void game::raise_high_to(const std::string &lines) {
    std::string::size_type start = 0;
    while (start < lines.size()) {
        std::string::size_type end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        raise_high_to_record(lines.substr(start, end - start));
        start = end + 1;
    }
}

// What the text does not give keeps the record's own value.
void game::raise_high_to_record(const std::string &text) {
    int s = high_score;
    int l = high_lines;
    int p = high_pieces;
    read_record(text, s, l, p);
    raise_high(s, l, p);
}

// Another game in the same directory may have saved a higher record since
// this one was read: each field keeps the larger of the two, so neither game
// lowers the other's. One that saves while this save writes is met by
// merging again. A file that already says it all is not written again.
void game::save_high() {
    const record_file file(high_score_file);
    begin_keeping(file.get_path());
    raise_high_to(other_copies(file.get_path()));
    for (int attempt = 0; attempt < save_attempts; attempt++) {
        const std::string seen = file.read();
        raise_high_to_record(seen);
        char line[record_line_size];
        std::snprintf(line, sizeof line, "%d %d %d\n", high_score, high_lines, high_pieces);
        if (seen == line || file.replace(line, seen) != record_file::outcome::changed)
            break;
    }
    end_keeping(file.get_path());
}

int game::get_score() const {
    return score;
}

int game::get_lines() const {
    return lines;
}

int game::get_pieces() const {
    return pieces;
}

int game::get_high_score() const {
    return high_score;
}

int game::get_high_lines() const {
    return high_lines;
}

int game::get_high_pieces() const {
    return high_pieces;
}

bool game::is_paused() const {
    return paused;
}

bool game::is_game_over() const {
    return game_over;
}

const board &game::get_board() const {
    return b;
}

const piece *game::get_current_piece() const {
    return current_piece;
}

const piece *game::get_next_piece() const {
    return next_piece;
}

// Drawing

// The frame stays in the buffer after it is shown: a screenshot saves it.
void game::display() const {
    clear_frame();
    if (!paused) {
        b.display_board();
        current_piece->display_on_board();
        print_text(next_label_x, next_label_y, "NEXT");
        next_piece->display(preview_x, preview_y);
    } else {
        print_text(paused_x, paused_y, "PAUSED");
    }
    print_text(status_x, status_y, "Score:%d  Lines:%d  Level:%d  Pieces:%d", score, lines, level, pieces);
    display_info();
    show_frame();
}

// Drawn last, so the logo covers whatever lies under it and the text lies
// on the logo.
void game::display_info() const {
    blit(tlogo, double_buffer, 0, 0, logo_right - tlogo->w, logo_bottom - tlogo->h, tlogo->w, tlogo->h);
    print_text(info_x, info_y, "All Time High");
    print_text(info_x, info_y + info_line_height, "Score: %d  Lines: %d  Pieces: %d", high_score, high_lines,
               high_pieces);
    print_text(info_x, info_y + 2 * info_line_height, "A falling-block game");
    print_text(info_x, info_y + 3 * info_line_height, "Tessarn Version 4.0.0");
}

void game::display_menu(const int select) const {
    clear_frame();
    for (int k = 0; k < static_cast<int>(std::size(menu_labels)); k++) {
        const int y = menu_text_y + menu_line_height * k;
        if (select == k)
            rectfill(double_buffer, menu_bar_x, y - 1, menu_bar_x + menu_bar_width, y - 1 + menu_bar_height,
                     menu_bar_colour);
        print_text(menu_text_x, y, "%s", menu_labels[k]);
    }
    display_info();
    show_frame();
    clear_frame();
}

void game::show_keys() const {
    clear_frame();
    for (int n = 0; n < static_cast<int>(std::size(help_lines)); n++)
        print_text(help_x, help_y + help_line_height * n, "%s", help_lines[n]);
    display_info();
    show_frame();
    clear_frame();
}
