#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <climits>
#include <filesystem>
#include <future>

#include "test_support.h"

namespace {

class high_score_file : public in_temp_dir {
protected:
    game gm;
};

struct record {
    int score;
    int lines;
    int pieces;
};

struct read_case {
    const char *name;
    const char *content;
    record expected;
};

void PrintTo(const read_case &c, std::ostream *os) {
    *os << c.name;
}

class high_score_reading : public high_score_file, public ::testing::WithParamInterface<read_case> {};

TEST_P(high_score_reading, reads_what_scanf_would_and_stops_at_the_first_bad_item) {
    const read_case &c = GetParam();
    write_file("hs.txt", c.content);
    gm.load_high();
    EXPECT_EQ(gm.get_high_score(), c.expected.score);
    EXPECT_EQ(gm.get_high_lines(), c.expected.lines);
    EXPECT_EQ(gm.get_high_pieces(), c.expected.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    files, high_score_reading,
    ::testing::Values(read_case{"written_form", "120 12 45\n", {120, 12, 45}},
                      read_case{"separate_lines", "120\n12\n45\n", {120, 12, 45}},
                      read_case{"tabs_and_spaces", "\t 120\t\t12   45", {120, 12, 45}},
                      read_case{"signs", "-5 +7 -0", {-5, 7, 0}},
                      read_case{"trailing_text_ignored", "1 2 3 four 5", {1, 2, 3}},
                      read_case{"two_numbers", "70 7", {70, 7, 0}},
                      read_case{"text_first", "best 1 2 3", {0, 0, 0}},
                      read_case{"text_in_the_middle", "9 x 3", {9, 0, 0}},
                      read_case{"text_glued_to_a_number", "1x2 3", {1, 0, 0}},
                      read_case{"empty", "", {0, 0, 0}},
                      read_case{"int_limits", "2147483647 -2147483648 0", {INT_MAX, INT_MIN, 0}},
                      read_case{"too_large_stops_the_read", "5 2147483648 7", {5, 0, 0}},
                      read_case{"too_small_stops_the_read", "-2147483649 1 1", {0, 0, 0}},
                      read_case{"huge_number", "1 2 99999999999999999999999999", {1, 2, 0}},
                      read_case{"sign_alone", "- 5 6", {0, 0, 0}},
                      // Bytes past ASCII are text, whatever the sign of a plain
                      // char: 0xff is not the end of the file, 0xa0 (a Latin-1
                      // space) and 0xb2 (a Latin-1 superscript two) are neither
                      // space nor digit.
                      read_case{"byte_ff_between_numbers", "1 \xff 2 3", {1, 0, 0}},
                      read_case{"byte_ff_after_the_numbers", "1 2 3\xff\xff", {1, 2, 3}},
                      read_case{"latin1_space", "4\xa0" "5 6", {4, 0, 0}},
                      read_case{"latin1_superscript_glued", "7 8\xb2 9", {7, 8, 0}}),
    [](const ::testing::TestParamInfo<read_case> &info) { return std::string(info.param.name); });

TEST_F(high_score_file, binary_and_megabyte_files_give_a_defined_record) {
    struct odd_file {
        const char *name;
        std::string content;
        record expected;
    };
    std::string binary;
    for (int i = 0; i < 4096; i++)
        binary += static_cast<char>((i * 131) & 0xff);
    const odd_file files[] = {
        {"binary", binary, {0, 0, 0}},
        {"digits in binary", std::string("12\0 34 56", 9), {12, 0, 0}},
        {"a megabyte of digits", std::string(1 << 20, '7'), {0, 0, 0}},
        // Only the first kilobyte is read: what lies past it is not a record.
        {"a megabyte of blanks first", std::string(1 << 20, ' ') + "4 5 6", {0, 0, 0}},
        {"a megabyte of zeros", std::string(1 << 20, '0') + " 1 2", {0, 0, 0}},
        {"a record, then a megabyte of garbage", "4 5 6\n" + std::string(1 << 20, '\xff'), {4, 5, 6}},
        {"a record just inside the first kilobyte", std::string(1000, ' ') + "4 5 6", {4, 5, 6}},
    };
    for (const odd_file &f : files) {
        game fresh;
        write_file("hs.txt", f.content);
        fresh.load_high();
        EXPECT_EQ(fresh.get_high_score(), f.expected.score) << f.name;
        EXPECT_EQ(fresh.get_high_lines(), f.expected.lines) << f.name;
        EXPECT_EQ(fresh.get_high_pieces(), f.expected.pieces) << f.name;
    }
}

TEST_F(high_score_file, a_missing_file_keeps_the_record) {
    gm.load_high();
    EXPECT_EQ(gm.get_high_score(), 0);
    EXPECT_EQ(gm.get_high_lines(), 0);
    EXPECT_EQ(gm.get_high_pieces(), 0);
    EXPECT_FALSE(file_exists("hs.txt"));
}

TEST_F(high_score_file, is_written_byte_for_byte) {
    write_file("hs.txt", "120 12 45\n");
    gm.load_high();
    write_file("hs.txt", "something much longer than the record, to be replaced\n");
    gm.save_high();
    EXPECT_EQ(read_file("hs.txt"), as_written("120 12 45"));
}

TEST_F(high_score_file, a_fresh_record_is_written_as_zeros_and_read_back) {
    gm.save_high();
    EXPECT_EQ(read_file("hs.txt"), as_written("0 0 0"));
    write_file("hs.txt", as_written("-3 0 2147483647"));
    gm.load_high();
    gm.save_high();
    EXPECT_EQ(read_file("hs.txt"), as_written("-3 0 2147483647"));
}

TEST_F(high_score_file, a_record_read_from_the_file_is_never_lowered) {
    write_file("hs.txt", "500 3 20\n");
    gm.load_high();
    start_game(gm, 4);
    game_test_access::set_counters(gm, 100, 5, 0, 10);
    gm.update_high();
    gm.save_high();
    EXPECT_EQ(read_file("hs.txt"), as_written("500 5 20"));
}

TEST_F(high_score_file, a_directory_in_its_place_is_neither_read_nor_written) {
    ASSERT_TRUE(std::filesystem::create_directory("hs.txt"));
    gm.load_high();
    EXPECT_EQ(gm.get_high_score(), 0);
    gm.save_high();
    EXPECT_TRUE(std::filesystem::is_directory("hs.txt"));
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// Root ignores file modes, so the write is tried by a child that has given up
// root; without root the file mode alone makes the case. (Node, which runs
// the browser's build, has no child processes.)
TEST_F(high_score_file, a_read_only_file_keeps_its_content) {
    write_file("hs.txt", "7 8 9\n");
    ASSERT_EQ(chmod("hs.txt", 0444), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        game other;
        other.save_high();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file("hs.txt"), "7 8 9\n");
}

#endif

}  // namespace

namespace {

// What another game left on a line of the file, what this one holds, and
// what both then read: each field the larger of the two.
struct merge_case {
    const char *name;
    const char *on_disk;
    record held;
    const char *written;
};

void PrintTo(const merge_case &c, std::ostream *os) {
    *os << c.name;
}

class high_score_merging : public high_score_file, public ::testing::WithParamInterface<merge_case> {};

TEST_P(high_score_merging, keeps_the_larger_of_each_field) {
    const merge_case &c = GetParam();
    start_game(gm, game::four_cell_type);
    game_test_access::set_counters(gm, c.held.score, c.held.lines, 0, c.held.pieces);
    gm.update_high();
    if (c.on_disk != nullptr)
        write_file("hs.txt", as_written(c.on_disk));
    gm.save_high();
    EXPECT_EQ(read_file("hs.txt"), as_written(c.written));
    game next;
    next.load_high();
    EXPECT_EQ(next.get_high_score(), gm.get_high_score()) << "memory holds what the file holds";
    EXPECT_EQ(next.get_high_lines(), gm.get_high_lines());
    EXPECT_EQ(next.get_high_pieces(), gm.get_high_pieces());
}

INSTANTIATE_TEST_SUITE_P(
    files, high_score_merging,
    ::testing::Values(merge_case{"no_file", nullptr, {40, 2, 9}, "40 2 9"},
                      merge_case{"disk_lower_everywhere", "10 1 3", {40, 2, 9}, "40 2 9"},
                      merge_case{"disk_higher_everywhere", "900 80 300", {40, 2, 9}, "900 80 300"},
                      merge_case{"field_by_field", "900 1 300", {40, 2, 9}, "900 2 300"},
                      merge_case{"disk_holds_two_numbers", "900 80", {40, 2, 9}, "900 80 9"},
                      merge_case{"disk_holds_text", "best ever", {40, 2, 9}, "40 2 9"},
                      merge_case{"negative_on_disk", "-5 -5 -5", {0, 0, 0}, "0 0 0"}),
    [](const ::testing::TestParamInfo<merge_case> &info) { return std::string(info.param.name); });

}  // namespace

// Under node there are no threads to watch a read that hangs, and a page's
// files are its own.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// A record that is no regular file is neither read to its end nor waited
// on: a link to an endless device, a FIFO no program writes to. The game
// starts with the record it had.
TEST_F(high_score_file, an_endless_or_silent_file_is_not_read) {
    for (const char *const kind : {"a link to /dev/zero", "a FIFO with no writer"}) {
        SCOPED_TRACE(kind);
        std::remove("hs.txt");
        if (std::string(kind).find("FIFO") != std::string::npos)
            ASSERT_EQ(mkfifo("hs.txt", 0600), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", "hs.txt"), 0);
        game fresh;
        game_test_access::set_high(fresh, 7, 8, 9);
        std::future<void> loading = std::async(std::launch::async, [&fresh] { fresh.load_high(); });
        if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Ends a read stuck on the FIFO, so that the test can report it.
            const int writer = open("hs.txt", O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
            loading.wait();
            FAIL() << "the game was still reading the record";
        }
        EXPECT_NO_THROW(loading.get()) << "the record was read until memory ran out";
        EXPECT_EQ(fresh.get_high_score(), 7);
        EXPECT_EQ(fresh.get_high_lines(), 8);
        EXPECT_EQ(fresh.get_high_pieces(), 9);
    }
}
#endif
