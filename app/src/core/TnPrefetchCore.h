/* The offline-state mirror: a read-only copy of the service's offline maps
 * (requestMap, storageKeyMap) and of its progress preferences
 * (prefetch/group_status "<group uri>/<total>/<index>",
 * prefetch/track_status "<track uri>/<progress>"), with the queries the
 * list models ask and the application events they follow:
 *   EVENT_PREFETCH_STATUS_CHANGED (1021)  server 1018; tqc_prefetch_state_s *
 *   TN_EVENT_PREFETCH_GROUP_STATUS_CHANGED (1022)  group URI or null
 *   TN_EVENT_PREFETCH_TRACK_STATUS_CHANGED (1023)  track URI or null
 *   TN_EVENT_LIST_UPDATED (1024)  server 1020; the list's URI
 * The URIs of 1022 and 1023 belong to the core and stay valid until the next
 * re-read. While the display is off a progress change only marks a refresh
 * as pending; statusResume() catches up. With no service (the state it
 * publishes is none: it stopped, or ended without stopping) the copy shows
 * the queue and download it left as its next start records them, and
 * 1021 tells each group's page. A group's 1021 from server 1018 (or the
 * service's "reload", the whole map changed) is followed by a 1021 for
 * each other group whose state the reloaded map changed.
 *
 * Main loop only: the prefetch callback and the preference watches run
 * there. */
#ifndef TN_PREFETCH_CORE_H
#define TN_PREFETCH_CORE_H

#include <TSingleton.h>
#include <glib.h>

#include <map>
#include <string>

/* Track states of getTrackState. */
enum {
	TN_TRACK_STATE_NONE = 0,
	TN_TRACK_STATE_WAITING = 1,
	TN_TRACK_STATE_DOWNLOADING = 2,
	TN_TRACK_STATE_OFFLINE = 0x100,
	TN_TRACK_STATE_SYNCING = 0x110,
};

class TnPrefetchCore : public TSingleton<TnPrefetchCore> {
public:
	~TnPrefetchCore() override;

	/* Starts following: loads both maps, registers the prefetch callback,
	 * watches both progress keys (creating them as "" when missing) and
	 * reads them. A second load logs "INVALID PARAM RETURN". */
	void load();
	/* Stops following and frees everything; before load it logs "INVALID
	 * PARAM RETURN". */
	void unload();

	/* The state of trackUri shown in the list groupUri (TN_TRACK_STATE_*). */
	int getTrackState(const char *trackUri, const char *groupUri);
	/* The group's state in the request map; 0 when absent or not enabled. */
	int getGroupState(const char *groupUri);
	/* True with the group's track total and the zero-based index being
	 * downloaded when groupUri is the group being downloaded; else false
	 * and both -1. A null output logs "INVALID PARM RETURN FALSE" and
	 * gives false, both outputs untouched. */
	bool getPrefetchingProgress(const char *groupUri, int *total, int *index);
	/* *out: a copy of the group URI being downloaded (null when none); the
	 * caller frees it. */
	void getPrefetchingGroup(char **out);
	/* Re-reads both progress keys (group first) when a refresh is pending. */
	void statusResume();

private:
	friend class TSingleton<TnPrefetchCore>;
	TnPrefetchCore();

	void __loadRequestMap();
	void __loadStorageKeyMap();
	void __freeMaps();
	void __readGroupStatus();
	void __readTrackStatus();
	void __onKeyChanged(const char *key);
	void __stopUnfinished();
	void __postChangedGroups(const std::map<std::string, int> &before, const char *named);
	static void __onClientEventCb(int event, void *payload, void *userData);
	static void __onPreferenceChangedCb(const char *key, void *userData);

	GList *mPrefetchGroupList = nullptr;
	GHashTable *mStorageKeyMap = nullptr;
	bool m_loaded = false;
	char *m_groupUri = nullptr;
	char *m_trackUri = nullptr;
	int m_groupTotal = 0;
	int m_groupIndex = 0;
	int m_trackProgress = 0;
	bool m_refreshPending = false;
};

#endif
