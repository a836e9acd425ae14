// Feeds any bytes to the game as "hs.txt" and reads them with load_high.
// Whatever it reads must survive a round trip: saved and read again, the
// record is the same.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game.h"

namespace {

void write_record_file(const std::uint8_t *data, const size_t size) {
    FILE *f = std::fopen("hs.txt", "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

// The fuzzer runs in a directory of its own, in memory where there is one.
void enter_scratch_dir() {
    static bool entered = false;
    if (entered)
        return;
    char pattern[] = "/dev/shm/tessarn-fuzz-XXXXXX";
    char fallback[] = "/tmp/tessarn-fuzz-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (dir == nullptr)
        dir = mkdtemp(fallback);
    if (dir == nullptr || chdir(dir) != 0)
        std::abort();
    entered = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, const size_t size) {
    enter_scratch_dir();
    write_record_file(data, size);
    game first;
    first.load_high();
    first.save_high();
    game second;
    second.load_high();
    if (second.get_high_score() != first.get_high_score() || second.get_high_lines() != first.get_high_lines() ||
        second.get_high_pieces() != first.get_high_pieces())
        std::abort();
    return 0;
}
