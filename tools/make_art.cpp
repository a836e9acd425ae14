// Makes the game's two bitmaps from the tables below: "form8.bmp", the tile
// template, and "tlogo8.bmp", the logo whose palette colours the whole game;
// and "tessarn.xpm", the desktop icon.
// Change a colour or a letter here and rebuild to change the art.
//
//   make_art OUTPUT_DIRECTORY

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// The desktop icon: a few pieces, 16 pixels a cell, on a clear background.
constexpr int icon_cell = 16;
const char *const icon_rows[] = {"TTT", ".TL", "LLL"};
constexpr int icon_cells = 3;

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
void draw_block(BITMAP *bmp, const int x, const int y, const int size, const int colour) {
    rectfill(bmp, x, y, x + size - 1, y + size - 1, colour + 1);
    rectfill(bmp, x, y, x + size - 2, y + size - 2, colour);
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

BITMAP *make_icon() {
    BITMAP *icon = create_bitmap(icon_cells * icon_cell, icon_cells * icon_cell);
    if (icon == nullptr)
        return nullptr;
    clear_to_color(icon, 0);
    for (int row = 0; row < icon_cells; row++)
        for (int column = 0; column < icon_cells; column++) {
            const char c = icon_rows[row][column];
            if (c != '.')
                draw_block(icon, column * icon_cell, row * icon_cell, icon_cell, c == 'T' ? 16 : 6);
        }
    return icon;
}

// The icon as an XPM, the one image format a desktop entry takes that is
// plain text; index 0 is transparent.
bool save_xpm(const std::string &path, BITMAP *bmp, const PALETTE pal) {
    FILE *out = bmp != nullptr ? std::fopen(path.c_str(), "w") : nullptr;
    if (out == nullptr) {
        std::fprintf(stderr, "make_art: could not write %s\n", path.c_str());
        return false;
    }
    const char *const keys = " .abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    std::fprintf(out, "/* XPM */\nstatic char *tessarn[] = {\n\"%d %d %d 1\",\n", bmp->w, bmp->h, role_count);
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
    BITMAP *icon = make_icon();
    const bool ok = save(dir + "/form8.bmp", form, pal) && save(dir + "/tlogo8.bmp", logo, pal) &&
                    save_xpm(dir + "/tessarn.xpm", icon, pal);
    for (BITMAP *bmp : {form, logo, icon})
        if (bmp != nullptr)
            destroy_bitmap(bmp);
    return ok ? 0 : 1;
}
