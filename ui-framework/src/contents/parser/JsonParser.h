/* Reader of one list page file written by the service: the page's paging
 * numbers, a server view's identity and one GroupListInfo per entry of its
 * "items", for an ordinary page, a view page or a search page (four
 * categories), in the standalone ("http") and companion layouts; or one
 * TrackInfo per entry of a track list.
 *
 * Make one parser per file, load it, call one page reader, delete it. A
 * file that cannot be read, is larger than MAX_FILE_SIZE, that the common
 * library's JSON loader refuses (nested too deeply for the parser's stack,
 * or holding a single-quoted string or a comment), does not parse or whose
 * root is not an object loads nothing (load gives false, logged). Counts
 * and indices from the file are stored as read, never used to size
 * anything. Any thread, one at a time per parser. */
#ifndef CONTENTS_JSON_PARSER_H
#define CONTENTS_JSON_PARSER_H

#include <stddef.h>

#include <string>
#include <vector>

#include "../data/ListItemInfo.h"

struct _JsonParser;
struct _JsonNode;
struct _JsonObject;

namespace Contents {

class JsonParser {
public:
	/* Page files are a few hundred kilobytes at most. */
	static constexpr size_t MAX_FILE_SIZE = 8 * 1024 * 1024;

	JsonParser() = default;
	~JsonParser();
	JsonParser(const JsonParser &) = delete;
	JsonParser &operator=(const JsonParser &) = delete;

	/* Loads a file, or text of size bytes held in memory. */
	bool load(const char *path);
	bool load(const char *buffer, size_t size);

	/* The root object as one page: paging numbers, view identity, items
	 * appended to page. Nothing is read before a successful load. */
	void getRootList(ListItemInfo *page);
	/* A search page: the items of "tracks", "artists", "albums" and
	 * "playlists" in that order; the type counts 1-4 are the categories'
	 * totals and the page total the sum of min(total, limit). 0, or -1
	 * for a null page or before a load. */
	int getRootSearchList(ListItemInfo *page);
	/* A track list: one TrackInfo per entry, pushed onto items (the
	 * caller's, as are the items): its "uri" as the url, "title",
	 * "subtitle" as the track's own and "directly_playable" ("true") as
	 * playable. The entries are the root's "items" in the list cache's
	 * mode 1 (the phone's layout), else the "items" of the root's
	 * "tracks". */
	void getTrackList(std::vector<ItemInfo *> *items, int mode);

	/* The text member memberName of each object of the array member
	 * arrayName of obj (null: the root object), in order, appended to
	 * out; objects without it add nothing. false when there is no such
	 * member. No page has such a list yet, so no reader above calls it. */
	bool __parse_string_array(_JsonObject *obj, const char *arrayName, const char *memberName,
				  std::vector<std::string> *out);

private:
	bool __loadData(const char *data, size_t size);
	bool __getStr(_JsonObject *obj, const char *name, char **out);
	std::string __getText(_JsonObject *obj, const char *name);
	bool __getInt(_JsonObject *obj, const char *name, long long *out);
	bool __getBoolean(_JsonObject *obj, const char *name, bool *out);
	bool __parse_playlist_info_array(_JsonObject *obj, const char *name, ListItemInfo *page);
	void __parse_view_identity(ListItemInfo *page);
	void __parse_item(_JsonObject *entry, bool standalone, ListItemInfo *page);
	bool __parse_tracklist_info_array(_JsonObject *obj, const char *name, std::vector<ItemInfo *> *items);
	bool __parse_search_info_array(_JsonObject *root, const char *name, ListItemInfo *page);
	void __setType(ItemInfo *item, const char *id);
	void __setRadioType(ItemInfo *item, const char *id);

	_JsonParser *parser = nullptr;
	_JsonNode *root = nullptr;
	_JsonObject *rootObject = nullptr;
};

} // namespace Contents

#endif
