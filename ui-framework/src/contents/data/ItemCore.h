/* The program's list cache: the one way list pages enter a user-interface
 * program.
 *
 * A list asks for a page (loadGroupList); the service writes the page file
 * and replies with its path; the cache reads the file inside the client
 * library's list-response callback, keeps the page under the list's URI
 * (the first page replaces what was kept, a later page adds its items) and
 * announces it on the event bus with EVENT_ITEMLIST_UPDATED or
 * EVENT_ROOTLIST_UPDATED and the URI text as data (valid only during the
 * dispatch), also when the file could not be read. Lists read the kept
 * page with getListItem and hold no item pointer across the next reply for
 * the same URI, unless they hold the page itself (holdListItem): a page
 * replaced while held lives on until its last holder lets it go.
 *
 * Only page files inside the package's cache or data folder are read.
 * Everything runs on the main loop: the reply callback, the file reading
 * and the event. */
#ifndef ITEM_CORE_H
#define ITEM_CORE_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ItemInfo.h"
#include "ListItemInfo.h"
#include "TSingleton.h"

namespace Contents {
class JsonParser;
}

/* Made on first use (getInstance), where it registers itself as the list
 * response callback of the client library; destroyInstance unregisters
 * it. */
class ItemCore : public TSingleton<ItemCore> {
public:
	/* The lists a program asks for (first word of a list's filter). */
	enum ListType {
		LIST_TYPE_NONE = 0,
		LIST_TYPE_MY_PLAYLISTS = 1,
		LIST_TYPE_WORKOUTS = 2,
		LIST_TYPE_ALBUMS = 3,
		LIST_TYPE_ARTISTS = 4,
		LIST_TYPE_STATIONS = 5,
		LIST_TYPE_RECENTLY_PLAYED = 6,
		LIST_TYPE_ROOT = 7,
		LIST_TYPE_YOUR_MUSIC = 8,
		LIST_TYPE_BROWSE_ROOT = 9,
		LIST_TYPE_SEARCH = 10,
		LIST_TYPE_URI = 11,
	};
	/* The service's list type for an invalid list type. */
	static constexpr int SERVICE_LIST_TYPE_INVALID = 17;

	/* Asks the service for a page. false for an invalid list type
	 * (logged, nothing sent). */
	bool loadGroupList(int listType, const char *uri, int start, int count);
	/* Reads the page file already on disk for these arguments into the
	 * cache, without a request and without an event. */
	bool loadCachedList(int listType, const char *uri, int start, int count);
	/* Whether that page file exists (the caller's count as given). */
	bool hasCache(int listType, const char *uri, int start, int count);

	/* The page kept under uri, owned by the cache; null when none. */
	Contents::ListItemInfo *getListItem(const char *uri);
	/* The same page, shared with the caller: rows that show its items
	 * hold it, so that a new first page of the URI (another screen's
	 * reply, or one the service sent by itself) does not free items
	 * still on screen. Empty when none. */
	std::shared_ptr<Contents::ListItemInfo> holdListItem(const char *uri);
	/* Whether the last reply for uri named a page file that could not be
	 * read: the service wrote none, its request having failed (or, offline,
	 * none being kept). A page kept from before stays kept. */
	bool isLoadFailed(const char *uri) const;
	/* The first item of the page kept under key whose id contains idPart;
	 * for "browse/browse" the workout genre is passed over. */
	Contents::ItemInfo *getItemById(const char *key, const char *idPart);

	/* Deletes the ".json" files of the download folder and the current
	 * mode's root-list folder. Pages in memory stay. */
	void removeCachedFiles();

	/* Mode 1 (the one the cache starts in) reads track lists in the
	 * phone's layout and keeps downloads in "Downloads/iap/" of the
	 * package's cache; any other mode in the Web API's layout and
	 * "Downloads/web/". */
	void setMode(int mode);

	/* The id of a fixed entry of the root lists, a new text (free()), or
	 * null when its page is not kept or holds no such entry. kind is a
	 * service list type: the user's playlists, albums, artists and
	 * stations are entries of the your-music page, recently played one of
	 * the root page; workouts give the workout list's address for the
	 * current mode. Null for any other kind. */
	char *getRootItemId(int kind);

	/* For bringing the items of other lists in line with a changed one;
	 * nothing needs that yet, so they only log. */
	void syncOtherListItems();
	void __syncItemData();

	/* Readers of list files named after their URI ("/" as "_", then
	 * ".json"), kept for the lists that will read them; no program does
	 * yet. */
	/* The file name of uri, a new text (free()); false (logged) for a
	 * null or empty uri. */
	static bool __getFileNameByUri(const char *uri, char **fileName);
	/* The URI of such a file name, a new text (free()); false (logged)
	 * for a name without the ".json" ending. */
	static bool __getUriByFileName(const char *fileName, char **uri);
	/* Reads a page file into page as a list reply does, without keeping
	 * it: fileName is a plain file name inside the download folder, or,
	 * with isPath, a path inside the package's cache or data folder.
	 * false for a missing file, and (logged) for a refused name or a file
	 * that does not load. */
	bool __getCachedPlayListFile(Contents::ListItemInfo *page, const char *fileName, int serviceListType,
				     bool isPath);
	/* The same for a track list, whose TrackInfo items are pushed onto
	 * items (the caller's) in the layout of the cache's mode. */
	bool __getCachedTrackListFile(std::vector<Contents::ItemInfo *> *items, const char *fileName, bool isPath);
	/* Keeps page under uri, in place of a page kept there before; false
	 * (nothing taken) for a null uri or page. */
	bool __appendListItem(const char *uri, Contents::ListItemInfo *page);

	/* The service's list type for a list type, SERVICE_LIST_TYPE_INVALID
	 * for an unknown one. */
	static int toServiceListType(int listType);
	/* The number of items asked for a page. */
	static int pageCount(const char *uri, int serviceListType, int count);

private:
	friend class TSingleton<ItemCore>;
	ItemCore();
	~ItemCore() override;
	ItemCore(const ItemCore &) = delete;
	ItemCore &operator=(const ItemCore &) = delete;

	static void __svcClientListResponseCb(int type, const char *uri, const char *path, int start, int count,
					      void *userData);
	/* fileRead, when given, tells whether the file was read (a page
	 * already merged counts as read). */
	bool __loadListFile(int serviceListType, const char *uri, const char *path, bool *fileRead = nullptr);
	void __remove(const char *uri);
	void __postEvent(int eventId, const char *uri);
	char *__pagePath(int serviceListType, const char *uri, int start, int count);
	Contents::JsonParser *__openListFile(const char *path, const char *failure);
	Contents::JsonParser *__openCachedFile(const void *out, const char *fileName, bool isPath, std::string *path);

	struct CachedList {
		std::shared_ptr<Contents::ListItemInfo> page;
		/* Offsets of the pages merged in: a page delivered again adds
		 * nothing. */
		std::set<int> offsets;
	};

	int mode = 1;
	std::string downloadDir;
	std::map<std::string, CachedList> pages;
	/* URIs whose last reply's page file could not be read. */
	std::set<std::string> failedLoads;
};

#endif
