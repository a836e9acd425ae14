// Feeds any bytes to the game as "hs.txt" and reads them with load_high.
// Whatever it reads must survive a round trip: saved and read again, the
// record is the same. Where sscanf's "%d %d %d" is defined (no NUL, no run
// of ten or more digits that could overflow), the game must read what it does.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "game.h"

namespace {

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
    write_input_file("hs.txt", data, size);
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
