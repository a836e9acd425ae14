/*
 * Checks the game's palette and bitmaps against readability and colour rules. Before each test the
 * fixture loads tlogo8.bmp together with its palette, and it frees the bitmap afterwards. Palette
 * entries are turned into 0–1 channels, then into relative luminance and contrast ratios, the sRGB
 * formulas used for accessibility checks.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "test_support.h"

namespace {

struct rgb {
    double r, g, b;
};

class art : public ::testing::Test {
protected:
    void SetUp() override {
        logo = load_bmp(data_file("tlogo8.bmp").c_str(), pal);
        ASSERT_NE(logo, nullptr);
    }
    void TearDown() override { destroy_bitmap(logo); }
    // Palette components run from 0 to 63, so 63 becomes 1.0.
    rgb colour(const int i) const { return {pal[i].r / 63.0, pal[i].g / 63.0, pal[i].b / 63.0}; }

    BITMAP *logo = nullptr;
    PALETTE pal;
};

// Each channel is linearised, then weighted; white gives 0.2126 + 0.7152 + 0.0722 = 1.0.
double luminance(const rgb &c) {
    const auto linear = [](const double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The ratio runs from 1 for equal colours to 21 for white on black, that is 1.05 / 0.05.
double contrast(const rgb &a, const rgb &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(art, text_reads_well_on_the_background_and_on_the_menu_bar) {
    EXPECT_GE(contrast(colour(2), colour(0)), 7.0);
    EXPECT_GE(contrast(colour(2), colour(17)), 4.5);
    EXPECT_LT(luminance(colour(0)), 0.02) << "a dark background";
}

TEST_F(art, piece_colours_are_distinct_and_stand_out_from_the_background) {
    std::set<std::tuple<int, int, int>> seen;
    // The 17 even indices from 4 to 36 are the ones checked as piece colours.
    for (int i = 4; i <= 36; i += 2) {
        EXPECT_TRUE(seen.insert({pal[i].r, pal[i].g, pal[i].b}).second) << "colour " << i << " repeats";
        EXPECT_GE(contrast(colour(i), colour(0)), 3.0) << "colour " << i;
    }
}

TEST_F(art, landed_shades_are_the_same_hue_a_shade_darker) {
    for (int i = 4; i <= 36; i += 2) {
        const rgb light = colour(i), dark = colour(i + 1);
        EXPECT_LT(luminance(dark), luminance(light) * 0.6) << "shade " << i + 1;
        // Scaling every channel by about 0.58 keeps the hue; a light channel of 1.0 needs a dark
        // one between 0.54 and 0.62.
        for (const auto &[l, d] : {std::pair{light.r, dark.r}, {light.g, dark.g}, {light.b, dark.b}})
            EXPECT_NEAR(d, l * 0.58, 0.04) << "shade " << i + 1;
    }
}

TEST_F(art, walls_are_a_muted_tone) {
    const rgb wall = colour(3);
    // A small spread between channels means a near-grey tone.
    const double spread = std::max({wall.r, wall.g, wall.b}) - std::min({wall.r, wall.g, wall.b});
    EXPECT_LT(spread, 0.15);
    EXPECT_GE(contrast(wall, colour(0)), 3.0);
}

TEST_F(art, the_logo_fits_the_panel_and_keeps_the_text_rows_plain) {
    EXPECT_EQ(bitmap_color_depth(logo), 8);
    // The width can be at most 366 pixels.
    EXPECT_LE(logo->w, 590 - 224) << "clear of the preview";
    EXPECT_TRUE(region_is(logo, 0, logo->h - 14, logo->w - 1, logo->h - 1, background_colour));
    std::set<int> colours;
    for (int x = 0; x < logo->w; x++)
        for (int y = 0; y < logo->h; y++)
            colours.insert(getpixel(logo, x, y));
    for (const int c : colours)
        EXPECT_TRUE(c == 0 || (c >= 4 && c <= 37)) << "logo pixel in colour " << c;
    EXPECT_GE(colours.size(), 8u) << "drawn in the piece colours";
}

TEST_F(art, the_template_is_an_8_bit_bitmap_of_at_least_16_by_16) {
    PALETTE template_pal;
    BITMAP *form = load_bmp(data_file("form8.bmp").c_str(), template_pal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(bitmap_color_depth(form), 8);
    EXPECT_GE(form->w, 16);
    EXPECT_GE(form->h, 16);
    destroy_bitmap(form);
}

}  // namespace
