// Saves ever higher records into hs.txt of a directory, as the game saves
// them, until it is killed; or saves one and ends. The crash test kills it
// at random moments and looks at what is on the disk.
//   record_writer DIRECTORY FIRST [--once]
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "game.h"
#include "game_test_access.h"

int main(const int argc, char **const argv) {
    if (argc < 3 || chdir(argv[1]) != 0)
        return 2;
    const bool once = argc > 3 && std::strcmp(argv[3], "--once") == 0;
    game g;
    for (int value = std::atoi(argv[2]);; value++) {
        game_test_access::set_high(g, value, value, value);
        g.save_high();
        if (once)
            return 0;
    }
}
