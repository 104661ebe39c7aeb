/*
 * Reads playback flags and records from the client library and sends the play/pause toggle,
 * keeping no state here: the callers own the records and the timer and pass them in. Flag reads
 * share one helper that turns a failed read into false. Track and context records share one reload
 * template, which is given the matching create and release functions.
 */
#include "PlaybackState.h"

#include <tqc-client-request.h>

#include <stdlib.h>
#include <string.h>

namespace Contents {
namespace PlaybackState {

namespace {

const double kSyncSpeedDelay = 2.0;

char *copyOf(const char *text)
{
	return text ? strdup(text) : nullptr;
}

/* A published flag: set only when it is read and not 0. */
bool flag(int (*getter)(int *))
{
	int v = 0;
	return getter(&v) == 0 && v != 0;
}

/* Keeps *record unless there is none or force; else releases it and makes
 * a fresh one, null when create fails. */
template <typename Handle>
int reload(Handle *record, bool force, int (*create)(Handle *), void (*release)(Handle *))
{
	if (*record && !force)
		return 0;
	// Both release functions accept an empty record, so a first load and a forced one take the
	// same path.
	release(record);
	// A failed create leaves the record null, so the next call tries again even without force.
	int ret = create(record);
	if (ret != 0)
		*record = nullptr;
	return ret;
}

} // namespace

bool canPrev()
{
	return flag(tqc_client_get_can_pre);
}

bool canNext()
{
	return flag(tqc_client_get_can_next);
}

bool isPlayingStatus()
{
	return flag(tqc_client_get_playing_status);
}

void freeTrack(tqc_client_track_meta_h *meta)
{
	if (!*meta)
		return;
	// A track record takes two steps, destroy and then free, in that order because destroy still
	// needs the handle; a context takes destroy alone.
	tqc_client_track_meta_destroy(*meta);
	free(*meta);
	*meta = nullptr;
}

int loadTrack(tqc_client_track_meta_h *meta, bool force)
{
	return reload(meta, force, tqc_client_current_track_meta_create, freeTrack);
}

void freeContext(tqc_client_current_context_h *context)
{
	if (!*context)
		return;
	tqc_client_current_context_destroy(*context);
	*context = nullptr;
}

int loadContext(tqc_client_current_context_h *context, bool force)
{
	return reload(context, force, tqc_client_current_context_create, freeContext);
}

void copyTrackInfo(tqc_client_track_meta_h meta, char **title, char **artist)
{
	if (title)
		*title = copyOf(tqc_client_track_meta_get_title(meta));
	if (artist)
		*artist = copyOf(tqc_client_track_meta_get_artist(meta));
}

char *copyAlbumartPath(tqc_client_track_meta_h meta)
{
	return copyOf(tqc_client_track_meta_get_albumart_path(meta));
}

bool isNoTrackType(tqc_client_track_meta_h meta)
{
	const char *type = tqc_client_track_meta_get_type(meta);
	return type && strcmp(type, "no_track") == 0;
}

bool playpause(app_assist::WUiTimerWeakPtr &syncTimer, void (*onSync)())
{
	int ret = tqc_client_request_playback_playpause();
	if (tn_client_is_standalone_mode())
		return ret == 0;
	// Dropping the earlier timer first means that several toggles within two seconds lead to one
	// query, two seconds after the last of them.
	app_assist::WUiTimer::destroy(syncTimer);
	syncTimer = app_assist::WUiTimer::addTimer(
		kSyncSpeedDelay,
		[onSync](void *) -> Eina_Bool {
			// onSync is captured by value because this runs long after playpause has returned.
			if (onSync)
				onSync();
			tqc_client_request_playback_get_play_speed();
			return EINA_FALSE;
		},
		nullptr);
	return ret == 0;
}

} // namespace PlaybackState
} // namespace Contents
