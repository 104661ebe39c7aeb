/* The offline-state mirror. The maps are reloaded when the service says
 * they changed (prefetch events 1018 and 1019); the progress fields follow
 * the two preferences the service writes, except while the display is off,
 * when a change only marks a refresh as pending. */
#include "TnPrefetchCore.h"

#include "TnAppEvent.h"
#include "TnLog.h"

#include <EventDispatcher.h>
#include <app_preference.h>
#include <device.h>
#include <tqc-client-event.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-prefetch-json.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Below this value getTrackState still reports the current track as downloading, even when the map
// calls it offline.
#define TRACK_PROGRESS_DONE 1000

// load and unload walk this list to set and remove the watches. A key added here also needs a
// branch in __onKeyChanged, which compares by name.
static const char *const kProgressKeys[] = {TQC_PREF_PREFETCH_GROUP_STATUS, TQC_PREF_PREFETCH_TRACK_STATUS};

static void _post(int id, void *data)
{
	EventDispatcher::getInstance()->dispatch(EventMessage(id, data));
}

/* Splits a progress value at "/" into at most max parts; null unless the
 * value is not empty and has exactly max parts. */
static char **_splitStatus(const char *key, int max)
{
	char *value = nullptr;
	int ret = preference_get_string(key, &value);
	if (ret != PREFERENCE_ERROR_NONE) {
		TN_LOGE("preference_get_string(%s) .. [0x%x]", key, (unsigned)ret);
		return nullptr;
	}
	char **parts = nullptr;
	if (value && value[0]) {
		// The last part takes whatever is left, so the count catches too few parts but not too
		// many: with max 3, "x/10" is rejected, while "x/10/3/9" yields "x", "10" and "3/9". The
		// uri comes first and so must not contain a slash itself.
		parts = g_strsplit(value, "/", max);
		if ((int)g_strv_length(parts) != max) {
			TN_LOGW("%s: [%s] is not %d parts", key, value, max);
			g_strfreev(parts);
			parts = nullptr;
		}
	}
	// The preference call allocates the value and g_strsplit copies from it, so it can go while
	// the parts live on. The caller frees the parts with g_strfreev.
	free(value);
	return parts;
}

TnPrefetchCore::TnPrefetchCore() {}

TnPrefetchCore::~TnPrefetchCore()
{
	TN_LOGI("TnPrefetchCore destructor");
	/* The watches and the callback hold this object. */
	if (m_loaded)
		unload();
}

void TnPrefetchCore::__loadRequestMap()
{
	/* The library takes a free of no map as a caller's fault. */
	if (mPrefetchGroupList)
		tqc_prefetch_json_free_prefetch_map(&mPrefetchGroupList);
	// Reached with the old list already freed, so pointers taken from it before this call are
	// dead. Callers that need old states must copy them first.
	tqc_prefetch_json_load_prefetch_map(&mPrefetchGroupList);
}

void TnPrefetchCore::__loadStorageKeyMap()
{
	if (mStorageKeyMap)
		tqc_prefetch_json_free_storage_key_map(&mStorageKeyMap);
	tqc_prefetch_json_load_storage_key_map(&mStorageKeyMap);
}

// The same null guards as in the two load methods, because both maps may be missing here.
void TnPrefetchCore::__freeMaps()
{
	if (mPrefetchGroupList)
		tqc_prefetch_json_free_prefetch_map(&mPrefetchGroupList);
	if (mStorageKeyMap)
		tqc_prefetch_json_free_storage_key_map(&mStorageKeyMap);
}

void TnPrefetchCore::__readGroupStatus()
{
	// The old values are cleared before the read, so a missing or malformed preference leaves no
	// uri and zero counts instead of stale progress.
	free(m_groupUri);
	m_groupUri = nullptr;
	m_groupTotal = 0;
	m_groupIndex = 0;
	char **parts = _splitStatus(TQC_PREF_PREFETCH_GROUP_STATUS, 3);
	if (parts) {
		// "x/10/3" becomes uri "x", total 10 and index 3. The uri is copied because the parts are
		// freed two steps later.
		m_groupUri = strdup(parts[0]);
		m_groupTotal = (int)strtol(parts[1], nullptr, 10);
		m_groupIndex = (int)strtol(parts[2], nullptr, 10);
		g_strfreev(parts);
	}
	// Posted even when nothing could be read; the data is then null. Otherwise it points to the
	// member itself, which the next read frees, so a listener that keeps the uri must copy it.
	_post(TN_EVENT_PREFETCH_GROUP_STATUS_CHANGED, m_groupUri);
}

// Works like __readGroupStatus with two parts: "y/400" gives track "y" at progress 400. It too
// posts its event with null data when there is no usable value.
void TnPrefetchCore::__readTrackStatus()
{
	free(m_trackUri);
	m_trackUri = nullptr;
	m_trackProgress = 0;
	char **parts = _splitStatus(TQC_PREF_PREFETCH_TRACK_STATUS, 2);
	if (parts) {
		m_trackUri = strdup(parts[0]);
		m_trackProgress = (int)strtol(parts[1], nullptr, 10);
		g_strfreev(parts);
	}
	_post(TN_EVENT_PREFETCH_TRACK_STATUS_CHANGED, m_trackUri);
}

void TnPrefetchCore::__onKeyChanged(const char *key)
{
	// Starts as normal, so if the query fails without writing a state the display counts as on and
	// the change is read at once.
	display_state_e state = DISPLAY_STATE_NORMAL;
	device_display_get_state(&state);
	TN_LOGI("current state = %d", state);
	m_refreshPending = false;
	if (state == DISPLAY_STATE_SCREEN_OFF) {
		TN_LOGW("screen off state, don't update list");
		// Only the fact of a change is noted, not its key, which is why statusResume reads both
		// preferences.
		m_refreshPending = true;
		return;
	}
	if (!strcmp(key, TQC_PREF_PREFETCH_GROUP_STATUS))
		__readGroupStatus();
	else if (!strcmp(key, TQC_PREF_PREFETCH_TRACK_STATUS))
		__readTrackStatus();
}

void TnPrefetchCore::__stopUnfinished()
{
	// The uris are copied before the stop call so that the loop below does not depend on the
	// request list. Only queued and downloading groups are noted, as the others have nothing left
	// to stop.
	std::vector<std::string> shown;
	for (GList *l = mPrefetchGroupList; l; l = l->next) {
		const tqc_prefetch_request_s *r = static_cast<const tqc_prefetch_request_s *>(l->data);
		int state = r && r->uri ? getGroupState(r->uri) : 0;
		if (state == TNCS_PREFETCH_STATE_QUEUED || state == TNCS_PREFETCH_STATE_DOWNLOADING)
			shown.push_back(r->uri);
	}
	if (shown.empty())
		return;
	TN_LOGI("no service: %d unfinished downloads stopped", (int)shown.size());
	tqc_prefetch_json_stop_unfinished(mPrefetchGroupList);
	for (const std::string &uri : shown) {
		// The state is asked for again after the stop, so the event carries the new one. It lives
		// on the stack and is valid only during the dispatch.
		tqc_prefetch_state_s state = {getGroupState(uri.c_str()), uri.c_str(), 0};
		_post(EVENT_PREFETCH_STATUS_CHANGED, &state);
	}
}

/* The state of each group the request map names. */
static std::map<std::string, int> _groupStates(GList *groups)
{
	std::map<std::string, int> out;
	for (GList *l = groups; l; l = l->next) {
		const tqc_prefetch_request_s *r = static_cast<const tqc_prefetch_request_s *>(l->data);
		// Entries without a uri are skipped, and a uri listed twice ends up as one key.
		if (r && r->uri)
			out[r->uri] = tqc_prefetch_json_get_group_item_state(groups, r->uri);
	}
	return out;
}

/* A page follows the events that name its group. The map read for one
 * event may hold the changes of others still on their way, and a reload
 * names no group at all: each other group whose state the map changed (a
 * download the service's start stopped, a queue it cleared) is told its
 * state after the event's own. */
void TnPrefetchCore::__postChangedGroups(const std::map<std::string, int> &before, const char *named)
{
	// The uri in named must not be null, since it is compared with std::string; the one caller
	// checks that first. Suppose before holds A=1 and B=1, after holds A=1 and C=3, and named is
	// D: B is posted with 0, C with 3, and A not at all.
	std::map<std::string, int> after = _groupStates(mPrefetchGroupList);
	std::vector<std::pair<std::string, int>> changed;
	for (const auto &b : before) {
		auto a = after.find(b.first);
		// A group that has left the map counts as state 0, so its removal is reported unless it
		// was 0 before.
		int now = a == after.end() ? 0 : a->second;
		if (now != b.second && b.first != named)
			changed.push_back({b.first, now});
	}
	// Finds groups that are new in the map. One with state 0 is left out, because an absent group
	// counts as 0 as well and nothing has changed for listeners.
	for (const auto &a : after)
		if (before.find(a.first) == before.end() && a.second != 0 && a.first != named)
			changed.push_back(a);
	if (changed.empty())
		return;
	TN_LOGI("map reloaded for %s: %d other lists changed state", named, (int)changed.size());
	// Posting waits until the comparison is complete, and changed owns its strings, so a listener
	// that causes another reload cannot disturb this loop.
	for (const auto &c : changed) {
		tqc_prefetch_state_s state = {c.second, c.first.c_str(), 0};
		_post(EVENT_PREFETCH_STATUS_CHANGED, &state);
	}
}

// Forwards to the object passed as userData when load set the watch.
void TnPrefetchCore::__onPreferenceChangedCb(const char *key, void *userData)
{
	TnPrefetchCore *core = static_cast<TnPrefetchCore *>(userData);
	if (!core || !key) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	core->__onKeyChanged(key);
}

void TnPrefetchCore::__onClientEventCb(int event, void *payload, void *userData)
{
	TnPrefetchCore *core = static_cast<TnPrefetchCore *>(userData);
	if (!core) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TN_LOGI("event %d", event);
	switch (event) {
	case TQC_EVENT_PREFETCH_STATE_CHANGED: {
		tqc_prefetch_state_s *state = static_cast<tqc_prefetch_state_s *>(payload);
		if (!state) {
			TN_LOGE("INVALID PARAM RETURN");
			break;
		}
		TN_LOGI("__reload prefetchState->uri %s", state->uri ? state->uri : "(null)");
		// A null uri means everything was deleted: the maps are dropped without a reload, and the
		// payload is still posted below so that pages can refresh.
		if (!state->uri) {
			TN_LOGI("prefetched files deleted from settings, free data");
			core->__freeMaps();
			free(core->m_trackUri);
			core->m_trackUri = nullptr;
			core->m_groupTotal = 0;
			core->m_groupIndex = 0;
		} else if (!state->isTrack) {
			// The old states are taken before the reload frees the list; afterwards there would be
			// nothing left to compare with.
			std::map<std::string, int> before = _groupStates(core->mPrefetchGroupList);
			core->__loadRequestMap();
			_post(EVENT_PREFETCH_STATUS_CHANGED, payload);
			core->__postChangedGroups(before, state->uri);
			break;
		}
		// Reached for a track's state and for the null uri; neither reloads the request map.
		_post(EVENT_PREFETCH_STATUS_CHANGED, payload);
		break;
	}
	case TQC_EVENT_PREFETCH_STORAGE_CHANGED:
		// Posts no event. The new map takes effect at the next getTrackState call, which passes it
		// to the library.
		core->__loadStorageKeyMap();
		break;
	case TQC_EVENT_LIST_UPDATED:
		_post(TN_EVENT_LIST_UPDATED, payload);
		break;
	case TQC_EVENT_SERVICE_STATE_CHANGED:
		// Without a service nothing will carry the queued and running downloads on, so they are
		// marked as stopped and their groups announced.
		if (tn_client_get_svc_state() == TN_SVC_STATE_NONE)
			core->__stopUnfinished();
		break;
	default:
		TN_LOGW("Not defined yet [%d]", event);
		break;
	}
}

void TnPrefetchCore::load()
{
	// A second load without an unload between them is refused, so the callback, the watches and
	// the maps are set up once.
	if (m_loaded) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TN_LOGI("load begin");
	m_loaded = true;
	tqc_client_set_prefetch_event_callback(__onClientEventCb, this);
	for (const char *key : kProgressKeys) {
		char *value = nullptr;
		// A missing key is created empty: _splitStatus takes an empty value quietly as no
		// progress, whereas a missing key would be logged as an error at each read.
		if (preference_get_string(key, &value) == PREFERENCE_ERROR_NO_KEY)
			preference_set_string(key, "");
		free(value);
		int ret = preference_set_changed_cb(key, __onPreferenceChangedCb, this);
		if (ret != PREFERENCE_ERROR_NONE)
			TN_LOGE("preference_set_changed_cb() .. [0x%x]", (unsigned)ret);
	}
	__loadRequestMap();
	__loadStorageKeyMap();
	TN_LOGI("load end, mPrefetchGroupList %p, mStorageKeyMap %p", (void *)mPrefetchGroupList,
		(void *)mStorageKeyMap);
	// Read only after the watches are set, so a later change still reaches the callback. Both
	// calls post their events, so listeners get a first state from load itself.
	__readGroupStatus();
	__readTrackStatus();
}

void TnPrefetchCore::unload()
{
	if (!m_loaded) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	m_loaded = false;
	// The callback and the watches go before the data they would use, so nothing reloads the maps
	// or the uris once they are freed.
	tqc_client_set_prefetch_event_callback(nullptr, nullptr);
	for (const char *key : kProgressKeys)
		preference_unset_changed_cb(key);
	__freeMaps();
	free(m_groupUri);
	m_groupUri = nullptr;
	free(m_trackUri);
	m_trackUri = nullptr;
}

// The map knows only the stored state, so the track being fetched is corrected from the progress
// preference. For that track, waiting becomes downloading, and offline does too while progress is
// under 1000: at 400 it is downloading, at 1000 it stays offline. Other tracks and other states
// pass through unchanged.
int TnPrefetchCore::getTrackState(const char *trackUri, const char *groupUri)
{
	if (!mPrefetchGroupList) {
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return TN_TRACK_STATE_NONE;
	}
	int state = tqc_prefetch_json_get_track_state(mPrefetchGroupList, mStorageKeyMap, groupUri, trackUri);
	if (trackUri && m_trackUri && !strcmp(trackUri, m_trackUri)) {
		if (state == TN_TRACK_STATE_WAITING ||
		    (state == TN_TRACK_STATE_OFFLINE && m_trackProgress < TRACK_PROGRESS_DONE))
			state = TN_TRACK_STATE_DOWNLOADING;
	}
	return state;
}

// Without a map the answer is 0, the same value __postChangedGroups uses for a group that is not
// listed.
int TnPrefetchCore::getGroupState(const char *groupUri)
{
	if (!mPrefetchGroupList) {
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return 0;
	}
	return tqc_prefetch_json_get_group_item_state(mPrefetchGroupList, groupUri);
}

bool TnPrefetchCore::getPrefetchingProgress(const char *groupUri, int *total, int *index)
{
	if (!total || !index) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	*total = -1;
	*index = -1;
	// Both outputs are already -1 here, so a caller can tell "not this group" from a real 0 even
	// without the result. Only the group named in the last status read has numbers to give.
	if (!groupUri || !m_groupUri) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	if (strcmp(groupUri, m_groupUri) != 0) {
		TN_LOGE("uri is invalid %s, prefetching group is %s", groupUri, m_groupUri);
		return false;
	}
	*total = m_groupTotal;
	*index = m_groupIndex;
	return true;
}

// Hands out a copy that the caller frees, because the member is replaced at the next status read.
// Null is written when no group is being fetched.
void TnPrefetchCore::getPrefetchingGroup(char **out)
{
	if (!out) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	*out = m_groupUri ? strdup(m_groupUri) : nullptr;
}

void TnPrefetchCore::statusResume()
{
	TN_LOGI("statusResume = %d", m_refreshPending);
	if (!m_refreshPending)
		return;
	// Catches up on changes that came while the display was off; each read also posts its event,
	// so open pages refresh without asking.
	__readGroupStatus();
	__readTrackStatus();
}
