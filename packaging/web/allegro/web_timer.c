/* The browser platform's timer: no thread; each time the game yields, the
 * ticks that the browser's clock says have passed are handled at once. */
#include <emscripten.h>

#include "allegro.h"
#include "allegro/internal/aintern.h"

/* A tab kept hidden for hours comes back in steps of a second, which the
 * library's tick counter takes without overflowing. */
#define MAX_STEP_MS 1000.0

/* A wake-up a little after the retrace is due, so that the clock's
 * rounding never leaves it a hair short. */
#define RETRACE_MARGIN_MS 0.01

/* The game's clock: the page's, stopped while the page is hidden, so that
 * a game left in a tab in the background is found as it was left. */
EM_JS(void, start_game_clock, (void), {
   var clock = { hiddenFor: 0, hiddenAt: null };
   clock.now = function() {
      return (clock.hiddenAt !== null ? clock.hiddenAt : performance.now()) - clock.hiddenFor;
   };
   function follow() {
      if (document.hidden && clock.hiddenAt === null) {
         clock.hiddenAt = performance.now();
      } else if (!document.hidden && clock.hiddenAt !== null) {
         clock.hiddenFor += performance.now() - clock.hiddenAt;
         clock.hiddenAt = null;
      }
   }
   if (typeof document !== 'undefined') {
      follow();
      document.addEventListener('visibilitychange', follow);
   }
   Module['gameClock'] = clock;
});

EM_JS(double, game_clock_now, (void), {
   return Module['gameClock'].now();
});

static double last_ms;
/* Timer units handled since the last retrace tick. */
static long since_retrace;
static int timer_on = FALSE;

static int web_timer_init(void)
{
   start_game_clock();
   last_ms = game_clock_now();
   since_retrace = 0;
   timer_on = TRUE;
   return 0;
}

static void web_timer_exit(void)
{
   timer_on = FALSE;
}

int _web_advance_timer(void)
{
   double now, elapsed;
   if (!timer_on)
      return FALSE;
   now = game_clock_now();
   elapsed = now - last_ms;
   while (elapsed > 0) {
      const double step = elapsed < MAX_STEP_MS ? elapsed : MAX_STEP_MS;
      const int interval = (int)(step * TIMERS_PER_SECOND / 1000.0);
      if (interval <= 0)
         break;
      _handle_timer_tick(interval);
      since_retrace = (since_retrace + interval) % _vsync_speed;
      /* What a whole tick count leaves over is kept for the next time. */
      last_ms += (double)interval * 1000.0 / TIMERS_PER_SECOND;
      elapsed = now - last_ms;
   }
   return TRUE;
}

/* When the library's retrace counter reaches the count, on the game's
 * clock. */
double _web_retrace_ms(int retrace)
{
   const double units = (double)(retrace - retrace_count) * _vsync_speed - since_retrace;
   return last_ms + units * 1000.0 / TIMERS_PER_SECOND + RETRACE_MARGIN_MS;
}

/* When the library's retrace counter next steps, on the game's clock. */
double _web_next_retrace_ms(void)
{
   return _web_retrace_ms(retrace_count + 1);
}

TIMER_DRIVER timer_web = {
   TIMER_WEB,
   empty_string,
   empty_string,
   "Browser clock",
   web_timer_init,
   web_timer_exit,
   NULL, NULL, /* install_int, remove_int */
   NULL, NULL, /* install_param_int, remove_param_int */
   NULL, NULL, /* can_simulate_retrace, simulate_retrace */
   NULL        /* rest */
};
