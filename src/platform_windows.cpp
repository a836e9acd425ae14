#include "platform.h"

// A Windows desktop is not a connection that can break under the game.
void watch_display(void (*)()) {
}
