/* The widget's face. While the service is available: album art, sliding
 * title and artist, play/pause, previous and next, a volume button and an
 * open-app button; while it starts: the loading screen; otherwise a card
 * saying what is wrong ("BT" / "Disconnected", "You have been" / "logged
 * out"...), with a full-area button that opens the main program's mode
 * setting, or a login button. It follows the service state and the play
 * core's events and launches the main, pop-up and volume programs.
 *
 * Made by the box (one per instance window); dies with its layout. Main
 * loop only. */
#ifndef TNW_VIEW_H
#define TNW_VIEW_H

#include "TnwButton.h"
#include "ViewController.h"

#include <EventListener.h>
#include <WUiTimer.h>

class TnwView : public ViewController, public EventListener {
public:
	TnwView();
	~TnwView() override;

	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	void onEvent(EventMessage msg) override;

private:
	enum PlayIconState {
		PI_NONE = 0,
		PI_PAUSE = 1,
		PI_PLAY = 2,
		PI_PLAY_PRESSED = 3,
		PI_PAUSE_PRESSED = 4,
		PI_DISABLED = 5,
	};

	enum Button {
		BTN_UNKNOWN,
		BTN_PLAY_PAUSE,
		BTN_PREV,
		BTN_NEXT,
		BTN_OPEN_APP,
		BTN_LOGIN,
		BTN_VOLUME,
	};

	Button __whichButton(Evas_Object *obj) const;
	void __skip(bool forward);
	bool __isEpisode() const;
	void __readPlayerType();
	void __updateConnectionState();
	void __showConnectionLost(const char *title, const char *subtitle);
	void __setButtonDisabled(bool disabled);
	void __updatePlayView();
	void __setPlayButtonIcon(int state);
	void setPlayIcon();
	void setPauseIcon();
	void __setTrackInfo(const char *title, const char *subtitle, bool skipSliding);
	void __setHelpText(const char *title, const char *help);
	void __updateTitleAnimation();
	void __makeAlbumartHolder();
	void __deleteAlbumart();
	void __makeButtons();
	void __updateAlbumart();
	void __setLoadingScreen(bool show);
	void __setHiddenAppLaunchingButton(bool show);
	void __removeLoadingSpinner();
	void __startLoadingTimer();
	void __updateVolumeButton();
	TnwButton *__addButton(const char *style, const char *name);
	void __setSkipIcons(bool white);
	void __setSkipIcon(bool forward, bool white);

	void __showControlMenu();
	void __showUpgradePopup();
	void __showBTConnectionPopup();
	void __showPlayFailedErrorPopup(int errorCode);
	void __showSoundPolicyErrorPopup();
	void __launchVolume();

	static void __pressedCb(void *data, Evas_Object *obj, void *info);
	static void __unpressedCb(void *data, Evas_Object *obj, void *info);
	static void __clickedCb(void *data, Evas_Object *obj, void *info);
	static void __hiddenButtonClickedCb(void *data, Evas_Object *obj, void *info);
	static void __disabledBtnClickedCb(void *data, Evas_Object *obj, const char *emission, const char *source);

	Evas_Object *m_layout;
	Evas_Object *m_albumartHolder;
	TnwButton *m_volumeBtn;
	TnwButton *m_prevBtn;
	TnwButton *m_nextBtn;
	TnwButton *m_playBtn;
	TnwButton *m_openAppBtn;
	TnwButton *m_loginBtn;
	Evas_Object *m_playIcon;
	Evas_Object *m_pauseIcon;
	Evas_Object *m_albumart;
	int m_playIconState;
	char *m_playerType;
	app_assist::WUiTimerWeakPtr m_loadingTimer;
	Evas_Object *m_loadingSpinner;
	/* The state and mode of the last connection update (-1: none yet).
	 * Kept per view, so every instance's face shows the state. */
	int m_lastMode;
	int m_lastSvcState;
};

#endif
