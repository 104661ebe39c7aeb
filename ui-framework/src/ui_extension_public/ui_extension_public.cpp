/* Theme extension: colour and font tables read with GMarkup, applied as
 * edje colour and text classes. */
#include "ui_extension_public.h"

#include <Edje.h>
#include <Elementary.h>
#include <efl_extension.h>
#include <glib.h>

#include <cstdlib>
#include <cstring>

#define TNUI_LOG_TAG "TUNELOX_UXT"
#define TNUI_LOG_FILE "ui_extension_public"
#include "../contents/data/TnUiLog.h"

/* Class checks that don't depend on smart-type names: an edje object, and
 * any layout-based widget (layouts, naviframes, progress bars, genlists).
 * Their headers only declare them for the interface's beta users. */
extern "C" {
const Efl_Class *efl_canvas_layout_class_get(void);
const Efl_Class *efl_ui_layout_base_class_get(void);
}

namespace {

// One rule for the colour class named by id. hue, saturation and value are offsets added to the
// input colour, or absolute numbers when the matching fixed flag is set; alpha is a percentage. A
// maxHue or minHue of 0 or less sets no limit, so the -1 defaults leave the hue free. Both strings
// are stringshares owned by the rule.
struct ColorRule {
	const char *id = nullptr;
	const char *inputColor = nullptr;
	int hue = 0;
	int saturation = 0;
	int value = 0;
	int alpha = 100;
	int maxHue = -1;
	int minHue = -1;
	int maxSaturation = 100;
	int minSaturation = 0;
	int maxValue = 100;
	int minValue = 0;
	bool fixedHue = false;
	bool fixedSaturation = false;
	bool fixedValue = false;
};

// The rules of one table element, split by theme. Both lists own their rules; a null list is an
// empty one.
struct ColorTableItem {
	Eina_List *dark = nullptr;
	Eina_List *light = nullptr;
};

// id names an edje text class. size is used as it stands or, with giant, as a percentage of the
// configured font size. The strings are stringshares owned by the rule.
struct FontRule {
	const char *id = nullptr;
	const char *typeface = nullptr;
	const char *style = nullptr;
	int size = 0;
	bool giant = false;
};

// Hue in degrees, saturation and value in percent: white is {0, 0, 100}.
struct Hsv {
	int h, s, v;
};

/* A widget coloured by a code, kept until the widget is deleted. */
struct ColoredObject {
	Evas_Object *obj;
	const char *cls;
	const char *code;
};

int changeable = 0;
// The two table lists only refer to tables that were set. The caller still owns each table, and
// deleting it through this interface takes it off its list.
Eina_List *appliedColorTables = nullptr;
Eina_List *appliedFontTables = nullptr;
Eina_List *coloredObjects = nullptr;

void free_color_rules(Eina_List *rules)
{
	void *p;
	// Frees the list nodes as well, so the caller's list pointer is dead afterwards. A string is
	// null when its attribute was absent, which eina_stringshare_del accepts.
	EINA_LIST_FREE(rules, p) {
		ColorRule *rule = static_cast<ColorRule *>(p);
		eina_stringshare_del(rule->id);
		eina_stringshare_del(rule->inputColor);
		delete rule;
	}
}

void free_color_items(Eina_List *items)
{
	void *p;
	EINA_LIST_FREE(items, p) {
		ColorTableItem *item = static_cast<ColorTableItem *>(p);
		free_color_rules(item->dark);
		free_color_rules(item->light);
		delete item;
	}
}

void free_font_rules(Eina_List *rules)
{
	void *p;
	EINA_LIST_FREE(rules, p) {
		FontRule *rule = static_cast<FontRule *>(p);
		eina_stringshare_del(rule->id);
		eina_stringshare_del(rule->typeface);
		eina_stringshare_del(rule->style);
		delete rule;
	}
}

// Reads the leading number and ignores what follows: "12px" gives 12, and text without a number
// gives 0.
int to_int(const char *text) { return static_cast<int>(strtol(text, nullptr, 10)); }

/* ---- reading table files ---- */

/* The tokens of a table file its readers see. */
enum XmlToken {
	XML_TOKEN_OPEN,  /* an opening or empty-element tag, with its attributes */
	XML_TOKEN_CLOSE, /* a closing tag (or the end of an empty-element one) */
};

/* Gets each token of a file with the table being built in *result (null
 * at the start) and the reader's own state of this read; false stops the
 * read. */
typedef bool (*XmlTokenCb)(Eina_List **result, void *state, XmlToken type, const char *name, const gchar **names,
			   const gchar **values);
/* Gets one attribute of a tag; false stops the read. */
typedef bool (*XmlAttributeCb)(void *rule, const char *key, const char *value);

// The user data of the GMarkup handlers. It lives on the stack of _parse_xml_file, so it lasts for
// one read.
struct XmlRead {
	XmlTokenCb cb;
	void *state;
	Eina_List *result;
};

/* Errors our own handlers raise to stop the read. */
GQuark _xml_stop_quark() { return g_quark_from_static_string("uxt-theme-parse"); }

void _xml_start_cb(GMarkupParseContext *, const gchar *name, const gchar **names, const gchar **values,
		   gpointer data, GError **error)
{
	XmlRead *read = static_cast<XmlRead *>(data);
	// A GMarkup handler has no return value; setting the error is how it ends the parse.
	if (!read->cb(&read->result, read->state, XML_TOKEN_OPEN, name, names, values))
		g_set_error_literal(error, _xml_stop_quark(), 1, "stopped by the table reader");
}

void _xml_end_cb(GMarkupParseContext *, const gchar *name, gpointer data, GError **error)
{
	XmlRead *read = static_cast<XmlRead *>(data);
	if (!read->cb(&read->result, read->state, XML_TOKEN_CLOSE, name, nullptr, nullptr))
		g_set_error_literal(error, _xml_stop_quark(), 1, "stopped by the table reader");
}

/* Hands each attribute of a tag to cb; false when cb stopped. */
bool _xml_parse_attributes(const gchar **names, const gchar **values, XmlAttributeCb cb, void *rule)
{
	// names and values run in parallel and names ends with a null entry.
	for (int i = 0; names && names[i]; i++)
		if (!cb(rule, names[i], values[i]))
			return false;
	return true;
}

/* Reads the whole file and hands its tokens to cb with state. Null when
 * the file can't be read or is empty. A fault in the text (not
 * well-formed, or refused by cb) stops the read: the table built before it
 * is returned and used. */
Eina_List *_parse_xml_file(const char *path, XmlTokenCb cb, void *state)
{
	gchar *text = nullptr;
	gsize len = 0;
	GError *error = nullptr;
	if (!g_file_get_contents(path, &text, &len, &error)) {
		TNUI_LOGE("failed to read table file %s: %s", path, error->message);
		g_error_free(error);
		return nullptr;
	}
	if (len == 0) {
		TNUI_LOGE("table file %s is empty", path);
		g_free(text);
		return nullptr;
	}
	// No text or comment handler: what the readers use stands in tags and attributes.
	static const GMarkupParser parser = {_xml_start_cb, _xml_end_cb, nullptr, nullptr, nullptr};
	XmlRead read = {cb, state, nullptr};
	GMarkupParseContext *ctx = g_markup_parse_context_new(&parser, G_MARKUP_TREAT_CDATA_AS_TEXT, &read, nullptr);
	// end_parse runs only after a parse without error, and catches a file that ends with elements
	// still open. Whichever call fails has set error, so it can be logged and freed below.
	bool ok = g_markup_parse_context_parse(ctx, text, static_cast<gssize>(len), &error) &&
		  g_markup_parse_context_end_parse(ctx, &error);
	if (!ok) {
		TNUI_LOGE("failed to parse table file %s: %s", path, error->message);
		g_error_free(error);
	}
	g_markup_parse_context_free(ctx);
	g_free(text);
	return read.result;
}

/* ---- colour file ---- */

bool _color_attribute_parsed_cb(void *data, const char *key, const char *value)
{
	ColorRule *rule = static_cast<ColorRule *>(data);
	if (!rule) {
		TNUI_LOGE("failed to get input data (data)");
		return false;
	}
	if (!key) {
		TNUI_LOGE("failed to get input data (key is null");
		return false;
	}
	// Attribute names mapped to fields. A new number needs its field in ColorRule and a row here;
	// the loop below does the rest.
	static const struct {
		const char *key;
		int ColorRule::*field;
	} numbers[] = {
		{"hue", &ColorRule::hue},
		{"saturation", &ColorRule::saturation},
		{"value", &ColorRule::value},
		{"alpha", &ColorRule::alpha},
		{"maxHue", &ColorRule::maxHue},
		{"minHue", &ColorRule::minHue},
		{"maxSaturation", &ColorRule::maxSaturation},
		{"minSaturation", &ColorRule::minSaturation},
		{"maxValue", &ColorRule::maxValue},
		{"minValue", &ColorRule::minValue},
	};
	static const struct {
		const char *key;
		bool ColorRule::*field;
	} flags[] = {
		{"fixedHue", &ColorRule::fixedHue},
		{"fixedSaturation", &ColorRule::fixedSaturation},
		{"fixedValue", &ColorRule::fixedValue},
	};
	// A missing value counts as "0". A key that matches no name is ignored, so unknown attributes
	// don't stop the read.
	const char *v = value ? value : "0";
	if (!strcmp(key, "id"))
		eina_stringshare_replace(&rule->id, v);
	else if (!strcmp(key, "inputColor"))
		eina_stringshare_replace(&rule->inputColor, v);
	for (const auto &n : numbers)
		if (!strcmp(key, n.key))
			rule->*n.field = to_int(v);
	// Only the exact word "true" sets a flag; "1" or "True" clears it.
	for (const auto &f : flags)
		if (!strcmp(key, f.key))
			rule->*f.field = !strcmp(v, "true");
	return true;
}

/* Where a colour read is: the table item and the rule list its tags
 * fill. The read's own, gone with it. */
struct ColorRead {
	ColorTableItem *item = nullptr;
	Eina_List **rules = nullptr;
};

bool _color_token_parse_cb(Eina_List **result, void *state, XmlToken type, const char *name, const gchar **names,
			   const gchar **values)
{
	ColorRead *read = static_cast<ColorRead *>(state);
	if (!result || !read) {
		TNUI_LOGE("failed to get input data (data)");
		return false;
	}
	// Closing tags undo what the opening ones set, so a colour tag between two themes finds no
	// list and its rule is dropped.
	if (type == XML_TOKEN_CLOSE) {
		if (!strcmp(name, "ChangeableColorTable") || !strcmp(name, "ChangeableColorTables"))
			read->item = nullptr;
		else if (!strcmp(name, "Theme"))
			read->rules = nullptr;
		return true;
	}
	if (!strcmp(name, "ChangeableColorTable")) {
		// Joined to the result at once, so a read that stops halfway still returns this table with
		// the rules read so far. The item stays at its address, so the pointers kept in read
		// remain valid while the lists grow.
		read->item = new ColorTableItem();
		*result = eina_list_append(*result, read->item);
	} else if (!strcmp(name, "Theme")) {
		if (!read->item) {
			TNUI_LOGE("failed to get current theme item.");
			return false;
		}
		/* The whole tag (name and attributes) says which list it fills. */
		GString *tag = g_string_new(name);
		// A Theme tag with the attribute name="Dark" becomes the text Theme name="Dark". The
		// search is case-sensitive and tries Dark first, so a tag holding both words fills the
		// dark list. With neither word there is no list, and the colours below it are read and
		// dropped.
		for (int i = 0; names[i]; i++)
			g_string_append_printf(tag, " %s=\"%s\"", names[i], values[i]);
		if (strstr(tag->str, "Dark"))
			read->rules = &read->item->dark;
		else if (strstr(tag->str, "Light"))
			read->rules = &read->item->light;
		else
			read->rules = nullptr;
		g_string_free(tag, TRUE);
	} else if (!strcmp(name, "ChangeableColorInfo")) {
		ColorRule *rule = new ColorRule();
		bool parsed = _xml_parse_attributes(names, values, _color_attribute_parsed_cb, rule);
		// Attributes are parsed even when no list is open, so a faulty rule stops the read
		// wherever it stands.
		if (parsed && read->rules)
			*read->rules = eina_list_append(*read->rules, rule);
		else
			/* Outside a Dark or Light theme, or half read. */
			free_color_rules(eina_list_append(nullptr, rule));
		if (!parsed) {
			TNUI_LOGE("failed to parse color rule.");
			return false;
		}
	}
	return true;
}

/* ---- font file ---- */

bool _font_attribute_parsed_cb(void *data, const char *key, const char *value)
{
	FontRule *rule = static_cast<FontRule *>(data);
	if (!rule) {
		TNUI_LOGE("failed to get font config");
		return false;
	}
	// Unlike in the colour reader, an attribute without a value is skipped and the field keeps its
	// default.
	if (!key || !value)
		return true;
	if (!strcmp(key, "id"))
		eina_stringshare_replace(&rule->id, value);
	else if (!strcmp(key, "typeface"))
		eina_stringshare_replace(&rule->typeface, value);
	else if (!strcmp(key, "style"))
		eina_stringshare_replace(&rule->style, value);
	else if (!strcmp(key, "size"))
		rule->size = to_int(value);
	else if (!strcmp(key, "giant"))
		rule->giant = !strcmp(value, "true");
	return true;
}

bool _font_token_parsed_cb(Eina_List **result, void *, XmlToken type, const char *name, const gchar **names,
			   const gchar **values)
{
	// A FontInfo tag counts wherever it stands, so this reader needs no state between tokens.
	if (type != XML_TOKEN_OPEN || strcmp(name, "FontInfo"))
		return true;
	if (!result) {
		TNUI_LOGE("failed to get font list.");
		return false;
	}
	FontRule *rule = new FontRule();
	if (!_xml_parse_attributes(names, values, _font_attribute_parsed_cb, rule)) {
		TNUI_LOGE("failed to parse font rule.");
		// Wrapped in a list of one so that free_font_rules releases the strings along with the
		// rule.
		free_font_rules(eina_list_append(nullptr, rule));
		return false;
	}
	*result = eina_list_append(*result, rule);
	return true;
}

/* ---- applying rules ---- */

int percent_fraction_clamped(int n, float *out)
{
	*out = n > 100 ? 1.0f : (n < 0 ? 0.0f : static_cast<float>(n) / 100.0f);
	return 0;
}

// Turns each rule into an RGBA colour and sets it as a colour class, on edje or, when that is
// null, for the whole process. Example: inputColor "W" with white {0, 0, 100}, value -20 and alpha
// 50 gives v = 80, so red, green and blue are 204, and alpha is 50 * 255 / 100 = 127. A rule
// without an id is skipped and the others still apply.
void _get_rule_color(Eina_List *rules, const Eina_List *inputs, const Hsv &black, const Hsv &white, Evas_Object *edje)
{
	Eina_List *l;
	void *p;
	EINA_LIST_FOREACH(rules, l, p) {
		ColorRule *rule = static_cast<ColorRule *>(p);
		if (!rule || !rule->id) {
			TNUI_LOGE("failed to get theme color rule (rule)");
			continue;
		}
		if (!inputs) {
			TNUI_LOGE("failed to get input color list (input_colors)");
			continue;
		}
		Hsv base = {0, 0, 0};
		const char *in = rule->inputColor;
		// Only a one-character inputColor is understood. "1" to "6" pick an entry of inputs by
		// position, "1" being index 0. A position past the end of the list, or other text such as
		// "10", leaves base at {0, 0, 0}.
		if (in && in[0] && !in[1]) {
			if (in[0] >= '1' && in[0] <= '6') {
				const Hsv *c = static_cast<const Hsv *>(eina_list_nth(inputs, in[0] - '1'));
				if (c)
					base = *c;
			} else if (in[0] == 'K' || in[0] == 'k') {
				base = black;
			} else if (in[0] == 'W' || in[0] == 'w') {
				base = white;
			}
		}
		int h = rule->fixedHue ? rule->hue : base.h + rule->hue;
		int s = rule->fixedSaturation ? rule->saturation : base.s + rule->saturation;
		int v = rule->fixedValue ? rule->value : base.v + rule->value;
		// The limits hold for fixed parts too. They compare the hue before it is wrapped, so the
		// order of these steps matters.
		if (rule->maxHue > 0 && h > rule->maxHue)
			h = rule->maxHue;
		else if (rule->minHue > 0 && h < rule->minHue)
			h = rule->minHue;
		if (s > rule->maxSaturation)
			s = rule->maxSaturation;
		else if (s < rule->minSaturation)
			s = rule->minSaturation;
		if (v > rule->maxValue)
			v = rule->maxValue;
		else if (v < rule->minValue)
			v = rule->minValue;
		// Brings a hue back by one turn at most: 380 becomes 20 and -30 becomes 330.
		if (h > 360)
			h -= 360;
		else if (h < 0)
			h += 360;
		float sf, vf;
		// Evas wants saturation and value from 0 to 1: 80 becomes 0.8, and numbers outside 0 to
		// 100 are clamped.
		percent_fraction_clamped(s, &sf);
		percent_fraction_clamped(v, &vf);
		int r = 0, g = 0, b = 0;
		evas_color_hsv_to_rgb(static_cast<float>(h), sf, vf, &r, &g, &b);
		int a = rule->alpha * 255 / 100;
		a = a < 0 ? 0 : (a > 255 ? 255 : a);
		// The second and third colours of a class, for outline and shadow, are set to opaque
		// white.
		if (edje)
			edje_object_color_class_set(edje, rule->id, r, g, b, a, 255, 255, 255, 255, 255, 255, 255, 255);
		else
			edje_color_class_set(rule->id, r, g, b, a, 255, 255, 255, 255, 255, 255, 255, 255);
	}
}

// "M" and "B" both give Bold. Null and codes not listed here give Regular.
const char *font_weight(const char *style)
{
	if (!style)
		return "Regular";
	if (!strcmp(style, "M") || !strcmp(style, "B"))
		return "Bold";
	if (!strcmp(style, "L"))
		return "Light";
	if (!strcmp(style, "T"))
		return "Thin";
	if (!strcmp(style, "ExB"))
		return "ExtraBold";
	return "Regular";
}

bool is_edje(Evas_Object *obj) { return efl_isa(obj, efl_canvas_layout_class_get()); }

bool is_image(Evas_Object *obj)
{
	// Compares the exact type name, so a widget of another type is not taken for an image even if
	// it shows one.
	const char *type = evas_object_type_get(obj);
	return type && (strcmp(type, "elm_image") == 0 || strcmp(type, "elm_icon") == 0);
}

/* The layout's edje object, or null when obj is not a layout. */
bool as_layout(Evas_Object *obj, Evas_Object **edje)
{
	// *edje is written only when the result is true, and may be null even then. Callers therefore
	// start it at null and test both.
	if (!efl_isa(obj, efl_ui_layout_base_class_get()))
		return false;
	*edje = elm_layout_edje_get(obj);
	return true;
}

void _tracked_object_del_cb(void *data, Evas *, Evas_Object *obj, void *)
{
	ColoredObject *rec = static_cast<ColoredObject *>(data);
	// An object coloured twice has two records and two callbacks. Matching on rec as well as on
	// the function removes this one alone.
	evas_object_event_callback_del_full(obj, EVAS_CALLBACK_DEL, _tracked_object_del_cb, rec);
	coloredObjects = eina_list_remove(coloredObjects, rec);
	eina_stringshare_del(rec->cls);
	eina_stringshare_del(rec->code);
	delete rec;
}

void track_object(Evas_Object *obj, const char *cls, const char *code)
{
	// The object is watched, not referenced: the deletion callback drops the record before the
	// pointer goes stale. cls may be null, which eina_stringshare_add passes through.
	ColoredObject *rec = new ColoredObject{obj, eina_stringshare_add(cls), eina_stringshare_add(code)};
	coloredObjects = eina_list_append(coloredObjects, rec);
	evas_object_event_callback_add(obj, EVAS_CALLBACK_DEL, _tracked_object_del_cb, rec);
}

} // namespace

// The module's own list, not a copy: the caller must not free it, and setting or deleting a table
// changes it.
const Eina_List *uxt_theme_get_applied_color_tables(void) { return appliedColorTables; }

const Eina_List *uxt_theme_get_applied_font_tables(void) { return appliedFontTables; }

const Eina_List *uxt_theme_get_colored_objects(void) { return coloredObjects; }

int uxt_theme_set_changeable_enabled(int enabled)
{
	changeable = enabled;
	return UXT_THEME_ERROR_NONE;
}

int uxt_theme_get_changeable_enabled(void) { return changeable; }

uxt_theme_color_table *uxt_theme_load_color_table(const char *path)
{
	if (!path) {
		TNUI_LOGE("file path is NULL.");
		return nullptr;
	}
	// The state of this one read, starting with no table and no list. Loading changes no colour;
	// the caller passes the result to uxt_theme_set_color_table and, when done, to
	// uxt_theme_delete_color_table.
	ColorRead read;
	return _parse_xml_file(path, _color_token_parse_cb, &read);
}

int uxt_theme_set_color_table(uxt_theme_color_table *table)
{
	// Takes the first table of the file, and of that the dark rules; a table without dark rules is
	// refused.
	ColorTableItem *item = table ? static_cast<ColorTableItem *>(eina_list_data_get(table)) : nullptr;
	if (!item) {
		TNUI_LOGE("failed to get color table item");
		return UXT_THEME_ERROR_FAILED;
	}
	if (!item->dark) {
		TNUI_LOGE("failed to get color table data");
		return UXT_THEME_ERROR_FAILED;
	}
	// The single input colour is black. inputColor "1" therefore starts from {0, 0, 0}, and "2" to
	// "6" find no entry and start there as well.
	static Hsv first = {0, 0, 0};
	Eina_List *inputs = eina_list_append(nullptr, &first);
	_get_rule_color(item->dark, inputs, Hsv{0, 0, 0}, Hsv{0, 0, 100}, nullptr);
	eina_list_free(inputs);
	// Setting a table again applies its rules again but lists it only once.
	if (!eina_list_data_find(appliedColorTables, table))
		appliedColorTables = eina_list_append(appliedColorTables, table);
	return UXT_THEME_ERROR_NONE;
}

int uxt_theme_delete_color_table(uxt_theme_color_table *table)
{
	// Taken off the list before it is freed, so the list keeps no pointer to it. Colour classes
	// already set keep their colours.
	appliedColorTables = eina_list_remove(appliedColorTables, table);
	free_color_items(table);
	return UXT_THEME_ERROR_NONE;
}

uxt_theme_font_table *uxt_theme_add_font_table(const char *path)
{
	if (!path) {
		TNUI_LOGE("file path is NULL.");
		return nullptr;
	}
	// Only reads the file, despite the name; uxt_theme_set_font_table applies the result.
	return _parse_xml_file(path, _font_token_parsed_cb, nullptr);
}

int uxt_theme_set_font_table(uxt_theme_font_table *table)
{
	if (!table) {
		TNUI_LOGE("failed to get font table.");
		return UXT_THEME_ERROR_INVALID_PARAMETER;
	}
	// The family for rules without a typeface, and the size that giant rules scale. With no
	// overlay and no edje object, the fonts become text classes for the whole process.
	const uxt_theme_config_font config = {"Norvale Condensed", 20};
	uxt_theme_set_font_overlays(table, &config, EINA_FALSE, nullptr);
	if (!eina_list_data_find(appliedFontTables, table))
		appliedFontTables = eina_list_append(appliedFontTables, table);
	return UXT_THEME_ERROR_NONE;
}

int uxt_theme_delete_font_table(uxt_theme_font_table *table)
{
	if (!table) {
		TNUI_LOGE("failed to get font table.");
		return UXT_THEME_ERROR_INVALID_PARAMETER;
	}
	appliedFontTables = eina_list_remove(appliedFontTables, table);
	free_font_rules(table);
	return UXT_THEME_ERROR_NONE;
}

void uxt_theme_set_font_overlays(uxt_theme_font_table *table, const uxt_theme_config_font *config,
				 Eina_Bool overlay, Evas_Object *edje)
{
	if (!config || !config->family) {
		TNUI_LOGE("failed to get config font.");
		return;
	}
	static const char condensedFamily[] = "Norvale Condensed";
	// Compares the beginning only, so a family name that goes on after these words counts as
	// condensed too.
	bool configCondensed = !strncmp(config->family, condensedFamily, strlen(condensedFamily));
	Eina_List *l;
	void *p;
	EINA_LIST_FOREACH(table, l, p) {
		FontRule *rule = static_cast<FontRule *>(p);
		if (!rule->id)
			continue;
		const char *family = config->family;
		bool condensed = false;
		// A rule that asks for the condensed face gets it only when the configured family is
		// condensed, and otherwise the configured family in its plain form. Another typeface
		// replaces the family; no typeface keeps it.
		if (rule->typeface) {
			bool asksCondensed = !strcmp(rule->typeface, condensedFamily) || !strcmp(rule->typeface, "Condensed");
			if (asksCondensed)
				condensed = configCondensed;
			else
				family = rule->typeface;
		}
		// For a condensed rule with style "L" the name is the family followed by
		// :style=normal:width=condensed:weight=Light; otherwise it is the family followed by
		// :style=Light. A name over 255 characters is cut.
		char font[256];
		if (condensed)
			snprintf(font, sizeof(font), "%s:style=normal:width=%s:weight=%s", family, "condensed",
				 font_weight(rule->style));
		else
			snprintf(font, sizeof(font), "%s:style=%s", family, font_weight(rule->style));
		// With a configured size of 20, a giant rule of 150 gives -(20 * 150) / 100 = -30; edje
		// takes a negative size as relative. Without giant, 150 is passed on unchanged.
		int size = rule->giant ? -(config->size * rule->size) / 100 : rule->size;
		// overlay wins over edje: when it is set, the edje argument is not used.
		if (overlay)
			elm_config_font_overlay_set(rule->id, font, size);
		else if (edje)
			edje_object_text_class_set(edje, rule->id, font, size);
		else
			edje_text_class_set(rule->id, font, size);
	}
}

int uxt_theme_get_color(const char *code, int *r, int *g, int *b, int *a, int *r2, int *g2, int *b2, int *a2,
			int *r3, int *g3, int *b3, int *a3)
{
	if (!code) {
		TNUI_LOGE("failed to get color code cause of invalid input code");
		return UXT_THEME_ERROR_INVALID_PARAMETER;
	}
	// The three groups of four are the class's main, outline and shadow colours. A class edje
	// doesn't know gives UXT_THEME_ERROR_FAILED.
	return edje_color_class_get(code, r, g, b, a, r2, g2, b2, a2, r3, g3, b3, a3) ? UXT_THEME_ERROR_NONE
										       : UXT_THEME_ERROR_FAILED;
}

int uxt_theme_object_get_color(Evas_Object *obj, const char *code, int *r, int *g, int *b, int *a, int *r2,
			       int *g2, int *b2, int *a2, int *r3, int *g3, int *b3, int *a3)
{
	if (!obj || !code) {
		TNUI_LOGE("failed to get input data");
		return UXT_THEME_ERROR_INVALID_PARAMETER;
	}
	Evas_Object *edje = nullptr;
	// Finds the edje object behind obj: obj itself, the group an image is drawn from, or a
	// layout's inner object. An object with none of these fails here, without a look at the
	// process-wide classes.
	if (is_edje(obj))
		edje = obj;
	else if (is_image(obj) && is_edje(elm_image_object_get(obj)))
		/* An icon or image drawn from an edje group (a button's icon)
		 * sees colours through that group. */
		edje = elm_image_object_get(obj);
	else if (!as_layout(obj, &edje) || !edje)
		return UXT_THEME_ERROR_FAILED;
	// The object comes first, so a colour set on it alone wins over the process-wide one.
	if (edje_object_color_class_get(edje, code, r, g, b, a, r2, g2, b2, a2, r3, g3, b3, a3))
		return UXT_THEME_ERROR_NONE;
	return uxt_theme_get_color(code, r, g, b, a, r2, g2, b2, a2, r3, g3, b3, a3);
}

int uxt_theme_replace_color(Evas_Object *edje, const char *cls, const char *code)
{
	if (!edje || !cls || !code) {
		TNUI_LOGE("failed to get input data");
		return UXT_THEME_ERROR_FAILED;
	}
	// Red, green, blue and alpha of the main, outline and shadow colours, in that order.
	int c[12];
	if (uxt_theme_object_get_color(edje, code, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8],
				       &c[9], &c[10], &c[11]) != UXT_THEME_ERROR_NONE) {
		TNUI_LOGE("failed to get new code color(%s)", code);
		return UXT_THEME_ERROR_FAILED;
	}
	// Copies the numbers as they are now: a later change to code's colour does not reach cls until
	// it is replaced again.
	if (!edje_object_color_class_set(edje, cls, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9],
					 c[10], c[11])) {
		TNUI_LOGE("failed to set color to code(%s)", cls);
		return UXT_THEME_ERROR_FAILED;
	}
	// Handles the object's queued messages now rather than in a later turn of the main loop.
	edje_object_message_signal_process(edje);
	return UXT_THEME_ERROR_NONE;
}

int uxt_theme_object_replace_color(Evas_Object *obj, const char *cls, const char *code)
{
	if (!obj || !cls || !code) {
		TNUI_LOGE("failed to replace. invalid input data");
		return UXT_THEME_ERROR_INVALID_PARAMETER;
	}
	Evas_Object *edje = nullptr;
	// Takes layout-based widgets only. A bare edje object is refused here; uxt_theme_replace_color
	// is the call for that.
	if (!as_layout(obj, &edje)) {
		TNUI_LOGE("failed to get layout from object(%p)", static_cast<void *>(obj));
		return UXT_THEME_ERROR_INVALID_PARAMETER;
	}
	if (!edje) {
		TNUI_LOGE("failed to get layout from object(%p)", static_cast<void *>(obj));
		return UXT_THEME_ERROR_FAILED;
	}
	if (uxt_theme_replace_color(edje, cls, code) != UXT_THEME_ERROR_NONE) {
		TNUI_LOGE("failed to replace color");
		return UXT_THEME_ERROR_FAILED;
	}
	// Reached only after a successful change, and records the inner edje object, since that is
	// what holds the class.
	track_object(edje, cls, code);
	return UXT_THEME_ERROR_NONE;
}

int uxt_theme_object_set_color(Evas_Object *obj, const char *code)
{
	if (!obj || !code) {
		TNUI_LOGE("failed to get input data : object %p, code %s", static_cast<void *>(obj), code ? code : "(null)");
		return UXT_THEME_ERROR_INVALID_PARAMETER;
	}
	int c[12];
	if (uxt_theme_object_get_color(obj, code, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8],
				       &c[9], &c[10], &c[11]) != UXT_THEME_ERROR_NONE) {
		TNUI_LOGE("failed to get color for code(%s)", code);
		return UXT_THEME_ERROR_FAILED;
	}
	int a = c[3];
	// Evas wants colours multiplied by their alpha, while the class holds plain ones. 200, 100, 50
	// with alpha 128 becomes 100, 50, 25.
	evas_object_color_set(obj, c[0] * a / 255, c[1] * a / 255, c[2] * a / 255, a);
	// A null class marks an object coloured as a whole.
	track_object(obj, nullptr, code);
	return UXT_THEME_ERROR_NONE;
}

int uxt_theme_object_set_color_class(Evas_Object *, const char *, const char *) { return UXT_THEME_ERROR_NONE; }

int uxt_genlist_set_extension_enabled(Evas_Object *, Eina_Bool) { return UXT_THEME_ERROR_NONE; }

namespace {

// Depth-first search through obj and its smart members; the first scroller met is returned, or
// null when there is none.
Evas_Object *find_scroller(Evas_Object *obj)
{
	const char *type = evas_object_type_get(obj);
	if (type && strcmp(type, "elm_scroller") == 0)
		return obj;
	Eina_List *children = evas_object_smart_members_get(obj);
	Evas_Object *found = nullptr;
	void *child;
	// The member list is ours to free, so the loop runs to its end even after a match and only
	// skips the further searches.
	EINA_LIST_FREE(children, child)
		if (!found)
			found = find_scroller(static_cast<Evas_Object *>(child));
	return found;
}

Eina_Bool popup_rotary_cb(void *, Evas_Object *popup, Eext_Rotary_Event_Info *info)
{
	// Looked up at each turn of the bezel, so content the popup was given after the handler was
	// connected is found too.
	Evas_Object *scroller = find_scroller(popup);
	if (!scroller)
		return EINA_TRUE;
	Evas_Coord x, y, w, h;
	elm_scroller_region_get(scroller, &x, &y, &w, &h);
	// A quarter of the visible height for each turn event: 90 for a view of 360. The floor of 1
	// keeps a view less than 4 high moving.
	Evas_Coord step = h / 4 > 0 ? h / 4 : 1;
	y += info->direction == EEXT_ROTARY_DIRECTION_CLOCKWISE ? step : -step;
	// Near the top the target stops at 0: from y = 40, a step of 90 back would give -50.
	elm_scroller_region_bring_in(scroller, x, y < 0 ? 0 : y, w, h);
	return EINA_TRUE;
}

} // namespace

int uxt_popup_set_rotary_event_enabled(Evas_Object *popup, Eina_Bool enabled)
{
	if (!popup) {
		TNUI_LOGE("failed to get popup");
		return UXT_THEME_ERROR_INVALID_PARAMETER;
	}
	// Removed first in either case, so enabling twice still leaves one handler and a turn scrolls
	// one step.
	eext_rotary_object_event_callback_del(popup, popup_rotary_cb);
	if (enabled)
		eext_rotary_object_event_callback_add(popup, popup_rotary_cb, nullptr);
	return UXT_THEME_ERROR_NONE;
}
