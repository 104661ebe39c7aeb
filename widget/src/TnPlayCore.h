/* The widget program's play core: the cached track and context records,
 * the few playback requests the widget sends, and the service's playback
 * events turned into the widget's application events (TnwAppEvent.h) on
 * the event dispatcher. After a play/pause in phone-linked mode the play
 * speed is asked for once, 2.0 s later; playing-status, track and error
 * events and every skip cancel that.
 *
 * Main loop only: the client library calls the event callback there and
 * the sync timer is a main-loop timer. */
#ifndef TNW_PLAY_CORE_H
#define TNW_PLAY_CORE_H

#include <TSingleton.h>
#include <WUiTimer.h>
#include <tqc-client-state.h>

class TnPlayCore : public TSingleton<TnPlayCore> {
public:
	~TnPlayCore() override;

	/* Sets the playback-event callback. */
	void init();
	/* Clears the callback and both records. */
	void deinit();

	bool isActivePlaying();
	bool canPrev();
	bool canNext();
	/* Fresh copies (free()) of the title and artist; false without a record. */
	bool getTrackInfo(char **title, char **artist);
	/* A fresh copy (free()) of the album-art path (null while not on disk). */
	bool getTrackAlbumartPath(char **path);
	/* No record, or a record of type "no_track". */
	bool isNoTrack();
	bool isPlaying();
	bool playpause();
	bool next();
	bool prev();
	/* The current album art; arrives as TN_EVENT_IMAGE_RECEIVED. */
	bool getImage();

	bool isRegistered() const { return registered; }
	bool isSyncTimerRunning() const { return !syncTimer.expired(); }

	/* The client library's playback-event callback (data: the play core). */
	static void __onClientEventCb(int event, void *value, void *data);

private:
	friend class TSingleton<TnPlayCore>;
	TnPlayCore();

	bool __checkTrackMeta(bool force);
	bool __checkContextMeta(bool force);
	void __destroySyncTimer();

	bool registered;
	bool radio;
	tqc_client_track_meta_h trackMeta;
	tqc_client_current_context_h contextMeta;
	app_assist::WUiTimerWeakPtr syncTimer;
};

#endif
