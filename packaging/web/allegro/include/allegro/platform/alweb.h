/* The drivers of the browser platform. */
#ifndef ALWEB_H
#define ALWEB_H

#ifndef ALLEGRO_WEB
   #error bad include
#endif

#define SYSTEM_WEB    AL_ID('W','E','B',' ')
AL_VAR(SYSTEM_DRIVER, system_web);

#define TIMER_WEB     AL_ID('W','E','B','T')
AL_VAR(TIMER_DRIVER, timer_web);

#define KEYBOARD_WEB  AL_ID('W','E','B','K')
AL_VAR(KEYBOARD_DRIVER, keyboard_web);

#define GFX_WEB       AL_ID('W','E','B','G')
AL_VAR(GFX_DRIVER, gfx_web);

/* Shows the screen on the canvas if it changed; brings the timer up to the
 * browser's clock (false while there is no timer); and tells when the
 * retrace counter next steps. */
AL_FUNC(void, _web_present_screen, (void));
AL_FUNC(int, _web_advance_timer, (void));
AL_FUNC(double, _web_next_retrace_ms, (void));
AL_FUNC(double, _web_retrace_ms, (int retrace));
AL_FUNC(void, _web_give_turn, (void));

#ifdef __cplusplus
extern "C" {
#endif

/* The game's next pass changes nothing unless a key goes down or up before
 * the retrace counter reaches the tick (web_rest_until), or at all
 * (web_rest_until_key): the next yield rests until then, or until a key's
 * event, rather than for a tick. A key held, or a gamepad, which has no
 * events, keeps the yield to a tick. */
AL_FUNC(void, web_rest_until, (int retrace));
AL_FUNC(void, web_rest_until_key, (void));

#ifdef __cplusplus
}
#endif

#endif
