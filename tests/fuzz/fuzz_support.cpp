#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

void write_input_file(const char *const name, const std::uint8_t *const data, const std::size_t size) {
    FILE *const f = std::fopen(name, "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}
