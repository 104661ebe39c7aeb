/* Circle surface, circle genlist and scroller, circle progress bar. */
#include "eext_internal.h"

#include <dlog.h>

#include <math.h>
#include <string.h>

// Gives widgets a circle surface, makes genlists and scrollers follow the rotary, and draws a
// ring-shaped progress bar as an Evas smart object. Surfaces and the scroll mark hang on the
// widget as named object data, so adding them twice has no further effect. The bar's setters
// change an eext_pb and mark it dirty; the canvas later calls the calculate function, which paints
// the pixels once. A bar made with a surface takes its place from the surface's widget and follows
// it until either is deleted.
#define TAG "TNHOST"
#define EEXT_SURFACE_KEY "__tnhost_eext_surface"
#define EEXT_CIRCLE_KEY "__tnhost_eext_circle"
#define EEXT_PB_TYPE "eext_circle_progressbar"
/* A rotary step scrolls a third of the visible height. */
#define EEXT_SCROLL_STEP_DIV 3

// Freed by whichever comes first, the deletion of its parent or eext_circle_surface_del; pointers
// to it are dead after that.
struct _Eext_Circle_Surface {
	Evas_Object *parent;
};

/* ---- surface ----------------------------------------------------------------- */

static void _eext_surface_parent_del(void *data, Evas *, Evas_Object *, void *)
{
	Eext_Circle_Surface *s = static_cast<Eext_Circle_Surface *>(data);
	s->parent = NULL;
	delete s;
}

static Eext_Circle_Surface *_eext_surface_add(Evas_Object *parent)
{
	if (!parent) {
		dlog_print(DLOG_ERROR, TAG, "circle surface: no parent");
		return NULL;
	}
	// One surface per widget: a second call returns the first one, so deleting it ends it for both
	// callers.
	Eext_Circle_Surface *old = static_cast<Eext_Circle_Surface *>(evas_object_data_get(parent, EEXT_SURFACE_KEY));
	if (old)
		return old;
	Eext_Circle_Surface *s = new Eext_Circle_Surface{parent};
	evas_object_data_set(parent, EEXT_SURFACE_KEY, s);
	evas_object_event_callback_add(parent, EVAS_CALLBACK_DEL, _eext_surface_parent_del, s);
	return s;
}

Eext_Circle_Surface *eext_circle_surface_naviframe_add(Evas_Object *naviframe)
{
	return _eext_surface_add(naviframe);
}

Eext_Circle_Surface *eext_circle_surface_layout_add(Evas_Object *layout)
{
	return _eext_surface_add(layout);
}

Eext_Circle_Surface *eext_circle_surface_conformant_add(Evas_Object *conformant)
{
	return _eext_surface_add(conformant);
}

void eext_circle_surface_del(Eext_Circle_Surface *s)
{
	if (!s)
		return;
	if (s->parent) {
		// Without this, deleting the parent later would free the surface again. Dropping the key
		// as well keeps the next add from returning the freed one.
		evas_object_event_callback_del_full(s->parent, EVAS_CALLBACK_DEL, _eext_surface_parent_del, s);
		evas_object_data_del(s->parent, EEXT_SURFACE_KEY);
	}
	delete s;
}

/* ---- genlist and scroller ------------------------------------------------------ */

static Eina_Bool _eext_scroll_on_rotary(void *, Evas_Object *obj, Eext_Rotary_Event_Info *info)
{
	Evas_Coord x = 0, y = 0, w = 0, h = 0, cw = 0, ch = 0;
	elm_scroller_region_get(obj, &x, &y, &w, &h);
	elm_scroller_child_size_get(obj, &cw, &ch);
	// A view 360 high moves by 120 a step; the minimum of 1 keeps a very low view moving.
	Evas_Coord step = h / EEXT_SCROLL_STEP_DIV;
	if (step < 1)
		step = 1;
	y += info->direction == EEXT_ROTARY_DIRECTION_CLOCKWISE ? step : -step;
	// The lower bound has to come last: content shorter than the view makes ch - h negative, and
	// the second test brings that back to 0. With ch 1000, h 360 and y at 600, a clockwise step
	// aims at 720 and stops at 640.
	if (y > ch - h)
		y = ch - h;
	if (y < 0)
		y = 0;
	/* Animated, as the watch's bezel scrolls: the list sees its scroll
	 * start and stop. */
	elm_scroller_region_bring_in(obj, x, y, w, h);
	return EINA_TRUE;
}

static Evas_Object *_eext_circle_scrollable(Evas_Object *obj, const char *what)
{
	if (!obj) {
		dlog_print(DLOG_ERROR, TAG, "circle %s: no object", what);
		return NULL;
	}
	// The mark keeps a second call from adding the handler again, which would scroll two steps per
	// turn. The text's pointer itself is stored, so it must outlive the widget, as the literals
	// passed here do.
	if (!evas_object_data_get(obj, EEXT_CIRCLE_KEY)) {
		evas_object_data_set(obj, EEXT_CIRCLE_KEY, (void *)what);
		/* After the program's own callbacks: they may take the event first. */
		eext_rotary_object_event_callback_priority_add(obj, EEXT_CALLBACK_PRIORITY_AFTER + 1,
							       _eext_scroll_on_rotary, NULL);
	}
	return obj;
}

Evas_Object *eext_circle_object_genlist_add(Evas_Object *genlist, Eext_Circle_Surface *)
{
	return _eext_circle_scrollable(genlist, "genlist");
}

Evas_Object *eext_circle_object_scroller_add(Evas_Object *scroller, Eext_Circle_Surface *)
{
	return _eext_circle_scrollable(scroller, "scroller");
}

void eext_circle_object_genlist_scroller_policy_set(Evas_Object *obj, Elm_Scroller_Policy h, Elm_Scroller_Policy v)
{
	if (obj)
		elm_scroller_policy_set(obj, h, v);
}

void eext_circle_object_scroller_policy_set(Evas_Object *obj, Elm_Scroller_Policy h, Elm_Scroller_Policy v)
{
	if (obj)
		elm_scroller_policy_set(obj, h, v);
}

/* ---- progress bar ------------------------------------------------------------------ */

struct eext_ring_item {
	int r, g, b, a;
	int line_width;
};

// State of one progress bar, created in _eext_pb_smart_add and reached through the object's smart
// data. The image is what shows; the rest says how to paint it and where.
struct eext_pb {
	/* First: the clipped class takes the object's data as its own and
	 * keeps its clipper and canvas there. */
	Evas_Object_Smart_Clipped_Data clipped;
	Evas_Object *obj;
	Evas_Object *img;
	Eext_Circle_Surface *surface;
	Evas_Object *area; /* the surface's widget, followed while it lives */
	// The value stays between min and max.
	double value, min, max;
	// Degrees. The painter looks at the angle, not at the value; setting a value computes the
	// angle, but setting an angle leaves the value alone.
	double angle, angle_offset;
	double radius; /* < 0: from the size */
	bool disabled;
	bool dirty; /* the pixels wait for the next calculation */
	eext_ring_item bar, bg;
};

// The clipped class as it was before the overrides, so add and del can call the functions they
// replace.
static Evas_Smart_Class eext_pb_parent_sc;
static Evas_Smart *eext_pb_smart;

static eext_pb *_eext_pb_get(const Evas_Object *obj)
{
	// The type check makes the cast below valid, and turns the public functions into no-ops on
	// null or on other objects.
	if (!obj || !evas_object_smart_type_check(obj, EEXT_PB_TYPE))
		return NULL;
	return static_cast<eext_pb *>(evas_object_smart_data_get(obj));
}

/* Coverage of the pixel at distance d from the centre by a band of the
 * given radius and width (one pixel of smooth edge on both sides). */
static double _eext_band(double d, double radius, double width)
{
	// The radius is the outer edge. For radius 180 and width 8 the band is centred on 176:
	// coverage is 1 there, 0.5 at 180 and 0 from 180.5 on.
	double half = width / 2.0;
	double dist = fabs(d - (radius - half));
	double c = half + 0.5 - dist;
	return c <= 0.0 ? 0.0 : (c >= 1.0 ? 1.0 : c);
}

/* Fills the image from the ring's state: only the pixels of the band
 * where a ring can cover them are computed, the rest are cleared. */
static void _eext_pb_paint(eext_pb *pb)
{
	Evas_Coord x, y, w, h;
	evas_object_geometry_get(pb->img, &x, &y, &w, &h);
	if (w <= 0 || h <= 0)
		return;
	// One image pixel per canvas unit, so the ring is not scaled.
	evas_object_image_size_set(pb->img, w, h);
	uint32_t *px = static_cast<uint32_t *>(evas_object_image_data_get(pb->img, EINA_TRUE));
	if (!px)
		return;
	// The stride is in bytes and may exceed the visible width, so rows are stepped by it but
	// cleared for w pixels.
	int stride = evas_object_image_stride_get(pb->img) / 4;
	double cx = w / 2.0, cy = h / 2.0;
	// Without a radius the ring touches the shorter side: 360 by 320 gives 160.
	double radius = pb->radius > 0 ? pb->radius : (w < h ? w : h) / 2.0;
	double sweep = pb->angle;
	// Limits the drawing only; the angle getter still returns what was set.
	if (sweep < 0)
		sweep = 0;
	if (sweep > 360)
		sweep = 360;
	/* A band covers a pixel only between these distances from the centre
	 * (see _eext_band); a pixel of margin keeps the skipped ones clear. */
	int widest = pb->bar.line_width > pb->bg.line_width ? pb->bar.line_width : pb->bg.line_width;
	// Radius 180 and width 8 give 181.5 and 170.5, while coverage really ends at 180.5 and 171.5.
	double outer = radius + 1.5, inner = radius - widest - 1.5;
	for (int j = 0; j < h; j++) {
		uint32_t *row = px + (size_t)j * stride;
		memset(row, 0, (size_t)w * sizeof(*row));
		double ry = j + 0.5 - cy;
		// Such a row lies above or below the ring and has already been cleared.
		if (fabs(ry) >= outer)
			continue;
		double half_out = sqrt(outer * outer - ry * ry);
		// Half the width of the hole in this row, or -1 where the row passes above or below the
		// hole.
		double half_in = fabs(ry) < inner ? sqrt(inner * inner - ry * ry) : -1.0;
		int first = (int)floor(cx - half_out), last = (int)ceil(cx + half_out);
		// In a 360 wide image with inner 170.5, a row next to the centre has its hole from pixel
		// 10 to pixel 349.
		int hole_first = (int)ceil(cx - half_in), hole_last = (int)floor(cx + half_in) - 1;
		if (first < 0)
			first = 0;
		if (last > w - 1)
			last = w - 1;
		for (int i = first; i <= last; i++) {
			// Jumps to the hole's last pixel, and the loop's own step then reaches the right side.
			// The comparison of the two ends matters: with a hole narrower than a pixel, the jump
			// would go backwards and the loop would not end. A hole starting left of the image is
			// never jumped, just computed as uncovered.
			if (half_in > 0 && i == hole_first && hole_first <= hole_last) {
				i = hole_last;
				continue;
			}
			double dx = i + 0.5 - cx, dy = ry;
			double d = sqrt(dx * dx + dy * dy);
			const eext_ring_item *it = NULL;
			double cov = 0;
			double cbar = _eext_band(d, radius, pb->bar.line_width);
			double cbg = _eext_band(d, radius, pb->bg.line_width);
			/* The angle only where the bar covers the pixel and does not
			 * cover all or none of the circle: it is most of a pixel's
			 * cost. */
			bool swept = false;
			if (cbar > 0 && sweep >= 360.0) {
				swept = true;
			} else if (cbar > 0 && sweep > 0.0) {
				/* Degrees clockwise from 12 o'clock, less the offset. */
				double deg = atan2(dx, -dy) * 180.0 / M_PI;
				// Adding 720 keeps the operand of fmod positive for ordinary offsets. At 9 o'clock
				// deg is -90; an offset of 30 makes it 600, then 240, so the pixel belongs to the
				// bar once the sweep passes 240.
				swept = fmod(deg - pb->angle_offset + 720.0, 360.0) < sweep;
			}
			// A pixel takes its colour from one ring: the bar where it covers, else the
			// background. The two are not blended.
			if (swept) {
				it = &pb->bar;
				cov = cbar;
			} else if (cbg > 0) {
				it = &pb->bg;
				cov = cbg;
			}
			uint32_t out = 0;
			if (it) {
				// Alpha 128 at half coverage gives a of about 0.25, so the pixel's alpha is 64 and
				// a red of 255 is stored as 64.
				double a = it->a / 255.0 * cov;
				/* Premultiplied ARGB. */
				out = ((uint32_t)(a * 255 + 0.5) << 24) | ((uint32_t)(it->r * a + 0.5) << 16) |
				      ((uint32_t)(it->g * a + 0.5) << 8) | (uint32_t)(it->b * a + 0.5);
			}
			row[i] = out;
		}
	}
	// Hands back the buffer taken by the writable data_get, then marks the whole image for
	// redrawing.
	evas_object_image_data_set(pb->img, px);
	evas_object_image_data_update_add(pb->img, 0, 0, w, h);
}

/* The ring changed: painted once, when the canvas calculates its objects
 * before the next frame, however many changes came before it. */
static void _eext_pb_draw(eext_pb *pb)
{
	pb->dirty = true;
	evas_object_smart_changed(pb->obj);
}

static void _eext_pb_smart_calculate(Evas_Object *obj)
{
	eext_pb *pb = static_cast<eext_pb *>(evas_object_smart_data_get(obj));
	// The canvas may calculate the object for other reasons too; without the flag each of them
	// would repaint the ring.
	if (!pb || !pb->dirty)
		return;
	// Painting an image without size does nothing, yet the flag may go: the resize that gives it a
	// size sets it again through _eext_pb_place.
	pb->dirty = false;
	_eext_pb_paint(pb);
}

/* The ring's place: the surface's area when there is one, else its own. */
static void _eext_pb_place(eext_pb *pb)
{
	Evas_Coord x, y, w, h;
	evas_object_geometry_get(pb->area ? pb->area : pb->obj, &x, &y, &w, &h);
	evas_object_move(pb->img, x, y);
	evas_object_resize(pb->img, w, h);
	_eext_pb_draw(pb);
}

static void _eext_pb_area_changed(void *data, Evas *, Evas_Object *, void *)
{
	_eext_pb_place(static_cast<eext_pb *>(data));
}

static void _eext_pb_area_del(void *data, Evas *, Evas_Object *, void *)
{
	eext_pb *pb = static_cast<eext_pb *>(data);
	// From here _eext_pb_place uses the bar's own geometry, and _eext_pb_unfollow has nothing left
	// to detach.
	pb->area = NULL;
}

static void _eext_pb_smart_add(Evas_Object *obj)
{
	// The parentheses zero the fields, so just the defaults other than zero follow.
	eext_pb *pb = new eext_pb();
	pb->obj = obj;
	pb->max = 1.0;
	pb->radius = -1;
	pb->bar = {255, 255, 255, 255, 8};
	pb->bg = {64, 64, 64, 255, 8};
	// Has to come before the parent's add, which then uses this data instead of allocating its
	// own.
	evas_object_smart_data_set(obj, pb);
	eext_pb_parent_sc.add(obj);
	pb->img = evas_object_image_filled_add(evas_object_evas_get(obj));
	evas_object_image_colorspace_set(pb->img, EVAS_COLORSPACE_ARGB8888);
	evas_object_image_alpha_set(pb->img, EINA_TRUE);
	// Touches go through to the widget under the ring.
	evas_object_pass_events_set(pb->img, EINA_TRUE);
	evas_object_smart_member_add(pb->img, obj);
	/* Shown with the object: the clipped class shows and hides the clipper. */
	evas_object_show(pb->img);
}

static void _eext_pb_unfollow(eext_pb *pb)
{
	if (!pb->area)
		return;
	// Matches on function and data, so other bars following the same widget keep their callbacks.
	evas_object_event_callback_del_full(pb->area, EVAS_CALLBACK_RESIZE, _eext_pb_area_changed, pb);
	evas_object_event_callback_del_full(pb->area, EVAS_CALLBACK_MOVE, _eext_pb_area_changed, pb);
	evas_object_event_callback_del_full(pb->area, EVAS_CALLBACK_DEL, _eext_pb_area_del, pb);
	pb->area = NULL;
}

static void _eext_pb_smart_del(Evas_Object *obj)
{
	eext_pb *pb = static_cast<eext_pb *>(evas_object_smart_data_get(obj));
	// The widget may outlive the bar, and its callbacks carry pb; left in place, its next move
	// would reach freed memory.
	_eext_pb_unfollow(pb);
	eext_pb_parent_sc.del(obj);
	delete pb;
}

static void _eext_pb_smart_resize(Evas_Object *obj, Evas_Coord, Evas_Coord)
{
	_eext_pb_place(static_cast<eext_pb *>(evas_object_smart_data_get(obj)));
}

static void _eext_pb_smart_move(Evas_Object *obj, Evas_Coord, Evas_Coord)
{
	_eext_pb_place(static_cast<eext_pb *>(evas_object_smart_data_get(obj)));
}

static Evas_Smart *_eext_pb_smart_get(void)
{
	if (eext_pb_smart)
		return eext_pb_smart;
	// Static because Evas keeps using the class through this pointer.
	static Evas_Smart_Class sc = EVAS_SMART_CLASS_INIT_NAME_VERSION(EEXT_PB_TYPE);
	evas_object_smart_clipped_smart_set(&sc);
	// Copied after the clipped functions are filled in and before they are replaced. Copied later,
	// the parent's add would be _eext_pb_smart_add itself and recurse without end.
	eext_pb_parent_sc = sc;
	sc.add = _eext_pb_smart_add;
	sc.del = _eext_pb_smart_del;
	sc.resize = _eext_pb_smart_resize;
	sc.move = _eext_pb_smart_move;
	sc.calculate = _eext_pb_smart_calculate;
	eext_pb_smart = evas_smart_class_new(&sc);
	return eext_pb_smart;
}

Evas_Object *eext_circle_object_progressbar_add(Evas_Object *parent, Eext_Circle_Surface *surface)
{
	if (!parent) {
		dlog_print(DLOG_ERROR, TAG, "circle progress bar: no parent");
		return NULL;
	}
	Evas_Object *obj = evas_object_smart_add(evas_object_evas_get(parent), _eext_pb_smart_get());
	eext_pb *pb = _eext_pb_get(obj);
	if (!pb)
		return NULL;
	pb->surface = surface;
	// Without a surface the bar follows nothing and is placed by its own geometry.
	if (surface && surface->parent) {
		pb->area = surface->parent;
		/* Drawn over the surface's widget and part of it, as on the
		 * device: found from the window down and gone with it. */
		evas_object_smart_member_add(obj, surface->parent);
		evas_object_event_callback_add(pb->area, EVAS_CALLBACK_RESIZE, _eext_pb_area_changed, pb);
		evas_object_event_callback_add(pb->area, EVAS_CALLBACK_MOVE, _eext_pb_area_changed, pb);
		evas_object_event_callback_add(pb->area, EVAS_CALLBACK_DEL, _eext_pb_area_del, pb);
	}
	_eext_pb_place(pb);
	return obj;
}

static void _eext_pb_set_angle_from_value(eext_pb *pb)
{
	// With min 0, max 50 and value 20 the angle is 144. An empty range gives 0 instead of a
	// division by zero.
	double span = pb->max - pb->min;
	pb->angle = span > 0 ? (pb->value - pb->min) / span * 360.0 : 0.0;
}

void eext_circle_object_value_set(Evas_Object *obj, double value)
{
	eext_pb *pb = _eext_pb_get(obj);
	if (!pb)
		return;
	// The clamped value is what gets stored: 120 in a range of 0 to 100 reads back as 100.
	if (value < pb->min)
		value = pb->min;
	if (value > pb->max)
		value = pb->max;
	pb->value = value;
	_eext_pb_set_angle_from_value(pb);
	_eext_pb_draw(pb);
}

double eext_circle_object_value_get(const Evas_Object *obj)
{
	eext_pb *pb = _eext_pb_get(obj);
	return pb ? pb->value : 0.0;
}

void eext_circle_object_value_min_max_set(Evas_Object *obj, double min_value, double max_value)
{
	eext_pb *pb = _eext_pb_get(obj);
	// Equal bounds are accepted and give an empty ring; reversed ones change nothing.
	if (!pb || max_value < min_value)
		return;
	pb->min = min_value;
	pb->max = max_value;
	// The value is pulled into the new range: 80 under a new maximum of 50 becomes 50, a full ring
	// when min is 0. The angle is computed anew, replacing one set directly.
	if (pb->value < min_value)
		pb->value = min_value;
	if (pb->value > max_value)
		pb->value = max_value;
	_eext_pb_set_angle_from_value(pb);
	_eext_pb_draw(pb);
}

void eext_circle_object_value_min_max_get(const Evas_Object *obj, double *min_value, double *max_value)
{
	eext_pb *pb = _eext_pb_get(obj);
	if (!pb)
		return;
	if (min_value)
		*min_value = pb->min;
	if (max_value)
		*max_value = pb->max;
}

void eext_circle_object_angle_set(Evas_Object *obj, double angle)
{
	eext_pb *pb = _eext_pb_get(obj);
	if (!pb)
		return;
	// Lasts until the next change of value or range computes the angle again.
	pb->angle = angle;
	_eext_pb_draw(pb);
}

double eext_circle_object_angle_get(const Evas_Object *obj)
{
	eext_pb *pb = _eext_pb_get(obj);
	return pb ? pb->angle : 0.0;
}

void eext_circle_object_angle_offset_set(Evas_Object *obj, double angle_offset)
{
	eext_pb *pb = _eext_pb_get(obj);
	if (!pb)
		return;
	// Turns the start of the bar clockwise from 12 o'clock, in degrees; its length stays the same.
	pb->angle_offset = angle_offset;
	_eext_pb_draw(pb);
}

double eext_circle_object_angle_offset_get(const Evas_Object *obj)
{
	eext_pb *pb = _eext_pb_get(obj);
	return pb ? pb->angle_offset : 0.0;
}

static eext_ring_item *_eext_pb_item(const Evas_Object *obj, const char *item)
{
	eext_pb *pb = _eext_pb_get(obj);
	if (!pb)
		return NULL;
	// No name means the bar itself. An unknown name gives NULL, which the callers take as nothing
	// to do. The pointer leads into the eext_pb and is good as long as the object lives.
	if (!item || !strcmp(item, "default"))
		return &pb->bar;
	if (!strcmp(item, "bg"))
		return &pb->bg;
	return NULL;
}

void eext_circle_object_item_color_set(Evas_Object *obj, const char *item, int r, int g, int b, int a)
{
	// The components below are masked, not clamped: 256 becomes 0.
	eext_ring_item *it = _eext_pb_item(obj, item);
	if (!it)
		return;
	/* Straight (not premultiplied) 0-255 components. */
	*it = {r & 0xff, g & 0xff, b & 0xff, a & 0xff, it->line_width};
	_eext_pb_draw(_eext_pb_get(obj));
}

void eext_circle_object_item_color_get(const Evas_Object *obj, const char *item, int *r, int *g, int *b, int *a)
{
	eext_ring_item *it = _eext_pb_item(obj, item);
	if (!it)
		return;
	if (r)
		*r = it->r;
	if (g)
		*g = it->g;
	if (b)
		*b = it->b;
	if (a)
		*a = it->a;
}

void eext_circle_object_color_set(Evas_Object *obj, int r, int g, int b, int a)
{
	eext_circle_object_item_color_set(obj, "default", r, g, b, a);
}

void eext_circle_object_color_get(const Evas_Object *obj, int *r, int *g, int *b, int *a)
{
	eext_circle_object_item_color_get(obj, "default", r, g, b, a);
}

void eext_circle_object_item_line_width_set(Evas_Object *obj, const char *item, int line_width)
{
	eext_ring_item *it = _eext_pb_item(obj, item);
	// 0 is accepted; a negative width leaves the old one in place.
	if (!it || line_width < 0)
		return;
	it->line_width = line_width;
	_eext_pb_draw(_eext_pb_get(obj));
}

int eext_circle_object_item_line_width_get(const Evas_Object *obj, const char *item)
{
	eext_ring_item *it = _eext_pb_item(obj, item);
	return it ? it->line_width : 0;
}

void eext_circle_object_line_width_set(Evas_Object *obj, int line_width)
{
	eext_circle_object_item_line_width_set(obj, "default", line_width);
}

int eext_circle_object_line_width_get(const Evas_Object *obj)
{
	return eext_circle_object_item_line_width_get(obj, "default");
}

void eext_circle_object_radius_set(Evas_Object *obj, double radius)
{
	eext_pb *pb = _eext_pb_get(obj);
	if (!pb)
		return;
	// 0 or less returns to the radius taken from the size.
	pb->radius = radius;
	_eext_pb_draw(pb);
}

double eext_circle_object_radius_get(const Evas_Object *obj)
{
	eext_pb *pb = _eext_pb_get(obj);
	if (!pb)
		return 0.0;
	// Same rule as in _eext_pb_paint, so the result is the radius drawn at the image's current
	// size.
	if (pb->radius > 0)
		return pb->radius;
	Evas_Coord w, h;
	evas_object_geometry_get(pb->img, NULL, NULL, &w, &h);
	return (w < h ? w : h) / 2.0;
}

void eext_circle_object_disabled_set(Evas_Object *obj, Eina_Bool disabled)
{
	eext_pb *pb = _eext_pb_get(obj);
	if (pb)
		pb->disabled = disabled;
}

Eina_Bool eext_circle_object_disabled_get(const Evas_Object *obj)
{
	eext_pb *pb = _eext_pb_get(obj);
	return pb && pb->disabled;
}

bool _eext_progressbar_state(const Evas_Object *obj, double *value, double *angle)
{
	// The outputs are written only when true is returned, and neither pointer may be null then.
	eext_pb *pb = _eext_pb_get(obj);
	if (!pb)
		return false;
	*value = pb->value;
	*angle = pb->angle;
	return true;
}
