/* The voice search view: listens, shows the recognised text, searches it
 * (or a typed text) and opens the results; modes 0 idle, 1 listening,
 * 2 recognising, 3 text ready, 4 keyboard, 5 error. Main loop only. */
#ifndef TN_VOICE_CONTROL_VIEW_H
#define TN_VOICE_CONTROL_VIEW_H

#include <EventListener.h>
#include <WContentViewController.h>

#include <Ecore.h>

#include <list>
#include <string>

namespace Contents {
class Button;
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
	Evas_Object *m_bottomButton = nullptr;
	Evas_Object *m_errorScroller = nullptr;
	Evas_Object *m_errorLabel = nullptr;
};

#endif
