// What differs when the game runs on Windows: the record in text mode, a
// read-only record, a record another program holds open, the C runtime's own
// random numbers.

#include <io.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include <fcntl.h>
#include <share.h>

#include "record_file.h"
#include "record_file_system.h"
#include "test_support.h"

namespace {

class on_windows : public in_temp_dir {};

std::size_t files_here() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()));
}

TEST_F(on_windows, the_record_is_written_and_read_in_text_mode) {
    game gm;
    write_file("hs.txt", "120 12 45\n");
    gm.load_high();
    write_file("hs.txt", "1 1 1\r\n");
    gm.save_high();
    EXPECT_EQ(read_file("hs.txt"), "120 12 45\r\n") << "a line ends in CR LF on disk";
    game other;
    other.load_high();
    EXPECT_EQ(other.get_high_score(), 120);
    EXPECT_EQ(other.get_high_lines(), 12);
    EXPECT_EQ(other.get_high_pieces(), 45);
}

TEST_F(on_windows, a_record_already_on_disk_is_not_written_again) {
    write_file("hs.txt", "7 8 9\r\n");
    const auto before = std::filesystem::last_write_time("hs.txt");
    std::filesystem::last_write_time("hs.txt", before - std::chrono::hours(1));
    game gm;
    gm.load_high();
    gm.save_high();
    EXPECT_EQ(std::filesystem::last_write_time("hs.txt"), before - std::chrono::hours(1));
}

TEST_F(on_windows, a_read_only_record_is_left_alone) {
    write_file("hs.txt", "7 8 9\r\n");
    ASSERT_EQ(_chmod("hs.txt", _S_IREAD), 0);
    game gm;
    start_game(gm, game::four_cell_type);
    game_test_access::set_counters(gm, 100, 20, 2, 30);
    gm.update_high();
    gm.save_high();
    EXPECT_EQ(read_file("hs.txt"), "7 8 9\r\n");
    EXPECT_EQ(files_here(), 1u) << "no temporary file left";
}

// A live save's temporary file is open; another save's tidying leaves it,
// and takes it once it is closed.
TEST_F(on_windows, a_live_saves_temporary_file_is_never_taken_for_a_leftover) {
    write_file("hs.txt", "1 2 3\n");
    FILE *const live = std::fopen("hs.txt.Live12.tmp", "w");
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(replace_record("4 5 6\n"));
    EXPECT_TRUE(std::filesystem::exists("hs.txt.Live12.tmp"));
    std::fclose(live);
    EXPECT_TRUE(replace_record("7 8 9\n"));
    EXPECT_EQ(files_here(), 1u);
    EXPECT_EQ(read_file("hs.txt"), "7 8 9\r\n");
}

// A program that never lets go of the record, without sharing it for
// deleting: the save is given up after its tries, and nothing is lost.
TEST_F(on_windows, a_record_held_open_by_another_program_stays_whole) {
    write_file("hs.txt", "1 2 3\n");
    // The C runtime never shares a file for deleting.
    const int holder = _sopen("hs.txt", _O_RDONLY, _SH_DENYWR);
    ASSERT_GE(holder, 0);
    EXPECT_FALSE(replace_record("4 5 6\n"));
    _close(holder);
    EXPECT_EQ(read_file("hs.txt"), "1 2 3\n");
    EXPECT_EQ(files_here(), 1u) << "no temporary file left";
}

// A save that holds the lock while another program blocks its rename keeps
// it a second longer than a save takes: a game waiting for the lock waits
// that second more, and so still saves with the lock, not beside it.
TEST_F(on_windows, a_save_whose_rename_is_blocked_leaves_a_waiter_its_whole_wait) {
    write_file("hs.txt", "1 2 3\n");
    write_file("hs.txt.New123.tmp", "4 5 6\n");
    const int holder = _sopen("hs.txt", _O_RDONLY, _SH_DENYWR);
    ASSERT_GE(holder, 0);
    const std::intptr_t held = take_lock(".");
    ASSERT_NE(held, no_lock);
    std::intptr_t waited = no_lock;
    std::thread waiter([&waited] { waited = take_lock("."); });
    EXPECT_FALSE(rename_over("hs.txt.New123.tmp", "hs.txt"));
    // The rest of a slow save, well within the two seconds a save may take.
    std::this_thread::sleep_for(std::chrono::milliseconds(1400));
    release_lock(held);
    waiter.join();
    _close(holder);
    EXPECT_NE(waited, no_lock) << "the waiter gave up on the lock";
    if (waited != no_lock)
        release_lock(waited);
}

// The runtime's generator gives 0 to 32767; both sets must still deal every
// piece they hold.
TEST_F(on_windows, the_runtimes_generator_deals_every_piece_of_both_sets) {
    EXPECT_EQ(RAND_MAX, 32767);
    for (const int type : {game::four_cell_type, game::five_cell_type}) {
        game gm;
        start_game(gm, type, 12345);
        piece_set &set = game_test_access::set_of(gm, type);
        std::set<const piece *> dealt;
        for (int i = 0; i < 2000; i++)
            dealt.insert(set.return_random());
        EXPECT_EQ(dealt.size(), static_cast<size_t>(set.how_many_pieces())) << "type " << type;
    }
}

}  // namespace
