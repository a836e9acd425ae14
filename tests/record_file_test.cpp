#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "record_file.h"
#include "test_support.h"

namespace {

class record_file_test : public in_temp_dir {
protected:
    std::vector<std::string> names_in(const std::string &directory) {
        std::vector<std::string> names;
        DIR *const d = opendir(directory.c_str());
        for (const dirent *e = readdir(d); e != nullptr; e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the body in a child process, so that limits and users changed
    // there do not outlive it; the child's exit status is the result.
    template <typename body>
    int in_child(const body &run) {
        const pid_t child = fork();
        if (child == 0)
            _exit(run());
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(record_file_test, replaces_the_whole_file_and_leaves_nothing_beside_it) {
    write_file("hs.txt", "a much longer line than the one that replaces it\n");
    EXPECT_TRUE(replace_record("1 2 3\n"));
    EXPECT_EQ(read_file("hs.txt"), "1 2 3\n");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"hs.txt"});
}

TEST_F(record_file_test, reads_the_whole_file_and_nothing_where_there_is_none) {
    const record_file file("hs.txt");
    EXPECT_EQ(file.read(), "") << "no file";
    write_file("hs.txt", "0 0 0\n0");
    EXPECT_EQ(file.read(), "0 0 0\n0");
    const std::string long_text(1000, '7');
    write_file("hs.txt", long_text);
    EXPECT_EQ(file.read(), long_text) << "more than one block";
}

// Another game saved between this save's reading and its rename: its record
// stays, for this save to merge with, and nothing is left beside it. Alike
// through a dangling link, which is written in place.
TEST_F(record_file_test, a_record_saved_by_another_game_since_it_was_read_is_left_in_place) {
    for (const bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "through a dangling link" : "a plain file");
        std::remove("hs.txt");
        std::remove("target.txt");
        if (through_link)
            ASSERT_EQ(symlink("target.txt", "hs.txt"), 0);
        else
            write_file("hs.txt", "5 5 5\n");
        const record_file file("hs.txt");
        const std::string seen = file.read();
        write_file(through_link ? "target.txt" : "hs.txt", "50 5 5\n");
        EXPECT_EQ(file.replace("5 5 11\n", seen), record_file::outcome::changed);
        EXPECT_EQ(read_file("hs.txt"), "50 5 5\n");
        EXPECT_EQ(file.replace("50 5 11\n", file.read()), record_file::outcome::saved);
        EXPECT_EQ(read_file("hs.txt"), "50 5 11\n");
        std::vector<std::string> expected{"hs.txt"};
        if (through_link)
            expected.push_back("target.txt");
        EXPECT_EQ(names_in("."), expected);
    }
}

TEST_F(record_file_test, keeps_the_permissions_of_the_file_it_replaces) {
    write_file("hs.txt", "1 1 1\n");
    ASSERT_EQ(chmod("hs.txt", 0640), 0);
    ASSERT_TRUE(replace_record("2 2 2\n"));
    struct stat info;
    ASSERT_EQ(stat("hs.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Makes every write past a file's first byte fail, as a full disk would.
bool limit_files_to_one_byte() {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit one_byte{1, 1};
    return setrlimit(RLIMIT_FSIZE, &one_byte) == 0;
}

// The old record must come through a failed write whole.
TEST_F(record_file_test, a_failed_write_leaves_the_old_file_exactly_as_it_was) {
    write_file("hs.txt", "1 2 3\n");
    const int status = in_child([] {
        if (!limit_files_to_one_byte())
            return 2;
        return replace_record("100 20 30\n") ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the failure is reported";
    EXPECT_EQ(read_file("hs.txt"), "1 2 3\n");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"hs.txt"});
}

TEST_F(record_file_test, a_failed_save_keeps_the_old_record_and_the_raised_one_in_memory) {
    write_file("hs.txt", "1 2 3\n");
    const int status = in_child([] {
        game gm;
        start_game(gm, game::four_cell_type);
        game_test_access::set_counters(gm, 100, 20, 2, 30);
        gm.update_high();
        if (!limit_files_to_one_byte())
            return 2;
        gm.save_high();
        return gm.get_high_score() == 100 && gm.get_high_pieces() == 30 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file("hs.txt"), "1 2 3\n");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"hs.txt"});
}

TEST_F(record_file_test, a_link_is_written_through_and_stays) {
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    write_file("elsewhere/best.txt", "1 1 1\n");
    ASSERT_EQ(symlink("elsewhere/best.txt", "hs.txt"), 0);
    const record_file file("hs.txt");
    ASSERT_EQ(file.replace("5 5 5\n", file.read()), record_file::outcome::saved);
    struct stat info;
    ASSERT_EQ(lstat("hs.txt", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file("elsewhere/best.txt"), "5 5 5\n");
    EXPECT_EQ(names_in("elsewhere"), std::vector<std::string>{"best.txt"});
}

TEST_F(record_file_test, a_dangling_link_makes_its_target) {
    ASSERT_EQ(symlink("made.txt", "hs.txt"), 0);
    ASSERT_TRUE(replace_record("5 5 5\n"));
    struct stat info;
    ASSERT_EQ(lstat("hs.txt", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file("made.txt"), "5 5 5\n");
}

// Root writes whatever it likes, so the refusals are tried as nobody.
constexpr uid_t nobody = 65534;

int as_nobody() {
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
        return 2;
    return 0;
}

TEST_F(record_file_test, a_read_only_file_is_not_replaced) {
    write_file("hs.txt", "7 8 9\n");
    ASSERT_EQ(chmod("hs.txt", 0444), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
    const int status = in_child([] { return as_nobody() != 0 ? 2 : replace_record("1 1 1\n") ? 1 : 0; });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file("hs.txt"), "7 8 9\n");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"hs.txt"});
}

TEST_F(record_file_test, a_writable_file_in_a_closed_directory_is_written_in_place) {
    write_file("hs.txt", "7 8 9\n");
    ASSERT_EQ(chmod("hs.txt", 0666), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(".", 0555), 0);
    }
    const int status = in_child([] { return as_nobody() != 0 ? 2 : replace_record("1 1 1\n") ? 0 : 1; });
    chmod(".", 0755);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file("hs.txt"), "1 1 1\n");
    EXPECT_EQ(names_in("."), std::vector<std::string>{"hs.txt"});
}

// What a save that was killed half-way left beside the record goes, by the
// old naming (the process id) or the new; nothing else does.
TEST_F(record_file_test, a_save_removes_the_leftovers_of_saves_cut_short) {
    write_file("hs.txt", "1 2 3\n");
    const std::vector<std::string> leftovers = {"hs.txt.1.tmp", "hs.txt.Ab3xYz.tmp"};
    const std::vector<std::string> kept = {"hs.txt..tmp",    "hs.txt.1.tmp.x", "hs.txt.a-b.tmp",
                                           "hs.txt.bak",     "hs.txt1.tmp",    "other.txt.1.tmp"};
    for (const std::string &name : leftovers)
        write_file(name, "0 0");
    for (const std::string &name : kept)
        write_file(name, "mine");
    ASSERT_EQ(mkdir("hs.txt.2.tmp", 0755), 0);
    EXPECT_TRUE(replace_record("4 5 6\n"));

    std::vector<std::string> expected = kept;
    expected.push_back("hs.txt");
    expected.push_back("hs.txt.2.tmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in("."), expected);
    EXPECT_EQ(read_file("hs.txt"), "4 5 6\n");
}

// A save that went ahead without the lock, or is still writing, keeps its
// temporary file claimed: another save's tidying leaves it alone, and takes
// it only once its save is gone.
TEST_F(record_file_test, a_live_saves_temporary_file_is_never_taken_for_a_leftover) {
    write_file("hs.txt", "1 2 3\n");
    write_file("hs.txt.Live12.tmp", "9 9 9\n");
    const int live = open("hs.txt.Live12.tmp", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    EXPECT_TRUE(replace_record("4 5 6\n"));
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"hs.txt", "hs.txt.Live12.tmp"}));
    close(live);
    EXPECT_TRUE(replace_record("7 8 9\n"));
    EXPECT_EQ(names_in("."), std::vector<std::string>{"hs.txt"});
    EXPECT_EQ(read_file("hs.txt"), "7 8 9\n");
}

// Every save picks a name of its own: whatever stands at the name an
// earlier run of the same process id used cannot stop it.
TEST_F(record_file_test, a_save_does_not_depend_on_a_name_an_earlier_run_left) {
    write_file("hs.txt", "1 2 3\n");
    const std::string earlier = "hs.txt." + std::to_string(getpid()) + ".tmp";
    ASSERT_EQ(mkdir(earlier.c_str(), 0755), 0);
    EXPECT_TRUE(replace_record("4 5 6\n"));
    EXPECT_EQ(read_file("hs.txt"), "4 5 6\n");
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"hs.txt", earlier}));
}

// A new record takes the bits the umask leaves, as a file the game opens.
TEST_F(record_file_test, a_new_record_takes_the_usual_permissions) {
    const mode_t previous = umask(027);
    const bool replaced = replace_record("1 2 3\n");
    umask(previous);
    EXPECT_TRUE(replaced);
    struct stat info;
    ASSERT_EQ(stat("hs.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A second holder waits for the first to let go.
TEST_F(record_file_test, the_lock_holds_off_another_game_until_it_is_released) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const record_file held("hs.txt");
        const char signal_byte = 1;
        if (write(ready[1], &signal_byte, 1) != 1)
            _exit(2);
        // Long enough that a waiter that did not wait would read first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write_file("hs.txt", "written while locked\n");
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    {
        const record_file waiting("hs.txt");
        EXPECT_EQ(read_file("hs.txt"), "written while locked\n") << "taken only after the holder let go";
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
