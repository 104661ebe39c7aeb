/* The now-playing view inside the panel (group "TnPlayerViewLayout"): the
 * progress ring, album art, title and artist, the four buttons, the bezel
 * and the clock. Main loop only. */
#ifndef TN_PLAY_VIEW_H
#define TN_PLAY_VIEW_H

#include <EventListener.h>
#include <RotaryManager.h>
#include <WContentViewController.h>
#include <WUiTimer.h>

#include <Ecore.h>
#include <app_control.h>

namespace Contents {
/* Pointers to these classes are enough here, so their headers stay out of this one; code that
   calls into them has to include those headers itself. */
class Button;
class Label;
}
class TnProgressControl;

/* The screen's life runs through the protected overrides of WContentViewController, while events
   come in through the EventListener side, onEvent. The destructor is protected, so outside code
   cannot delete a TnPlayView pointer or put the view on the stack; its end has to come through the
   controller. */
class TnPlayView : public app_assist::WContentViewController, public EventListener {
public:
	enum RotaryDirection {
		CLOCKWISE = 0,	       /* next */
		COUNTER_CLOCKWISE = 1, /* previous */
	};

	TnPlayView();

	/* The panel became active or inactive: enables the bezel item. */
	void onBecomeActive(bool active);
	void setPlayIcon();
	void setPauseIcon();
	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnPlayView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	void onBecomeTop() override;

private:
	bool __isEpisode() const;
	Contents::Button *__createButton(const char *style, const char *part, const char *image, bool disabledTap);
	void __createSkipButtons();
	void __createCueButton();
	const char *__cueImage() const;
	void __changeNPVMode();
	void __showPlayPause(int state);
	void __setSkipImage(Contents::Button *button, const char *image);
	void __refresh();
	/* Takes a plain function pointer, the same type as m_headsetAction, so a lambda passed here
	   must have no captures; what the action needs has to come from the view it is handed. */
	void __askForHeadset(void (*onConnected)(TnPlayView *));
	void __onPlayPauseClicked();
	void __onSkipClicked(bool next);
	void __onCueClicked();
	Contents::Button *__buttonOf(Evas_Object *obj) const;
	void __simulateTap(Contents::Button *button);
	void __onRotaryDelayChanged(RotaryDirection direction);
	void __startLoadingTimer();
	void __removeLoading();
	void __stopLoading();
	void __updateAlbumart();
	void __setAlbumart(const char *path);
	Contents::Label *__createLabel(const char *style, const char *part);
	void __setTrackInfo();
	void __updateTitleAnimation();
	void __onTimeUpdated();

	/* The toolkit calls these through C function pointers that carry no object, so they are static
	   and can reach a view's members only through data or obj. */
	static bool __RotaryCb(void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info);
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __onPress(void *data, Evas_Object *obj, bool pressed);
	static void __btnPressedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __btnUnpressedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __disabledBtnClickedCb(void *data, Evas_Object *obj, const char *emission, const char *source);
	static void __headsetReplyCb(app_control_h request, app_control_h reply, app_control_result_e result,
				     void *data);
	static Evas_Event_Flags __flickStartCb(void *data, void *eventInfo);
	static Evas_Event_Flags __flickEndCb(void *data, void *eventInfo);
	static void __albumartLayoutEffectFinishCb(void *data, Evas_Object *obj, const char *emission,
						   const char *source);
	/* Ecore deletes the timer when this returns ECORE_CALLBACK_CANCEL. m_clockTimer must be
	   cleared in that case, or a later ecore_timer_del would be given a dead handle. */
	static Eina_Bool __clockTimerCb(void *data);

	Evas_Object *m_layout = nullptr;
	Contents::Button *m_prevButton = nullptr;
	Contents::Button *m_nextButton = nullptr;
	Contents::Button *m_playPauseButton = nullptr;
	Contents::Button *m_cueButton = nullptr;
	Evas_Object *m_playIcon = nullptr;
	Evas_Object *m_pauseIcon = nullptr;
	TnProgressControl *m_progressControl = nullptr;
	/* The pressed codes do not follow the order of the plain ones: play is 2 and 3, pause is 1 and
	   4. No fixed offset leads from an icon to its pressed form. */
	int m_iconState = 0; /* 0 none, 1 pause, 2 play, 3 play pressed, 4 pause pressed */
	int m_flickStartY = 0;
	Contents::RotaryItem *m_rotaryItem = nullptr;
	Evas_Object *m_albumartLayout = nullptr;
	/* These three timers are held weakly, so a user has to check that the timer still exists;
	   m_clockTimer below is a raw Ecore handle and gives no such sign. */
	app_assist::WUiTimerWeakPtr m_prevPressTimer;
	app_assist::WUiTimerWeakPtr m_nextPressTimer;
	app_assist::WUiTimerWeakPtr m_loadingTimer;
	Evas_Object *m_loadingObject = nullptr;
	char *m_albumartPath = nullptr;
	char *m_playerType = nullptr;
	int m_lastRotaryTime = 0;
	Ecore_Timer *m_clockTimer = nullptr;
	Contents::Label *m_titleLabel = nullptr;
	Contents::Label *m_artistLabel = nullptr;
	/* What a connected Bluetooth headset lets go ahead. */
	void (*m_headsetAction)(TnPlayView *) = nullptr;
};

#endif
