/*
 * Turns JSON replies from the phone or the Web API into one page format, writes pages to files and
 * reads single facts back from them. A handle is made from the reply text, given its list type,
 * request URI, endpoint and etag, then parsed, and only then asked for page numbers or saved.
 * Parsing picks the phone or the HTTP path; the HTTP path uses the endpoint, list type and request
 * URI to find the object holding the items and the rule that converts each one. The file readers
 * need no handle: each loads the file, copies out what is asked and drops the document.
 */
#include "tn-json.h"

#include "tn-provision.h"
#include "tn-server-log.h"

#include <tqc-common-json.h>
#include <tqc-common-utils.h>
#include <tqc-client-wire.h>

#include <glib.h>
#include <json-glib/json-glib.h>

#include <stdlib.h>
#include <string.h>

#define TN_JSON_IAP_BROWSE_ROOT "content://com.tunelox.mobile.android.media/browse/browse"
// The row added to the browse root carries this as its URI. A request for the same URI then
// selects the category conversion in _tn_json_http_item.
#define TN_JSON_GENRES_AND_MOODS "browse/genres_and_mooods"
#define TN_JSON_BROWSE_ROOT_SIZE 3
#define TN_JSON_DISCOVER "browse/discover"
#define TN_JSON_TOPLISTS_ENDPOINT "/v1/browse/categories/toplists/playlists"
#define TN_JSON_MAX_ROW_IMAGE_WIDTH 360
#define TN_JSON_ARTIST_TEXT_MAX 1023
/* List types of the request record that change the conversion. */
#define TN_JSON_LIST_TYPE_ROOT 11
// Search for one kind of item. The kind is the last part of the request URI, see
// _tn_json_http_page_object.
#define TN_JSON_LIST_TYPE_SEARCH_ONE 14
// Search for all kinds at once. The output gets one section per kind instead of a single item
// list.
#define TN_JSON_LIST_TYPE_SEARCH_ALL 15

// State of one conversion. The handle owns reply, output and the copied texts; the other pointers
// are borrowed and must not be freed on their own.
struct tn_json_s {
	int protocol;
	JsonParser *reply;
	JsonObject *output;
	// Belongs to output once set as its "items" member, so it dies with output.
	JsonArray *items;
	// Points into the reply's tree: an album's images, lent to its tracks, which have none of
	// their own.
	JsonArray *default_images;
	int list_type;
	// Kept without its query, so it can be compared with the fixed URIs above.
	char *request_uri;
	char *endpoint;
	// A string literal or NULL, so tn_json_destroy leaves it alone.
	const char *source_type;
	char *etag;
	// Offset of the page being parsed. It must be set before the items are converted, as their
	// "index" is counted from it.
	int32_t offset;
	int32_t limit;
};

/* ---- small accessors: a member of the wrong JSON type counts as absent --- */

static const char *_tn_json_get_string(JsonObject *o, const char *name)
{
	// A NULL object is accepted, so lookups can be chained without checks between them. The text
	// returned belongs to the node and is valid only while the document lives.
	JsonNode *n = o ? json_object_get_member(o, name) : NULL;
	if (n && JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_STRING)
		return json_node_get_string(n);
	return NULL;
}

/* *out becomes a copy of value when both are there; otherwise it is left. */
static void _tn_json_copy_out(char **out, const char *value)
{
	if (out && value)
		*out = g_strdup(value);
}

static bool _tn_json_get_int(JsonObject *o, const char *name, gint64 *value)
{
	// Leaves *value alone when it returns false, so callers set their default first. A number
	// written with a fraction, such as 3.0, is held as a double and counts as absent.
	JsonNode *n = o ? json_object_get_member(o, name) : NULL;
	if (n && JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_INT64) {
		*value = json_node_get_int(n);
		return true;
	}
	return false;
}

static bool _tn_json_has_bool(JsonObject *o, const char *name, bool *value)
{
	// Tells "absent" apart from "false": the return value says whether the member is there, and
	// *value keeps the caller's default when it is not.
	JsonNode *n = o ? json_object_get_member(o, name) : NULL;
	if (n && JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_BOOLEAN) {
		*value = json_node_get_boolean(n);
		return true;
	}
	return false;
}

static JsonObject *_tn_json_get_object(JsonObject *o, const char *name)
{
	JsonNode *n = o ? json_object_get_member(o, name) : NULL;
	return n && JSON_NODE_HOLDS_OBJECT(n) ? json_node_get_object(n) : NULL;
}

static JsonArray *_tn_json_get_array(JsonObject *o, const char *name)
{
	JsonNode *n = o ? json_object_get_member(o, name) : NULL;
	return n && JSON_NODE_HOLDS_ARRAY(n) ? json_node_get_array(n) : NULL;
}

// Writes the member in either case, null standing for absent. _tn_json_copy_string_if_present
// below leaves the member out instead.
static void _tn_json_set_string_or_null(JsonObject *to, const char *name, const char *value)
{
	if (value)
		json_object_set_string_member(to, name, value);
	else
		json_object_set_null_member(to, name);
}

static void _tn_json_copy_string_if_present(JsonObject *from, JsonObject *to, const char *name)
{
	const char *value = _tn_json_get_string(from, name);
	if (value)
		json_object_set_string_member(to, name, value);
}

/* The Web API base address from the service's provisioning; NULL when not
 * provisioned. */
static char *_tn_json_web_api_base(void)
{
	// Trailing slashes go, so that what follows the base in a URL starts with "/" as the endpoint
	// constants do. A base of slashes only becomes "", which the caller has to check for.
	char *base = tn_provision_get("webapi", "base_url");
	size_t n = base ? strlen(base) : 0;
	while (n > 0 && base[n - 1] == '/')
		base[--n] = '\0';
	return base;
}

/* ---- pages from a phone reply ------------------------------------------ */

/* The tunelox URI inside a phone URI: from the "tunelox" after the first
 * "/tunelox" up to the next "/", with "%3A" turned back into ":". */
static char *_tn_json_convert_iap_uri_to_tunelox(const char *uri)
{
	// "p/tunelox%3Aalbum%3A7/more" gives "tunelox:album:7". A URI without "/tunelox" comes back as
	// an unchanged copy, and NULL stays NULL. The result is released with g_free, while the text
	// from tqc_common_str_replace needs free().
	const char *start = uri ? strstr(uri, "/tunelox") : NULL;
	if (!start) {
		TNS_LOGW("INVALID PARAM RETURN");
		return uri ? g_strdup(uri) : NULL;
	}
	start++;
	size_t len = strcspn(start, "/");
	char *cut = g_strndup(start, len);
	char *converted = tqc_common_str_replace(cut, "%3A", ":");
	g_free(cut);
	char *out = g_strdup(converted ? converted : "");
	free(converted);
	return out;
}

static void _tn_json_copy_string(JsonObject *from, JsonObject *to, const char *name)
{
	_tn_json_set_string_or_null(to, name, _tn_json_get_string(from, name));
}

// An absent member or one of another type reads as false. Where absent must differ from false,
// _tn_json_has_bool is used.
static bool _tn_json_get_bool(JsonObject *from, const char *name)
{
	JsonNode *n = json_object_get_member(from, name);
	return n && JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_BOOLEAN &&
	       json_node_get_boolean(n);
}

// A negative override_value means "copy what the reply has, if it is an integer". Zero or more is
// written whatever the reply says, even when the reply lacks the member.
static void _tn_json_copy_int(JsonObject *from, JsonObject *to, const char *name, int override_value)
{
	JsonNode *n = json_object_get_member(from, name);
	if (override_value >= 0)
		json_object_set_int_member(to, name, override_value);
	else if (n && JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_INT64)
		json_object_set_int_member(to, name, json_node_get_int(n));
}

// Converts one phone item. "href" keeps the phone's own URI, while "uri" gets the tunelox form and
// "type" is derived from that. Without a source URI all three are left out, whereas missing texts
// such as "title" are written as null.
static JsonObject *_tn_json_iap_item(JsonObject *src, int index)
{
	JsonObject *item = json_object_new();
	json_object_set_int_member(item, "index", index);
	_tn_json_copy_string(src, item, "id");
	_tn_json_copy_string(src, item, "title");
	_tn_json_copy_string(src, item, "subtitle");
	_tn_json_copy_string(src, item, "image_id");
	json_object_set_boolean_member(item, "playable", _tn_json_get_bool(src, "playable"));
	json_object_set_boolean_member(item, "has_children", _tn_json_get_bool(src, "has_children"));
	JsonNode *uri_node = json_object_get_member(src, "uri");
	const char *uri = uri_node && JSON_NODE_HOLDS_VALUE(uri_node) &&
					  json_node_get_value_type(uri_node) == G_TYPE_STRING
				  ? json_node_get_string(uri_node)
				  : NULL;
	if (uri) {
		json_object_set_string_member(item, "href", uri);
		char *converted = _tn_json_convert_iap_uri_to_tunelox(uri);
		json_object_set_string_member(item, "uri", converted);
		char *type = NULL;
		// type starts as NULL and is freed whether or not the URI could be parsed; an unparsed one
		// just leaves "type" out.
		if (tqc_common_parse_uri(converted, &type, NULL, NULL) == 0 && type)
			json_object_set_string_member(item, "type", type);
		free(type);
		g_free(converted);
	}
	return item;
}

static int _tn_json_list_analyze_iap(tn_json_h *h, JsonObject *reply)
{
	// This works for a URI that came with a query too, as tn_json_list_set_type cut it off.
	bool browse_root = h->request_uri && strcmp(h->request_uri, TN_JSON_IAP_BROWSE_ROOT) == 0;
	json_object_set_string_member(h->output, "protocol", "iap");
	_tn_json_copy_int(reply, h->output, "offset", -1);
	// For the browse root, limit and total are fixed at 3 whatever the phone reports, because the
	// list gets a row of the service's own below.
	_tn_json_copy_int(reply, h->output, "limit", browse_root ? TN_JSON_BROWSE_ROOT_SIZE : -1);
	_tn_json_copy_int(reply, h->output, "total", browse_root ? TN_JSON_BROWSE_ROOT_SIZE : -1);

	JsonNode *items = json_object_get_member(reply, "items");
	// No "items" member at all is accepted and gives a page without "items"; only one of the wrong
	// type fails.
	if (!items)
		return 0;
	if (!JSON_NODE_HOLDS_ARRAY(items)) {
		/* A malformed reply must not replace a cached page. */
		TNS_LOGE("items is not an array");
		return -1;
	}
	h->items = json_array_new();
	JsonArray *array = json_node_get_array(items);
	guint n = json_array_get_length(array);
	// The index is the position in the reply, so a skipped element leaves a gap: with the second
	// of three malformed, the rows get 0 and 2.
	for (guint i = 0; i < n; i++) {
		JsonNode *e = json_array_get_element(array, i);
		if (!JSON_NODE_HOLDS_OBJECT(e)) {
			TNS_LOGW("invalid item [%u]", i);
			continue;
		}
		json_array_add_object_element(h->items, _tn_json_iap_item(json_node_get_object(e), (int)i));
	}
	// A fixed row put after the phone's own. Its "href" and "uri" are not phone URIs: asking for
	// them leads to the category list of the Web API.
	if (browse_root) {
		JsonObject *genres = json_object_new();
		json_object_set_string_member(genres, "id", TN_JSON_GENRES_AND_MOODS);
		json_object_set_string_member(genres, "uri", TN_JSON_GENRES_AND_MOODS);
		json_object_set_string_member(genres, "href", TN_JSON_GENRES_AND_MOODS);
		json_object_set_string_member(genres, "title", "Genres & Moods");
		json_object_set_string_member(genres, "subtitle", "");
		json_object_set_boolean_member(genres, "playable", FALSE);
		json_object_set_boolean_member(genres, "has_children", TRUE);
		json_object_set_string_member(genres, "image_rel", "icons/KT4_GenresMoods_Icon.png");
		json_array_add_object_element(h->items, genres);
	}
	json_object_set_array_member(h->output, "items", h->items);
	return 0;
}

/* ---- pages from a Web API reply ---------------------------------------- */

/* The first artist name of source, cut to at most 1023 bytes on a
 * character boundary; NULL when no artist has a name. */
static char *_tn_json_artist_text(JsonObject *source)
{
	// An artist that is not an object or has no name is passed over, so the text can come from a
	// later one. The caller frees it with g_free.
	JsonArray *artists = _tn_json_get_array(source, "artists");
	guint n = artists ? json_array_get_length(artists) : 0;
	for (guint i = 0; i < n; i++) {
		JsonNode *e = json_array_get_element(artists, i);
		const char *name = JSON_NODE_HOLDS_OBJECT(e) ? _tn_json_get_string(json_node_get_object(e), "name") : NULL;
		if (!name)
			continue;
		size_t len = strlen(name);
		if (len <= TN_JSON_ARTIST_TEXT_MAX)
			return g_strdup(name);
		const char *end = name + TN_JSON_ARTIST_TEXT_MAX;
		// Bytes of the form 10xxxxxx continue a character, so a cut in front of one would split
		// it. For a two-byte character at bytes 1022 and 1023, end moves back to 1022 and 1022
		// bytes are kept.
		if (((unsigned char)*end & 0xC0) == 0x80) {
			const char *prev = g_utf8_find_prev_char(name, end);
			end = prev ? prev : name;
		}
		return g_strndup(name, (gsize)(end - name));
	}
	return NULL;
}

/* The owner name of a playlist: "display_name", else "id", else NULL. */
static const char *_tn_json_owner_name(JsonObject *playlist)
{
	JsonObject *owner = _tn_json_get_object(playlist, "owner");
	const char *name = _tn_json_get_string(owner, "display_name");
	return name ? name : _tn_json_get_string(owner, "id");
}

static bool _tn_json_is_tunelox_owner(const char *owner)
{
	return owner && (strcmp(owner, "tunelox") == 0 || strcmp(owner, "tuneloxdiscover") == 0);
}

// The subtitle of a playlist in a list page. A total of 50 gives "By Tunelox • 50 Songs" for the
// two owner names above and "50 Songs" for others; an absent total counts as 0.
static char *_tn_json_owner_text(JsonObject *playlist)
{
	gint64 total = 0;
	_tn_json_get_int(_tn_json_get_object(playlist, "tracks"), "total", &total);
	if (_tn_json_is_tunelox_owner(_tn_json_owner_name(playlist)))
		return g_strdup_printf("By Tunelox \u2022 %" G_GINT64_FORMAT " Songs", total);
	return g_strdup_printf("%" G_GINT64_FORMAT " Songs", total);
}

// Copies what all Web API items share, with "name" becoming "title". Missing members are left out
// here, and _tn_json_item_can_be_a_row later drops items that lack a title or URI.
static void _tn_json_http_object_load_common_memeber(JsonObject *source, JsonObject *item)
{
	_tn_json_copy_string_if_present(source, item, "id");
	_tn_json_copy_string_if_present(source, item, "uri");
	_tn_json_copy_string_if_present(source, item, "type");
	const char *name = _tn_json_get_string(source, "name");
	if (name)
		json_object_set_string_member(item, "title", name);
}

/* "image_id": the widest image of width 1 to 360 (the first of equal
 * widths), else the largest; "image_large_id": the widest image, where a
 * kept width of 0 gives way to any later one. No array: nothing written. */
static void _tn_json_http_object_load_image_from_array(JsonArray *images, JsonObject *item)
{
	if (!images)
		return;
	// Widths 640, 300 and 64 give 300 for the row and 640 for the large image. With 800 and 640 no
	// image fits a row, so both members get the 800 one. Images without a width count as 0, and
	// the last of them wins when no image has a width. An empty array writes null to both.
	const char *large = NULL, *row = NULL;
	gint64 large_width = 0, row_width = 0;
	bool have_large = false;
	guint n = json_array_get_length(images);
	for (guint i = 0; i < n; i++) {
		JsonNode *e = json_array_get_element(images, i);
		if (!JSON_NODE_HOLDS_OBJECT(e))
			continue;
		JsonObject *image = json_node_get_object(e);
		gint64 width = 0;
		_tn_json_get_int(image, "width", &width);
		const char *url = _tn_json_get_string(image, "url");
		if (!have_large || width > large_width || large_width == 0) {
			have_large = true;
			large = url;
			large_width = width;
		}
		if (width > 0 && width <= TN_JSON_MAX_ROW_IMAGE_WIDTH && width > row_width) {
			row = url;
			row_width = width;
		}
	}
	_tn_json_set_string_or_null(item, "image_id", row_width > 0 ? row : large);
	_tn_json_set_string_or_null(item, "image_large_id", large);
}

// An object with a "tracks" object, such as a playlist, takes address and count from there. A
// total of 12 without an address still has children, with "href" null; no address and a total of 0
// has none.
static void _tn_json_http_object_load_has_children(JsonObject *source, JsonObject *item)
{
	JsonObject *tracks = _tn_json_get_object(source, "tracks");
	if (tracks) {
		const char *href = _tn_json_get_string(tracks, "href");
		gint64 total = 0;
		_tn_json_get_int(tracks, "total", &total);
		_tn_json_set_string_or_null(item, "href", href);
		json_object_set_boolean_member(item, "has_children", href || total != 0);
		return;
	}
	/* A track, or an object without type or address, has no children. */
	const char *type = _tn_json_get_string(source, "type");
	const char *href = type && strcmp(type, "track") != 0 ? _tn_json_get_string(source, "href") : NULL;
	if (!href) {
		json_object_set_null_member(item, "href");
		json_object_set_boolean_member(item, "has_children", FALSE);
		return;
	}
	// The address of the children, not of the object itself: an album's "href" gets "/tracks"
	// added and an artist's "/albums". Other types use their own address as it stands.
	char *children;
	if (strcmp(type, "album") == 0)
		children = g_strdup_printf("%s/tracks", href);
	else if (strcmp(type, "artist") == 0)
		children = g_strdup_printf("%s/albums", href);
	else
		children = g_strdup(href);
	json_object_set_string_member(item, "href", children);
	json_object_set_boolean_member(item, "has_children", TRUE);
	g_free(children);
}

/* The source's images, or the album's images a track list inherits. */
static JsonArray *_tn_json_images_or_default(tn_json_h *h, JsonObject *source)
{
	JsonArray *images = _tn_json_get_array(source, "images");
	return images ? images : h->default_images;
}

// Writes the first artist's name. Without one, empty_when_none chooses between an empty text and
// null.
static void _tn_json_set_artist_subtitle(JsonObject *source, JsonObject *item, bool empty_when_none)
{
	char *artist = _tn_json_artist_text(source);
	if (artist)
		json_object_set_string_member(item, "subtitle", artist);
	else if (empty_when_none)
		json_object_set_string_member(item, "subtitle", "");
	else
		json_object_set_null_member(item, "subtitle");
	g_free(artist);
}

static bool _tn_json_endpoint_is(tn_json_h *h, const char *endpoint)
{
	return h->endpoint && strcmp(h->endpoint, endpoint) == 0;
}

static bool _tn_json_endpoint_has(tn_json_h *h, const char *part)
{
	return h->endpoint && strstr(h->endpoint, part);
}

static bool _tn_json_request_uri_is(tn_json_h *h, const char *uri)
{
	return h->request_uri && strcmp(h->request_uri, uri) == 0;
}

// Saved albums come wrapped, with the album one level down in "album". An element without it gives
// NULL and is skipped by the caller. The item is playable whatever the reply says.
static JsonObject *_tn_json_create_item_from_album_object(tn_json_h *h, JsonObject *element)
{
	JsonObject *album = _tn_json_get_object(element, "album");
	if (!album)
		return NULL;
	JsonObject *item = json_object_new();
	_tn_json_http_object_load_common_memeber(album, item);
	_tn_json_http_object_load_image_from_array(_tn_json_images_or_default(h, album), item);
	_tn_json_http_object_load_has_children(album, item);
	_tn_json_set_artist_subtitle(album, item, false);
	json_object_set_boolean_member(item, "playable", TRUE);
	return item;
}

/* NULL for a category without an id: its list could not be asked for. */
static JsonObject *_tn_json_create_item_from_category(tn_json_h *h, JsonObject *category)
{
	const char *id = _tn_json_get_string(category, "id");
	if (!id || !*id)
		return NULL;
	JsonObject *item = json_object_new();
	// Has to come first: "uri" and "type" are then overwritten, since the row must lead to the
	// service's own category URI and be treated as a playlist. A category with id "rock" gets
	// "browse/categories/rock".
	_tn_json_http_object_load_common_memeber(category, item);
	char *uri = g_strdup_printf("browse/categories/%s", id);
	json_object_set_string_member(item, "uri", uri);
	g_free(uri);
	json_object_set_string_member(item, "subtitle", "");
	json_object_set_string_member(item, "type", "playlist");
	JsonArray *icons = _tn_json_get_array(category, "icons");
	_tn_json_http_object_load_image_from_array(icons ? icons : h->default_images, item);
	json_object_set_boolean_member(item, "has_children", TRUE);
	const char *href = _tn_json_get_string(category, "href");
	if (href) {
		char *children = g_strdup_printf("%s/playlists", href);
		json_object_set_string_member(item, "href", children);
		g_free(children);
	} else {
		json_object_set_null_member(item, "href");
	}
	json_object_set_boolean_member(item, "playable", TRUE);
	return item;
}

// The subtitle is the release date and the length in whole minutes, rounded down: 1799000 ms gives
// 29 MIN. Without "href" neither that nor "has_children" is written.
static JsonObject *_tn_json_create_item_from_episode(JsonObject *episode)
{
	JsonObject *item = json_object_new();
	_tn_json_http_object_load_common_memeber(episode, item);
	_tn_json_http_object_load_image_from_array(_tn_json_get_array(episode, "images"), item);
	const char *date = _tn_json_get_string(episode, "release_date");
	gint64 duration = 0;
	_tn_json_get_int(episode, "duration_ms", &duration);
	char *subtitle = g_strdup_printf("%s \u2022 %" G_GINT64_FORMAT " MIN", date ? date : "", duration / 60000);
	json_object_set_string_member(item, "subtitle", subtitle);
	g_free(subtitle);
	const char *href = _tn_json_get_string(episode, "href");
	if (href) {
		json_object_set_string_member(item, "href", href);
		json_object_set_boolean_member(item, "has_children", FALSE);
	}
	_tn_json_copy_string_if_present(episode, item, "description");
	// Playable unless the reply says otherwise.
	bool playable = true;
	_tn_json_has_bool(episode, "is_playable", &playable);
	json_object_set_boolean_member(item, "playable", playable);
	return item;
}

// For lists whose elements hold the track in "track". Images come from the track or, failing that,
// from its album. The page's default images are not used here, and "is_playable" counts as true
// when absent.
static JsonObject *_tn_json_create_item_from_wrapped_track(JsonObject *track)
{
	JsonObject *item = json_object_new();
	_tn_json_http_object_load_common_memeber(track, item);
	JsonArray *images = _tn_json_get_array(track, "images");
	if (!images)
		images = _tn_json_get_array(_tn_json_get_object(track, "album"), "images");
	_tn_json_http_object_load_image_from_array(images, item);
	_tn_json_set_artist_subtitle(track, item, false);
	json_object_set_boolean_member(item, "has_children", FALSE);
	bool playable = true;
	_tn_json_has_bool(track, "is_playable", &playable);
	json_object_set_boolean_member(item, "playable", playable);
	return item;
}

// The general rule for objects that are list elements themselves. When the source has an album,
// the images are looked for there and then in the page's default, not in the source.
static JsonObject *_tn_json_create_item_from_object(tn_json_h *h, JsonObject *source)
{
	JsonObject *item = json_object_new();
	_tn_json_http_object_load_common_memeber(source, item);
	JsonObject *album = _tn_json_get_object(source, "album");
	_tn_json_http_object_load_image_from_array(_tn_json_images_or_default(h, album ? album : source), item);
	_tn_json_http_object_load_has_children(source, item);
	const char *type = _tn_json_get_string(source, "type");
	if (type && (strcmp(type, "album") == 0 || strcmp(type, "track") == 0)) {
		_tn_json_set_artist_subtitle(source, item, true);
	} else if (type && strcmp(type, "playlist") == 0) {
		char *owner = _tn_json_owner_text(source);
		json_object_set_string_member(item, "subtitle", owner);
		g_free(owner);
	} else {
		json_object_set_string_member(item, "subtitle", "");
	}
	bool playable = false;
	// Without "is_playable" the type decides: tracks, albums and playlists are playable, while an
	// artist or an object without a type is not.
	if (!_tn_json_has_bool(source, "is_playable", &playable))
		playable = type && (strcmp(type, "track") == 0 || strcmp(type, "album") == 0 ||
				    strcmp(type, "playlist") == 0);
	json_object_set_boolean_member(item, "playable", playable);
	return item;
}

/* One item of a list page by the first rule that fits, or NULL (skipped). */
static JsonObject *_tn_json_http_item(tn_json_h *h, JsonObject *element)
{
	// The order matters: the endpoint rules come before the look at the element's shape, and the
	// last rule takes what is left. "/v1/shows" is matched anywhere in the endpoint so that the
	// paths below it count, while the earlier rules need the exact path.
	if (_tn_json_endpoint_is(h, "/v1/me/albums"))
		return _tn_json_create_item_from_album_object(h, element);
	if (_tn_json_endpoint_is(h, "/v1/browse/categories") || _tn_json_request_uri_is(h, TN_JSON_GENRES_AND_MOODS))
		return _tn_json_create_item_from_category(h, element);
	if (_tn_json_endpoint_has(h, "/v1/shows"))
		return _tn_json_create_item_from_episode(element);
	JsonObject *track = _tn_json_get_object(element, "track");
	if (track)
		return _tn_json_create_item_from_wrapped_track(track);
	return _tn_json_create_item_from_object(h, element);
}

static void _tn_json_set_view_images(JsonObject *element, JsonObject *item)
{
	_tn_json_http_object_load_image_from_array(_tn_json_get_array(element, "images"), item);
}

/* A link item of a view: its "href" is the linked view's URL. */
static void _tn_json_parse_http_link_object(JsonObject *element, JsonObject *item)
{
	const char *href = _tn_json_get_string(element, "href");
	if (href) {
		// Replaces a "uri" copied earlier from the element, as opening the row has to ask for the
		// linked view. A link with a title thus passes the row check even if it had no URI of its
		// own.
		json_object_set_string_member(item, "uri", href);
		json_object_set_boolean_member(item, "has_children", TRUE);
	}
	_tn_json_set_view_images(element, item);
}

// Converts one element of a view's content. The type chooses the subtitle and the playable and
// children marks; an unknown type is treated as a link to another view. An element without a type
// gives NULL.
static JsonObject *_tn_json_view_item(JsonObject *element)
{
	const char *type = _tn_json_get_string(element, "type");
	if (!type)
		return NULL;
	JsonObject *item = json_object_new();
	_tn_json_http_object_load_common_memeber(element, item);
	if (strcmp(type, "album") == 0 || strcmp(type, "artist") == 0 || strcmp(type, "playlist") == 0) {
		if (strcmp(type, "album") == 0) {
			char *artist = _tn_json_artist_text(element);
			if (artist) {
				// Views name the kind in the subtitle, unlike list pages. An album without an
				// artist name gets no subtitle at all.
				char *subtitle = g_strdup_printf("Album \u2022 by %s", artist);
				json_object_set_string_member(item, "subtitle", subtitle);
				g_free(subtitle);
			}
			g_free(artist);
		} else if (strcmp(type, "artist") == 0) {
			json_object_set_string_member(item, "subtitle", "Artist");
		} else {
			const char *owner = _tn_json_owner_name(element);
			char *subtitle = !owner ? g_strdup("Playlist")
				       : _tn_json_is_tunelox_owner(owner) ? g_strdup("Playlist \u2022 by Tunelox")
									  : g_strdup_printf("Playlist \u2022 by %s", owner);
			json_object_set_string_member(item, "subtitle", subtitle);
			g_free(subtitle);
		}
		_tn_json_copy_string_if_present(element, item, "href");
		json_object_set_boolean_member(item, "playable", TRUE);
		json_object_set_boolean_member(item, "has_children", TRUE);
		_tn_json_set_view_images(element, item);
	} else if (strcmp(type, "show") == 0) {
		const char *publisher = _tn_json_get_string(element, "publisher");
		json_object_set_string_member(item, "subtitle", publisher ? publisher : "");
		const char *href = _tn_json_get_string(element, "href");
		if (href) {
			json_object_set_string_member(item, "href", href);
			json_object_set_boolean_member(item, "has_children", TRUE);
		}
		_tn_json_set_view_images(element, item);
	} else if (strcmp(type, "track") == 0) {
		char *artist = _tn_json_artist_text(element);
		if (artist)
			json_object_set_string_member(item, "subtitle", artist);
		g_free(artist);
		json_object_set_boolean_member(item, "playable", TRUE);
		json_object_set_boolean_member(item, "has_children", FALSE);
		_tn_json_set_view_images(element, item);
	} else {
		_tn_json_parse_http_link_object(element, item);
	}
	return item;
}

/* A list item's "source_type": the page's own, else "search" for a track
 * of a search page. */
static void _tn_json_set_source_type(tn_json_h *h, JsonObject *item, bool search)
{
	if (h->source_type) {
		json_object_set_string_member(item, "source_type", h->source_type);
	} else if (search) {
		const char *type = _tn_json_get_string(item, "type");
		if (type && strcmp(type, "track") == 0)
			json_object_set_string_member(item, "source_type", "search");
	}
}

/* A row shows its item's title and plays or opens its URI: an item
 * without either would be a blank row, or one that starts nothing. */
static bool _tn_json_item_can_be_a_row(JsonObject *item)
{
	const char *title = _tn_json_get_string(item, "title");
	const char *uri = _tn_json_get_string(item, "uri");
	return title && *title && uri && *uri;
}

/* The page items of array, appended to items with their "index" (the
 * page's offset added); an element that makes no item, or an item that
 * cannot be a row, is skipped and the indexes after it still count it.
 * View items take no "source_type". */
static void _tn_json_item_array_parse(tn_json_h *h, JsonArray *array, JsonArray *items, bool view)
{
	// The search mark matters only for tracks and only when the page has no source type of its
	// own, see _tn_json_set_source_type.
	bool search = h->list_type == TN_JSON_LIST_TYPE_SEARCH_ONE || h->list_type == TN_JSON_LIST_TYPE_SEARCH_ALL;
	guint n = array ? json_array_get_length(array) : 0;
	for (guint i = 0; i < n; i++) {
		JsonNode *e = json_array_get_element(array, i);
		JsonObject *element = JSON_NODE_HOLDS_OBJECT(e) ? json_node_get_object(e) : NULL;
		JsonObject *item = !element ? NULL : view ? _tn_json_view_item(element) : _tn_json_http_item(h, element);
		if (!item) {
			if (view)
				TNS_LOGW("invalid view item [%u]", i);
			else
				TNS_LOGW("invalid item [%u]", i);
			continue;
		}
		if (!_tn_json_item_can_be_a_row(item)) {
			TNS_LOGW("item [%u] without title or uri dropped", i);
			// Not yet owned by the array, so it has to be released here. Items that are added pass
			// into the array's ownership.
			json_object_unref(item);
			continue;
		}
		// On a page with offset 20 the third element gets 22. Skipped elements count too, so the
		// index stays the place in the whole list and not in the shown rows.
		json_object_set_int_member(item, "index", (gint64)i + h->offset);
		if (!view)
			_tn_json_set_source_type(h, item, search);
		json_array_add_object_element(items, item);
	}
}

/* Copies a paging number; returns it in value (0 when absent). */
static void _tn_json_copy_paging(JsonObject *from, JsonObject *to, const char *name, gint64 *value)
{
	*value = 0;
	if (_tn_json_get_int(from, name, value))
		json_object_set_int_member(to, name, *value);
}

/* Copies "offset", "limit" and "total" that are present; returns offset
 * and limit (0 when absent). */
static void _tn_json_copy_page_numbers(JsonObject *from, JsonObject *to, gint64 *offset, gint64 *limit)
{
	gint64 total = 0;
	_tn_json_copy_paging(from, to, "offset", offset);
	_tn_json_copy_paging(from, to, "limit", limit);
	_tn_json_copy_paging(from, to, "total", &total);
}

/* The array a page reads its items from is missing: the reply has
 * another shape, and writing it as an empty page would cache a list that
 * lost its items (under the reply's etag, so for good). */
static int _tn_json_no_item_array(tn_json_h *h, const char *name)
{
	TNS_LOGE("no \"%s\" array in the page of [%s]", name, h->request_uri ? h->request_uri : "");
	return -1;
}

/* "offset", "limit", "total" and "items" of a page object into target;
 * -1, with nothing written, when the page object has no array of items.
 * A top-tracks reply without "tracks" is an artist without top tracks. */
static int _tn_json_list_parse_items(tn_json_h *h, JsonObject *page, JsonObject *target)
{
	JsonArray *source = NULL;
	bool discover = _tn_json_request_uri_is(h, TN_JSON_DISCOVER);
	// These replies hold their whole list in "tracks" without paging numbers, so the page is
	// written as one that starts at 0 and whose limit and total are both the count: 10 tracks give
	// 0, 10 and 10.
	if (discover || _tn_json_endpoint_has(h, "/top-tracks")) {
		source = _tn_json_get_array(page, "tracks");
		if (!source && discover)
			return _tn_json_no_item_array(h, "tracks");
		if (source) {
			gint64 count = json_array_get_length(source);
			json_object_set_int_member(target, "offset", 0);
			json_object_set_int_member(target, "limit", count);
			json_object_set_int_member(target, "total", count);
		}
		// Cleared because in a search for all kinds the handle goes through several sections, and
		// an offset from an earlier one would shift the indexes.
		h->offset = 0;
	} else {
		source = _tn_json_get_array(page, "items");
		if (!source)
			return _tn_json_no_item_array(h, "items");
		gint64 offset = 0, limit = 0;
		_tn_json_copy_page_numbers(page, target, &offset, &limit);
		h->offset = (int32_t)offset;
	}
	// source can be NULL here for an artist without top tracks. _tn_json_item_array_parse takes
	// that as no elements, so "items" is written as an empty array and the paging numbers stay
	// out.
	JsonArray *items = json_array_new();
	_tn_json_item_array_parse(h, source, items, false);
	json_object_set_array_member(target, "items", items);
	// A search section is a target of its own and must not become the page's item list.
	if (target == h->output)
		h->items = items;
	return 0;
}

/* The "timestamp" parameter of the URL's query, or NULL. */
static char *_tn_json_timestamp_from_href(const char *href)
{
	const char *query = href ? strchr(href, '?') : NULL;
	if (!query)
		return NULL;
	// "?limit=5&timestamp=T1&x=2" gives "T1". The first match ends the loop, a "timestamp" without
	// "=" gives an empty text, and the value is taken as it stands, without percent-decoding.
	char **params = g_strsplit(query + 1, "&", -1);
	char *value = NULL;
	for (char **p = params; *p && !value; p++) {
		char *eq = strchr(*p, '=');
		size_t name_len = eq ? (size_t)(eq - *p) : strlen(*p);
		if (name_len == strlen("timestamp") && strncmp(*p, "timestamp", name_len) == 0)
			value = g_strdup(eq ? eq + 1 : "");
	}
	g_strfreev(params);
	return value;
}

static const char *_tn_json_view_context_uri(JsonObject *view)
{
	// A raw view reply holds the context URI as the first element of an array in "custom_fields".
	// A missing level anywhere on the way ends in NULL.
	JsonArray *uris = _tn_json_get_array(_tn_json_get_object(view, "custom_fields"), "context_uri");
	if (!uris || json_array_get_length(uris) == 0)
		return NULL;
	JsonNode *first = json_array_get_element(uris, 0);
	if (JSON_NODE_HOLDS_VALUE(first) && json_node_get_value_type(first) == G_TYPE_STRING)
		return json_node_get_string(first);
	return NULL;
}

// Views keep their paging numbers and items in "content", not at the top. Id, rendering and
// context URI may be missing; a missing content object or item array fails the parse.
static int _tn_json_list_parse_view(tn_json_h *h, JsonObject *reply)
{
	_tn_json_copy_string_if_present(reply, h->output, "id");
	_tn_json_copy_string_if_present(reply, h->output, "rendering");
	const char *context = _tn_json_view_context_uri(reply);
	if (context)
		json_object_set_string_member(h->output, "context_uri", context);
	JsonObject *content = _tn_json_get_object(reply, "content");
	JsonArray *entries = _tn_json_get_array(content, "items");
	if (!content || !entries) {
		if (content)
			_tn_json_no_item_array(h, "items");
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	// Written flat into the page, where tn_json_get_etag_from_file finds it again.
	char *timestamp = _tn_json_timestamp_from_href(_tn_json_get_string(content, "href"));
	if (timestamp)
		json_object_set_string_member(h->output, "timestamp", timestamp);
	g_free(timestamp);
	gint64 offset = 0, limit = 0;
	_tn_json_copy_page_numbers(content, h->output, &offset, &limit);
	h->offset = (int32_t)offset;
	h->limit = (int32_t)limit;
	h->items = json_array_new();
	_tn_json_item_array_parse(h, entries, h->items, true);
	json_object_set_array_member(h->output, "items", h->items);
	return 0;
}

/* The path of the reply's "href" (or the request URI) under the Web API
 * base address, when the caller gave no endpoint. */
static void _tn_json_get_web_api_endpoint(tn_json_h *h, JsonObject *reply)
{
	// An endpoint already there wins. One found below stays on the handle, so a later parse of the
	// same handle uses it too.
	if (h->endpoint)
		return;
	const char *from = _tn_json_get_string(reply, "href");
	if (!from)
		from = h->request_uri;
	char *base = _tn_json_web_api_base();
	if (from && base && *base) {
		// The part between the base and the query is the endpoint: base plus
		// "/v1/me/albums?limit=5" gives "/v1/me/albums". An address equal to the base or outside
		// it leaves the endpoint NULL, and then no endpoint rule applies.
		size_t cut = strcspn(from, "?");
		size_t base_len = strlen(base);
		if (cut > base_len && strncmp(from, base, base_len) == 0)
			h->endpoint = g_strndup(from + base_len, cut - base_len);
	}
	free(base);
}

/* The non-empty segments of a path ("/v1/a/b": "v1", "a", "b"). */
static GPtrArray *_tn_json_path_segments(const char *path)
{
	GPtrArray *segments = g_ptr_array_new_with_free_func(g_free);
	char **parts = g_strsplit(path ? path : "", "/", -1);
	for (char **p = parts; *p; p++)
		if (**p)
			g_ptr_array_add(segments, g_strdup(*p));
	g_strfreev(parts);
	return segments;
}

/* The object that holds the page's paging numbers and items; NULL when the
 * reply lacks it. */
static JsonObject *_tn_json_http_page_object(tn_json_h *h, JsonObject *reply)
{
	// The exact endpoints are tested first, as "/v1/browse/categories" is also the start of the
	// category paths handled by the substring test below.
	if (_tn_json_endpoint_is(h, "/v1/browse/categories"))
		return _tn_json_get_object(reply, "categories");
	if (_tn_json_endpoint_is(h, "/v1/browse/new-releases"))
		return _tn_json_get_object(reply, "albums");
	if (_tn_json_endpoint_is(h, "/v1/browse/featured-playlists"))
		return _tn_json_get_object(reply, "playlists");
	if (_tn_json_endpoint_has(h, "/v1/shows"))
		return reply;
	GPtrArray *seg = _tn_json_path_segments(h->endpoint);
	JsonObject *page = NULL;
	// Tells two cases of a NULL page apart. When a rule chose a member that the reply lacks, NULL
	// is returned and the parse fails; when no rule fits, chosen is false and the reply itself is
	// the page.
	bool chosen = true;
	if (_tn_json_endpoint_has(h, "/v1/browse/categories")) {
		// "/v1/browse/categories/rock/playlists" has five segments, and the fifth names the member
		// to read, "playlists". With four or fewer the reply itself is the page.
		page = seg->len > 4 ? _tn_json_get_object(reply, (const char *)seg->pdata[4]) : reply;
	} else if (h->list_type == TN_JSON_LIST_TYPE_SEARCH_ONE && h->request_uri) {
		// The fourth part is the kind in the singular: "a:b:type:track" reads the member "tracks".
		// This is the form the section "href" of a search for all kinds has when its request URI
		// has two parts. Any other number of parts takes the reply itself.
		char **parts = g_strsplit(h->request_uri, ":", -1);
		if (g_strv_length(parts) == 4) {
			char *member = g_strdup_printf("%ss", parts[3]);
			page = _tn_json_get_object(reply, member);
			g_free(member);
		} else {
			page = reply;
		}
		g_strfreev(parts);
	} else if (seg->len == 5 && strcmp((const char *)seg->pdata[1], "users") == 0 &&
		   strcmp((const char *)seg->pdata[3], "playlists") == 0) {
		page = _tn_json_get_object(reply, "tracks");
	} else if (seg->len == 3 && strcmp((const char *)seg->pdata[1], "albums") == 0) {
		page = _tn_json_get_object(reply, "tracks");
		// Has to be set before the items are parsed, as the tracks in this reply take their images
		// from it.
		h->default_images = _tn_json_get_array(reply, "images");
	} else {
		chosen = false;
	}
	g_ptr_array_free(seg, TRUE);
	return chosen ? page : reply;
}

// Each plural is the member name both in the reply and in the output. Dropping its last letter
// gives the singular used in the section's address.
static const char *const tn_json_search_kinds[] = {"tracks", "artists", "albums", "playlists"};

// The endpoint is settled first, because the choice of the page object and of the item rules
// depends on it. Views and searches for all kinds leave early; other replies go through a single
// page object.
static int _tn_json_list_analyze_http(tn_json_h *h, JsonObject *reply)
{
	json_object_set_string_member(h->output, "protocol", "http");
	_tn_json_set_string_or_null(h->output, "request_uri", h->request_uri);
	_tn_json_get_web_api_endpoint(h, reply);
	_tn_json_copy_string_if_present(reply, h->output, "message");
	_tn_json_copy_string_if_present(reply, h->output, "type");

	const char *type = _tn_json_get_string(reply, "type");
	if (type && strcmp(type, "view") == 0)
		return _tn_json_list_parse_view(h, reply);

	if (h->list_type == TN_JSON_LIST_TYPE_SEARCH_ALL) {
		for (const char *kind : tn_json_search_kinds) {
			JsonObject *section = json_object_new();
			char *singular = g_strndup(kind, strlen(kind) - 1);
			// The section's address asks for that kind alone: request URI "a:b" and kind "tracks"
			// give "a:b:type:track".
			char *href = g_strdup_printf("%s:type:%s", h->request_uri ? h->request_uri : "", singular);
			json_object_set_string_member(section, "href", href);
			g_free(href);
			g_free(singular);
			// The output takes ownership here, before the section is filled, so a section without
			// items stays in the page with just its "href" and needs no release. A missing section
			// does not fail the parse.
			json_object_set_object_member(h->output, kind, section);
			/* A section without its items is one the reply lacks. */
			JsonObject *page = _tn_json_get_object(reply, kind);
			if (!page || _tn_json_list_parse_items(h, page, section) != 0)
				TNS_LOGW("no section [%s]", kind);
		}
		return 0;
	}

	JsonObject *page = _tn_json_http_page_object(h, reply);
	// Set before the items are parsed, since each of them copies it.
	if (_tn_json_endpoint_is(h, TN_JSON_TOPLISTS_ENDPOINT))
		h->source_type = "toplist";
	if (!page || _tn_json_list_parse_items(h, page, h->output) != 0) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	return 0;
}

/* ---- the writer ----------------------------------------------------------- */

static JsonParser *_tn_json_load(const char *data, long length)
{
	JsonParser *parser = json_parser_new();
	GError *error = NULL;
	if (!tqc_common_json_load(parser, data, length, &error)) {
		TNS_LOGE("json_parser_load_from_data() .. [%s]", error ? error->message : "");
		g_clear_error(&error);
		g_object_unref(parser);
		return NULL;
	}
	return parser;
}

// Parses the text at once, so malformed JSON fails here and *out is left untouched. The text is
// not needed after the call. A handle that is returned must go to tn_json_destroy.
int tn_json_new(int protocol, const char *data, long length, tn_json_h **out)
{
	if (!data || !out) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	JsonParser *parser = _tn_json_load(data, length);
	if (!parser)
		return -1;
	tn_json_h *h = g_new0(tn_json_h, 1);
	h->protocol = protocol;
	h->reply = parser;
	*out = h;
	return 0;
}

int tn_json_list_set_type(tn_json_h *h, int list_type, const char *uri)
{
	if (!h)
		return -1;
	h->list_type = list_type;
	g_free(h->request_uri);
	// The query is cut off: "a/b?x=1" is kept as "a/b". A NULL uri clears the old one.
	h->request_uri = uri ? g_strndup(uri, strcspn(uri, "?")) : NULL;
	return 0;
}

int tn_json_list_set_endpoint(tn_json_h *h, const char *endpoint)
{
	if (!h)
		return -1;
	g_free(h->endpoint);
	// NULL clears the endpoint, and the next HTTP parse then derives it from the reply or the
	// request URI.
	h->endpoint = g_strdup(endpoint);
	return 0;
}

int tn_json_list_set_etag(tn_json_h *h, const char *etag)
{
	if (!h)
		return -1;
	g_free(h->etag);
	h->etag = g_strdup(etag);
	return 0;
}

// May be called again on the same handle: the old output is dropped and everything derived from it
// is reset, while the settings stay. After a failure output exists but may be incomplete, so the
// return value has to be checked before saving.
int tn_json_list_parse(tn_json_h *h)
{
	JsonNode *root = h && h->reply ? json_parser_get_root(h->reply) : NULL;
	if (!root || !JSON_NODE_HOLDS_OBJECT(root)) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	if (h->output)
		json_object_unref(h->output);
	h->output = json_object_new();
	// The old array went with the old output, and this pointer must not outlive it.
	h->items = NULL;
	h->default_images = NULL;
	h->source_type = NULL;
	h->offset = 0;
	h->limit = 0;
	// Any protocol value other than HTTP is handled as a phone reply.
	if (h->protocol == TN_JSON_PROTOCOL_HTTP)
		return _tn_json_list_analyze_http(h, json_node_get_object(root));
	return _tn_json_list_analyze_iap(h, json_node_get_object(root));
}

/* "offset", "limit" and "total" of a page, each out only when present. */
static void _tn_json_read_page_numbers(JsonObject *page, int *offset, int *limit, int *total)
{
	// Outputs whose member is absent keep the caller's value, so callers set defaults beforehand.
	// A NULL pointer means that number is not wanted.
	gint64 v = 0;
	if (offset && _tn_json_get_int(page, "offset", &v))
		*offset = (int)v;
	if (limit && _tn_json_get_int(page, "limit", &v))
		*limit = (int)v;
	if (total && _tn_json_get_int(page, "total", &v))
		*total = (int)v;
}

// Reads the numbers from the converted page, so it fails before the first tn_json_list_parse.
// Success does not mean that all three were present.
int tn_json_list_get_page_info(tn_json_h *h, int *offset, int *limit, int *total)
{
	if (!h || !h->output)
		return -1;
	_tn_json_read_page_numbers(h->output, offset, limit, total);
	return 0;
}

int tn_json_save_to_file(tn_json_h *h, const char *path)
{
	if (!h || !h->output || !path)
		return -1;
	// Stored inside the page, so that tn_json_get_etag_from_file can later return it from the
	// file.
	if (h->etag)
		json_object_set_string_member(h->output, "etag", h->etag);
	JsonNode *root = json_node_new(JSON_NODE_OBJECT);
	// The node takes a reference of its own, so releasing it below leaves h->output usable and the
	// page can be saved again.
	json_node_set_object(root, h->output);
	JsonGenerator *gen = json_generator_new();
	json_generator_set_root(gen, root);
	GError *error = NULL;
	int ret = 0;
	/* json_generator_to_file writes a temporary file and renames it. */
	if (!json_generator_to_file(gen, path, &error)) {
		TNS_LOGE("json_generator_to_file() ... [%s][%s]", error ? error->message : "", path);
		g_clear_error(&error);
		ret = -1;
	}
	g_object_unref(gen);
	json_node_unref(root);
	return ret;
}

// NULL is accepted. Output and reply are tested first because their unref calls do not take NULL,
// while g_free does.
void tn_json_destroy(tn_json_h *h)
{
	if (!h)
		return;
	if (h->output)
		json_object_unref(h->output);
	if (h->reply)
		g_object_unref(h->reply);
	g_free(h->request_uri);
	g_free(h->endpoint);
	g_free(h->etag);
	g_free(h);
}

char *tn_json_array_to_text(JsonArray *array)
{
	JsonNode *root = json_node_new(JSON_NODE_ARRAY);
	// Takes over the caller's reference: the array is released with the node and must not be used
	// after the call. The text returned is released with g_free.
	json_node_take_array(root, array);
	JsonGenerator *gen = json_generator_new();
	json_generator_set_root(gen, root);
	char *text = json_generator_to_data(gen, NULL);
	g_object_unref(gen);
	json_node_unref(root);
	return text;
}

/* ---- readers ------------------------------------------------------------- */

/* The parsed document of a page file, or NULL (logged). */
static JsonParser *_tn_json_load_file(const char *path)
{
	gchar *contents = NULL;
	gsize length = 0;
	GError *error = NULL;
	if (!path || !g_file_get_contents(path, &contents, &length, &error)) {
		TNS_LOGE("json_parser_load_from_data() .. [%s]", error ? error->message : "no path");
		g_clear_error(&error);
		return NULL;
	}
	// The parser keeps nothing of the raw text, which can be freed right away. Its result is
	// passed on as it is, NULL for malformed JSON.
	JsonParser *parser = _tn_json_load(contents, (long)length);
	g_free(contents);
	return parser;
}

/* The root object of a parsed document, or NULL (logs "json error"). */
static JsonObject *_tn_json_root_object(JsonParser *parser)
{
	JsonNode *root = parser ? json_parser_get_root(parser) : NULL;
	if (!root || !JSON_NODE_HOLDS_OBJECT(root)) {
		TNS_LOGE("json error");
		return NULL;
	}
	return json_node_get_object(root);
}

/* What read gives for the root object of a page file; -1 when the file
 * does not load or holds no object (logged). */
template <class Read>
static int _tn_json_read_file_root(const char *path, Read read)
{
	// The document is dropped as soon as read returns, so read has to copy any text it hands out,
	// as _tn_json_copy_out does.
	JsonParser *parser = _tn_json_load_file(path);
	JsonObject *root = parser ? _tn_json_root_object(parser) : NULL;
	int ret = root ? read(root) : -1;
	if (parser)
		g_object_unref(parser);
	return ret;
}

int tn_json_get_page_info_from_file(const char *path, int *offset, int *limit, int *total)
{
	// Returns 0 for any file with a root object, even one without paging numbers; absent ones
	// leave the caller's values as they were.
	return _tn_json_read_file_root(path, [&](JsonObject *root) {
		_tn_json_read_page_numbers(root, offset, limit, total);
		return 0;
	});
}

int tn_json_get_etag_from_file(const char *path, char **etag, char **timestamp)
{
	if (!path || (!etag && !timestamp)) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	// A page without an etag or timestamp is no error: the call returns 0 and leaves that output
	// unset, so callers start with NULL. Texts that are set are released with g_free.
	return _tn_json_read_file_root(path, [&](JsonObject *root) {
		_tn_json_copy_out(etag, _tn_json_get_string(root, "etag"));
		_tn_json_copy_out(timestamp, _tn_json_get_string(root, "timestamp"));
		return 0;
	});
}

int tn_json_check_uri_from_items(const char *path, const char *uri, int *found)
{
	// Cleared before the checks, so *found is 0 after a failure as well and never holds an old
	// value.
	if (found)
		*found = 0;
	if (!path || !uri || !found) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	return _tn_json_read_file_root(path, [&](JsonObject *root) {
		JsonArray *items = _tn_json_get_array(root, "items");
		guint n = items ? json_array_get_length(items) : 0;
		// Stops at the first match. The comparison is exact, and a page without "items" simply
		// finds nothing and returns 0.
		for (guint i = 0; i < n && !*found; i++) {
			JsonNode *e = json_array_get_element(items, i);
			const char *item_uri =
				JSON_NODE_HOLDS_OBJECT(e) ? _tn_json_get_string(json_node_get_object(e), "uri") : NULL;
			if (item_uri && strcmp(item_uri, uri) == 0)
				*found = 1;
		}
		return 0;
	});
}

/* id and context URI of a view root; -1 for any other root. */
static int _tn_json_view_ids(JsonObject *root, bool page, char **id, char **context_uri)
{
	// page tells where the context URI lies: a saved page has it flat in "context_uri", as
	// _tn_json_list_parse_view wrote it, while a raw reply still has it under "custom_fields". For
	// a view that lacks either text the result is still 0 and that output is left alone.
	const char *type = _tn_json_get_string(root, "type");
	if (!type || strcmp(type, "view") != 0)
		return -1;
	_tn_json_copy_out(id, _tn_json_get_string(root, "id"));
	_tn_json_copy_out(context_uri,
			  page ? _tn_json_get_string(root, "context_uri") : _tn_json_view_context_uri(root));
	return 0;
}

int tn_json_get_view_context_uri_from_file(const char *path, char **id, char **context_uri)
{
	if (!path || (!id && !context_uri)) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	return _tn_json_read_file_root(
		path, [&](JsonObject *root) { return _tn_json_view_ids(root, true, id, context_uri); });
}

// The same answer as the file reader above, taken from a raw view reply before it is converted.
// Both outputs are copies and outlive the parser.
int tn_json_get_view_context_uri_from_view_json_data(const char *data, long length, char **id,
						     char **context_uri)
{
	if (!data || (!id && !context_uri)) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	JsonParser *parser = _tn_json_load(data, length);
	if (!parser)
		return -1;
	JsonObject *root = _tn_json_root_object(parser);
	int ret = root ? _tn_json_view_ids(root, false, id, context_uri) : -1;
	g_object_unref(parser);
	return ret;
}

// Reads one boolean from a reply that is a bare array: index 1 of [true, false] gives false. An
// index past the end, an element of another type or a root that is no array returns -1 and leaves
// *value as it was.
int tn_json_get_result_from_array(const char *data, long length, int index, bool *value)
{
	if (!data || !value || index < 0) {
		TNS_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	JsonParser *parser = _tn_json_load(data, length);
	if (!parser)
		return -1;
	JsonNode *root = json_parser_get_root(parser);
	JsonArray *array = root && JSON_NODE_HOLDS_ARRAY(root) ? json_node_get_array(root) : NULL;
	// The cast is sound because negative indexes were refused above.
	JsonNode *e = array && (guint)index < json_array_get_length(array) ? json_array_get_element(array, (guint)index) : NULL;
	int ret = -1;
	if (e && JSON_NODE_HOLDS_VALUE(e) && json_node_get_value_type(e) == G_TYPE_BOOLEAN) {
		*value = json_node_get_boolean(e);
		ret = 0;
	} else {
		TNS_LOGE("json error");
	}
	g_object_unref(parser);
	return ret;
}
