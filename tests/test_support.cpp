/*
 * Shared helpers for the tests. They build pieces and well rows from text pictures and read them
 * back the same way, with '#' for a filled spot. They check pixels of memory bitmaps and
 * hand-build BMP files byte by byte. They also give each fixture test its own working directory.
 * start_game and replace_record drive the game and the record file as a player's session would.
 */
#include "test_support.h"
#include "record_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

int process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

// Read-only files and directories a test made must not outlive it.
void remove_tree(const std::filesystem::path &root) {
    // Errors are swallowed, so a root that does not exist yet, as when SetUp clears a fresh name,
    // is simply a no-op.
    std::error_code ignored;
    const auto writable = std::filesystem::perms::owner_all;
    // The root gets owner rights first so the iterator can enter a read-only directory and its
    // entries can be deleted.
    std::filesystem::permissions(root, writable, std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), writable, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

}  // namespace

piece piece_from(std::initializer_list<const char *> rows, const int colour) {
    // Every spot is cleared first, because '.' and any other character leave a spot untouched.
    piece p;
    for (int x = 0; x < p.get_width(); x++)
        for (int y = 0; y < p.get_height(); y++)
            p.set_grid_spot(x, y, 0);
    int y = 0;
    for (const char *row : rows) {
        for (int x = 0; row[x] != '\0'; x++)
            if (row[x] == '#')
                p.set_grid_spot(x, y, 1);
        y++;
    }
    p.set_color(colour);
    return p;
}

std::vector<std::string> picture_of(const piece &p) {
    std::vector<std::string> rows;
    for (int y = 0; y < p.get_height(); y++) {
        std::string row;
        for (int x = 0; x < p.get_width(); x++)
            row += p.get_grid_spot(x, y) != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

void paint_well(board &b, const int top_row, std::initializer_list<const char *> rows, const int colour) {
    int y = top_row;
    for (const char *row : rows) {
        // Each row needs at least ten characters; anything but '#' writes 0, so one call wipes
        // those rows of the well. For example, "#........." with top_row 5 sets only (2, 5).
        for (int i = 0; i < 10; i++)
            b.set_board_spot(2 + i, y, row[i] == '#' ? colour : 0);
        y++;
    }
}

std::string well_row(const board &b, const int row) {
    std::string picture;
    for (int x = 2; x < 12; x++)
        picture += b.get_board_spot(x, row) != 0 ? '#' : '.';
    return picture;
}

std::vector<std::vector<int>> cells_of(const board &b) {
    // Indexed cells[x][y], column first, to match get_board_spot's argument order.
    std::vector<std::vector<int>> cells(board::columns, std::vector<int>(board::rows));
    for (int x = 0; x < board::columns; x++)
        for (int y = 0; y < board::rows; y++)
            cells[x][y] = b.get_board_spot(x, y);
    return cells;
}

std::string data_file(const char *const name) {
    return std::string(TESSARN_DATA_DIR) + "/" + name;
}

void load_test_sprites() {
    // tlogo being set marks the sprites as already loaded.
    if (tlogo != nullptr)
        return;
    const std::filesystem::path here = std::filesystem::current_path();
    // load_sprites opens its files by relative name. The old directory is restored before the
    // assertion, so a failure leaves the working directory as it was.
    std::filesystem::current_path(TESSARN_DATA_DIR);
    const int result = load_sprites();
    std::filesystem::current_path(here);
    ASSERT_EQ(result, 1);
}

bool region_is(BITMAP *const bmp, const int x0, const int y0, const int x1, const int y1, const int colour) {
    for (int x = x0; x <= x1; x++)
        for (int y = y0; y <= y1; y++)
            if (getpixel(bmp, x, y) != colour)
                return false;
    return true;
}

bool shows_text(BITMAP *const bmp, const int x, const int y, const char *const text) {
    const int w = text_length(font, text);
    const int h = text_height(font);
    BITMAP *reference = create_bitmap(w, h);
    clear_to_color(reference, background_colour);
    textout_ex(reference, font, text, 0, 0, text_colour, -1);
    bool same = true;
    for (int i = 0; i < w; i++)
        for (int j = 0; j < h; j++)
            same = same && (getpixel(reference, i, j) == text_colour) == (getpixel(bmp, x + i, y + j) == text_colour);
    destroy_bitmap(reference);
    return same;
}

// A name no other test run is using: the process and a counter.
void in_temp_dir::SetUp() {
    // Static, so each fixture in one process gets a new suffix: tessarn-test-<pid>-0, then -1 and
    // so on.
    static int made = 0;
    previous = std::filesystem::current_path().string();
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tessarn-test-" + std::to_string(process_id()) + "-" + std::to_string(made++));
    // Clears anything left under this name by an earlier process with the same id.
    remove_tree(path);
    ASSERT_TRUE(std::filesystem::create_directory(path));
    dir = path.string();
    std::filesystem::current_path(path);
}

void in_temp_dir::TearDown() {
    // The directory is left before it is removed, because Windows cannot remove a process's
    // working directory.
    std::filesystem::current_path(previous);
    remove_tree(dir);
    EXPECT_FALSE(std::filesystem::exists(dir)) << "the test's directory is removed";
}

namespace {

void put_le(std::string &out, const unsigned long value, const int bytes) {
    for (int i = 0; i < bytes; i++)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::string bmp_file(const int width, const int height, const int bits, long pixel_bytes) {
    // Rows are padded to four bytes. Width 10 at 4 bits gives 5 bytes, then (5+3)&~3 = 8.
    const long stride = ((static_cast<long>(std::abs(width)) * bits / 8) + 3) & ~3L;
    if (pixel_bytes < 0)
        pixel_bytes = stride * std::abs(height);
    return bmp_file_of(width, height, bits, 0, std::string(static_cast<size_t>(pixel_bytes), '\0'));
}

std::string bmp_file_of(const int width, const int height, const int bits, const int compression,
                        const std::string &pixels) {
    // Only depths up to 8 carry a palette. At 8 bits that is 256 entries, so pixels start at
    // 14+40+1024 = 1078.
    const int colours = bits <= 8 ? 1 << bits : 0;
    const unsigned long offset = 14 + 40 + 4 * colours;
    std::string out = "BM";
    put_le(out, offset + pixels.size(), 4);
    put_le(out, 0, 4);
    put_le(out, offset, 4);
    put_le(out, 40, 4);
    // The cast keeps a negative width or height as its 32-bit two's-complement bits, so a top-down
    // height can be written.
    put_le(out, static_cast<unsigned long>(static_cast<std::uint32_t>(width)), 4);
    put_le(out, static_cast<unsigned long>(static_cast<std::uint32_t>(height)), 4);
    put_le(out, 1, 2);
    put_le(out, static_cast<unsigned long>(bits), 2);
    put_le(out, static_cast<unsigned long>(compression), 4);
    put_le(out, pixels.size(), 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, static_cast<unsigned long>(colours), 4);
    put_le(out, 0, 4);
    // An all-zero palette, so every index is black.
    out += std::string(4 * colours, '\0');
    out += pixels;
    return out;
}

std::string as_written(const std::string &line) {
    return line + text_line_end;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool file_exists(const std::string &path) {
    return std::filesystem::exists(path);
}

void start_game(game &gm, const int type, const unsigned int seed) {
    // Pieces are loaded only into an empty set, so calling this again does not add them twice.
    if (game_test_access::set_of(gm, type).how_many_pieces() == 0)
        gm.load_pieces();
    // Seeded before reset, so the game's random draws from reset on repeat for a given seed.
    std::srand(seed);
    gm.set_type(type);
    gm.reset();
}

bool replace_record(const std::string &text) {
    const record_file file("hs.txt");
    // Passing what read() returns as the expected current content makes this act like a save that
    // has just read the record.
    return file.replace(text, file.read()) == record_file::outcome::saved;
}
