/* The game library in a web page, compiled by emscripten: one thread, no
 * window system of its own; the page's canvas is the screen, its key events
 * the keyboard, and the browser's clock the timer. */
#ifndef ALWEBCFG_H
#define ALWEBCFG_H

#ifndef SCAN_DEPEND
   #include <fcntl.h>
   #include <unistd.h>
#endif

#define ALLEGRO_PLATFORM_STR  "Web"
#define ALLEGRO_LITTLE_ENDIAN

#define ALLEGRO_HAVE_DIRENT_H   1
#define ALLEGRO_HAVE_INTTYPES_H 1
#define ALLEGRO_HAVE_STDINT_H   1
#define ALLEGRO_HAVE_SYS_TIME_H 1
#define ALLEGRO_HAVE_SYS_STAT_H 1

/* The C library has none of these; the game library brings its own. */
#define ALLEGRO_NO_STRICMP
#define ALLEGRO_NO_STRLWR
#define ALLEGRO_NO_STRUPR

/* The program's own main is the page's entry: nothing to wrap. */
#define END_OF_MAIN()

#define ALLEGRO_EXTRA_HEADER "allegro/platform/alweb.h"

#endif
