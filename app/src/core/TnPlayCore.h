/* The playback facade: play requests go to the service through the client
 * library, server events come back as application events (TnAppEvent.h)
 * posted on the program's EventDispatcher.
 *
 * Every operation and the event callback run on the main loop. A boolean
 * result of a request is true exactly when the client library sent it
 * (result 0). The current-track and current-context records are cached and
 * rebuilt only when a server event says they changed, or when the cache is
 * empty. */
#ifndef TN_PLAY_CORE_H
#define TN_PLAY_CORE_H

#include <TSingleton.h>
#include <WUiTimer.h>
#include <tqc-client-state.h>

class TnPlayCore : public TSingleton<TnPlayCore> {
public:
	~TnPlayCore() override;

	/* Registers the playback-event callback (the program's create step). */
	void init();
	/* Unregisters it, frees the cached records, releases the reserved
	 * screen (the terminate step). */
	void deinit();

	/* Each cancels the play-speed timer first; play and localPlay post
	 * TN_EVENT_PLAY_REQUESTED whatever the result. */
	bool play(const char *uri);
	bool localPlay(const char *uri, int index, const char *type, const char *parentUri,
		       const char *expectedTrackUri);
	bool pause();
	/* The toggle; in companion mode also (re)starts the 2.0 s play-speed
	 * query timer. */
	bool playpause();
	bool next();
	bool prev();
	bool shuffle(int on);
	bool repeat(int mode);
	bool setSaved(int saved);
	bool updateInfo();
	bool getShuffle();
	bool getRepeat();
	/* Null: the current track's album art; the answer arrives as
	 * TN_EVENT_IMAGE_RECEIVED. */
	bool getImage(const char *imageId);
	/* Answered by TN_EVENT_IMAGE_RECEIVED or TN_EVENT_THUMBNAIL_FAILED. */
	bool requestThumbnail(const char *savePath, const char *imageUri);
	void requestReserved();
	void releaseReserved();

	/* Position in ms; *duration (ms) when asked; 0 when unusable. */
	int getPlayingPosition(int *duration = nullptr);
	bool canPrev();
	bool canNext();
	/* Fresh copies the caller frees; false without a track. */
	bool getTrackInfo(char **title, char **artist);
	bool getTrackAlbumartPath(char **path);
	int getShuffleStatus();
	int getRepeatStatus();
	int getSavedStatus();
	bool isNoTrack();
	bool isPlaying();
	bool isActivePlaying();
	/* Markup copies the caller frees; false without a context. */
	bool getContextInfo(char **id, char **type);
	/* True without a context record. */
	bool contextCanShuffle();
	bool contextCanRepeat();

private:
	friend class TSingleton<TnPlayCore>;
	TnPlayCore();

	bool __checkTrackMeta(bool force);
	bool __checkContextMeta(bool force);
	void __cancelSyncTimer();
	static void __onClientEventCb(int event, void *data, void *userData);

	bool m_registered = false;
	tqc_client_track_meta_h m_trackMeta = nullptr;
	tqc_client_current_context_h m_contextMeta = nullptr;
	app_assist::WUiTimerWeakPtr m_syncSpeedTimer;
	bool m_reserved = false;
};

#endif
