/*
 * Turns a JSON page, from a file or from memory, into item objects. A load must succeed first: it
 * leaves the tree in parser, with root and rootObject pointing into it, and the list getters then
 * walk that tree and append items to the caller's page or vector. The tree belongs to the parser
 * and goes with the next parse or the destructor, while the items hold copies of their texts and
 * outlive it. A missing or wrongly typed member is logged and read as empty, 0 or false, so an
 * incomplete entry still becomes an item.
 */
#include "JsonParser.h"

#include <app_common.h>
#include <glib.h>
#include <json-glib/json-glib.h>
#include <tqc-common-json.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#define TNUI_LOG_FILE "JsonParser"
#include "../data/TnUiLog.h"

namespace Contents {

namespace {

/* The longest text after "tunelox:" a radio name is made from. */
constexpr size_t RADIO_ID_MAX = 4095;

const char *const SEARCH_CATEGORIES[] = {"tracks", "artists", "albums", "playlists"};
// Paired by index with SEARCH_CATEGORIES, so the two arrays must keep the same order and length.
const int SEARCH_CATEGORY_TYPES[] = {ItemInfo::TYPE_TRACK, ItemInfo::TYPE_ARTIST, ItemInfo::TYPE_ALBUM,
				     ItemInfo::TYPE_PLAYLIST};

struct TypeName {
	const char *text;
	int type;
};
// Compared as whole, case-sensitive texts. A type that is not listed leaves the item's code at
// TYPE_NONE, though its text is still kept in typeName.
const TypeName TYPE_NAMES[] = {
	{"track", ItemInfo::TYPE_TRACK}, {"artist", ItemInfo::TYPE_ARTIST}, {"album", ItemInfo::TYPE_ALBUM},
	{"playlist", ItemInfo::TYPE_PLAYLIST}, {"folder", ItemInfo::TYPE_FOLDER}, {"link", ItemInfo::TYPE_LINK},
	{"show", ItemInfo::TYPE_SHOW}, {"episode", ItemInfo::TYPE_EPISODE},
};

/* Ids of entries without a type tell their kind; the first match wins. */
const TypeName ID_TYPES[] = {
	{"playlist/tunelox", ItemInfo::TYPE_PLAYLIST}, {"album/tunelox", ItemInfo::TYPE_ALBUM},
	{"albums/tunelox", ItemInfo::TYPE_ALBUM}, {"artist/tunelox", ItemInfo::TYPE_ARTIST},
	{"radio/tunelox", ItemInfo::TYPE_RADIO},
};

int _json_rendering_code(const char *text)
{
	if (!text)
		return ListItemInfo::RENDERING_NONE;
	if (g_ascii_strcasecmp(text, "LIST") == 0)
		return ListItemInfo::RENDERING_LIST;
	if (g_ascii_strcasecmp(text, "CAROUSEL") == 0)
		return ListItemInfo::RENDERING_CAROUSEL;
	if (g_ascii_strcasecmp(text, "GRID") == 0)
		return ListItemInfo::RENDERING_GRID;
	return ListItemInfo::RENDERING_NONE;
}

/* The low 32 bits, as the page's fields hold them. */
int _json_int32(long long value)
{
	// Going through unsigned types makes dropping the high bits well defined: 4294967297 becomes 1
	// and 4294967295 becomes -1.
	return (int)(int32_t)(uint32_t)(unsigned long long)value;
}

/* image_rel names a file inside the resources: a relative path without
 * "." or ".." components. Walked in place, not split: a damaged file's may
 * hold hundreds of thousands of components. */
bool _json_image_rel_ok(const char *rel)
{
	if (!*rel || rel[0] == '/')
		return false;
	for (const char *part = rel;;) {
		// n is the length of the current component. Comparing just n characters with ".." matches
		// "." when n is 1 and ".." when n is 2, so "img/../a.png" is refused at its second
		// component while "a..b" passes. Empty components, as in "a//b", are let through.
		size_t n = strcspn(part, "/");
		if ((n == 1 || n == 2) && strncmp(part, "..", n) == 0)
			return false;
		if (!part[n])
			return true;
		part += n + 1;
	}
}

/* <resource folder>/<rel>, or null without a resource folder. */
char *_json_resource_file(const char *rel)
{
	char *res = app_get_resource_path();
	if (!res)
		return nullptr;
	size_t n = strlen(res);
	// Trailing slashes are cut so that the join adds exactly one: "/res/" and "a.png" give
	// "/res/a.png". A bare "/" shrinks to an empty text and still gives "/a.png".
	while (n > 0 && res[n - 1] == '/')
		res[--n] = '\0';
	char *path = g_strdup_printf("%s/%s", res, rel);
	free(res);
	return path;
}

/* The member name of obj when it is a plain value of the given type, for
 * an out-parameter that is set; null (logged) otherwise. */
JsonNode *_json_typed_member(JsonObject *obj, const char *name, const void *out, GType type, const char *what)
{
	if (!out) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return nullptr;
	}
	JsonNode *node = obj ? json_object_get_member(obj, name) : nullptr;
	if (!node || JSON_NODE_HOLDS_NULL(node)) {
		TNUI_LOGW("No such memeber [%s]", name);
		return nullptr;
	}
	if (!JSON_NODE_HOLDS_VALUE(node)) {
		TNUI_LOGW("Node is not value type.. type[%d]", (int)json_node_get_node_type(node));
		return nullptr;
	}
	// Types are not converted: a number written as the text "5" is refused when an integer is
	// wanted.
	if (json_node_get_value_type(node) != type) {
		TNUI_LOGW("node does not has %s", what);
		return nullptr;
	}
	return node;
}

/* Hands each object of the array node (the member name of its owner) to
 * take, in order; elements that are no objects are skipped (logged). */
void _json_each_object(JsonNode *node, const char *name, const std::function<void(JsonObject *)> &take)
{
	if (!JSON_NODE_HOLDS_ARRAY(node)) {
		TNUI_LOGW("Node is not array type.. type[%d]", (int)json_node_get_node_type(node));
		return;
	}
	JsonArray *array = json_node_get_array(node);
	guint len = json_array_get_length(array);
	// An empty array is only logged; the callers still count it as read.
	if (len == 0) {
		TNUI_LOGE("node %s is empty array, array_len=%d. plz check tunelox rsp.", name ? name : "", (int)len);
		return;
	}
	for (guint i = 0; i < len; i++) {
		JsonNode *element = json_array_get_element(array, i);
		if (!element || !JSON_NODE_HOLDS_OBJECT(element)) {
			TNUI_LOGE("obj is NULL!!!");
			continue;
		}
		take(json_node_get_object(element));
	}
}

/* The member name of obj, or null (logged) when it is absent. */
JsonNode *_json_member(JsonObject *obj, const char *name)
{
	JsonNode *node = obj ? json_object_get_member(obj, name) : nullptr;
	if (!node)
		TNUI_LOGW("No such memeber [%s]", name);
	return node;
}

} // namespace

JsonParser::~JsonParser()
{
	// root and rootObject need no release of their own, since they point into the parser's tree.
	if (parser) {
		g_object_unref(parser);
		parser = nullptr;
	}
}

bool JsonParser::load(const char *path)
{
	if (!path) {
		TNUI_LOGE("input parameter error!!!");
		return false;
	}
	struct stat st;
	// Checked before opening, so that a folder or a pipe is turned away without a read that could
	// fail late or block.
	if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
		TNUI_LOGE("error != NULL!!!");
		TNUI_LOGE("error->message : [%s]", "no such file");
		return false;
	}
	// Testing the size here avoids pulling an oversized file into memory just to refuse it.
	if ((unsigned long long)st.st_size > MAX_FILE_SIZE) {
		TNUI_LOGE("error != NULL!!!");
		TNUI_LOGE("error->message : [%s]", "file too large");
		return false;
	}
	gchar *data = nullptr;
	gsize size = 0;
	GError *error = nullptr;
	if (!g_file_get_contents(path, &data, &size, &error)) {
		TNUI_LOGE("error != NULL!!!");
		TNUI_LOGE("error->message : [%s]", error ? error->message : "");
		g_clear_error(&error);
		return false;
	}
	/* The file may have grown since stat. */
	bool ok = size <= MAX_FILE_SIZE && __loadData(data, size);
	if (size > MAX_FILE_SIZE) {
		TNUI_LOGE("error != NULL!!!");
		TNUI_LOGE("error->message : [%s]", "file too large");
	}
	g_free(data);
	return ok;
}

bool JsonParser::load(const char *buffer, size_t size)
{
	if (!buffer || size == 0) {
		TNUI_LOGE("input parameter error!!! pBuffer : [%s], nSize : [%d]", buffer ? "set" : "(null)", (int)size);
		return false;
	}
	if (size > MAX_FILE_SIZE) {
		TNUI_LOGE("error != NULL!!!");
		TNUI_LOGE("error->message : [%s]", "text too large");
		return false;
	}
	return __loadData(buffer, size);
}

bool JsonParser::__loadData(const char *data, size_t size)
{
	// The old tree goes before the new text is parsed, so a text that fails to parse leaves no
	// page rather than the previous one. root and rootObject point into that tree and must be
	// cleared with it. A load refused earlier, for a missing file or a bad size, does not get here
	// and leaves the previous tree in place.
	if (parser) {
		g_object_unref(parser);
		parser = nullptr;
		root = nullptr;
		rootObject = nullptr;
	}
	parser = json_parser_new();
	GError *error = nullptr;
	if (!tqc_common_json_load(parser, data, (long)size, &error)) {
		TNUI_LOGE("error != NULL!!!");
		TNUI_LOGE("error->message : [%s]", error ? error->message : "");
		g_clear_error(&error);
		g_object_unref(parser);
		parser = nullptr;
		return false;
	}
	// The root is borrowed from the parser, so it is not freed here and must not be used once the
	// parser is gone.
	root = json_parser_get_root(parser);
	if (!root) {
		TNUI_LOGE("*rootNode == NULL!!!");
		g_object_unref(parser);
		parser = nullptr;
		return false;
	}
	/* Every page is an object; anything else holds no page. */
	if (!JSON_NODE_HOLDS_OBJECT(root)) {
		TNUI_LOGE("root is not an object.. type[%d]", (int)json_node_get_node_type(root));
		g_object_unref(parser);
		parser = nullptr;
		root = nullptr;
		return false;
	}
	rootObject = json_node_get_object(root);
	TNUI_LOGI("rootNode,rootObj:%p,%p", (void *)root, (void *)rootObject);
	return true;
}

bool JsonParser::__getStr(JsonObject *obj, const char *name, char **out)
{
	// Cleared before any check, so callers can test or g_free the text whatever the result.
	if (out)
		*out = nullptr;
	JsonNode *node = _json_typed_member(obj, name, out, G_TYPE_STRING, "string");
	if (!node)
		return false;
	*out = g_strdup(json_node_get_string(node));
	return true;
}

/* The string member name of obj, empty when it has none. */
std::string JsonParser::__getText(JsonObject *obj, const char *name)
{
	char *text = nullptr;
	__getStr(obj, name, &text);
	std::string s = text ? text : "";
	g_free(text);
	return s;
}

bool JsonParser::__getInt(JsonObject *obj, const char *name, long long *out)
{
	// On failure *out keeps what the caller put there, so callers set their default before the
	// call.
	JsonNode *node = _json_typed_member(obj, name, out, G_TYPE_INT64, "int");
	if (!node)
		return false;
	*out = json_node_get_int(node);
	return true;
}

bool JsonParser::__getBoolean(JsonObject *obj, const char *name, bool *out)
{
	// As with integers, a failed read leaves the caller's value, which lets __parse_item pass the
	// item's own fields directly.
	JsonNode *node = _json_typed_member(obj, name, out, G_TYPE_BOOLEAN, "boolean");
	if (!node)
		return false;
	*out = json_node_get_boolean(node);
	return true;
}

void JsonParser::getRootList(ListItemInfo *page)
{
	if (!page || !rootObject) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	__parse_playlist_info_array(rootObject, "items", page);
}

/* Whether the paging numbers were stored. */
bool JsonParser::__parse_playlist_info_array(JsonObject *obj, const char *name, ListItemInfo *page)
{
	JsonNode *node = name ? (obj ? json_object_get_member(obj, name) : nullptr) : root;
	if (!node) {
		TNUI_LOGW("No such memeber [%s]", name ? name : "(root)");
		return false;
	}

	// A number that is absent or not an integer ends up as 0 in the page, replacing whatever an
	// earlier call stored there.
	long long total = 0, offset = 0, limit = 0;
	if (obj) {
		__getInt(obj, "total", &total);
		__getInt(obj, "offset", &offset);
		__getInt(obj, "limit", &limit);
	} else {
		TNUI_LOGE("root Obj NULL... can't get list count");
	}
	TNUI_LOGI("list total:%d, offset:%d, limit:%d,%s", _json_int32(total), _json_int32(offset), _json_int32(limit),
		  name ? name : "");
	page->total = _json_int32(total);
	page->offset = _json_int32(offset);
	page->limit = _json_int32(limit);

	// The view identity and the protocol come from the document's root, not from obj, which for a
	// search page is just one category inside it.
	__parse_view_identity(page);
	char *protocol = nullptr;
	__getStr(rootObject, "protocol", &protocol);
	// Worked out once here, since it holds for all entries of the array.
	bool standalone = protocol && strcmp(protocol, "http") == 0;
	g_free(protocol);

	_json_each_object(node, name, [&](JsonObject *entry) { __parse_item(entry, standalone, page); });
	return true;
}

/* The identity of a server view page ("http" page of root type "view"). */
void JsonParser::__parse_view_identity(ListItemInfo *page)
{
	char *protocol = nullptr, *type = nullptr;
	__getStr(rootObject, "protocol", &protocol);
	bool view = false;
	if (protocol && strcmp(protocol, "http") == 0) {
		// The type is looked up only after the protocol has matched; otherwise it stays null,
		// which g_free accepts.
		__getStr(rootObject, "type", &type);
		view = type && strcmp(type, "view") == 0;
	}
	g_free(protocol);
	g_free(type);
	if (!view)
		return;
	char *id = nullptr, *rendering = nullptr, *context = nullptr;
	__getStr(rootObject, "id", &id);
	__getStr(rootObject, "rendering", &rendering);
	__getStr(rootObject, "context_uri", &context);
	TNUI_LOGI("VIEW [id:%s, rendering:%s, context_uri:%s]", id ? id : "", rendering ? rendering : "",
		  context ? context : "");
	// A missing id or context clears the page's text, whereas a missing rendering leaves the
	// page's value as it was.
	page->setViewId(id);
	page->setContextUri(context);
	if (rendering)
		page->setRendering(_json_rendering_code(rendering));
	g_free(id);
	g_free(rendering);
	g_free(context);
}

void JsonParser::__parse_item(JsonObject *entry, bool standalone, ListItemInfo *page)
{
	// The item belongs to this method until the append at the end. There is no return in between,
	// and an early one added later would have to delete it.
	GroupListInfo *item = new GroupListInfo();
	long long index = 0;
	__getInt(entry, "index", &index);
	item->index = _json_int32(index);

	char *text = nullptr;
	__getStr(entry, "id", &text);
	item->setId(text);
	// Done for each entry before its type is known; the name matters only if the type turns out to
	// be TYPE_RADIO, because getSubTitle looks at it only then.
	__setRadioType(item, text);
	char *id = text;

	char *type = nullptr;
	// A stated type decides even when it is unknown; the id is consulted only when there is no
	// type text at all, which is why id is freed after this block.
	if (__getStr(entry, "type", &type)) {
		for (const TypeName &t : TYPE_NAMES)
			if (strcmp(type, t.text) == 0)
				item->type = t.type;
		item->typeName = type;
	} else {
		__setType(item, id);
	}
	g_free(id);

	// The temporary string lives until the end of the statement, long enough for the setter to
	// copy it.
	item->setSubTitle(__getText(entry, "subtitle").c_str());
	item->setUri(__getText(entry, "uri").c_str());
	item->setDescription(__getText(entry, "description").c_str());

	/* A Web API page opens an entry by its URI, except shows and episodes,
	 * which open by their Web API address; other pages always by href. */
	bool byHref = !standalone || (type && (strcmp(type, "show") == 0 || strcmp(type, "episode") == 0));
	item->setUrl(__getText(entry, byHref ? "href" : "uri").c_str());
	// Freed only now because the choice between href and uri above still compares it.
	g_free(type);
	item->setTitle(__getText(entry, "title").c_str());

	char *rel = nullptr;
	// A refused path is reset to null so that the entry falls back to image_id, as if image_rel
	// were absent.
	if (__getStr(entry, "image_rel", &rel) && !_json_image_rel_ok(rel)) {
		TNUI_LOGE("image_rel [%s] refused: not a file inside the resources", rel);
		g_free(rel);
		rel = nullptr;
	}
	if (rel) {
		// Without a resource folder this is null and the image address is stored empty; image_id
		// is not tried in that case.
		text = _json_resource_file(rel);
		item->setImageUrl(text);
		g_free(text);
		g_free(rel);
	} else {
		item->setImageUrl(__getText(entry, "image_id").c_str());
	}

	__getBoolean(entry, "playable", &item->playable);
	__getBoolean(entry, "has_children", &item->hasChildren);
	// text may still hold a pointer freed above. __getStr resets it first, so the g_free below
	// gets either a fresh copy or null.
	if (__getStr(entry, "source_type", &text))
		item->sourceType = text;
	g_free(text);
	page->append(item);
}

void JsonParser::__setType(ItemInfo *item, const char *id)
{
	if (!item) {
		TNUI_LOGE("input param NULL");
		return;
	}
	if (!dynamic_cast<GroupListInfo *>(item)) {
		TNUI_LOGE("input item NULL");
		return;
	}
	if (!id) {
		TNUI_LOGE("input id NULL");
		return;
	}
	// The pattern may sit anywhere in the id: "x/radio/tunelox:artist:7" contains "radio/tunelox"
	// and gives TYPE_RADIO. Without a match the item's type is left as it is.
	for (const TypeName &t : ID_TYPES) {
		if (strstr(id, t.text)) {
			item->type = t.type;
			return;
		}
	}
	TNUI_LOGE("unknown json track type");
}

void JsonParser::__setRadioType(ItemInfo *item, const char *id)
{
	GroupListInfo *group = dynamic_cast<GroupListInfo *>(item);
	if (!item) {
		TNUI_LOGE("input param NULL");
		return;
	}
	if (!group) {
		TNUI_LOGE("input item NULL");
		return;
	}
	if (!id) {
		TNUI_LOGE("input id NULL");
		group->setRadioName(nullptr);
		return;
	}
	// Takes the word between "tunelox:" and the next colon. For "radio/tunelox:artist:7" the rest
	// is "artist:7", the colon is at 6, and the name becomes "Artist Radio". An id without the
	// prefix or without a second colon gets an empty name.
	const char *after = strstr(id, "tunelox:");
	if (!after) {
		group->setRadioName(nullptr);
		return;
	}
	// strnlen stops at the limit, so a very long id is neither scanned nor copied to its end; a
	// colon beyond the limit counts as absent.
	std::string kind(after + strlen("tunelox:"), strnlen(after + strlen("tunelox:"), RADIO_ID_MAX));
	size_t colon = kind.find(':');
	if (colon == std::string::npos) {
		group->setRadioName(nullptr);
		return;
	}
	kind.resize(colon);
	// Two colons in a row leave no first letter to raise.
	if (!kind.empty())
		kind[0] = g_ascii_toupper(kind[0]);
	group->setRadioName((kind + " Radio").c_str());
}

bool JsonParser::__parse_search_info_array(JsonObject *rootObj, const char *name, ListItemInfo *page)
{
	JsonNode *node = _json_member(rootObj, name);
	if (!node)
		return false;
	TNUI_LOGI("name = %s", name);
	if (!JSON_NODE_HOLDS_OBJECT(node)) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return false;
	}
	// True here tells the search reader that the page's numbers now belong to this category; false
	// means they are still those of an earlier one.
	return __parse_playlist_info_array(json_node_get_object(node), "items", page);
}

int JsonParser::getRootSearchList(ListItemInfo *page)
{
	if (!page || !rootObject) {
		TNUI_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	/* Wide enough that no file's numbers can overflow it. */
	long long sum = 0;
	for (size_t i = 0; i < G_N_ELEMENTS(SEARCH_CATEGORIES); i++) {
		int total = 0;
		/* A category read counts its own numbers, never those a
		 * category before it left in the page. */
		if (__parse_search_info_array(rootObject, SEARCH_CATEGORIES[i], page)) {
			total = page->total;
			// A category adds no more than its limit: totals of 50 and 3 with limits of 20 add 20
			// and 3, making 23, while the type counters keep the full 50 and 3.
			sum += total < page->limit ? total : page->limit;
		}
		// Also run for a category that could not be read, so its counter is set to 0 instead of
		// keeping an old value.
		page->setTypeCount(SEARCH_CATEGORY_TYPES[i], total);
	}
	// The sum, clamped to the int range, replaces the total left by the last category read; offset
	// and limit stay as that category set them.
	page->total = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int)sum;
	TNUI_LOGI("total = %d", page->total);
	return 0;
}

void JsonParser::getTrackList(std::vector<ItemInfo *> *items, int mode)
{
	if (!items || !rootObject) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	JsonObject *list = rootObject;
	// With mode 1 the root itself holds "items"; with other modes the list sits one level down, in
	// the "tracks" object.
	if (mode != 1) {
		JsonNode *tracks = _json_member(rootObject, "tracks");
		if (!tracks)
			return;
		if (!JSON_NODE_HOLDS_OBJECT(tracks)) {
			TNUI_LOGE("INVALID PARAM RETURN");
			return;
		}
		list = json_node_get_object(tracks);
	}
	__parse_tracklist_info_array(list, "items", items);
}

bool JsonParser::__parse_tracklist_info_array(JsonObject *obj, const char *name, std::vector<ItemInfo *> *items)
{
	JsonNode *node = _json_member(obj, name);
	if (!node || !items)
		return false;
	_json_each_object(node, name, [&](JsonObject *entry) {
		// Only the address, title, subtitle and playable flag are filled in, so a track's type
		// stays TYPE_NONE here.
		TrackInfo *track = new TrackInfo();
		track->setUrl(__getText(entry, "uri").c_str());
		track->setTitle(__getText(entry, "title").c_str());
		track->setTrackSubtitle(__getText(entry, "subtitle").c_str());
		/* The phone writes this flag as a text. */
		track->playable = __getText(entry, "directly_playable") == "true";
		// The vector holds plain pointers, so whoever owns it must delete the tracks.
		items->push_back(track);
	});
	return true;
}

bool JsonParser::__parse_string_array(JsonObject *obj, const char *arrayName, const char *memberName,
				      std::vector<std::string> *out)
{
	if (!arrayName || !memberName || !out) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// A null obj means the root object.
	JsonNode *node = _json_member(obj ? obj : rootObject, arrayName);
	if (!node)
		return false;
	_json_each_object(node, arrayName, [&](JsonObject *entry) {
		char *text = nullptr;
		// Entries without this text are skipped, so out may gain fewer texts than the array has
		// elements and positions need not match. Texts already in out are kept.
		if (__getStr(entry, memberName, &text))
			out->push_back(text);
		g_free(text);
	});
	return true;
}

} // namespace Contents
