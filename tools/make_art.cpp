// Makes the game's two bitmaps from the tables below: "form8.bmp", the tile
// template, and "tlogo8.bmp", the logo whose palette colours the whole game;
// and the icon, drawn at every size a desktop asks for: "tessarn.xpm" for
// the X window, "icons/hicolor/NxN/apps/tessarn.png" for the desktop's
// theme, "tessarn.ico" for Windows, and "web/*.png" for the web app.
// Change a colour or a letter here and rebuild to change the art.
//
//   make_art OUTPUT_DIRECTORY

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct colour {
    int r, g, b;  // 0 to 255
};

// Palette roles: 0 background, 2 text, 3 walls, every even index from 4 to 36
// a piece colour, and the odd index above it the same hue darker for landed
// cells. 17, the landed shade of colour 16, is also the menu bar.
constexpr int role_count = 38;
const colour base_colours[role_count] = {
    {14, 14, 24},    // 0 background
    {0, 0, 0},       // 1 unused
    {236, 236, 244}, // 2 text; the straight five while it falls
    {104, 108, 128}, // 3 walls; landed straight five
    {228, 64, 64},   {0, 0, 0},   // 4 red
    {240, 146, 48},  {0, 0, 0},   // 6 orange
    {236, 214, 60},  {0, 0, 0},   // 8 yellow
    {84, 204, 88},   {0, 0, 0},   // 10 green
    {64, 204, 216},  {0, 0, 0},   // 12 cyan
    {208, 88, 208},  {0, 0, 0},   // 14 magenta
    {80, 120, 232},  {0, 0, 0},   // 16 blue; its shade 17 is the menu bar
    {244, 136, 176}, {0, 0, 0},   // 18 pink
    {176, 224, 64},  {0, 0, 0},   // 20 lime
    {48, 164, 140},  {0, 0, 0},   // 22 teal
    {148, 96, 228},  {0, 0, 0},   // 24 violet
    {184, 120, 64},  {0, 0, 0},   // 26 brown
    {132, 188, 244}, {0, 0, 0},   // 28 sky
    {244, 168, 128}, {0, 0, 0},   // 30 salmon
    {164, 160, 44},  {0, 0, 0},   // 32 olive
    {148, 232, 188}, {0, 0, 0},   // 34 mint
    {200, 44, 100},  {0, 0, 0},   // 36 rose
};
// Landed cells: the piece colour at this share of its brightness.
constexpr int shade_percent = 58;

constexpr int template_size = 16;

// The logo: TESSARN in blocks of the piece colours, over a plain strip at
// the bottom where the game writes its info lines.
constexpr int logo_width = 270;
constexpr int logo_height = 80;
constexpr int block = 6;
constexpr int glyph_columns = 5;
constexpr int glyph_rows = 7;
constexpr int letter_gap = block;
constexpr int letters_top = 8;
constexpr int strip_top = 56;
constexpr int strip_cell = 4;

// The desktop icon: a few pieces on a clear background, 16 pixels a cell in
// the 48-pixel icon and in proportion at other sizes.
const char *const icon_rows[] = {"TTT", ".TL", "LLL"};
constexpr int icon_cells = 3;
constexpr int xpm_icon_size = 48;
// The sizes of the desktop theme's icons, and of those inside the .ico file
// (a Windows icon directory entry says 0 for 256).
const int theme_icon_sizes[] = {16, 32, 48, 64, 128, 256};
const int windows_icon_sizes[] = {16, 32, 48, 256};
// The web app's icons: the desktop icon at the sizes a browser installs
// from; and on the game's background, with the pieces in the middle half,
// where a launcher that cuts icons to its own shape (a circle, say) leaves
// them whole: the maskable icon, and the icon a home screen on iOS shows.
const int web_icon_sizes[] = {192, 512};
constexpr int maskable_icon_size = 512;
constexpr int home_screen_icon_size = 180;
constexpr int filled_icon_share = 2;
// Every 16 pixels of a cell, one pixel of darker edge.
constexpr int pixels_per_edge = 16;

struct glyph {
    char letter;
    int colour;
    const char *rows[glyph_rows];
};

const glyph title[] = {
    {'T', 4, {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'E', 6, {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'S', 8, {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'S', 10, {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'A', 12, {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'R', 16, {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'N', 14, {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
};
constexpr int title_letters = sizeof title / sizeof title[0];

void make_palette(PALETTE pal) {
    for (int i = 0; i < PAL_SIZE; i++)
        pal[i].r = pal[i].g = pal[i].b = 0;
    for (int i = 0; i < role_count; i++) {
        const bool landed_shade = i >= 5 && i % 2 == 1;
        const colour c = landed_shade ? colour{base_colours[i - 1].r * shade_percent / 100,
                                               base_colours[i - 1].g * shade_percent / 100,
                                               base_colours[i - 1].b * shade_percent / 100}
                                      : base_colours[i];
        // The library keeps six bits a channel.
        pal[i].r = static_cast<unsigned char>(c.r >> 2);
        pal[i].g = static_cast<unsigned char>(c.g >> 2);
        pal[i].b = static_cast<unsigned char>(c.b >> 2);
    }
}

// A block in its colour with a darker edge right and below.
void draw_block(BITMAP *bmp, const int x, const int y, const int size, const int colour, const int edge = 1) {
    rectfill(bmp, x, y, x + size - 1, y + size - 1, colour + 1);
    rectfill(bmp, x, y, x + size - 1 - edge, y + size - 1 - edge, colour);
}

BITMAP *make_logo() {
    BITMAP *logo = create_bitmap(logo_width, logo_height);
    if (logo == nullptr)
        return nullptr;
    clear_to_color(logo, 0);
    const int title_width = title_letters * glyph_columns * block + (title_letters - 1) * letter_gap;
    int left = (logo_width - title_width) / 2;
    for (const glyph &g : title) {
        for (int row = 0; row < glyph_rows; row++)
            for (int column = 0; column < glyph_columns; column++)
                if (g.rows[row][column] == '#')
                    draw_block(logo, left + column * block, letters_top + row * block, block, g.colour);
        left += glyph_columns * block + letter_gap;
    }
    // A strip of every piece colour under the name.
    const int strip_left = (logo_width - title_width) / 2;
    for (int x = strip_left, colour = 4; x + strip_cell <= strip_left + title_width; x += strip_cell) {
        draw_block(logo, x, strip_top, strip_cell, colour);
        colour = colour >= 36 ? 4 : colour + 2;
    }
    return logo;
}

// The pieces fill a square of `area` pixels in the middle of the icon;
// where it does not divide into cells, they sit in its middle.
BITMAP *make_icon(const int size, const int area) {
    BITMAP *icon = create_bitmap(size, size);
    if (icon == nullptr)
        return nullptr;
    clear_to_color(icon, 0);
    const int cell = area / icon_cells;
    const int margin = (size - cell * icon_cells) / 2;
    const int edge = std::max(1, cell / pixels_per_edge);
    for (int row = 0; row < icon_cells; row++)
        for (int column = 0; column < icon_cells; column++) {
            const char c = icon_rows[row][column];
            if (c != '.')
                draw_block(icon, margin + column * cell, margin + row * cell, cell, c == 'T' ? 16 : 6, edge);
        }
    return icon;
}

BITMAP *make_icon(const int size) {
    return make_icon(size, size);
}

// Whether index 0, the background, is clear or its colour, as in the game.
enum class background { clear, filled };

struct rgba {
    std::uint8_t r, g, b, a;
};

rgba pixel_colour(BITMAP *bmp, const int x, const int y, const PALETTE pal,
                  const background behind = background::clear) {
    const int i = getpixel(bmp, x, y);
    if (i == 0 && behind == background::clear)
        return {0, 0, 0, 0};
    return {static_cast<std::uint8_t>(_rgb_scale_6[pal[i].r]), static_cast<std::uint8_t>(_rgb_scale_6[pal[i].g]),
            static_cast<std::uint8_t>(_rgb_scale_6[pal[i].b]), 255};
}

using bytes = std::vector<std::uint8_t>;

void put_be32(bytes &out, const std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_le(bytes &out, const std::uint32_t v, const int count) {
    for (int i = 0; i < count; i++)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t crc32(const std::uint8_t *data, const size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t adler32(const bytes &data) {
    constexpr std::uint32_t modulus = 65521;
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % modulus;
        b = (b + a) % modulus;
    }
    return (b << 16) | a;
}

void put_png_chunk(bytes &out, const char *type, const bytes &data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

// Bits of a deflate stream, first bit lowest; Huffman codes go highest bit
// first.
class bit_writer {
public:
    explicit bit_writer(bytes &out) : out_(out) {}

    void put_bits(const std::uint32_t value, const int count) {
        for (int i = 0; i < count; i++)
            put_bit((value >> i) & 1u);
    }

    void put_code(const std::uint32_t code, const int length) {
        for (int i = length - 1; i >= 0; i--)
            put_bit((code >> i) & 1u);
    }

    void flush() {
        if (count_ > 0)
            out_.push_back(static_cast<std::uint8_t>(byte_));
        byte_ = 0;
        count_ = 0;
    }

private:
    void put_bit(const std::uint32_t bit) {
        byte_ |= bit << count_;
        if (++count_ == 8)
            flush();
    }

    bytes &out_;
    std::uint32_t byte_ = 0;
    int count_ = 0;
};

// Deflate's fixed code for a literal, a length or the end of the block.
void put_fixed_symbol(bit_writer &bits, const int symbol) {
    if (symbol < 144)
        bits.put_code(0x30 + symbol, 8);
    else if (symbol < 256)
        bits.put_code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        bits.put_code(symbol - 256, 7);
    else
        bits.put_code(0xc0 + symbol - 280, 8);
}

constexpr int shortest_match = 3;
constexpr int longest_match = 258;
constexpr int length_bases[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int length_extra_bits[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int length_codes = sizeof length_bases / sizeof length_bases[0];
constexpr int first_length_symbol = 257;
constexpr int end_of_block = 256;

// A copy of `length` bytes from `distance` back: 1 to 4, whose distance
// codes are 0 to 3 with no extra bits.
void put_match(bit_writer &bits, const int length, const int distance) {
    int code = length_codes - 1;
    while (length_bases[code] > length)
        code--;
    put_fixed_symbol(bits, first_length_symbol + code);
    bits.put_bits(static_cast<std::uint32_t>(length - length_bases[code]), length_extra_bits[code]);
    bits.put_code(static_cast<std::uint32_t>(distance - 1), 5);
}

// How many bytes from `at` repeat those `distance` back, up to a match's
// longest.
int repeat_length(const bytes &data, const size_t at, const int distance) {
    if (at < static_cast<size_t>(distance))
        return 0;
    int length = 0;
    while (length < longest_match && at + length < data.size() && data[at + length] == data[at + length - distance])
        length++;
    return length;
}

// A zlib stream of one block with deflate's fixed codes, whose only copies
// repeat the byte or the pixel before: an icon is flat areas of colour, and
// this makes its PNG small with no compressor.
bytes zlib_deflated(const bytes &data) {
    constexpr int pixel_bytes = 4;
    bytes out = {0x78, 0x01};
    bit_writer bits(out);
    bits.put_bits(1, 1);  // the last block
    bits.put_bits(1, 2);  // fixed codes
    size_t at = 0;
    while (at < data.size()) {
        const int by_byte = repeat_length(data, at, 1);
        const int by_pixel = repeat_length(data, at, pixel_bytes);
        const int length = std::max(by_byte, by_pixel);
        if (length >= shortest_match) {
            put_match(bits, length, by_pixel >= by_byte ? pixel_bytes : 1);
            at += length;
        } else {
            put_fixed_symbol(bits, data[at]);
            at++;
        }
    }
    put_fixed_symbol(bits, end_of_block);
    bits.flush();
    put_be32(out, adler32(data));
    return out;
}

// An 8-bit RGBA PNG.
bytes png_of(BITMAP *bmp, const PALETTE pal, const background behind = background::clear) {
    constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    constexpr std::uint8_t rgba_colour_type = 6;
    bytes header;
    put_be32(header, bmp->w);
    put_be32(header, bmp->h);
    header.insert(header.end(), {8, rgba_colour_type, 0, 0, 0});
    bytes rows;
    for (int y = 0; y < bmp->h; y++) {
        rows.push_back(0);  // no filter
        for (int x = 0; x < bmp->w; x++) {
            const rgba c = pixel_colour(bmp, x, y, pal, behind);
            rows.insert(rows.end(), {c.r, c.g, c.b, c.a});
        }
    }
    bytes out(signature, signature + sizeof signature);
    put_png_chunk(out, "IHDR", header);
    put_png_chunk(out, "IDAT", zlib_deflated(rows));
    put_png_chunk(out, "IEND", {});
    return out;
}

// A Windows icon image: a 32-bit bitmap, bottom row first, whose header
// counts the rows of the AND mask that follows it too. The alpha channel
// says what is clear; the mask says it again for older readers.
bytes icon_image_of(BITMAP *bmp, const PALETTE pal) {
    constexpr int info_header_size = 40;
    const int mask_stride = ((bmp->w + 31) / 32) * 4;
    bytes out;
    put_le(out, info_header_size, 4);
    put_le(out, bmp->w, 4);
    put_le(out, 2 * bmp->h, 4);
    put_le(out, 1, 2);
    put_le(out, 32, 2);
    put_le(out, 0, 4);
    put_le(out, static_cast<std::uint32_t>(bmp->w * bmp->h * 4 + mask_stride * bmp->h), 4);
    for (int unused_field = 0; unused_field < 4; unused_field++)  // resolution, colours used and important
        put_le(out, 0, 4);
    bytes mask;
    for (int y = bmp->h - 1; y >= 0; y--) {
        bytes mask_row(mask_stride, 0);
        for (int x = 0; x < bmp->w; x++) {
            const rgba c = pixel_colour(bmp, x, y, pal);
            out.insert(out.end(), {c.b, c.g, c.r, c.a});
            if (c.a == 0)
                mask_row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        mask.insert(mask.end(), mask_row.begin(), mask_row.end());
    }
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

bool write_bytes(const std::string &path, const bytes &data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "make_art: could not write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), out) == data.size();
    const bool ok = std::fclose(out) == 0 && written;
    if (ok)
        std::printf("make_art: wrote %s\n", path.c_str());
    return ok;
}

bool save_png_icon(const std::string &path, BITMAP *icon, const PALETTE pal, const background behind) {
    const bool ok = icon != nullptr && write_bytes(path, png_of(icon, pal, behind));
    if (icon != nullptr)
        destroy_bitmap(icon);
    return ok;
}

bool save_theme_icons(const std::string &dir, const PALETTE pal) {
    for (const int size : theme_icon_sizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        if (!save_png_icon(dir + "/icons/hicolor/" + name + "/apps/tessarn.png", make_icon(size), pal,
                           background::clear))
            return false;
    }
    return true;
}

bool save_web_icons(const std::string &dir, const PALETTE pal) {
    for (const int size : web_icon_sizes)
        if (!save_png_icon(dir + "/web/icon-" + std::to_string(size) + ".png", make_icon(size), pal,
                           background::clear))
            return false;
    return save_png_icon(dir + "/web/icon-maskable.png",
                         make_icon(maskable_icon_size, maskable_icon_size / filled_icon_share), pal,
                         background::filled) &&
           save_png_icon(dir + "/web/apple-touch-icon.png",
                         make_icon(home_screen_icon_size, home_screen_icon_size / filled_icon_share), pal,
                         background::filled);
}

// An icon directory: a header, an entry for each image, then the images.
bool save_windows_icon(const std::string &path, const PALETTE pal) {
    constexpr int directory_header_size = 6;
    constexpr int entry_size = 16;
    constexpr int icon_type = 1;
    constexpr int count = sizeof windows_icon_sizes / sizeof windows_icon_sizes[0];
    std::vector<bytes> images;
    for (const int size : windows_icon_sizes) {
        BITMAP *icon = make_icon(size);
        if (icon == nullptr)
            return false;
        images.push_back(icon_image_of(icon, pal));
        destroy_bitmap(icon);
    }
    bytes out;
    put_le(out, 0, 2);
    put_le(out, icon_type, 2);
    put_le(out, count, 2);
    std::uint32_t offset = directory_header_size + entry_size * count;
    for (int i = 0; i < count; i++) {
        const int size = windows_icon_sizes[i];
        out.push_back(static_cast<std::uint8_t>(size & 0xff));
        out.push_back(static_cast<std::uint8_t>(size & 0xff));
        put_le(out, 0, 2);   // no palette, reserved
        put_le(out, 1, 2);   // planes
        put_le(out, 32, 2);  // bits per pixel
        put_le(out, static_cast<std::uint32_t>(images[i].size()), 4);
        put_le(out, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const bytes &image : images)
        out.insert(out.end(), image.begin(), image.end());
    return write_bytes(path, out);
}

// The icon as an XPM, which is also C: the game includes it as its X
// window's icon. Index 0 is transparent.
bool save_xpm(const std::string &path, BITMAP *bmp, const PALETTE pal) {
    FILE *out = bmp != nullptr ? std::fopen(path.c_str(), "wb") : nullptr;
    if (out == nullptr) {
        std::fprintf(stderr, "make_art: could not write %s\n", path.c_str());
        return false;
    }
    const char *const keys = " .abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    std::fprintf(out, "/* XPM */\nstatic const char *tessarn_xpm[] = {\n\"%d %d %d 1\",\n", bmp->w, bmp->h, role_count);
    std::fprintf(out, "\"  c None\",\n");
    for (int i = 1; i < role_count; i++)
        std::fprintf(out, "\"%c c #%02X%02X%02X\",\n", keys[i], _rgb_scale_6[pal[i].r], _rgb_scale_6[pal[i].g],
                     _rgb_scale_6[pal[i].b]);
    for (int y = 0; y < bmp->h; y++) {
        std::fputc('"', out);
        for (int x = 0; x < bmp->w; x++)
            std::fputc(keys[getpixel(bmp, x, y)], out);
        std::fprintf(out, "\"%s\n", y + 1 < bmp->h ? "," : "};");
    }
    const bool ok = std::fclose(out) == 0;
    if (ok)
        std::printf("make_art: wrote %s (%dx%d)\n", path.c_str(), bmp->w, bmp->h);
    return ok;
}

bool save(const std::string &path, BITMAP *bmp, PALETTE pal) {
    if (bmp == nullptr || save_bmp(path.c_str(), bmp, pal) != 0) {
        std::fprintf(stderr, "make_art: could not write %s\n", path.c_str());
        return false;
    }
    std::printf("make_art: wrote %s (%dx%d)\n", path.c_str(), bmp->w, bmp->h);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_art OUTPUT_DIRECTORY\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_art: the graphics library did not start\n");
        return 1;
    }
    set_color_depth(8);
    const std::string dir = argv[1];
    PALETTE pal;
    make_palette(pal);

    BITMAP *form = create_bitmap(template_size, template_size);
    if (form != nullptr)
        clear_to_color(form, 0);
    BITMAP *logo = make_logo();
    BITMAP *icon = make_icon(xpm_icon_size);
    const bool ok = save(dir + "/form8.bmp", form, pal) && save(dir + "/tlogo8.bmp", logo, pal) &&
                    save_xpm(dir + "/tessarn.xpm", icon, pal) && save_theme_icons(dir, pal) &&
                    save_windows_icon(dir + "/tessarn.ico", pal) && save_web_icons(dir, pal);
    for (BITMAP *bmp : {form, logo, icon})
        if (bmp != nullptr)
            destroy_bitmap(bmp);
    return ok ? 0 : 1;
}
END_OF_MAIN()
