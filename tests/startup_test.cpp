#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "test_support.h"

namespace {

// Start-up writes the globals; each case runs with them saved and restored.
class startup : public in_temp_dir {
protected:
    void SetUp() override {
        in_temp_dir::SetUp();
        saved_buffer = double_buffer;
        std::copy(std::begin(unit_block), std::end(unit_block), std::begin(saved_tiles));
        saved_logo = tlogo;
        double_buffer = nullptr;
        std::fill(std::begin(unit_block), std::end(unit_block), nullptr);
        tlogo = nullptr;
    }
    void TearDown() override {
        free_all();
        if (double_buffer != nullptr)
            destroy_bitmap(double_buffer);
        double_buffer = saved_buffer;
        std::copy(std::begin(saved_tiles), std::end(saved_tiles), std::begin(unit_block));
        tlogo = saved_logo;
        in_temp_dir::TearDown();
    }
    static void copy_art(const char *name) { write_file(name, read_file(data_file(name))); }
    static bool load_sprites_result_usable() { return tlogo != nullptr && tiles_loaded() == tile_count; }
    static int tiles_loaded() {
        return static_cast<int>(std::count_if(std::begin(unit_block), std::end(unit_block),
                                              [](BITMAP *b) { return b != nullptr; }));
    }

private:
    BITMAP *saved_buffer = nullptr;
    BITMAP *saved_tiles[tile_count] = {};
    BITMAP *saved_logo = nullptr;
};

TEST_F(startup, a_missing_bitmap_fails_without_touching_the_record) {
    for (const char *present : {"", "form8.bmp", "tlogo8.bmp"}) {
        if (*present != '\0')
            copy_art(present);
        write_file("hs.txt", "11 22 33\n");
        const int high_before = g.get_high_score();
        EXPECT_EQ(init(), -1) << "with only '" << present << "'";
        EXPECT_EQ(g.get_high_score(), high_before) << "the record is not read";
        EXPECT_EQ(read_file("hs.txt"), "11 22 33\n");
        free_all();
        destroy_bitmap(double_buffer);
        double_buffer = nullptr;
        std::remove(present);
        std::remove("hs.txt");
    }
    EXPECT_EQ(init(), -1);
    EXPECT_FALSE(file_exists("hs.txt")) << "no record file is created";
}

TEST_F(startup, without_the_template_every_tile_fails_but_the_logo_sets_the_palette) {
    copy_art("tlogo8.bmp");
    PALETTE before;
    get_palette(before);
    before[2].r = static_cast<unsigned char>(before[2].r ^ 1);
    set_palette(before);
    EXPECT_EQ(load_sprites(), -1);
    EXPECT_EQ(tiles_loaded(), 0);
    ASSERT_NE(tlogo, nullptr);
    PALETTE file_pal, in_force;
    BITMAP *logo = load_bmp("tlogo8.bmp", file_pal);
    destroy_bitmap(logo);
    get_palette(in_force);
    EXPECT_EQ(in_force[2].r, file_pal[2].r);
}

TEST_F(startup, without_the_logo_every_tile_is_made_and_the_palette_stays) {
    copy_art("form8.bmp");
    PALETTE before;
    get_palette(before);
    before[5].g = 33;
    set_palette(before);
    EXPECT_EQ(load_sprites(), -1);
    EXPECT_EQ(tiles_loaded(), tile_count);
    EXPECT_EQ(tlogo, nullptr);
    PALETTE in_force;
    get_palette(in_force);
    EXPECT_EQ(in_force[5].g, 33);
}

TEST_F(startup, a_larger_template_has_its_corner_painted_to_16_16) {
    BITMAP *big = create_bitmap(20, 20);
    clear_to_color(big, 200);
    PALETTE pal;
    get_palette(pal);
    save_bmp("form8.bmp", big, pal);
    destroy_bitmap(big);
    load_sprites();
    ASSERT_NE(unit_block[7], nullptr);
    EXPECT_TRUE(region_is(unit_block[7], 0, 0, 16, 16, 7));
    EXPECT_EQ(getpixel(unit_block[7], 17, 17), 200);
    EXPECT_EQ(getpixel(unit_block[7], 0, 17), 200);
}

// The play screen, the menu and the help, with whatever bitmaps loaded.
void draw_every_screen() {
    double_buffer = create_bitmap(frame_width, frame_height);
    game gm;
    start_game(gm, 4);
    gm.display();
    gm.display_menu(0);
    gm.show_keys();
    destroy_bitmap(double_buffer);
    double_buffer = nullptr;
}

struct bad_bitmap {
    const char *name;
    std::string bytes;
    int result;  // of load_sprites with it as template or logo
};

void PrintTo(const bad_bitmap &b, std::ostream *os) {
    *os << b.name;
}

std::string bytes(const std::initializer_list<int> values) {
    std::string out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}

// The header's offset of the pixel data changed to the one given.
std::string with_pixels_at(std::string file, const std::uint32_t offset) {
    for (int i = 0; i < 4; i++)
        file[10 + i] = static_cast<char>((offset >> (8 * i)) & 0xff);
    return file;
}

std::vector<bad_bitmap> bad_bitmaps() {
    const std::string good = bmp_file(16, 16);
    return {
        {"empty", "", -1},
        {"text", "this is not a bitmap at all\n", -1},
        {"truncated_header", good.substr(0, 30), -1},
        {"truncated_pixels", good.substr(0, good.size() - 200), 1},
        {"one_by_one", bmp_file(1, 1), 1},
        {"rgb_24_bit", bmp_file(16, 16, 24), 1},
        {"zero_size", bmp_file(0, 0), -1},
        {"negative_height", bmp_file(16, -16), -1},
        {"huge_negative_height", bmp_file(60000, -60000, 8, 0), -1},
        {"huge", bmp_file(60000, 60000, 8, 0), -1},
        {"two_billion_wide", bmp_file(2000000000, 1, 8, 0), -1},
        {"just_past_the_limit", bmp_file(2049, 1, 8, 0), -1},
        {"largest_accepted", bmp_file(2048, 2048, 8, 0), 1},
        // Run-length streams, as byte pairs: a count and a colour, or 0 and
        // 0 (end of line), 1 (end of picture), 2 (a jump right and down),
        // or n > 2 (n pixels as they are, padded to a whole word).
        {"run_length_8", bmp_file_of(4, 2, 8, 1, bytes({4, 5, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1})), 1},
        {"run_length_8_with_a_jump", bmp_file_of(4, 2, 8, 1, bytes({2, 5, 0, 2, 0, 1, 2, 6, 0, 1})), 1},
        {"run_length_4", bmp_file_of(4, 2, 4, 2, bytes({4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1})), 1},
        {"a_run_past_the_right_edge", bmp_file_of(4, 2, 8, 1, bytes({200, 5, 0, 1})), -1},
        {"a_literal_past_the_right_edge", bmp_file_of(4, 2, 8, 1, bytes({0, 6, 1, 2, 3, 4, 5, 6, 0, 1})), -1},
        {"a_jump_below_the_picture", bmp_file_of(4, 2, 8, 1, bytes({0, 2, 0, 5, 1, 7, 0, 1})), -1},
        {"a_stream_cut_short", bmp_file_of(4, 2, 8, 1, bytes({2, 5})), -1},
        {"a_four_bit_literal_past_the_edge", bmp_file_of(4, 2, 4, 2, bytes({0, 9, 0x12, 0x34, 0x56, 0x78, 0x9a, 0, 1})),
         -1},
        {"pixels_said_to_start_past_the_end", with_pixels_at(bmp_file(16, 16), 1u << 31), -1},
    };
}

class bad_bitmap_files : public startup, public ::testing::WithParamInterface<bad_bitmap> {};

// Whatever either file holds, start-up fails cleanly or gives bitmaps every
// screen can be drawn with.
TEST_P(bad_bitmap_files, are_refused_or_give_drawable_bitmaps) {
    const bad_bitmap &bad = GetParam();
    for (const char *target : {"form8.bmp", "tlogo8.bmp"}) {
        copy_art("form8.bmp");
        copy_art("tlogo8.bmp");
        write_file(target, bad.bytes);
        EXPECT_EQ(load_sprites(), bad.result) << "as " << target;
        if (load_sprites_result_usable())
            draw_every_screen();
        free_all();
    }
}

INSTANTIATE_TEST_SUITE_P(files, bad_bitmap_files, ::testing::ValuesIn(bad_bitmaps()),
                         [](const ::testing::TestParamInfo<bad_bitmap> &info) { return std::string(info.param.name); });

// Every input the bitmap fuzzer found a fault with, as either file. A find
// named "refused-..." is one the game must refuse, in every build, not
// merely survive; one named "drawn-..." (a fault in the library's decoding
// of a sound file) must load into bitmaps every screen can be drawn with. In the sanitizer build the library is instrumented too, so
// any stray access fails here.
TEST_F(startup, what_the_bitmap_fuzzer_found_is_refused_or_drawn) {
    const std::filesystem::path kept(TESSARN_BITMAP_REGRESSIONS);
    int inputs = 0;
    for (const auto &entry : std::filesystem::directory_iterator(kept)) {
        const std::string content = read_file(entry.path().string());
        const bool must_refuse = entry.path().filename().string().rfind("refused-", 0) == 0;
        for (const char *target : {"form8.bmp", "tlogo8.bmp"}) {
            copy_art("form8.bmp");
            copy_art("tlogo8.bmp");
            write_file(target, content);
            const int loaded = load_sprites();
            EXPECT_EQ(loaded, must_refuse ? -1 : 1) << entry.path() << " as " << target;
            if (loaded == 1) {
                ASSERT_TRUE(load_sprites_result_usable()) << entry.path() << " as " << target;
                draw_every_screen();
            }
            free_all();
        }
        inputs++;
    }
    EXPECT_GT(inputs, 0) << "no inputs in " << kept;
}

// A successful start-up fills the global game's sets, so it runs in a child
// (where there are child processes: not in the browser's build).
#ifdef GTEST_HAS_DEATH_TEST
TEST_F(startup, with_both_bitmaps_everything_is_made_and_the_record_read) {
    copy_art("form8.bmp");
    copy_art("tlogo8.bmp");
    write_file("hs.txt", "40 4 16\n");
    EXPECT_EXIT(
        {
            const unsigned pieces_before = game_test_access::set_of(g, 4).how_many_pieces();
            const bool ok = init() == 1 && double_buffer != nullptr && tiles_loaded() == tile_count &&
                            tlogo != nullptr && g.get_high_score() == 40 && g.get_high_lines() == 4 &&
                            g.get_high_pieces() == 16 &&
                            game_test_access::set_of(g, 4).how_many_pieces() == pieces_before + 7 &&
                            game_test_access::set_of(g, 5).how_many_pieces() == 17 + pieces_before * 17 / 7;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
