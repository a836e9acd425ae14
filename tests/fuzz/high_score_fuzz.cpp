// Feeds any bytes to the game as "hs.txt" and reads them with load_high.
// Whatever it reads must survive a round trip: saved and read again, the
// record is the same. Where sscanf's "%d %d %d" is defined (no NUL, no run
// of ten or more digits that could overflow), the game must read what it does.

#include <unistd.h>

#include <cctype>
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

bool scanf_is_defined(const std::uint8_t *data, const size_t size) {
    size_t digits = 0;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0)
            return false;
        digits = std::isdigit(data[i]) ? digits + 1 : 0;
        if (digits >= 10)
            return false;
    }
    return true;
}

void compare_with_scanf(const std::uint8_t *data, const size_t size, const game &read) {
    if (!scanf_is_defined(data, size))
        return;
    const std::string text(reinterpret_cast<const char *>(data), size);
    int expected[3] = {0, 0, 0};
    std::sscanf(text.c_str(), "%d %d %d", &expected[0], &expected[1], &expected[2]);
    if (read.get_high_score() != expected[0] || read.get_high_lines() != expected[1] ||
        read.get_high_pieces() != expected[2])
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, const size_t size) {
    enter_scratch_dir();
    write_record_file(data, size);
    game first;
    first.load_high();
    compare_with_scanf(data, size, first);
    first.save_high();
    game second;
    second.load_high();
    if (second.get_high_score() != first.get_high_score() || second.get_high_lines() != first.get_high_lines() ||
        second.get_high_pieces() != first.get_high_pieces())
        std::abort();
    return 0;
}
