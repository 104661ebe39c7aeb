/* Graphics extension, vector drawing: paths of line segments stroked with
 * a paint onto a canvas that lives in an Evas image object.
 *
 * A canvas takes the image's pixel size at creation (its buffer size, else
 * its minimum size hint, else its geometry) and gives the image an alpha
 * channel. Each draw replaces the image's pixels with the one path, so a
 * frame of an animation is one draw. Lines are stroked anti-aliased with
 * the paint's width, cap and colour (alpha taken within 0-1).
 *
 * Main thread only (the image belongs to the canvas of the main loop). */
#ifndef GXT_VECTOR_H
#define GXT_VECTOR_H

#include <Evas.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	GXT_VECTOR_ERROR_NONE = TIZEN_ERROR_NONE,
	GXT_VECTOR_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	GXT_VECTOR_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
} gxt_vector_error_e;

typedef enum {
	GXT_VECTOR_PAINT_STYLE_FILL = 0,
	GXT_VECTOR_PAINT_STYLE_FILL_AND_STROKE = 1,
	GXT_VECTOR_PAINT_STYLE_STROKE = 2,
} gxt_vector_paint_style_e;

typedef enum {
	GXT_VECTOR_LINE_CAP_BUTT = 0,
	GXT_VECTOR_LINE_CAP_ROUND = 1,
	GXT_VECTOR_LINE_CAP_SQUARE = 2,
} gxt_vector_line_cap_e;

typedef enum {
	GXT_VECTOR_LINE_JOIN_MITER = 0,
	GXT_VECTOR_LINE_JOIN_ROUND = 1,
	GXT_VECTOR_LINE_JOIN_BEVEL = 2,
} gxt_vector_line_join_e;

typedef struct gxt_vector_canvas_s *gxt_vector_canvas_h;
typedef struct gxt_vector_path_s *gxt_vector_path_h;
typedef struct gxt_vector_paint_s *gxt_vector_paint_h;

/* INVALID_PARAMETER for an object that is no image or has no size. */
int gxt_vector_canvas_create(Evas_Object *image, gxt_vector_canvas_h *canvas);
/* Leaves the image's last frame. */
int gxt_vector_canvas_destroy(gxt_vector_canvas_h canvas);
/* Replaces the image's pixels with path stroked by paint (a fill-only
 * paint leaves lines out). An image deleted meanwhile draws nothing. */
int gxt_vector_canvas_draw_path(gxt_vector_canvas_h canvas, gxt_vector_path_h path, gxt_vector_paint_h paint);

int gxt_vector_path_create(gxt_vector_path_h *path);
int gxt_vector_path_destroy(gxt_vector_path_h path);
/* Empties the path. */
int gxt_vector_path_reset(gxt_vector_path_h path);
/* Adds one line segment, in canvas pixels (fractions allowed). */
int gxt_vector_path_add_line(gxt_vector_path_h path, float x1, float y1, float x2, float y2);

/* A new paint: fill style, butt caps, miter joins, width 1, opaque black. */
int gxt_vector_paint_create(gxt_vector_paint_h *paint);
int gxt_vector_paint_destroy(gxt_vector_paint_h paint);
int gxt_vector_paint_set_style(gxt_vector_paint_h paint, gxt_vector_paint_style_e style);
int gxt_vector_paint_set_line_cap(gxt_vector_paint_h paint, gxt_vector_line_cap_e cap);
int gxt_vector_paint_set_line_join(gxt_vector_paint_h paint, gxt_vector_line_join_e join);
int gxt_vector_paint_set_line_width(gxt_vector_paint_h paint, float width);
/* Components from 0.0 to 1.0. */
int gxt_vector_paint_set_color(gxt_vector_paint_h paint, float r, float g, float b, float a);

#ifdef __cplusplus
}
#endif

#endif
