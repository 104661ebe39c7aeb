/* Theme extension: restyles the platform theme from two table files that
 * ship with the package, without changing the theme files.
 *
 * The colour table turns HSV rules into process-wide edje colour classes;
 * the font table turns font rules into edje text classes (or font
 * overlays). Colour codes (colour-class names) can be put on single
 * widgets; each widget so coloured is recorded until it is deleted.
 *
 * Results: UXT_THEME_ERROR_NONE (0), UXT_THEME_ERROR_INVALID_PARAMETER
 * (-22) and UXT_THEME_ERROR_FAILED (-524271).
 *
 * Main loop only: all state is process-wide and unguarded. */
#ifndef UI_EXTENSION_PUBLIC_H
#define UI_EXTENSION_PUBLIC_H

#include <Eina.h>
#include <Evas.h>

#define UXT_THEME_ERROR_NONE 0
#define UXT_THEME_ERROR_INVALID_PARAMETER (-22)
#define UXT_THEME_ERROR_FAILED (-524271)

/* A colour table: an Eina_List of table items, one per
 * ChangeableColorTable element. A font table: an Eina_List of font rules,
 * one per FontInfo element. Both are freed by their delete operation. */
typedef Eina_List uxt_theme_color_table;
typedef Eina_List uxt_theme_font_table;

/* Font family and size the font rules are laid over. */
typedef struct {
	const char *family;
	int size;
} uxt_theme_config_font;

int uxt_theme_set_changeable_enabled(int enabled);
int uxt_theme_get_changeable_enabled(void);

/* Null when the file can't be opened or is empty (logged). A file that is
 * not well-formed gives the rules read before the fault (logged). */
uxt_theme_color_table *uxt_theme_load_color_table(const char *path);
/* Applies the dark rules of the first table as process-wide colour
 * classes. */
int uxt_theme_set_color_table(uxt_theme_color_table *table);
int uxt_theme_delete_color_table(uxt_theme_color_table *table);

uxt_theme_font_table *uxt_theme_add_font_table(const char *path);
/* Applies the rules over the font ("Norvale Condensed", 20) as
 * process-wide text classes. */
int uxt_theme_set_font_table(uxt_theme_font_table *table);
int uxt_theme_delete_font_table(uxt_theme_font_table *table);
/* As a font overlay when overlay is set, else as text classes of edje (or
 * process-wide when edje is null). */
void uxt_theme_set_font_overlays(uxt_theme_font_table *table, const uxt_theme_config_font *config,
				 Eina_Bool overlay, Evas_Object *edje);

/* Colour, outline and shadow of a process-wide colour class. */
int uxt_theme_get_color(const char *code, int *r, int *g, int *b, int *a, int *r2, int *g2, int *b2,
			int *a2, int *r3, int *g3, int *b3, int *a3);
/* As the edje object of obj (an edje object or a layout) sees it. */
int uxt_theme_object_get_color(Evas_Object *obj, const char *code, int *r, int *g, int *b, int *a,
			       int *r2, int *g2, int *b2, int *a2, int *r3, int *g3, int *b3, int *a3);
/* Sets colour class cls of the edje object to the colour of code. */
int uxt_theme_replace_color(Evas_Object *edje, const char *cls, const char *code);
/* The same on a layout's edje object; the layout is recorded. */
int uxt_theme_object_replace_color(Evas_Object *obj, const char *cls, const char *code);
/* Colours obj itself (premultiplied) with the colour of code. */
int uxt_theme_object_set_color(Evas_Object *obj, const char *code);
int uxt_theme_object_set_color_class(Evas_Object *obj, const char *cls, const char *code);
int uxt_genlist_set_extension_enabled(Evas_Object *genlist, Eina_Bool enabled);

/* The module's own records, owned by it: the applied colour tables and
 * font tables (one entry per table set, until it is deleted), and the
 * coloured-object records (until their object is deleted). */
const Eina_List *uxt_theme_get_applied_color_tables(void);
const Eina_List *uxt_theme_get_applied_font_tables(void);
const Eina_List *uxt_theme_get_colored_objects(void);

/* Lets the bezel turn a pop-up: while the pop-up is the activated rotary
 * object, each event scrolls its scroller (when it has one) by a quarter of
 * its height and goes no further. -22 for a null pop-up. */
int uxt_popup_set_rotary_event_enabled(Evas_Object *popup, Eina_Bool enabled);

#endif
