/* The voice search view: listens, shows the recognised text, searches it
 * (or a typed text) and opens the results; modes 0 idle, 1 listening,
 * 2 recognising, 3 text ready, 4 keyboard, 5 error. Main loop only. */
#ifndef TN_VOICE_CONTROL_VIEW_H
#define TN_VOICE_CONTROL_VIEW_H

#include <EventListener.h>
#include <WContentViewController.h>

#include <Ecore.h>
#include <privacy_privilege_manager.h>

#include <list>
#include <string>

namespace Contents {
class Button;
class Label;
}
namespace stt {
class SttInputMicEffect;
class SttMicEffector;
class SttFeedback;
class SttManager;
class SttLanguage;
}

class TnVoiceControlView : public app_assist::WContentViewController, public EventListener {
public:
	explicit TnVoiceControlView(const char *title);

	void onEvent(EventMessage msg) override;

	/* The search text of the recognised texts (markup): joined with
	 * spaces, "&apos;" as "'", trimmed, and cut to its first 50 bytes (at a
	 * character's start) when the joined text had 51 or more. Empty when
	 * nothing usable is left. */
	static std::string finishSearchText(const std::list<std::string> &texts);
	/* Keeps a recognised text (markup) in texts: the first one is added,
	 * a different later one replaces the last, an equal one changes
	 * nothing; last remembers it. */
	static void collectResult(std::list<std::string> &texts, std::string &last, const char *markup);
	/* The query a search text makes: plain text, with no colon (a colon
	 * would split the search address). */
	static std::string searchQueryOf(const std::string &markup);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnVoiceControlView() override;
	void onPushed(Elm_Object_Item *item) override;

private:
	static void __setAnimationStateCb(void *view);
	static void __voiceRequestStringCb(const char *text, bool final, void *view);
	static void __searchResultCb(int count, void *view);
	static void __voiceImeCb(const char *text, bool confirmed, void *view);
	static void __bottomClickedCb(void *data, Evas_Object *obj, void *info);
	static void __btnClickedCb(void *data, Evas_Object *obj, void *info);
	static void __idleVisibleCb(void *data, Evas_Object *obj, const char *emission, const char *source);
	static void __safePressJob(void *data);
	static Eina_Bool __startUpTimerCb(void *data);
	static Eina_Bool __recognitionFailureTimerCb(void *data);
	static Eina_Bool __searchResultTimerCb(void *data);
	static Eina_Bool __finalResultTimerCb(void *data);

	void __showTitle();
	void __initCanvas();
	void __createProgressbar();
	/* Starts or stops the processing bar's turning (through the input
	 * effect once there is one). */
	void __pulseProgressbar(bool on);
	void __initStt();
	void __appSttInitialize();
	void __safePressCb();
	void __initModePress();
	void __setPlayingStateToSttManager();
	bool __checkPermission();
	void __launchPermissionPopup();
	void __startStt();
	void __setAnimationState(int state);
	void __updateSearchResult();
	void __voiceModePress();
	void __showMode(int mode);
	void __dealError(int kind);
	void __setGuideText(const char *text, bool isId, const char *part);
	void __setErrorText(const char *id);
	const char *__defaultTextPart() const;
	void __deleteTimer(Ecore_Timer **timer);
	void __setDisplayLock(bool on);

	Evas_Object *m_layout = nullptr;
	Evas_Object *m_progressBar = nullptr;
	std::string m_title;
	stt::SttInputMicEffect *m_inputEffect = nullptr;
	stt::SttMicEffector *m_micEffector = nullptr;
	stt::SttFeedback *m_feedback = nullptr;
	stt::SttManager *m_manager = nullptr;
	stt::SttLanguage *m_language = nullptr;
	Ecore_Timer *m_recognitionFailureTimer = nullptr;
	Ecore_Timer *m_searchResultTimer = nullptr;
	Ecore_Timer *m_finalResultTimer = nullptr;
	Ecore_Timer *m_startUpTimer = nullptr;
	std::list<std::string> m_resultTexts;
	std::string m_lastResult;
	int mViewMode = 0;
	Contents::Button *m_cancelButton = nullptr;
	std::string mSearchStr;
	int m_errorKind = 0;
	int m_inputKind = 1; /* 1 voice, 4 keyboard */
	Contents::Button *m_bottomButton = nullptr;
	Evas_Object *m_errorScroller = nullptr;
	Evas_Object *m_errorLabel = nullptr;
	Contents::Label *m_titleLabel = nullptr;
	Evas_Object *m_canvas = nullptr;
	/* The listening step the idle-visible signal defers to the main loop;
	 * owned so that it dies with the view. */
	Ecore_Job *m_pressJob = nullptr;
	bool m_displayLocked = false;
};

#endif
