#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "main.h"
#include "test_support.h"

// The library runs without a display: memory bitmaps stand in for the screen,
// and the tests set key[] and retrace_count themselves.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    set_color_depth(8);
    double_buffer = create_bitmap(frame_width, frame_height);
    screen = create_bitmap(frame_width, frame_height);
    g.load_pieces();
    return RUN_ALL_TESTS();
}
END_OF_MAIN()
