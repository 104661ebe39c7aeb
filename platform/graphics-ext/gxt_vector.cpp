/* Vector drawing of the graphics extension, rasterised by the layer into
 * the image object's ARGB buffer (premultiplied, as Evas keeps it). */
#include "gxt_vector.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

// Draws straight line strokes with soft edges into an Evas image's pixel buffer. Callers create a
// canvas on an image object, gather segments in a path, set up a paint, and pass all three to the
// draw call. That call clears the picture, then blends each segment in turn by measuring how far
// every nearby pixel centre lies from the line. Path and paint are only read while drawing, so
// they can be changed, reused or destroyed afterwards. The canvas does not own the image: it
// watches for the image's deletion and then draws nothing.
struct gxt_vector_segment {
	float x1, y1, x2, y2;
};

// image becomes NULL once Evas deletes the object. w and h are fixed at creation and bound every
// write to the buffer.
struct gxt_vector_canvas_s {
	Evas_Object *image;
	int w, h;
};

struct gxt_vector_path_s {
	std::vector<gxt_vector_segment> segments;
};

struct gxt_vector_paint_s {
	gxt_vector_paint_style_e style = GXT_VECTOR_PAINT_STYLE_FILL;
	gxt_vector_line_cap_e cap = GXT_VECTOR_LINE_CAP_BUTT;
	gxt_vector_line_join_e join = GXT_VECTOR_LINE_JOIN_MITER;
	float width = 1.0f;
	float r = 0, g = 0, b = 0, a = 1.0f;
};

namespace {

float _gxt_clamp(float v)
{
	// The negated test also sends NaN to 0, which matters because colours are stored unchecked.
	if (!(v > 0.0f))
		return 0.0f;
	return v > 1.0f ? 1.0f : v;
}

void _gxt_image_gone(void *data, Evas *, Evas_Object *, void *)
{
	static_cast<gxt_vector_canvas_s *>(data)->image = NULL;
}

/* Distance from (px, py) to the stroke's centre line under the cap: the
 * segment for round caps, the segment's line between its ends for butt
 * caps, the segment lengthened by half the width for square caps. */
float _gxt_distance(const gxt_vector_segment &s, float px, float py, gxt_vector_line_cap_e cap, float half)
{
	float dx = s.x2 - s.x1, dy = s.y2 - s.y1;
	float len = sqrtf(dx * dx + dy * dy);
	// A segment this short has no usable direction, and dividing by its length could divide by
	// zero. It becomes a dot: none for butt caps, a disc for round ones, an upright square for
	// square ones.
	if (len < 1e-6f) {
		if (cap == GXT_VECTOR_LINE_CAP_BUTT)
			return INFINITY;
		float ex = fabsf(px - s.x1), ey = fabsf(py - s.y1);
		return cap == GXT_VECTOR_LINE_CAP_ROUND ? sqrtf(ex * ex + ey * ey) : fmaxf(ex, ey);
	}
	float ux = dx / len, uy = dy / len;
	// along is the signed distance from the start in the line's direction, across the distance to
	// its side. For a segment from (0,0) to (10,0), the point (12,3) gives along 12 and across 3;
	// a round cap then measures from (10,0), about 3.6.
	float along = (px - s.x1) * ux + (py - s.y1) * uy;
	float across = fabsf(-(px - s.x1) * uy + (py - s.y1) * ux);
	if (cap == GXT_VECTOR_LINE_CAP_ROUND) {
		float t = along < 0 ? 0 : (along > len ? len : along);
		float cx = s.x1 + ux * t - px, cy = s.y1 + uy * t - py;
		return sqrtf(cx * cx + cy * cy);
	}
	float ext = cap == GXT_VECTOR_LINE_CAP_SQUARE ? half : 0.0f;
	float outside = along < -ext ? -ext - along : (along > len + ext ? along - len - ext : 0.0f);
	/* Past an end the stroke fades over one pixel like its sides. */
	return outside > 0 ? fmaxf(across, half + outside) : across;
}

void _gxt_stroke(uint32_t *px, int stride, int w, int h, const gxt_vector_segment &s, const gxt_vector_paint_s &p)
{
	float half = p.width / 2.0f;
	// Beside the line coverage ends half a pixel beyond half the width, so a margin of one pixel
	// takes in the soft edge.
	float reach = half + 1.0f;
	int x0 = (int)floorf(fminf(s.x1, s.x2) - reach), x1 = (int)ceilf(fmaxf(s.x1, s.x2) + reach);
	int y0 = (int)floorf(fminf(s.y1, s.y2) - reach), y1 = (int)ceilf(fmaxf(s.y1, s.y2) + reach);
	// Clipping to the canvas keeps writes inside the buffer; a segment wholly outside leaves an
	// empty loop.
	x0 = x0 < 0 ? 0 : x0;
	y0 = y0 < 0 ? 0 : y0;
	x1 = x1 > w ? w : x1;
	y1 = y1 > h ? h : y1;
	float alpha = _gxt_clamp(p.a);
	for (int y = y0; y < y1; y++)
		for (int x = x0; x < x1; x++) {
			float d = _gxt_distance(s, x + 0.5f, y + 0.5f, p.cap, half);
			// Coverage falls from 1 to 0 across one pixel centred on the stroke's edge. With width
			// 4, half is 2: a distance of 1.5 gives 1, 2 gives 0.5, and 2.5 gives 0.
			float cover = _gxt_clamp(half + 0.5f - d);
			float sa = alpha * cover;
			if (sa <= 0.0f)
				continue;
			uint32_t dst = px[y * stride + x];
			float da = ((dst >> 24) & 0xff) / 255.0f, dr = ((dst >> 16) & 0xff) / 255.0f,
			      dg = ((dst >> 8) & 0xff) / 255.0f, db = (dst & 0xff) / 255.0f;
			/* Source over, premultiplied. */
			float oa = sa + da * (1 - sa);
			float orr = _gxt_clamp(p.r) * sa + dr * (1 - sa);
			float og = _gxt_clamp(p.g) * sa + dg * (1 - sa);
			float ob = _gxt_clamp(p.b) * sa + db * (1 - sa);
			// Clamped inputs keep each sum within 0 to 1, so no channel spills into its neighbour.
			// Red at alpha 0.5 over a clear pixel gives 0x80800000.
			px[y * stride + x] = ((uint32_t)lrintf(oa * 255) << 24) | ((uint32_t)lrintf(orr * 255) << 16) |
					     ((uint32_t)lrintf(og * 255) << 8) | (uint32_t)lrintf(ob * 255);
		}
}

} // namespace

int gxt_vector_canvas_create(Evas_Object *image, gxt_vector_canvas_h *canvas)
{
	if (!image || !canvas || !evas_object_type_get(image) || strcmp(evas_object_type_get(image), "image"))
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	int w = 0, h = 0;
	evas_object_image_size_get(image, &w, &h);
	// An image without a size of its own takes the minimum size hint, then the object's current
	// geometry; if none is positive, creation fails.
	if (w <= 0 || h <= 0)
		evas_object_size_hint_min_get(image, &w, &h);
	if (w <= 0 || h <= 0)
		evas_object_geometry_get(image, NULL, NULL, &w, &h);
	if (w <= 0 || h <= 0)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	gxt_vector_canvas_s *c = new gxt_vector_canvas_s{image, w, h};
	evas_object_image_alpha_set(image, EINA_TRUE);
	evas_object_image_size_set(image, w, h);
	// The callback holds the raw canvas pointer, so it must be removed before the canvas is freed.
	evas_object_event_callback_add(image, EVAS_CALLBACK_DEL, _gxt_image_gone, c);
	*canvas = c;
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_canvas_destroy(gxt_vector_canvas_h canvas)
{
	if (!canvas)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	// Without this, deleting the image later would write into freed memory. If the image went
	// first, there is nothing to remove.
	if (canvas->image)
		evas_object_event_callback_del_full(canvas->image, EVAS_CALLBACK_DEL, _gxt_image_gone, canvas);
	delete canvas;
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_canvas_draw_path(gxt_vector_canvas_h canvas, gxt_vector_path_h path, gxt_vector_paint_h paint)
{
	if (!canvas || !path || !paint)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	// A deleted image counts as success, so callers need not track its lifetime.
	if (!canvas->image)
		return GXT_VECTOR_ERROR_NONE;
	uint32_t *px = static_cast<uint32_t *>(evas_object_image_data_get(canvas->image, EINA_TRUE));
	if (!px)
		return GXT_VECTOR_ERROR_OUT_OF_MEMORY;
	// The stride comes in bytes and is turned into pixels. Rows may be longer than the canvas is
	// wide, hence clearing row by row.
	int stride = evas_object_image_stride_get(canvas->image) / 4;
	for (int y = 0; y < canvas->h; y++)
		memset(px + y * stride, 0, canvas->w * 4);
	if (paint->style != GXT_VECTOR_PAINT_STYLE_FILL && paint->width > 0)
		for (const gxt_vector_segment &s : path->segments)
			_gxt_stroke(px, stride, canvas->w, canvas->h, s, *paint);
	// Hands back the buffer obtained for writing, then marks the whole area for redrawing.
	evas_object_image_data_set(canvas->image, px);
	evas_object_image_data_update_add(canvas->image, 0, 0, canvas->w, canvas->h);
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_path_create(gxt_vector_path_h *path)
{
	if (!path)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	*path = new gxt_vector_path_s();
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_path_destroy(gxt_vector_path_h path)
{
	if (!path)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	delete path;
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_path_reset(gxt_vector_path_h path)
{
	if (!path)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	// The handle stays valid, so one path can be refilled for each frame.
	path->segments.clear();
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_path_add_line(gxt_vector_path_h path, float x1, float y1, float x2, float y2)
{
	// Infinite or NaN coordinates would make the later conversion to int pixel bounds undefined.
	if (!path || !isfinite(x1) || !isfinite(y1) || !isfinite(x2) || !isfinite(y2))
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	path->segments.push_back({x1, y1, x2, y2});
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_paint_create(gxt_vector_paint_h *paint)
{
	if (!paint)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	*paint = new gxt_vector_paint_s();
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_paint_destroy(gxt_vector_paint_h paint)
{
	if (!paint)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	delete paint;
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_paint_set_style(gxt_vector_paint_h paint, gxt_vector_paint_style_e style)
{
	if (!paint || style < GXT_VECTOR_PAINT_STYLE_FILL || style > GXT_VECTOR_PAINT_STYLE_STROKE)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	paint->style = style;
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_paint_set_line_cap(gxt_vector_paint_h paint, gxt_vector_line_cap_e cap)
{
	if (!paint || cap < GXT_VECTOR_LINE_CAP_BUTT || cap > GXT_VECTOR_LINE_CAP_SQUARE)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	paint->cap = cap;
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_paint_set_line_join(gxt_vector_paint_h paint, gxt_vector_line_join_e join)
{
	if (!paint || join < GXT_VECTOR_LINE_JOIN_MITER || join > GXT_VECTOR_LINE_JOIN_BEVEL)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	paint->join = join;
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_paint_set_line_width(gxt_vector_paint_h paint, float width)
{
	// Written so that NaN fails too. Zero is accepted and strokes nothing.
	if (!paint || !(width >= 0.0f) || !isfinite(width))
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	paint->width = width;
	return GXT_VECTOR_ERROR_NONE;
}

int gxt_vector_paint_set_color(gxt_vector_paint_h paint, float r, float g, float b, float a)
{
	if (!paint)
		return GXT_VECTOR_ERROR_INVALID_PARAMETER;
	// Components are kept as given, not premultiplied; clamping and multiplying by alpha happen
	// per pixel while stroking.
	paint->r = r;
	paint->g = g;
	paint->b = b;
	paint->a = a;
	return GXT_VECTOR_ERROR_NONE;
}
