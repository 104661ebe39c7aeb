/*
 * Turns list requests into page files on disk and those files into pages kept in memory by key.
 * Requests and cache lookups share the same type and count mapping, so that both name the same
 * page. A service reply enters through __svcClientListResponseCb, which reads the file with
 * __loadListFile, records success or failure for the key and then posts an event. __loadListFile
 * either merges a later page into the kept one or hands it to __appendListItem as the new kept
 * page. File access for parsing goes through __openListFile, which checks the folder first.
 */
#include "ItemCore.h"

#include <app_common.h>
#include <tn-library-path-helper.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>

#include <glib.h>

#include <dirent.h>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../parser/JsonParser.h"
#include "EventDispatcher.h"

#define TNUI_LOG_FILE "ItemCore"
#include "TnUiLog.h"

using Contents::ItemInfo;
using Contents::JsonParser;
using Contents::ListItemInfo;

namespace {

const char BROWSE_ROOT_URI[] = "content://com.tunelox.mobile.android.media/browse/browse";
const char BROWSE_ID_PART[] = "browse/browse";
// This text contains BROWSE_ID_PART, so a plain search for the browse entry also hits the workout
// genre; getItemById has to exclude it.
const char WORKOUT_ID_PART[] = "browse/browse/genre/workout";
const int SERVICE_LIST_TYPE_ROOT = 11;
const int SERVICE_LIST_TYPE_YOUR_MUSIC = 12;
const int SERVICE_LIST_TYPE_SEARCH = 15;
const char COMPANION_WORKOUT_URI[] = "content://com.tunelox.mobile.android.media/browse/browse/genre/workout";
/* The Web API's own address, which the service is provisioned with in the
 * product. */
const char WEB_WORKOUT_URL[] = "https://api.tunelox.com/v1/browse/categories/workout/playlists";
const char JSON_SUFFIX[] = ".json";
const int BROWSE_ROOT_COUNT = 2;
const int SEARCH_COUNT = 5;
const int DEFAULT_COUNT = 20;

/* Index: list type; value: the service's list type. */
const int SERVICE_LIST_TYPES[] = {
	ItemCore::SERVICE_LIST_TYPE_INVALID, 1, 6, 3, 4, 5, 10, 11, 12, 13, 15, 0,
};

/* Whether path names a file inside folder (both resolved, links
 * followed). */
bool _item_core_file_under(const char *resolved, char *(*folder_getter)(void))
{
	char *folder = folder_getter();
	char real[PATH_MAX];
	bool under = false;
	if (folder && *folder && realpath(folder, real)) {
		size_t n = strlen(real);
		// The character after the prefix must be a slash, or a sibling folder would match. With
		// folder "/x/cache", n is 8, and "/x/cache2/f" has '2' at index 8, so it is refused. Equal
		// prefixes guarantee that index n is at most the terminator.
		under = strncmp(resolved, real, n) == 0 && resolved[n] == '/';
	}
	free(folder);
	return under;
}

/* Page files come from the service, which writes them inside the package's
 * cache folder; the reply's path is never trusted to point elsewhere. */
bool _item_core_path_in_package(const char *path)
{
	char resolved[PATH_MAX];
	// realpath also fails for a path that does not exist, which is then refused.
	if (!realpath(path, resolved))
		return false;
	return _item_core_file_under(resolved, app_get_cache_path) ||
	       _item_core_file_under(resolved, app_get_data_path);
}

int _item_core_remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
	if (remove(path) != 0)
		TNUI_LOGW("remove %s failed", path);
	// Zero keeps nftw walking, so one entry that cannot be removed does not stop the rest.
	return 0;
}

bool _item_core_has_suffix(const char *name, const char *suffix)
{
	size_t n = strlen(name), s = strlen(suffix);
	// The length test comes first, because the subtraction would otherwise point before the start
	// of a short name.
	return n >= s && strcmp(name + n - s, suffix) == 0;
}

/* A name that stays one file inside the folder it is put in. */
bool _item_core_plain_file_name(const char *name)
{
	return *name && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/');
}

// Search pages have their own reader; every other service type goes through the root-list reader.
void _item_core_read_page(JsonParser *parser, int serviceListType, ListItemInfo *page)
{
	if (serviceListType == SERVICE_LIST_TYPE_SEARCH)
		parser->getRootSearchList(page);
	else
		parser->getRootList(page);
}

} // namespace

ItemCore::ItemCore()
{
	TNUI_LOGI("ItemCore constructor");
	// The mode and download folder are set before the callback is registered, so a reply finds
	// them ready.
	setMode(1);
	tn_svc_client_list_response_callback_add(__svcClientListResponseCb, this);
}

// Affects later reads and removals only: pages already in memory stay, and the folder is not
// created here. The mode is also handed to the parser for track lists.
void ItemCore::setMode(int newMode)
{
	mode = newMode;
	/* The list download folder lives in the package's own cache, never in
	 * the shared media folder, so removing its ".json" files touches
	 * nothing of other programs. */
	char *cache = app_get_cache_path();
	downloadDir = std::string(cache ? cache : "") + (mode == 1 ? "Downloads/iap/" : "Downloads/web/");
	free(cache);
}

ItemCore::~ItemCore()
{
	TNUI_LOGI("ItemCore destructor");
	/* No reply may reach a cache that is gone. */
	tn_svc_client_list_response_callback_add(nullptr, nullptr);
}

// The list type is an index into the table: 7 gives 11 and 10 gives 15. Type 0, a negative number,
// or 12 and above give SERVICE_LIST_TYPE_INVALID.
int ItemCore::toServiceListType(int listType)
{
	if (listType < 0 || listType >= (int)(sizeof(SERVICE_LIST_TYPES) / sizeof(SERVICE_LIST_TYPES[0])))
		return SERVICE_LIST_TYPE_INVALID;
	return SERVICE_LIST_TYPES[listType];
}

// The fixed sizes win over the caller's count: with count 50, the browse root still gives 2 and a
// search gives 5. For other lists 50 stays 50, and 0 becomes 20.
int ItemCore::pageCount(const char *uri, int serviceListType, int count)
{
	if (uri && strcmp(uri, BROWSE_ROOT_URI) == 0)
		return BROWSE_ROOT_COUNT;
	if (serviceListType == SERVICE_LIST_TYPE_SEARCH)
		return SEARCH_COUNT;
	return count != 0 ? count : DEFAULT_COUNT;
}

bool ItemCore::loadGroupList(int listType, const char *uri, int start, int count)
{
	int type = toServiceListType(listType);
	if (type == SERVICE_LIST_TYPE_INVALID) {
		TNUI_LOGE("invalid listType");
		return false;
	}
	int n = pageCount(uri, type, count);
	TNUI_LOGI("listType:%d -> %d, uri:%s, start:%d, count:%d", listType, type, uri ? uri : "", start, n);
	// True means only that the client library accepted the request; the page itself arrives later
	// through the response callback.
	return tn_svc_client_get_list(type, uri, start, n) == 0;
}

// The root list has a path of its own and ignores uri; other types need one and give null without
// it. The caller frees the text.
char *ItemCore::__pagePath(int serviceListType, const char *uri, int start, int count)
{
	if (serviceListType == SERVICE_LIST_TYPE_ROOT)
		return tn_lib_path_get_root_list(start, count);
	return uri ? tn_lib_path_get_normal_list(uri, start, count) : nullptr;
}

bool ItemCore::loadCachedList(int listType, const char *uri, int start, int count)
{
	int type = toServiceListType(listType);
	// The count passes through pageCount as in loadGroupList, so the path matches the page that
	// request would ask for. A count of 0 looks for the page of 20, whereas hasCache uses the 0
	// unchanged.
	char *path = __pagePath(type, uri, start, pageCount(uri, type, count));
	if (!path) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// A null uri fails here even for the root list, whose path needs none, because the page must
	// be kept under a key.
	bool ok = __loadListFile(type, uri, path);
	free(path);
	return ok;
}

bool ItemCore::hasCache(int listType, const char *uri, int start, int count)
{
	if (!uri) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	char *path = __pagePath(toServiceListType(listType), uri, start, count);
	if (!path) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	struct stat st;
	bool exists = stat(path, &st) == 0;
	free(path);
	return exists;
}

ListItemInfo *ItemCore::getListItem(const char *uri)
{
	return holdListItem(uri).get();
}

std::shared_ptr<ListItemInfo> ItemCore::holdListItem(const char *uri)
{
	if (!uri) {
		TNUI_LOGE("input param NULL");
		return nullptr;
	}
	if (!*uri) {
		TNUI_LOGW("uri empty");
		return nullptr;
	}
	auto it = pages.find(uri);
	return it == pages.end() ? nullptr : it->second.page;
}

// Only service replies change this record; loadCachedList neither sets nor clears a failure.
bool ItemCore::isLoadFailed(const char *uri) const
{
	return uri && failedLoads.count(uri) > 0;
}

// Ids are compared by substring and the first match in page order wins. The item still belongs to
// the page, so it lasts no longer than the page does.
ItemInfo *ItemCore::getItemById(const char *key, const char *idPart)
{
	if (!key || !idPart) {
		TNUI_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (!*key) {
		TNUI_LOGW("uri empty");
		return nullptr;
	}
	ListItemInfo *page = getListItem(key);
	if (!page)
		return nullptr;
	bool browse = strcmp(idPart, BROWSE_ID_PART) == 0;
	for (int i = 0; i < page->getItemCount(); i++) {
		ItemInfo *item = page->getItem(i);
		char *id = nullptr;
		item->getId(&id);
		bool match = id && strstr(id, idPart) && !(browse && strstr(id, WORKOUT_ID_PART));
		// getId hands out a text that is freed in each round, matched or not.
		free(id);
		if (match)
			return item;
	}
	return nullptr;
}

void ItemCore::removeCachedFiles()
{
	TNUI_LOGI("remove %s*.json", downloadDir.c_str());
	DIR *dir = opendir(downloadDir.c_str());
	// A missing download folder is no error; the root-list folder below is still cleared.
	if (dir) {
		struct dirent *e;
		while ((e = readdir(dir)) != nullptr) {
			if (!_item_core_has_suffix(e->d_name, JSON_SUFFIX))
				continue;
			std::string file = downloadDir + e->d_name;
			struct stat st;
			/* Files only; a folder named "x.json" stays. */
			if (lstat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && unlink(file.c_str()) != 0)
				TNUI_LOGW("remove %s failed", file.c_str());
		}
		closedir(dir);
	}
	char *menu = tn_lib_path_get_root_data_path();
	if (menu) {
		/* Depth first, links removed rather than followed. */
		nftw(menu, _item_core_remove_entry, 16, FTW_DEPTH | FTW_PHYS);
		free(menu);
	}
}

// Handles each list reply, including one without a usable file: the event is posted in every case
// once userData is set, so waiting lists can react to a failure. start and count are only logged.
void ItemCore::__svcClientListResponseCb(int type, const char *uri, const char *path, int start, int count,
					 void *userData)
{
	ItemCore *self = static_cast<ItemCore *>(userData);
	if (!self) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	TNUI_LOGW("type:%d, uri:%s, path:%s, offset:%d, limit:%d", type, uri ? uri : "(null)", path ? path : "(null)",
		  start, count);
	// A reply without a URI is keyed by its file path. getRootItemId relies on this when it looks
	// up pages by the library's path.
	const char *key = uri ? uri : path;
	bool read = false;
	// The return value is ignored on purpose of the flag: a page merged before returns false but
	// was read, and must not count as a failed load.
	self->__loadListFile(type, key, path, &read);
	if (key && read) {
		// One good reply clears an earlier failure of the same key.
		self->failedLoads.erase(key);
	} else if (key) {
		TNUI_LOGW("no page of %s could be read: its load failed", key);
		self->failedLoads.insert(key);
	}
	self->__postEvent(type == SERVICE_LIST_TYPE_ROOT || type == SERVICE_LIST_TYPE_YOUR_MUSIC
				  ? EVENT_ROOTLIST_UPDATED
				  : EVENT_ITEMLIST_UPDATED,
			  key);
}

// Reads one page file and decides between merging and replacing. False covers missing input, an
// unreadable file and a page that was already merged; fileRead tells the last case from the
// others.
bool ItemCore::__loadListFile(int serviceListType, const char *uri, const char *path, bool *fileRead)
{
	if (!uri || !path) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	JsonParser *parser = __openListFile(path, "no json data");
	if (!parser)
		return false;
	if (fileRead)
		*fileRead = true;
	ListItemInfo *page = new ListItemInfo();
	_item_core_read_page(parser, serviceListType, page);
	delete parser;

	auto it = pages.find(uri);
	// Merging needs both a kept page and an index above 0. A later page that arrives with nothing
	// kept becomes the kept page itself.
	if (it != pages.end() && page->getPageIndex() > 0) {
		CachedList &cached = it->second;
		// The insert doubles as the duplicate test. With offsets {0}, a page at 20 is added and
		// gives {0, 20}; the same page delivered again fails to insert and is dropped.
		if (!cached.offsets.insert(page->offset).second) {
			TNUI_LOGW("page at offset %d of %s is cached already", page->offset, uri);
			delete page;
			return false;
		}
		// The items move to the kept page, so only the emptied vector and page shell are deleted
		// here.
		std::vector<ItemInfo *> *items = page->releaseItems();
		cached.page->appendItems(*items);
		delete items;
		delete page;
		return true;
	}
	/* A first page replaces what was kept. */
	TNUI_LOGI("new partial list:%s, page:%d, size:%d", uri, 0, page->getItemCount());
	return __appendListItem(uri, page);
}

/* A parser loaded with the list file at path, or null: no such file (not
 * logged), a file outside the package's folders, or one that does not
 * load (logged with failure). */
JsonParser *ItemCore::__openListFile(const char *path, const char *failure)
{
	struct stat st;
	if (stat(path, &st) != 0)
		return nullptr;
	if (!_item_core_path_in_package(path)) {
		TNUI_LOGE("list file %s is outside the package's folders", path);
		return nullptr;
	}
	JsonParser *parser = new JsonParser();
	if (!parser->load(path)) {
		TNUI_LOGW("%s", failure);
		delete parser;
		return nullptr;
	}
	// The caller owns the parser and deletes it.
	return parser;
}

// On success the cache owns page through a shared pointer, so the caller must not delete it.
bool ItemCore::__appendListItem(const char *uri, ListItemInfo *page)
{
	if (!uri || !page) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	auto it = pages.find(uri);
	// The same page handed in again must not reach __remove, which could free it before it is
	// stored anew.
	if (it != pages.end() && it->second.page.get() == page)
		return true;
	// emplace leaves an existing key untouched, so the old entry has to go first. Its offsets go
	// with it, and the new record starts with this page's offset alone.
	__remove(uri);
	pages.emplace(uri, CachedList{std::shared_ptr<ListItemInfo>(page), {page->offset}});
	return true;
}

// Appends the ending, then swaps the slashes in the new text: "a/b" becomes "a_b.json". On failure
// *fileName is left unset.
bool ItemCore::__getFileNameByUri(const char *uri, char **fileName)
{
	if (!uri || !*uri || !fileName) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	*fileName = g_strdelimit(g_strconcat(uri, JSON_SUFFIX, nullptr), "/", '_');
	TNUI_LOGI("uri->filename:%s", *fileName);
	return true;
}

// Cuts the five characters of the ending before swapping: "a_b.json" becomes "a_b" and then "a/b".
// On failure *uri is left unset.
bool ItemCore::__getUriByFileName(const char *fileName, char **uri)
{
	if (!fileName || !uri) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	if (!_item_core_has_suffix(fileName, JSON_SUFFIX)) {
		TNUI_LOGE("no json subfix.");
		return false;
	}
	*uri = g_strdelimit(g_strndup(fileName, strlen(fileName) - strlen(JSON_SUFFIX)), "_", '/');
	TNUI_LOGI("filename->uri:%s", *uri);
	return true;
}

/* A parser loaded with the file a cached-file reader is named, or null
 * (logged, also for no out, the reader's page or vector): a plain file
 * name inside the download folder, or a path as it is, which must lie
 * inside the package's folders. *path is the file's path. */
JsonParser *ItemCore::__openCachedFile(const void *out, const char *fileName, bool isPath, std::string *path)
{
	if (!out || !fileName) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return nullptr;
	}
	// A plain name is checked before it is joined to the download folder, so it cannot climb out
	// with ".." or a slash. With isPath, the folder check in __openListFile applies instead.
	if (!isPath && !_item_core_plain_file_name(fileName)) {
		TNUI_LOGE("file name [%s] refused: not one file of the download folder", fileName);
		return nullptr;
	}
	*path = isPath ? fileName : downloadDir + fileName;
	return __openListFile(path->c_str(), "no playlist");
}

bool ItemCore::__getCachedPlayListFile(ListItemInfo *page, const char *fileName, int serviceListType, bool isPath)
{
	std::string path;
	JsonParser *parser = __openCachedFile(page, fileName, isPath, &path);
	if (!parser)
		return false;
	// Fills the caller's page directly; neither the kept pages nor the failure record change, and
	// no event is posted.
	_item_core_read_page(parser, serviceListType, page);
	delete parser;
	TNUI_LOGI("CachedDataExist:%d", page->getItemCount());
	return true;
}

bool ItemCore::__getCachedTrackListFile(std::vector<ItemInfo *> *items, const char *fileName, bool isPath)
{
	std::string path;
	JsonParser *parser = __openCachedFile(items, fileName, isPath, &path);
	if (!parser)
		return false;
	parser->getTrackList(items, mode);
	delete parser;
	TNUI_LOGI("cache json file exist:%s", path.c_str());
	return true;
}

char *ItemCore::getRootItemId(int kind)
{
	/* The fixed entries and the page they stand in. */
	static const struct {
		int kind;
		// Selects the page to search: the your-music page when true, the root page when false.
		bool yourMusic;
		const char *idPart;
	} entries[] = {
		{TQC_LIST_TYPE_MY_PLAYLISTS, true, "playlists"},
		{TQC_LIST_TYPE_MY_ALBUMS, true, "albums"},
		{TQC_LIST_TYPE_MY_ARTISTS, true, "artists"},
		{TQC_LIST_TYPE_MY_STATIONS, true, "your_stations"},
		{TQC_LIST_TYPE_RECENTLY_PLAYED, false, "recently-played"},
	};
	// Needs no kept page. The choice follows the client library's standalone state, not the mode
	// given to setMode.
	if (kind == TQC_LIST_TYPE_WORKOUTS)
		return g_strdup(tn_client_is_standalone_mode() ? WEB_WORKOUT_URL : COMPANION_WORKOUT_URI);
	for (const auto &entry : entries) {
		if (entry.kind != kind)
			continue;
		// The key is the path of the first page with 20 items, so an entry is found only while a
		// page is kept under exactly that path.
		char *key = entry.yourMusic ? tn_lib_path_get_your_music_list(0, DEFAULT_COUNT)
					    : tn_lib_path_get_root_list(0, DEFAULT_COUNT);
		ItemInfo *item = key ? getItemById(key, entry.idPart) : nullptr;
		free(key);
		char *id = nullptr;
		if (item)
			item->getId(&id);
		// Kinds are unique in the table, so the search ends here, with null when the page or the
		// entry was not found.
		return id;
	}
	return nullptr;
}

void ItemCore::syncOtherListItems()
{
	TNUI_LOGI("%s", "");
}

void ItemCore::__syncItemData()
{
	TNUI_LOGI("%s", "");
}

void ItemCore::__remove(const char *uri)
{
	if (!uri) {
		TNUI_LOGE("input uri NULL");
		return;
	}
	/* Rows that hold the page keep it until they go. */
	pages.erase(uri);
}

// Dispatches at once with the key as data, which is null when the reply had neither URI nor path.
// The cast only drops const; listeners must not write to the text.
void ItemCore::__postEvent(int eventId, const char *uri)
{
	EventDispatcher::getInstance()->dispatch(EventMessage(eventId, const_cast<char *>(uri)));
}
