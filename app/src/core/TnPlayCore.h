/* The main program's one gateway to playback.
 *
 * - Requests: each operation sends the client library's request; a boolean
 *   result is true exactly when the library sent it (0). In companion mode
 *   a play/pause toggle is followed, 2.0 s later, by one play-speed query
 *   so the service can correct the playing state; any later play, pause or
 *   skip through here, and server events 1001, 1003 and 1023, cancel it.
 * - Records: the current track and context records are cached; server
 *   events 1003 and 1013 rebuild them, getters build them only when none is
 *   cached and answer for a missing record (false, 0, no track, context
 *   flags true).
 * - Events: the only receiver of the library's playback events. Server
 *   events become application events (TnAppEvent.h) on the event
 *   dispatcher; the alert (1012) goes to the error core and the error
 *   sub-codes (1023) become notices, the upgrade pop-up or
 *   TN_EVENT_SERVICE_ERROR_NOTIFIED. Data of a relayed event is valid only
 *   during its dispatch.
 *
 * Main loop only: the library calls the event callback there, and the
 * play-speed timer is a main-loop timer. */
#ifndef TN_PLAY_CORE_H
#define TN_PLAY_CORE_H

#include <TSingleton.h>
#include <WUiTimer.h>
#include <tqc-client-state.h>

class TnPlayCore : public TSingleton<TnPlayCore> {
public:
	~TnPlayCore() override;

	/* Registers the playback-event callback. Called once at start-up. */
	void init();
	/* Unregisters, frees both records, gives the reserved screen back. */
	void deinit();

	bool play(const char *uri);
	bool localPlay(const char *uri, int index, const char *type, const char *parentUri,
		       const char *expectedTrackUri);
	bool pause();
	bool playpause();
	bool next();
	bool prev();
	bool shuffle(int on);
	bool repeat(int mode);
	bool setSaved(int saved);
	bool updateInfo();
	bool getShuffle();
	bool getRepeat();
	/* Null: the current track's album art. Arrives as TN_EVENT_IMAGE_RECEIVED. */
	bool getImage(const char *imageId);
	/* Success arrives as TN_EVENT_IMAGE_RECEIVED, failure as
	 * TN_EVENT_THUMBNAIL_FAILED. */
	bool requestThumbnail(const char *savePath, const char *imageUri);

	void requestReserved();
	void releaseReserved();

	/* Position in ms (0 when unknown); the duration through duration when
	 * given. */
	int getPlayingPosition(int *duration = nullptr);
	bool canPrev();
	bool canNext();
	/* Fresh copies (free()) of the title and artist; either may be null.
	 * False without a track record. */
	bool getTrackInfo(char **title, char **artist);
	/* A fresh copy (free()) of the album-art path. */
	bool getTrackAlbumartPath(char **path);
	int getShuffleStatus();
	int getRepeatStatus();
	int getSavedStatus();
	bool isNoTrack();
	bool isPlaying();
	bool isActivePlaying();
	/* The context's id and type as markup (free()); either may be null. */
	bool getContextInfo(char **id, char **type);
	bool contextCanShuffle();
	bool contextCanRepeat();

	/* The application event a server event is relayed as; 0 for server
	 * events that are handled otherwise or not at all. */
	static int appEventOf(int serverEvent);

private:
	friend class TSingleton<TnPlayCore>;
	TnPlayCore();

	bool __checkTrackMeta(bool force);
	bool __checkContextMeta(bool force);
	/* A state value of the service; 0 without a track record. */
	int __trackStatus(int (*getter)(int *));
	void __cancelSyncTimer();
	void __handleErrorCode(void *data);
	void __handleReservedScreen();
	static void __post(int id, void *data);
	static void __onClientEventCb(int event, void *data, void *userData);

	bool registered;
	tqc_client_track_meta_h trackMeta;
	tqc_client_current_context_h contextMeta;
	app_assist::WUiTimerWeakPtr syncSpeedTimer;
	bool reserved;
};

#endif
