#include "platform.h"

#include <allegro.h>
#include <emscripten.h>

#include <string>

namespace {

// The screenshot waiting to be offered, saved while P was held.
std::string offered_file;

void (*save_before_leaving)() = nullptr;

// The page's script gives the means; the unit tests, run under node with
// no page, have none and keep their files on the disk.
EM_JS(void, watch_page_hidden, (), {
    if (typeof window !== 'undefined')
        window.addEventListener('pagehide', function() { Module['_tessarn_page_hidden'](); });
});

EM_JS(void, keep_in_storage, (const char *path), {
    if (Module['keepFile'])
        Module['keepFile'](UTF8ToString(path));
});

EM_JS(void, download, (const char *path), {
    if (Module['offerFile'])
        Module['offerFile'](UTF8ToString(path));
});

}  // namespace

// The page sees the player leave (a closed tab, a reload, another
// address) and saves what the game holds before it goes.
extern "C" EMSCRIPTEN_KEEPALIVE void tessarn_page_hidden() {
    if (save_before_leaving != nullptr)
        save_before_leaving();
}

// The page is made by the browser, with its own title and icon.
void prepare_window() {
}

// A page has no display to lose; it can be left at any moment, though,
// and the record is then saved as if the display had gone.
void watch_display(void (*const on_loss)()) {
    save_before_leaving = on_loss;
    watch_page_hidden();
}

void watch_session_end(void (*)()) {
}

void record_saved() {
}

void prepare_library_shutdown() {
}

void give_way() {
    rest(0);
    if (!offered_file.empty() && !key[KEY_P]) {
        download(offered_file.c_str());
        offered_file.clear();
    }
}

void keep_file(const char *const path) {
    keep_in_storage(path);
}

void offer_file(const char *const path) {
    offered_file = path;
}
