#include "platform.h"

#include <allegro.h>
#include <emscripten.h>

#include <string>

namespace {

// The screenshot waiting to be offered, saved while P was held.
std::string offered_file;

void (*save_before_leaving)() = nullptr;
// While the page's own event is handled the game cannot wait, not even for
// the storage's lock: the browser is waiting for the handler to return.
bool in_page_event = false;
bool holds_storage_lock = false;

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

// Every tab of the page waits its turn at the storage. The lock is held
// until it is let go in end_keeping; a browser that cannot grant it lets
// the save go on without it.
EM_JS(int, take_storage_lock, (), {
    if (typeof navigator === 'undefined' || !navigator.locks || !Module['refreshFile'])
        return 0;
    return Asyncify.handleSleep(function(wake_up) {
        navigator.locks.request('tessarn:storage', function() {
            return new Promise(function(release) {
                Module['releaseStorageLock'] = release;
                wake_up(1);
            });
        }).catch(function() { wake_up(0); });
    });
});

EM_JS(void, release_storage_lock, (), {
    var release = Module['releaseStorageLock'];
    Module['releaseStorageLock'] = null;
    if (release)
        release();
});

EM_JS(void, refresh_from_storage, (const char *path), {
    if (Module['refreshFile'])
        Module['refreshFile'](UTF8ToString(path));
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

void give_way() {
    rest(0);
    if (!offered_file.empty() && !key[KEY_P]) {
        download(offered_file.c_str());
        offered_file.clear();
    }
}

void begin_keeping(const char *const path) {
    holds_storage_lock = !in_page_event && take_storage_lock() != 0;
    refresh_from_storage(path);
}

void end_keeping(const char *const path) {
    keep_in_storage(path);
    if (holds_storage_lock)
        release_storage_lock();
    holds_storage_lock = false;
}

void offer_file(const char *const path) {
    offered_file = path;
}
