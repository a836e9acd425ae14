/* The browser platform's system driver, its driver lists, and the file
 * helpers the library's file routines ask of a platform. */
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <emscripten.h>

#include "allegro.h"
#include "allegro/internal/aintern.h"

static int web_init(void)
{
   os_type = OSTYPE_UNKNOWN;
   return 0;
}

static void web_exit(void)
{
}

static void web_set_window_title(AL_CONST char *name)
{
   EM_ASM({ document.title = UTF8ToString($0); }, name);
}

/* A page has no close button of its own; the browser ends it at will. */
static int web_set_close_button_callback(void (*proc)(void))
{
   (void)proc;
   return -1;
}

/* Lets the browser run until the game's clock reaches the time: it hands
 * the page its key events, shows the canvas at the display's own rate and
 * keeps the page responsive. A hidden page waits with no timer at all
 * until it is shown. */
EM_JS(void, _web_wait_until, (double when), {
   Asyncify.handleSleep(function(wake_up) {
      function wait() {
         if (typeof document !== 'undefined' && document.hidden) {
            document.addEventListener('visibilitychange', function shown() {
               document.removeEventListener('visibilitychange', shown);
               wait();
            });
            return;
         }
         /* A timer takes whole milliseconds, and may come a little early. */
         setTimeout(function() { wake_up(); }, Math.max(0, Math.ceil(when - Module['gameClock'].now())));
      }
      wait();
   });
});

/* The browser's turn, as soon as it has handled what waits, shown or
 * hidden. */
EM_JS(void, _web_give_turn, (void), {
   Asyncify.handleSleep(function(wake_up) { setTimeout(function() { wake_up(); }, 0); });
});

/* Lets the browser run until the game's clock reaches the time, or, for a
 * negative time, for as long as it likes, and until a key's event: the
 * keyboard (web_keyboard.c) and the page's gamepads call wakeGame. A key's
 * event comes while the game's code runs, which cannot be resumed from
 * inside it: the game is woken just after. True if a key woke it. */
EM_JS(int, _web_rest_until, (double when), {
   return Asyncify.handleSleep(function(wake_up) {
      var timer = null, woken = false;
      function wake(by_key) {
         if (woken)
            return;
         woken = true;
         Module['wakeGame'] = null;
         clearTimeout(timer);
         wake_up(by_key);
      }
      /* A hidden page's clock stands still: the game is woken by its time
       * only once the page is shown, and sets no timer meanwhile. */
      function wakeOnceShown() {
         if (!document.hidden)
            return wake(0);
         document.addEventListener('visibilitychange', function shown() {
            document.removeEventListener('visibilitychange', shown);
            wakeOnceShown();
         });
      }
      Module['wakeGame'] = function() {
         Module['wakeGame'] = null;
         clearTimeout(timer);
         timer = setTimeout(function() { wake(1); }, 0);
      };
      /* A timer may come a hair before its time on the page's clock: the
       * rest asks for a millisecond more, rather than rest twice. */
      if (when >= 0)
         timer = setTimeout(wakeOnceShown, Math.max(0, Math.ceil(when - Module['gameClock'].now()) + 1));
   });
});

/* The page's gamepads, read once a pass: their buttons press the game's
 * keys before the browser hands over its own events. True once a pad has
 * been seen. */
EM_JS(int, _web_poll_gamepads, (void), {
   return Module['pollGamepads'] ? Module['pollGamepads']() : false;
});

/* What the game said of its next pass: nothing to say, a pass that changes
 * nothing before a tick, or nothing until a key. */
enum rest_kind { REST_NONE, REST_UNTIL, REST_UNTIL_KEY };
static enum rest_kind rest_asked = REST_NONE;
static int rest_until_retrace;

void web_rest_until(int retrace)
{
   rest_asked = REST_UNTIL;
   rest_until_retrace = retrace;
}

void web_rest_until_key(void)
{
   rest_asked = REST_UNTIL_KEY;
}

/* Whether the retrace counter has reached the count. */
static int reached(int retrace)
{
   return (int)((unsigned)retrace_count - (unsigned)retrace) >= 0;
}

static int any_key_held(void)
{
   int scancode;
   for (scancode = 1; scancode < KEY_MAX; scancode++) {
      if (key[scancode])
         return TRUE;
   }
   return FALSE;
}

/* A pass that the game said changes nothing by itself, with no key held,
 * is not made at each tick: the browser runs until the time the game named
 * or a key's event. True if the time, or the key, has come; false if the
 * game was not to rest. */
static int rest_if_asked(int pads_seen)
{
   const enum rest_kind asked = rest_asked;
   rest_asked = REST_NONE;
   if (asked == REST_NONE || pads_seen || any_key_held())
      return FALSE;
   if (asked == REST_UNTIL && reached(rest_until_retrace))
      return FALSE;
   /* A browser's timer may still come a little before its time: the rest
    * goes on to the tick. */
   while (!_web_rest_until(asked == REST_UNTIL ? _web_retrace_ms(rest_until_retrace) : -1.0) &&
          _web_advance_timer() && !reached(rest_until_retrace))
      ;
   return TRUE;
}

/* Each pass of the game's loops ends here: the frame it drew is shown, the
 * gamepads are read, the browser has its turn until the retrace counter
 * steps, and the timer catches up with the time it took. The game so makes
 * one pass a tick, as many as its timing can tell apart, whatever the
 * display's rate: a key repeats, and a piece falls, at the desktop's pace,
 * and the processor rests in between. A pass that would change nothing
 * waits longer (rest_if_asked). While the page is hidden the game's clock
 * stands still (web_timer.c), and the game waits for it to be shown. */
static void web_yield_timeslice(void)
{
   const int seen = retrace_count;
   int pads_seen;
   _web_present_screen();
   pads_seen = _web_poll_gamepads();
   if (rest_if_asked(pads_seen) && (!_web_advance_timer() || retrace_count != seen))
      return;
   do {
      _web_wait_until(_web_next_retrace_ms());
   } while (_web_advance_timer() && retrace_count == seen);
}

SYSTEM_DRIVER system_web = {
   SYSTEM_WEB,
   empty_string,
   empty_string,
   "Web",
   web_init,
   web_exit,
   NULL, /* get_executable_name */
   NULL, /* find_resource */
   web_set_window_title,
   web_set_close_button_callback,
   NULL, /* message */
   NULL, /* assert */
   NULL, /* save_console_state */
   NULL, /* restore_console_state */
   NULL, /* create_bitmap */
   NULL, /* created_bitmap */
   NULL, /* create_sub_bitmap */
   NULL, /* created_sub_bitmap */
   NULL, /* destroy_bitmap */
   NULL, /* read_hardware_palette */
   NULL, /* set_palette_range */
   NULL, /* get_vtable */
   NULL, /* set_display_switch_mode */
   NULL, /* display_switch_lock */
   NULL, /* desktop_color_depth */
   NULL, /* get_desktop_resolution */
   NULL, /* get_gfx_safe_mode */
   web_yield_timeslice,
   NULL, /* create_mutex */
   NULL, /* destroy_mutex */
   NULL, /* lock_mutex */
   NULL, /* unlock_mutex */
   NULL, /* gfx_drivers */
   NULL, /* digi_drivers */
   NULL, /* midi_drivers */
   NULL, /* keyboard_drivers */
   NULL, /* mouse_drivers */
   NULL, /* joystick_drivers */
   NULL  /* timer_drivers */
};

_DRIVER_INFO _system_driver_list[] = {
   { SYSTEM_WEB,   &system_web,   TRUE  },
   { SYSTEM_NONE,  &system_none,  FALSE },
   { 0,            NULL,          0     }
};

_DRIVER_INFO _timer_driver_list[] = {
   { TIMER_WEB,    &timer_web,    TRUE  },
   { 0,            NULL,          0     }
};

_DRIVER_INFO _keyboard_driver_list[] = {
   { KEYBOARD_WEB, &keyboard_web, TRUE  },
   { 0,            NULL,          0     }
};

_DRIVER_INFO _gfx_driver_list[] = {
   { GFX_WEB,      &gfx_web,      TRUE  },
   { 0,            NULL,          0     }
};

_DRIVER_INFO _mouse_driver_list[] = {
   { 0,            NULL,          0     }
};

_DRIVER_INFO _digi_driver_list[] = {
   { 0,            NULL,          0     }
};

_DRIVER_INFO _midi_driver_list[] = {
   { 0,            NULL,          0     }
};

_DRIVER_INFO _joystick_driver_list[] = {
   { 0,            NULL,          0     }
};

/* The page's files live in the browser's memory, as on any POSIX system. */
int _al_file_isok(AL_CONST char *filename)
{
   (void)filename;
   return TRUE;
}

static int stat_file(AL_CONST char *filename, struct stat *s)
{
   char name[1024];
   if (stat(uconvert(filename, U_CURRENT, name, U_UTF8, sizeof(name)), s) != 0) {
      *allegro_errno = errno;
      return -1;
   }
   return 0;
}

uint64_t _al_file_size_ex(AL_CONST char *filename)
{
   struct stat s;
   return stat_file(filename, &s) == 0 ? (uint64_t)s.st_size : 0;
}

time_t _al_file_time(AL_CONST char *filename)
{
   struct stat s;
   return stat_file(filename, &s) == 0 ? s.st_mtime : 0;
}

void _al_getdcwd(int drive, char *buf, int size)
{
   char path[1024];
   (void)drive;
   if (getcwd(path, sizeof(path)))
      do_uconvert(path, U_UTF8, buf, U_CURRENT, size);
   else
      usetc(buf, 0);
}

/* The game lists no folders. */
int al_findfirst(AL_CONST char *pattern, struct al_ffblk *info, int attrib)
{
   (void)pattern;
   (void)attrib;
   info->ff_data = NULL;
   *allegro_errno = ENOENT;
   return -1;
}

int al_findnext(struct al_ffblk *info)
{
   (void)info;
   *allegro_errno = ENOENT;
   return -1;
}

void al_findclose(struct al_ffblk *info)
{
   (void)info;
}

void _al_detect_filename_encoding(void)
{
   set_filename_encoding(U_UTF8);
}
