#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string scratch_dir;

// The fuzzer ends through exit() when its runs or its time are done; a
// crash leaves the folder behind with the input that caused it.
void remove_scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir, ignored);
}

}  // namespace

void enter_scratch_dir() {
    if (!scratch_dir.empty())
        return;
    char pattern[] = "/dev/shm/tessarn-fuzz-XXXXXX";
    std::string fallback = (std::filesystem::temp_directory_path() / "tessarn-fuzz-XXXXXX").string();
    const char *dir = mkdtemp(pattern);
    if (dir == nullptr)
        dir = mkdtemp(fallback.data());
    if (dir == nullptr || chdir(dir) != 0)
        std::abort();
    scratch_dir = dir;
    std::atexit(remove_scratch_dir);
}

void write_input_file(const char *const name, const std::uint8_t *const data, const std::size_t size) {
    FILE *const f = std::fopen(name, "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}
