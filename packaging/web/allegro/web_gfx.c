/* The browser platform's screen: a linear 8-bit bitmap in memory, turned
 * into colours through the palette and put on the page's canvas whenever a
 * frame finished on it differs from the one shown; the page is told of each
 * (onFrame), for a picture it draws from the canvas, and asks for it again
 * when its canvas was lost (web_show_screen_again). */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <emscripten.h>

#include "allegro.h"
#include "allegro/internal/aintern.h"

static unsigned char *pixels;
/* The frame on the canvas, as the game drew it. */
static unsigned char *shown;
static uint32_t *colours;
static uint32_t palette_rgba[PAL_SIZE];
static int screen_changed;
static int palette_changed;

/* A frame is finished when the game lets go of the screen. */
static void mark_changed(BITMAP *bmp)
{
   (void)bmp;
   screen_changed = TRUE;
}

/* RGBA as the canvas takes it, little-endian; the palette's 6-bit levels
 * widened as on the desktop. */
static void web_set_palette(AL_CONST RGB *p, int from, int to, int retracesync)
{
   int i;
   (void)retracesync;
   for (i = from; i <= to; i++) {
      palette_rgba[i] = 0xFF000000u | ((uint32_t)_rgb_scale_6[p[i].b] << 16) |
                        ((uint32_t)_rgb_scale_6[p[i].g] << 8) | (uint32_t)_rgb_scale_6[p[i].r];
   }
   screen_changed = TRUE;
   palette_changed = TRUE;
}

static void web_gfx_exit(BITMAP *b)
{
   (void)b;
   free(pixels);
   free(shown);
   free(colours);
   pixels = NULL;
   shown = NULL;
   colours = NULL;
}

static BITMAP *web_gfx_init(int w, int h, int v_w, int v_h, int color_depth)
{
   BITMAP *b;
   if (color_depth != 8 || (v_w != 0 && v_w != w) || (v_h != 0 && v_h != h)) {
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Unsupported screen format"));
      return NULL;
   }
   pixels = calloc((size_t)w * h, 1);
   shown = calloc((size_t)w * h, 1);
   colours = calloc((size_t)w * h, sizeof(uint32_t));
   if (!pixels || !shown || !colours) {
      web_gfx_exit(NULL);
      return NULL;
   }
   b = _make_bitmap(w, h, (uintptr_t)pixels, &gfx_web, color_depth, w);
   if (!b) {
      web_gfx_exit(NULL);
      return NULL;
   }
   _screen_vtable.release = mark_changed;
   gfx_web.w = w;
   gfx_web.h = h;
   EM_ASM({
      var canvas = Module['canvas'];
      canvas.width = $0;
      canvas.height = $1;
      Module['screenContext'] = canvas.getContext('2d', { alpha: false });
   }, w, h);
   screen_changed = TRUE;
   palette_changed = TRUE;
   /* The game's start, from the page's script to its first frame, would
    * otherwise hold the page for one long task: the browser has its turn
    * between the library's start and the game's own. */
   _web_give_turn();
   return b;
}

/* Puts the rows from top to bottom (exclusive) of the frame's colours on
 * the canvas, and tells the page which. */
static void put_on_canvas(int top, int bottom)
{
   EM_ASM({
      var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, $0, $1 * $2 * 4), $1, $2);
      Module['screenContext'].putImageData(image, 0, 0, 0, $3, $1, $4 - $3);
      if (Module['onFrame'])
         Module['onFrame']($3, $4);
   }, colours, gfx_web.w, gfx_web.h, top, bottom);
}

static int row_differs(int y)
{
   const size_t at = (size_t)y * gfx_web.w;
   return memcmp(pixels + at, shown + at, (size_t)gfx_web.w) != 0;
}

/* Only the rows that changed go on the canvas: a falling piece changes a
 * band of the well, and the page, and the browser after it, redraw only
 * that. A new palette changes every row. */
void _web_present_screen(void)
{
   int top, bottom;
   size_t i, from, to;
   if (!pixels || !screen_changed)
      return;
   screen_changed = FALSE;
   top = 0;
   bottom = gfx_web.h;
   if (!palette_changed) {
      while (top < bottom && !row_differs(top))
         top++;
      while (bottom > top && !row_differs(bottom - 1))
         bottom--;
      /* The play loop draws every pass, mostly the same frame again:
       * turning it into colours, and the page's drawing of it, are spared. */
      if (top == bottom)
         return;
   }
   palette_changed = FALSE;
   from = (size_t)top * gfx_web.w;
   to = (size_t)bottom * gfx_web.w;
   memcpy(shown + from, pixels + from, to - from);
   for (i = from; i < to; i++)
      colours[i] = palette_rgba[pixels[i]];
   put_on_canvas(top, bottom);
}

/* A canvas whose context the browser lost and gave back is blank: the
 * frame shown is put on it again, for a still screen (the menu, the help, a
 * paused game) changes nothing that would draw it. */
EMSCRIPTEN_KEEPALIVE void web_show_screen_again(void)
{
   if (pixels)
      put_on_canvas(0, gfx_web.h);
}

GFX_DRIVER gfx_web = {
   GFX_WEB,
   empty_string,
   empty_string,
   "Canvas",
   web_gfx_init,
   web_gfx_exit,
   NULL, /* scroll */
   NULL, /* vsync */
   web_set_palette,
   NULL, /* request_scroll */
   NULL, /* poll_scroll */
   NULL, /* enable_triple_buffer */
   NULL, /* create_video_bitmap */
   NULL, /* destroy_video_bitmap */
   NULL, /* show_video_bitmap */
   NULL, /* request_video_bitmap */
   NULL, /* create_system_bitmap */
   NULL, /* destroy_system_bitmap */
   NULL, /* set_mouse_sprite */
   NULL, /* show_mouse */
   NULL, /* hide_mouse */
   NULL, /* move_mouse */
   NULL, /* drawing_mode */
   NULL, /* save_video_state */
   NULL, /* restore_video_state */
   NULL, /* set_blender_mode */
   NULL, /* fetch_mode_list */
   0, 0, /* w, h */
   TRUE, /* linear */
   0,    /* bank_size */
   0,    /* bank_gran */
   0,    /* vid_mem */
   0,    /* vid_phys_base */
   TRUE  /* windowed */
};
