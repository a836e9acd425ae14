/* The browser platform's keyboard: the page's key events, while it has the
 * focus, press and release the library's keys. The page's touch controls
 * and gamepads send key events of their own, which come in here alike. */
#include <string.h>

#include <emscripten/html5.h>

#include "allegro.h"
#include "allegro/internal/aintern.h"

struct key_name {
   const char *code;
   int scancode;
};

/* The browser names a key by where it is on the keyboard, as the library's
 * scancodes do. */
static const struct key_name keys[] = {
   { "KeyA", KEY_A }, { "KeyB", KEY_B }, { "KeyC", KEY_C }, { "KeyD", KEY_D },
   { "KeyE", KEY_E }, { "KeyF", KEY_F }, { "KeyG", KEY_G }, { "KeyH", KEY_H },
   { "KeyI", KEY_I }, { "KeyJ", KEY_J }, { "KeyK", KEY_K }, { "KeyL", KEY_L },
   { "KeyM", KEY_M }, { "KeyN", KEY_N }, { "KeyO", KEY_O }, { "KeyP", KEY_P },
   { "KeyQ", KEY_Q }, { "KeyR", KEY_R }, { "KeyS", KEY_S }, { "KeyT", KEY_T },
   { "KeyU", KEY_U }, { "KeyV", KEY_V }, { "KeyW", KEY_W }, { "KeyX", KEY_X },
   { "KeyY", KEY_Y }, { "KeyZ", KEY_Z },
   { "Digit0", KEY_0 }, { "Digit1", KEY_1 }, { "Digit2", KEY_2 }, { "Digit3", KEY_3 },
   { "Digit4", KEY_4 }, { "Digit5", KEY_5 }, { "Digit6", KEY_6 }, { "Digit7", KEY_7 },
   { "Digit8", KEY_8 }, { "Digit9", KEY_9 },
   { "ArrowLeft", KEY_LEFT }, { "ArrowRight", KEY_RIGHT }, { "ArrowUp", KEY_UP },
   { "ArrowDown", KEY_DOWN },
   { "Enter", KEY_ENTER }, { "NumpadEnter", KEY_ENTER_PAD }, { "Escape", KEY_ESC },
   { "Space", KEY_SPACE }, { "Tab", KEY_TAB }, { "Backspace", KEY_BACKSPACE },
   { "Insert", KEY_INSERT }, { "Delete", KEY_DEL }, { "Home", KEY_HOME }, { "End", KEY_END },
   { "PageUp", KEY_PGUP }, { "PageDown", KEY_PGDN },
   { "Minus", KEY_MINUS }, { "Equal", KEY_EQUALS }, { "BracketLeft", KEY_OPENBRACE },
   { "BracketRight", KEY_CLOSEBRACE }, { "Semicolon", KEY_COLON }, { "Quote", KEY_QUOTE },
   { "Backquote", KEY_TILDE }, { "Backslash", KEY_BACKSLASH }, { "Comma", KEY_COMMA },
   { "Period", KEY_STOP }, { "Slash", KEY_SLASH },
   { "ShiftLeft", KEY_LSHIFT }, { "ShiftRight", KEY_RSHIFT }, { "ControlLeft", KEY_LCONTROL },
   { "ControlRight", KEY_RCONTROL }, { "AltLeft", KEY_ALT }, { "AltRight", KEY_ALTGR },
   { "F1", KEY_F1 }, { "F2", KEY_F2 }, { "F3", KEY_F3 }, { "F4", KEY_F4 }, { "F5", KEY_F5 },
   { "F6", KEY_F6 }, { "F7", KEY_F7 }, { "F8", KEY_F8 }, { "F9", KEY_F9 }, { "F10", KEY_F10 },
   { "F11", KEY_F11 }, { "F12", KEY_F12 },
};

static int scancode_of(const char *code)
{
   size_t i;
   for (i = 0; i < sizeof(keys) / sizeof(keys[0]); i++) {
      if (strcmp(keys[i].code, code) == 0)
         return keys[i].scancode;
   }
   return 0;
}

/* The character a key types: the browser's own for a printable key. */
static int ascii_of(const EmscriptenKeyboardEvent *e, int scancode)
{
   if (e->key[0] != 0 && e->key[1] == 0 && (unsigned char)e->key[0] < 128)
      return e->key[0];
   switch (scancode) {
   case KEY_ENTER:
   case KEY_ENTER_PAD:
      return '\r';
   case KEY_ESC:
      return 27;
   case KEY_TAB:
      return '\t';
   case KEY_BACKSPACE:
      return 8;
   default:
      return 0;
   }
}

/* The browser keeps its own shortcuts (reload, the developer tools, a new
 * tab); every other key is the game's, so that arrows and Space never
 * scroll the page. */
static EM_BOOL is_browser_shortcut(const EmscriptenKeyboardEvent *e, int scancode)
{
   return e->ctrlKey || e->altKey || e->metaKey || (scancode >= KEY_F1 && scancode <= KEY_F12);
}

static int is_modifier(int scancode)
{
   return scancode == KEY_LCONTROL || scancode == KEY_RCONTROL || scancode == KEY_ALT || scancode == KEY_ALTGR;
}

/* Meta is Cmd on a Mac, or the Windows key; the library has no key of its
 * own for it. */
static int is_meta(const EmscriptenKeyboardEvent *e)
{
   return strncmp(e->code, "Meta", 4) == 0 || strncmp(e->code, "OS", 2) == 0;
}

/* A game resting until a key (web_system.c) is woken by every key's event. */
static void wake_game(void)
{
   EM_ASM({
      if (Module['wakeGame'])
         Module['wakeGame']();
   });
}

static void release_every_key(void)
{
   int scancode;
   for (scancode = 1; scancode < KEY_MAX; scancode++) {
      if (key[scancode])
         _handle_key_release(scancode);
   }
   wake_game();
}

/* A key pressed with Ctrl, Alt or Cmd is the browser's, and never the
 * game's: a Mac sends no release for a key let go while Cmd is held, which
 * would leave it held in the game. */
static EM_BOOL on_key_down(int type, const EmscriptenKeyboardEvent *e, void *data)
{
   const int scancode = scancode_of(e->code);
   (void)type;
   (void)data;
   if (scancode == 0)
      return EM_FALSE;
   if (is_browser_shortcut(e, scancode) && !is_modifier(scancode))
      return EM_FALSE;
   /* The library repeats nothing: a held key stays down until it is let go. */
   if (!e->repeat) {
      _handle_key_press(ascii_of(e, scancode), scancode);
      wake_game();
   }
   return !is_browser_shortcut(e, scancode);
}

/* Keys let go while Cmd was down sent no release on a Mac: when Cmd comes
 * up, every key goes up, and those still held are pressed again by the
 * player as they would after any shortcut. The page's controls are told,
 * for a finger or a gamepad still holds its key, and presses it again. */
static EM_BOOL on_key_up(int type, const EmscriptenKeyboardEvent *e, void *data)
{
   const int scancode = scancode_of(e->code);
   (void)type;
   (void)data;
   if (is_meta(e)) {
      release_every_key();
      EM_ASM({
         if (Module['onEveryKeyReleased'])
            Module['onEveryKeyReleased']();
      });
      return EM_FALSE;
   }
   if (scancode == 0)
      return EM_FALSE;
   _handle_key_release(scancode);
   wake_game();
   return !is_browser_shortcut(e, scancode);
}

/* A page that loses the focus hears no more releases: its keys go up. */
static EM_BOOL on_blur(int type, const EmscriptenFocusEvent *e, void *data)
{
   (void)type;
   (void)e;
   (void)data;
   release_every_key();
   return EM_FALSE;
}

static void listen(em_key_callback_func down, em_key_callback_func up, em_focus_callback_func blur)
{
   emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, NULL, EM_FALSE, down);
   emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, NULL, EM_FALSE, up);
   emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, NULL, EM_FALSE, blur);
}

static int web_keyboard_init(void)
{
   listen(on_key_down, on_key_up, on_blur);
   return 0;
}

static void web_keyboard_exit(void)
{
   listen(NULL, NULL, NULL);
}

KEYBOARD_DRIVER keyboard_web = {
   KEYBOARD_WEB,
   empty_string,
   empty_string,
   "Page keys",
   FALSE, /* autorepeat */
   web_keyboard_init,
   web_keyboard_exit,
   NULL, /* poll */
   NULL, /* set_leds */
   NULL, /* set_rate */
   NULL, /* wait_for_input */
   NULL, /* stop_waiting_for_input */
   NULL, /* scancode_to_ascii */
   NULL  /* scancode_to_name */
};
