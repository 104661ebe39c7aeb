/* What the programs' play cores read and do alike: the playback state the
 * service publishes, read through the client library; the cached records
 * of the current track and context, which each play core keeps and
 * rebuilds on the service's track and context events; and the play/pause
 * toggle with the play-speed query that follows it in companion mode.
 *
 * Nothing here logs: each play core logs a failed record in its own lines.
 * Main loop only (the query timer is a main-loop timer). */
#ifndef CONTENTS_PLAYBACK_STATE_H
#define CONTENTS_PLAYBACK_STATE_H

#include <WUiTimer.h>
#include <tqc-client-state.h>

namespace Contents {
namespace PlaybackState {

/* The skip flags and the playing status; false when they cannot be read. */
bool canPrev();
bool canNext();
bool isPlayingStatus();

/* Keeps *meta when there is one and force is false (0); otherwise frees it
 * and builds the current track's record in its place: the create's result,
 * with *meta null when that is not 0. */
int loadTrack(tqc_client_track_meta_h *meta, bool force);
/* Frees the record when there is one; *meta is null afterwards. */
void freeTrack(tqc_client_track_meta_h *meta);
/* The same for the current context's record. */
int loadContext(tqc_client_current_context_h *context, bool force);
void freeContext(tqc_client_current_context_h *context);

/* Fresh copies (free()) of the record's title and artist into each output
 * given; a missing value is null. */
void copyTrackInfo(tqc_client_track_meta_h meta, char **title, char **artist);
/* A fresh copy (free()) of the record's album-art path, or null. */
char *copyAlbumartPath(tqc_client_track_meta_h meta);
/* The record says there is no track (type "no_track"). */
bool isNoTrackType(tqc_client_track_meta_h meta);

/* Sends the play/pause toggle. In companion mode the phone plays, and its
 * state reaches the watch only through the service: syncTimer is replaced
 * by a one-shot timer that asks for the play speed 2.0 s later (onSync,
 * when given, runs first), whether or not the toggle was sent. True when
 * the toggle was sent. */
bool playpause(app_assist::WUiTimerWeakPtr &syncTimer, void (*onSync)());

} // namespace PlaybackState
} // namespace Contents

#endif
