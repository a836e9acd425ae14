// Saves records into hs.txt of a directory, as the game saves them, for the
// crash test, which kills it at random moments and looks at what is on the
// disk.
//   record_writer DIRECTORY FIRST           ever higher records until killed
//   record_writer DIRECTORY FIRST --once    one record
//   record_writer DIRECTORY FIRST --pause   one record, stopping just before
//       its rename: prints "renaming" and goes on once a line comes in
//   record_writer DIRECTORY 0 --hold        holds the record's lock, prints
//       "held", and lets go once its input ends
#include <cstdlib>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "game.h"
#include "game_test_access.h"
#include "record_file.h"

namespace {

bool pause_before_rename = false;

void wait_for_a_line() {
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

// Takes the place of the C library's rename for the saves of this program
// alone, so that a save can be held at the one moment its temporary file
// stands whole beside the record.
extern "C" int rename(const char *const from, const char *const to) noexcept {
    if (pause_before_rename) {
        std::cout << "renaming" << std::endl;
        wait_for_a_line();
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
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
    pause_before_rename = mode == "--pause";
    game g;
    for (int value = std::atoi(argv[2]);; value++) {
        game_test_access::set_high(g, value, value, value);
        g.save_high();
        if (!mode.empty())
            return 0;
    }
}
