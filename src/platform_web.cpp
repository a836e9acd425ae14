#include "platform.h"

#include <allegro.h>
#include <emscripten.h>

#include <cstdlib>
#include <string>

namespace {

// The screenshot waiting to be offered, saved while P was held.
std::string offered_file;

void (*save_before_leaving)() = nullptr;
// While the page's own event is handled the game cannot wait, not even for
// the storage's lock: the browser is waiting for the handler to return.
bool in_page_event = false;

// The page's script gives the means; the unit tests, run under node with
// no page, have none and keep their files on the disk. A hidden page may be
// discarded with no word, as a phone's browser does with a tab in the
// background: the record is saved whenever the page is hidden.
EM_JS(void, watch_page_hidden, (), {
    if (typeof window === 'undefined')
        return;
    window.addEventListener('pagehide', function() { Module['_tessarn_page_hidden'](); });
    document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden')
            Module['_tessarn_page_hidden']();
    });
});

// Every tab of the page waits its turn at the storage, and reads the file
// back from it once its turn has come. The lock is held until the file is
// kept again; a browser that cannot grant it lets the save go on without.
EM_JS(void, take_storage_and_refresh, (const char *path), {
    if (!Module['takeAndRefresh'])
        return;
    var name = UTF8ToString(path);
    Asyncify.handleSleep(function(wake_up) { Module['takeAndRefresh'](name, wake_up); });
});

EM_JS(void, keep_in_storage, (const char *path), {
    if (Module['keepFile'])
        Module['keepFile'](UTF8ToString(path));
});

EM_JS(char *, copies_in_storage, (const char *path), {
    return allocateUTF8(Module['otherCopies'] ? Module['otherCopies'](UTF8ToString(path)) : "");
});

EM_JS(void, download, (const char *path), {
    if (Module['offerFile'])
        Module['offerFile'](UTF8ToString(path));
});

}  // namespace

// The page sees the player leave (a closed tab, a reload, another
// address) and saves what the game holds before it goes.
extern "C" EMSCRIPTEN_KEEPALIVE void tessarn_page_hidden() {
    in_page_event = true;
    if (save_before_leaving != nullptr)
        save_before_leaving();
    in_page_event = false;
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

namespace {

void give_way() {
    rest(0);
    if (!offered_file.empty() && !key[KEY_P]) {
        download(offered_file.c_str());
        offered_file.clear();
    }
}

}  // namespace

void give_way_until_key() {
    web_rest_until_key();
    give_way();
}

void give_way_until(const std::uint32_t tick) {
    web_rest_until(static_cast<int>(tick));
    give_way();
}

void begin_keeping(const char *const path) {
    if (!in_page_event)
        take_storage_and_refresh(path);
}

void end_keeping(const char *const path) {
    keep_in_storage(path);
}

std::string other_copies(const char *const path) {
    char *const copies = copies_in_storage(path);
    const std::string lines(copies);
    std::free(copies);
    return lines;
}

void offer_file(const char *const path) {
    offered_file = path;
}
