// Saves records into hs.txt of a directory, as the game saves them, for the
// crash test, which kills it at random moments and looks at what is on the
// disk.
//   record_writer DIRECTORY FIRST           ever higher records until killed
//   record_writer DIRECTORY FIRST --once    one record
//   record_writer DIRECTORY FIRST --pause   one record, stopping as its
//       temporary file is flushed, after it read the record and before it
//       checks it and renames: prints "saving" and goes on once a line comes
//   record_writer DIRECTORY S L P --once    the record S L P, once
//   record_writer DIRECTORY S L P --pause   the same, pausing so
//   record_writer DIRECTORY 0 --hold        holds the record's lock, prints
//       "held", and lets go once its input ends
#include <cstdlib>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "game.h"
#include "game_test_access.h"
#include "record_file.h"

namespace {

bool pause_while_saving = false;

void wait_for_a_line() {
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

// Takes the place of the C library's fsync for the saves of this program
// alone, so that a save can be held while its temporary file stands beside
// the record, slow to land, as another game saves.
extern "C" int fsync(const int fd) {
    struct stat info;
    if (pause_while_saving && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::cout << "saving" << std::endl;
        wait_for_a_line();
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

int main(const int argc, char **const argv) {
    if (argc < 3 || chdir(argv[1]) != 0)
        return 2;
    const std::string mode = argc > 3 ? argv[3] : "";
    if (mode == "--hold") {
        const record_file held("hs.txt");
        std::cout << "held" << std::endl;
        wait_for_a_line();
        return 0;
    }
    game g;
    if (argc == 6) {
        pause_while_saving = std::string(argv[5]) == "--pause";
        game_test_access::set_high(g, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        g.save_high();
        return 0;
    }
    pause_while_saving = mode == "--pause";
    for (int value = std::atoi(argv[2]);; value++) {
        game_test_access::set_high(g, value, value, value);
        g.save_high();
        if (!mode.empty())
            return 0;
    }
}
