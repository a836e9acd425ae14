// Feeds any bytes to the game as its logo file and loads its bitmaps the way
// it starts: the header check, the library's loader, the 38 tiles painted
// from the game's own template, and the logo's palette set. Nothing may
// read or write out of bounds, in the game or in the library's decoders,
// built with the same instrumentation. (Read 38 times as the template, a
// large input would slow the fuzzer forty-fold; the same file as the
// template is tested with every kept input by the start-up tests.)

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "main.h"

namespace {

bool start_library() {
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0)
        std::abort();
    set_color_depth(8);
    FILE *const source = std::fopen(TESSARN_DATA_DIR "/form8.bmp", "rb");
    if (source == nullptr)
        std::abort();
    std::vector<std::uint8_t> tile(1 << 16);
    tile.resize(std::fread(tile.data(), 1, tile.size(), source));
    std::fclose(source);
    enter_scratch_dir();
    write_input_file("form8.bmp", tile.data(), tile.size());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, const size_t size) {
    static const bool started = start_library();
    static_cast<void>(started);
    write_input_file("tlogo8.bmp", data, size);
    load_sprites();
    free_all();
    return 0;
}
