/* The voice search view: it listens as soon as its idle microphone shows,
 * collects what the recogniser hears, and searches the finished text (or
 * a typed one) in a result list. While it listens, music that played is
 * paused and the display stays on. */
#include "TnVoiceControlView.h"

#include "SttFeedback.h"
#include "SttManager.h"
#include "SttMicEffector.h"
#include "SystemCore.h"
#include "TnAppData.h"
#include "TnImeDetailView.h"
#include "TnListView.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPlayCore.h"
#include "TnPopup.h"
#include "TnViewRoute.h"

#include <Button.h>
#include <ConfirmPopup.h>
#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Label.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <ui_extension_public.h>

#include <Elementary.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <set>

namespace {

const char *const kViewName = "tunelox_voice_control_view";
const char *const kRecorderPrivilege = "http://tizen.org/privilege/recorder";
const char *const kGuidePart = "elm.guide.text";
const char *const kResultPart = "elm.result.text";
const char *const kErrorPart = "elm.error.text";
const char *const kErrorForm = "<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>";
// Counted in bytes after trimming, not in characters.
const size_t kMaxSearchBytes = 50;

const double kStartUpDelay = 0.6;
const double kRecognitionFailureDelay = 2.0;
// Seconds. Once the user ends listening, the search waits at most 5.0 for a final result. When one
// arrives that wait is dropped and the text is finished 0.5 later; a further final result starts
// the 0.5 again.
const double kSearchResultDelay = 5.0;
const double kFinalResultDelay = 0.5;

/* Views alive, for answers that come after a view may have gone. */
std::set<TnVoiceControlView *> s_views;

struct ModeLook {
	const char *signal;
	const char *bottomText;
	int displayLock; /* 1 on, 0 off, -1 unchanged */
};
// Indexed by the view mode: 0 idle, 1 listening, 2 waiting for the result, 3 finished text, 4
// typing, 5 error. The order has to match the numbers given to __showMode. Only mode 1 takes the
// display lock.
const ModeLook kModes[] = {
	{"sv,init,mode,show", "IDS_TN_SPEAK_ABC", -1},	   {"sv,voice,mode,show", "IDS_TN_SPEAK_DONE", 1},
	{"sv,search,mode,show", "IDS_TN_CANCEL", 0},	   {"sv,done,mode,show", "IDS_TN_SPEAK_RESULTS", 0},
	{"sv,ime,mode,show", "IDS_TN_SPEAK_ABC", 0},	   {"sv,error,mode,show", "WDS_MUSIC_BUTTON_OK", 0},
};

// Indexed by the kind given to __dealError: 1 a spoken search without results, 2 a typed one, 3
// nothing heard. Kinds start at 1, so entry 0 only fills the place.
const char *kErrorTexts[] = {nullptr, "IDS_TN_NO_VOICE_RESULT", "IDS_TN_NO_IME_RESULT", "IDS_TN_SORRY_HEAR"};

const char *feedbackStateName(int state)
{
	switch (state) {
	case stt::STT_STATE_VAL_INIT:
		return "STT_STATE_VAL_INIT";
	case stt::STT_STATE_VAL_PREPARE_LISTENING:
		return "STT_STATE_VAL_PREPARE_LISTENING";
	case stt::STT_STATE_VAL_LISTENING:
		return "STT_STATE_VAL_LISTENING";
	case stt::STT_STATE_VAL_PREPARE_PROCESSING:
		return "STT_STATE_VAL_PREPARE_PROCESSING";
	case stt::STT_STATE_VAL_PROCESSING:
		return "STT_STATE_VAL_PROCESSING";
	case stt::STT_STATE_VAL_NOT_RECOGNISED:
		return "STT_STATE_VAL_NOT_RECOGNISED";
	case stt::STT_STATE_VAL_TERMINATING:
		return "STT_STATE_VAL_TERMINATING";
	default:
		return "UNKNOWN";
	}
}

// Plain comparisons with ASCII characters: bytes of a multi-byte UTF-8 character never match, and
// a negative char is no problem as it would be for isspace.
bool isSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

/* ---- text finishing ---------------------------------------------------------------- */

std::string TnVoiceControlView::finishSearchText(const std::list<std::string> &texts)
{
	// Pieces are joined with one space between them: "play" and "jazz" give "play jazz".
	std::string joined;
	for (const std::string &t : texts) {
		if (!joined.empty())
			joined += " ";
		joined += t;
	}
	// The texts are markup, where an apostrophe may be six bytes long. It is turned back before
	// measuring, so it counts as one byte. In "don&apos;t" the match is at 3, the search goes on
	// at 4, just after the new apostrophe, and the result is "don't".
	for (size_t at = joined.find("&apos;"); at != std::string::npos; at = joined.find("&apos;", at + 1))
		joined.replace(at, 6, "'");
	size_t first = 0, last = joined.size();
	while (first < last && isSpace(joined[first]))
		first++;
	while (last > first && isSpace(joined[last - 1]))
		last--;
	std::string trimmed = joined.substr(first, last - first);
	// The trimmed length decides: 52 bytes of which three are trailing spaces come to 49 and stay
	// whole.
	if (joined.size() > kMaxSearchBytes && trimmed.size() > kMaxSearchBytes) {
		/* The cut never splits a character: a continuation byte at the
		 * cut moves it back to the character's first byte. */
		size_t cut = kMaxSearchBytes;
		// The text is longer than the limit, so trimmed[50] exists. With a two-byte character at
		// 49 and 50, cut goes from 50 to 49 and the character is left out.
		while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80)
			cut--;
		trimmed.resize(cut);
	}
	return trimmed;
}

// Keeps the newest version of what was heard. The first text is appended and later ones replace
// the last entry, so "play" followed by "play jazz" leaves only "play jazz". A repeated text
// changes nothing. An empty last marks a new round, so it has to be cleared together with texts,
// as __initModePress does.
void TnVoiceControlView::collectResult(std::list<std::string> &texts, std::string &last, const char *markup)
{
	if (!markup || !*markup)
		return;
	if (last.empty()) {
		TN_LOGI("first push");
		texts.push_back(markup);
	} else if (last != markup) {
		TN_LOGI("different replace");
		// back() on an empty list is undefined, so a list without entries gets a new one.
		if (texts.empty())
			texts.push_back(markup);
		else
			texts.back() = markup;
	}
	last = markup;
}

// Turns the markup kept in mSearchStr into the plain text of a query: entities are decoded, so
// "&amp;" becomes "&", and each colon becomes a space. A failed conversion gives an empty query.
std::string TnVoiceControlView::searchQueryOf(const std::string &markup)
{
	char *plain = elm_entry_markup_to_utf8(markup.c_str());
	std::string query = plain ? plain : "";
	free(plain);
	for (char &c : query)
		if (c == ':')
			c = ' ';
	return query;
}

/* ---- life cycle --------------------------------------------------------------------- */

TnVoiceControlView::TnVoiceControlView(const char *title) : m_title(title ? title : "")
{
	// Registered for the callbacks given to other views: they look their pointer up in s_views
	// before they use it.
	s_views.insert(this);
}

TnVoiceControlView::~TnVoiceControlView()
{
	s_views.erase(this);
	// A view that goes while it listens still holds the display lock; without it this call does
	// nothing.
	__setDisplayLock(false);
	delete m_language;
}

Evas_Object *TnVoiceControlView::onCreateView(Evas_Object *parent, void *)
{
	// The mini player stays hidden while this view is up; onDestroy shows it again.
	TnMainLayoutControl::getInstance()->setMiniPlayerState(false);
	/* The buttons' styles are in the program's theme. */
	TnPopup::useTheme();
	char *path = Contents::Utils::appResourceManagerGetPath("edje/tunelox.edj");
	Evas_Object *layout = elm_layout_add(parent);
	// Without the theme file there is no view: the layout is deleted before m_layout is set, and
	// null is returned.
	if (!path || !elm_layout_file_set(layout, path, "mic_control")) {
		TN_LOGE("elm_layout_file_set failed = %s", path ? path : "");
		evas_object_del(layout);
		free(path);
		return nullptr;
	}
	free(path);
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(layout, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(layout);
	// Set before the helpers below, which read m_layout and give up when it is null.
	m_layout = layout;

	__showTitle();
	if (!m_bottomButton) {
		m_bottomButton = new Contents::Button("bottom", "IDS_TN_SPEAK_ABC", __bottomClickedCb, nullptr, nullptr,
						      "w-tunelox");
		m_bottomButton->create(layout, this);
		elm_object_part_content_set(layout, "swallow.bottom.center.button", m_bottomButton->getEvasObj());
	}
	__setGuideText("IDS_TN_SPEAK_INFO", true, kGuidePart);
	// This signal is what starts listening: the callback queues a job that ends in __safePressCb.
	elm_layout_signal_callback_add(layout, "sv,idle,visible", "", __idleVisibleCb, this);
	__initCanvas();
	__createProgressbar();
	/* Mode 0 shows no processing bar. */
	__pulseProgressbar(false);
	if (!m_cancelButton) {
		m_cancelButton = new Contents::Button("music/common/expand", nullptr, __btnClickedCb);
		m_cancelButton->create(layout, this);
		m_cancelButton->createIcon("edje/tunelox.edj", "search/R6_Search_X_Icon.png", nullptr, nullptr, nullptr,
					   nullptr);
		elm_object_part_content_set(layout, "right_button", m_cancelButton->getEvasObj());
	}
	EventDispatcher::getInstance()->attach(this);
	return layout;
}

void TnVoiceControlView::onCreated()
{
	mViewMode = 0;
	setName(kViewName);
	__deleteTimer(&m_startUpTimer);
	// Speech input is set up after this delay, and only if recording is already permitted.
	// Otherwise __checkPermission asks the user when the idle microphone shows.
	m_startUpTimer = ecore_timer_add(kStartUpDelay, __startUpTimerCb, this);
}

void TnVoiceControlView::onPushed(Elm_Object_Item *)
{
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	if (getEvasObj() && rotary->addItem(&item, false) == 0)
		rotary->setItemObject(item, getEvasObj(), 0);
}

void TnVoiceControlView::onDestroy()
{
	TN_LOGI("onDestroyView");
	// The callbacks are cut first: deleting the manager below still reports to the feedback, which
	// would otherwise call into a view that is half taken down.
	if (m_feedback)
		m_feedback->setCallbacks(nullptr, nullptr, nullptr);
	// The timers and the job carry this view as their data, so none may outlive it.
	__deleteTimer(&m_recognitionFailureTimer);
	__deleteTimer(&m_searchResultTimer);
	__deleteTimer(&m_finalResultTimer);
	__deleteTimer(&m_startUpTimer);
	if (m_pressJob) {
		ecore_job_del(m_pressJob);
		m_pressJob = nullptr;
	}
	/* The bars read the input effect: they go first. The manager resumes
	 * music it paused and reports to the feedback as it goes. */
	delete m_micEffector;
	m_micEffector = nullptr;
	delete m_inputEffect;
	m_inputEffect = nullptr;
	delete m_manager;
	m_manager = nullptr;
	delete m_feedback;
	m_feedback = nullptr;
	m_resultTexts.clear();
	EventDispatcher::getInstance()->detach(this);
	// When the program is ending there is no screen left to show the mini player on.
	if (!TnAppData::getInstance()->terminating)
		TnMainLayoutControl::getInstance()->setMiniPlayerState(true);
	/* The widgets go with the layout. */
	m_bottomButton = nullptr;
	m_cancelButton = nullptr;
	m_titleLabel = nullptr;
	m_layout = nullptr;
	m_progressBar = nullptr;
	m_canvas = nullptr;
	m_errorScroller = nullptr;
	m_errorLabel = nullptr;
}

void TnVoiceControlView::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case EVENT_APP_PAUSE:
		// Leaving the application ends a running recording by closing the view. In the other modes
		// the view stays.
		if (mViewMode == 1) {
			TN_LOGW("app paused during voice mode");
			popOut();
		}
		break;
	case EVENT_APP_RESUME: {
		ppm_check_result_e result = PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY;
		// The user may have granted recording in the settings meanwhile. Speech input is then set
		// up if there is none yet; an existing manager is kept.
		if (!m_manager && ppm_check_permission(kRecorderPrivilege, &result) == 0 &&
		    result == PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ALLOW)
			__initStt();
		break;
	}
	default:
		break;
	}
}

/* ---- widgets ------------------------------------------------------------------------- */

void TnVoiceControlView::__showTitle()
{
	if (!m_layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (!m_titleLabel) {
		m_titleLabel = new Contents::Label("slide_roll");
		m_titleLabel->create(m_layout, nullptr);
		m_titleLabel->setFontStyle("Montserrat:style=Regular", 28, "FFFFFFFF");
		m_titleLabel->setAlign(0.5);
		elm_object_part_content_set(m_layout, "elm.text.title", m_titleLabel->getEvasObj());
	}
	if (m_title != m_titleLabel->getText())
		m_titleLabel->setText(m_title.c_str());
}

void TnVoiceControlView::__initCanvas()
{
	if (!m_layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// The size is 360 by 74 at a scale equal to the base scale, rounded to whole pixels. A scale
	// of 2.6 with a base of 1.3 gives 720 by 148. A base of 0 or less counts as 1, which avoids
	// dividing by zero.
	double scale = elm_config_scale_get();
	double base = elm_app_base_scale_get();
	if (base <= 0)
		base = 1.0;
	int w = (int)(360 * scale / base + 0.5);
	int h = (int)(74 * scale / base + 0.5);
	Evas_Object *image = evas_object_image_filled_add(evas_object_evas_get(m_layout));
	evas_object_image_alpha_set(image, EINA_TRUE);
	evas_object_move(image, 0, 0);
	evas_object_resize(image, w, h);
	// Equal minimum and maximum hints pin the image to this size in its part.
	evas_object_size_hint_min_set(image, w, h);
	evas_object_size_hint_max_set(image, w, h);
	evas_object_show(image);
	elm_object_part_content_set(m_layout, "EFFECT_BG", image);
	m_canvas = image;
}

void TnVoiceControlView::__createProgressbar()
{
	if (!m_layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	/* Setting a part's content deletes the one it held. */
	m_progressBar = Contents::Utils::createProgressbar(m_layout, "process/small", 0.0);
	elm_object_part_content_set(m_layout, "swallow.content.progress", m_progressBar);
	// The input effect still points to the old bar, which has just been deleted, so it is given
	// the new one.
	if (m_inputEffect)
		m_inputEffect->setProgressbar(m_progressBar);
}

void TnVoiceControlView::__pulseProgressbar(bool on)
{
	// Once speech input is set up the input effect drives the bar. Before that the bar is pulsed
	// directly.
	if (m_inputEffect) {
		if (on)
			m_inputEffect->start();
		else
			m_inputEffect->stop();
	} else if (m_progressBar) {
		elm_progressbar_pulse(m_progressBar, on ? EINA_TRUE : EINA_FALSE);
	}
}

/* ---- speech input -------------------------------------------------------------------- */

Eina_Bool TnVoiceControlView::__startUpTimerCb(void *data)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(data);
	// Returning ECORE_CALLBACK_CANCEL deletes the timer, so the handle is cleared; otherwise
	// __deleteTimer would later delete it again. The other timer callbacks do the same.
	self->m_startUpTimer = nullptr;
	ppm_check_result_e result = PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY;
	// This looks at the permission without asking for it. A failed check counts as not allowed.
	if (ppm_check_permission(kRecorderPrivilege, &result) == 0 && result == PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ALLOW)
		self->__initStt();
	return ECORE_CALLBACK_CANCEL;
}

void TnVoiceControlView::__appSttInitialize()
{
	if (m_manager) {
		// An exception from cancel is only logged, so the old manager is still replaced.
		try {
			m_manager->cancel();
		} catch (const stt::SttException &e) {
			TN_LOGW("%s", e.what());
		}
		delete m_manager;
		m_manager = nullptr;
	}
	// The feedback goes after the manager, which was built with a pointer to it.
	delete m_feedback;
	m_feedback = new stt::SttFeedback();
	// Set before the new manager is prepared, so that a report made during preparation finds this
	// view.
	m_feedback->setCallbacks(__setAnimationStateCb, __voiceRequestStringCb, this);
	m_manager = new stt::SttManager(m_feedback);
	m_manager->prepare();
	TN_LOGI("_app_stt_initialize None Error");
	m_feedback->setState(stt::STT_STATE_VAL_INIT);
}

void TnVoiceControlView::__initStt()
{
	__appSttInitialize();
	if (!m_layout || !elm_object_part_content_get(m_layout, "EFFECT_BG")) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// The input effect and the microphone bars are made once and survive a second call. The
	// manager is new each time, so the effect gets the handle again below; the old one went with
	// the old manager.
	if (!m_inputEffect) {
		m_inputEffect = new stt::SttInputMicEffect();
		m_inputEffect->setHandle(m_manager->getHandle());
	}
	if (!m_micEffector)
		m_micEffector = new stt::SttMicEffector(m_canvas, m_layout, m_inputEffect);
	m_inputEffect->setProgressbar(m_progressBar);
	m_inputEffect->setHandle(m_manager->getHandle());
	if (!m_language)
		m_language = new stt::SttLanguage();
}

void TnVoiceControlView::__idleVisibleCb(void *data, Evas_Object *, const char *, const char *)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(data);
	// The press runs from a job, outside the layout's own signal handling. Further signals before
	// the job has run add no second one.
	if (!self->m_pressJob)
		self->m_pressJob = ecore_job_add(__safePressJob, self);
}

void TnVoiceControlView::__safePressJob(void *data)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(data);
	// The job has run: clearing the handle lets the next signal queue another and keeps onDestroy
	// from deleting a finished one.
	self->m_pressJob = nullptr;
	self->__safePressCb();
}

void TnVoiceControlView::__safePressCb()
{
	// Only the idle mode begins a new round; in another mode just the playing state is passed on.
	if (mViewMode != 0) {
		__setPlayingStateToSttManager();
		return;
	}
	if (!__checkPermission()) {
		TN_LOGI("WAIT PERMISSION");
		return;
	}
	__initModePress();
	__setPlayingStateToSttManager();
}

void TnVoiceControlView::__initModePress()
{
	__showMode(1);
	if (!m_manager || !m_feedback) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	int state = -1;
	m_manager->getRealState(&state);
	/* A new round of listening: what the last round heard is not
	 * searched again. */
	m_resultTexts.clear();
	m_lastResult.clear();
	// Starts at once only when the engine is ready and the feedback is already preparing.
	// Otherwise __setAnimationState starts it when the feedback gets to that state, which needs
	// mViewMode to be 1, as set below.
	if (state == STT_STATE_READY && m_feedback->getState() == stt::STT_STATE_VAL_PREPARE_LISTENING)
		__startStt();
	__setGuideText("", false, kGuidePart);
	mViewMode = 1;
	// Remembers that this search is spoken; 4 stands for a typed one. __searchResultCb picks its
	// error text by it.
	m_inputKind = 1;
}

void TnVoiceControlView::__setPlayingStateToSttManager()
{
	if (!m_manager) {
		TN_LOGW("Handle of mSttManager is not existed.");
		return;
	}
	if (tqc_client_is_active_playing()) {
		// The playing state has to be read before the pause, which would change it.
		TN_LOGI("Music is playing, pause to record.");
		TnPlayCore::getInstance()->pause();
		m_manager->setPlayingStateBeforeStartRecording(true);
	} else {
		m_manager->setPlayingStateBeforeStartRecording(false);
	}
}

/* Granted now: true. Denied: the privilege pop-up. Asked: false for now;
 * a later grant for good initialises speech input and listens. */
bool TnVoiceControlView::__checkPermission()
{
	// The handler may run inside checkPrivilege or long after this method has returned, so both
	// flags are shared rather than captured by reference. If recording is already granted it runs
	// while inCall is true, sets granted, and the method returns true. If the user is asked, the
	// method returns false first, and the later answer finds inCall false. A refusal at that point
	// does nothing.
	std::shared_ptr<bool> inCall = std::make_shared<bool>(true);
	std::shared_ptr<bool> granted = std::make_shared<bool>(false);
	TnViewRoute::checkPrivilege(kRecorderPrivilege, this,
				    [inCall, granted](app_assist::WViewController *owner, bool ok) {
					    TnVoiceControlView *self = static_cast<TnVoiceControlView *>(owner);
					    if (*inCall) {
						    *granted = ok;
						    if (!ok)
							    self->__launchPermissionPopup();
					    } else if (ok) {
						    // Setting up comes first, because listening needs the manager.
						    // __safePressCb then checks the permission again and gets its answer
						    // at once.
						    self->__initStt();
						    self->__safePressCb();
					    }
				    });
	*inCall = false;
	return *granted;
}

void TnVoiceControlView::__launchPermissionPopup()
{
	destroyPopup();
	char *first = g_strdup_printf(Contents::Utils::getString("IDS_TN_UNABLE_TO_OPEN_PS_GO_TO_SETTING"), "Tunelox");
	char *text = g_strdup_printf("%s<br><br>%s", first, Contents::Utils::getString("IDS_TN_MICROPHONE"));
	ConfirmPopup *popup = new ConfirmPopup();
	popup->setContents(nullptr, text, "w-tunelox", "popup/R6_Dismiss_Icon.png", "popup/R6_Accept_Icon.png",
			   "edje/tunelox.edj");
	// A permission granted there is picked up by EVENT_APP_RESUME when the user returns.
	popup->setRightButtonCb([](void *) { Contents::Utils::launchClockSetting(); }, nullptr);
	g_free(first);
	g_free(text);
	attachPopup(popup);
}

void TnVoiceControlView::__startStt()
{
	if (!m_manager) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Set before each start, with English as the choice until __initStt has made the language
	// object.
	m_manager->setLanguage(m_language ? m_language->getLauguage() : "en_US");
	try {
		m_manager->start();
	} catch (const stt::SttException &e) {
		TN_LOGE("%s", e.what());
		__setGuideText("Check error", false, nullptr);
		// Back to the initial state, from which __voiceModePress can try to start again.
		if (m_feedback)
			m_feedback->setState(stt::STT_STATE_VAL_INIT);
	}
}

/* ---- feedback ------------------------------------------------------------------------ */

void TnVoiceControlView::__setAnimationStateCb(void *view)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(view);
	if (!self || !self->m_feedback) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->__setAnimationState(self->m_feedback->getState());
}

void TnVoiceControlView::__setAnimationState(int state)
{
	TN_LOGI("voicedata->state == %s", feedbackStateName(state));
	switch (state) {
	case stt::STT_STATE_VAL_INIT:
		if (m_micEffector)
			m_micEffector->stop(true);
		__setGuideText("", false, nullptr);
		break;
	case stt::STT_STATE_VAL_PREPARE_LISTENING:
		// The recorder starts only while the view is in its listening mode; a late report in
		// another mode is ignored.
		if (mViewMode == 1) {
			__startStt();
			if (m_feedback)
				m_feedback->setState(stt::STT_STATE_VAL_LISTENING);
		}
		break;
	case stt::STT_STATE_VAL_LISTENING:
		__setGuideText("IDS_TN_SPEAK_NOW", true, nullptr);
		if (m_micEffector)
			m_micEffector->start();
		break;
	case stt::STT_STATE_VAL_PROCESSING:
		if (m_micEffector)
			m_micEffector->stop(false);
		break;
	default:
		TN_LOGI("SK_NETWORK_ERROR");
		__setGuideText("failed.......", false, nullptr);
		if (m_feedback)
			m_feedback->setState(stt::STT_STATE_VAL_NOT_RECOGNISED);
		// The failure stays for 2.0 seconds before the timer returns to the initial state.
		// Dropping an older timer makes a second failure start the wait afresh instead of leaving
		// two running.
		__deleteTimer(&m_recognitionFailureTimer);
		m_recognitionFailureTimer = ecore_timer_add(kRecognitionFailureDelay, __recognitionFailureTimerCb, this);
		if (m_micEffector)
			m_micEffector->stop(true);
		break;
	}
}

Eina_Bool TnVoiceControlView::__recognitionFailureTimerCb(void *data)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(data);
	self->m_recognitionFailureTimer = nullptr;
	if (self->m_feedback)
		self->m_feedback->setState(stt::STT_STATE_VAL_INIT);
	// The view resets itself even when there is no feedback object.
	self->__setAnimationState(stt::STT_STATE_VAL_INIT);
	return ECORE_CALLBACK_CANCEL;
}

void TnVoiceControlView::__voiceRequestStringCb(const char *text, bool final, void *view)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(view);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// The recogniser gives plain text, while the list holds markup that is later shown in a text
	// part: "rock & roll" is stored as "rock &amp; roll".
	char *markup = text ? elm_entry_utf8_to_markup(text) : nullptr;
	if (markup && *markup)
		collectResult(self->m_resultTexts, self->m_lastResult, markup);
	free(markup);
	// Partial results are only collected. In mode 3 a text is already finished, so a late final
	// result must not start the timer again.
	if (!final || self->mViewMode == 3) {
		TN_LOGI("PartialResult....wait FinalResult");
		return;
	}
	self->__deleteTimer(&self->m_searchResultTimer);
	self->__deleteTimer(&self->m_finalResultTimer);
	self->m_finalResultTimer = ecore_timer_add(kFinalResultDelay, __finalResultTimerCb, self);
}

Eina_Bool TnVoiceControlView::__finalResultTimerCb(void *data)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(data);
	self->m_finalResultTimer = nullptr;
	// The mode is read again because it may have changed while the timer ran.
	if (self->mViewMode == 3)
		TN_LOGI("CURRENT IS DONE MODE, DON'T ALLOW TO UPDATE AGAIN");
	else
		self->__updateSearchResult();
	return ECORE_CALLBACK_CANCEL;
}

Eina_Bool TnVoiceControlView::__searchResultTimerCb(void *data)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(data);
	self->m_searchResultTimer = nullptr;
	self->__updateSearchResult();
	return ECORE_CALLBACK_CANCEL;
}

void TnVoiceControlView::__updateSearchResult()
{
	// Either timer can lead here; dropping both keeps one round from being finished twice.
	__deleteTimer(&m_searchResultTimer);
	__deleteTimer(&m_finalResultTimer);
	std::string text = finishSearchText(m_resultTexts);
	// Nothing but blanks was heard: the error mode replaces the result, and mSearchStr keeps its
	// value.
	if (text.empty()) {
		__dealError(3);
		return;
	}
	__setGuideText(text.c_str(), false, kGuidePart);
	// Still markup, as for typed text; searchQueryOf decodes it when the search begins.
	mSearchStr = text;
	__showMode(3);
	mViewMode = 3;
}

/* ---- buttons ------------------------------------------------------------------------- */

void TnVoiceControlView::__bottomClickedCb(void *data, Evas_Object *, void *)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TN_LOGI("mViewMode = %d", self->mViewMode);
	switch (self->mViewMode) {
	case 0: {
		// The mode changes without __showMode, as the typing view covers this one. __voiceImeCb
		// then moves on to 3 or back to 0.
		self->mViewMode = 4;
		self->m_inputKind = 4;
		TnImeDetailView *ime = new TnImeDetailView(nullptr);
		ime->setDoneCallback(__voiceImeCb, self);
		Contents::ViewMgr::getInstance()->push(ime);
		break;
	}
	case 1:
		self->__voiceModePress();
		break;
	case 2:
	case 5:
		// This goes first because it may itself enter mode 2 and start the result timer. The lines
		// below then drop the timers and bring back the idle look; in the other order the view
		// could be left waiting.
		self->__voiceModePress();
		self->__deleteTimer(&self->m_searchResultTimer);
		self->__deleteTimer(&self->m_finalResultTimer);
		self->__setGuideText("IDS_TN_SPEAK_INFO", true, kGuidePart);
		self->__showMode(0);
		self->mViewMode = 0;
		break;
	case 3: {
		if (self->mSearchStr.empty()) {
			TN_LOGW("mSearchStr IS null");
			break;
		}
		char *uri = nullptr;
		std::string query = searchQueryOf(self->mSearchStr);
		tn_svc_client_create_search_uri(4, query.c_str(), &uri);
		TN_LOGI("url = %s", uri ? uri : "");
		TnListView *list = new TnListView(7, query.c_str(), uri);
		// The list reports its number of results to __searchResultCb, which turns this view to its
		// error mode when there are none.
		list->setSelectCallback(__searchResultCb, self);
		list->mDisableMiniPlayerOnPop = true;
		Contents::ViewMgr::getInstance()->push(list);
		// Hidden since onCreateView, the mini player comes back for the result list.
		TnMainLayoutControl::getInstance()->setMiniPlayerState(true);
		free(uri);
		break;
	}
	case 4:
		TN_LOGI("to do");
		break;
	default:
		break;
	}
}

void TnVoiceControlView::__voiceModePress()
{
	if (!m_manager || !m_feedback) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	int state = -1;
	m_manager->getRealState(&state);
	// The engine is not ready yet, so the press is dropped without changing the mode.
	if (state == STT_STATE_CREATED) {
		TN_LOGW("IGNORE TOUCH event before STT READY. STT is preparing");
		return;
	}
	TN_LOGI("SttManager State : %d", state);
	TN_LOGI("Ui Voice State : %d", m_feedback->getState());
	// What a press does depends on the feedback's state, not on mViewMode: start, stop, cancel or
	// reset.
	switch (m_feedback->getState()) {
	case stt::STT_STATE_VAL_INIT:
		__startStt();
		break;
	case stt::STT_STATE_VAL_LISTENING:
		m_feedback->setState(stt::STT_STATE_VAL_PREPARE_PROCESSING);
		try {
			m_manager->stop();
		} catch (const stt::SttException &e) {
			TN_LOGE("%s", e.what());
		}
		if (m_micEffector)
			m_micEffector->stop(false);
		__showMode(2);
		mViewMode = 2;
		__deleteTimer(&m_searchResultTimer);
		// Limits the wait for a final result. Even if stop threw, the view leaves mode 2 after 5.0
		// seconds, with the text collected so far or with an error.
		m_searchResultTimer = ecore_timer_add(kSearchResultDelay, __searchResultTimerCb, this);
		break;
	case stt::STT_STATE_VAL_PROCESSING:
		try {
			m_manager->cancel();
		} catch (const stt::SttException &e) {
			TN_LOGE("%s", e.what());
		}
		break;
	case stt::STT_STATE_VAL_NOT_RECOGNISED:
		m_feedback->setState(stt::STT_STATE_VAL_INIT);
		break;
	default:
		TN_LOGI("default [%d]", m_feedback->getState());
		break;
	}
}

void TnVoiceControlView::__btnClickedCb(void *data, Evas_Object *obj, void *)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(data);
	if (!self || !self->m_cancelButton || obj != self->m_cancelButton->getEvasObj()) {
		TN_LOGI("unknow button is clicked.");
		return;
	}
	TN_LOGI("cancel button is clicked.");
	self->__setGuideText("IDS_TN_SPEAK_INFO", true, kGuidePart);
	self->__showMode(0);
	self->mViewMode = 0;
	// With no text kept, the bottom button cannot search for what was just cancelled.
	self->mSearchStr.clear();
}

void TnVoiceControlView::__searchResultCb(int count, void *view)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(view);
	TN_LOGI("count =%d", count);
	// The view may have been closed while its list was loading, so the pointer is only compared
	// with the living views before it is used. One result or more needs no action.
	if (!s_views.count(self) || count >= 1)
		return;
	if (self->m_inputKind == 4)
		self->__dealError(2);
	else if (self->m_inputKind == 1)
		self->__dealError(1);
}

void TnVoiceControlView::__voiceImeCb(const char *text, bool confirmed, void *view)
{
	TnVoiceControlView *self = static_cast<TnVoiceControlView *>(view);
	if (!s_views.count(self))
		return;
	if (confirmed) {
		self->__showMode(3);
		self->mViewMode = 3;
		/* The typed text is plain: shown as it was typed. */
		char *markup = elm_entry_utf8_to_markup(text ? text : "");
		// Typed text becomes markup too, so both ways of input leave mSearchStr in the same form.
		// A null text becomes empty, and the bottom button then opens no list.
		self->mSearchStr = markup ? markup : "";
		self->__setGuideText(self->mSearchStr.c_str(), false, kGuidePart);
		free(markup);
	} else {
		self->__setGuideText("IDS_TN_SPEAK_INFO", true, kGuidePart);
		self->__showMode(0);
		self->mViewMode = 0;
	}
}

/* ---- modes and texts ------------------------------------------------------------------- */

void TnVoiceControlView::__showMode(int mode)
{
	// The range check protects the index into kModes. This method changes only the look; callers
	// set mViewMode themselves.
	if (!m_layout || mode < 0 || mode > 5) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	const ModeLook &look = kModes[mode];
	// Everything is hidden before the new mode shows; the other way round the new parts would be
	// hidden as well.
	elm_object_signal_emit(m_layout, "sv,hide,all", "elm");
	elm_object_signal_emit(m_layout, look.signal, "elm");
	/* The processing bar turns only while it shows: hidden, its pulse
	 * would keep the screen drawing for nothing, under the text and the
	 * result list as well. */
	if (mode == 2)
		__createProgressbar();
	else
		__pulseProgressbar(false);
	if (m_bottomButton && m_bottomButton->getEvasObj())
		elm_object_text_set(m_bottomButton->getEvasObj(), Contents::Utils::getString(look.bottomText));
	if (look.displayLock >= 0)
		__setDisplayLock(look.displayLock == 1);
}

void TnVoiceControlView::__setDisplayLock(bool on)
{
	// The system is asked only on a change, so callers may repeat a state freely and one release
	// ends the lock.
	if (m_displayLocked == on)
		return;
	m_displayLocked = on;
	SystemCore::setOn(SYSTEM_CORE_LOCK_DISPLAY, on, true);
}

void TnVoiceControlView::__dealError(int kind)
{
	// A second error while the error mode shows changes only its text.
	if (mViewMode != 5) {
		__showMode(5);
		mViewMode = 5;
	}
	m_errorKind = kind;
	if (kind >= 1 && kind <= 3)
		__setErrorText(kErrorTexts[kind]);
}

const char *TnVoiceControlView::__defaultTextPart() const
{
	// While listening the text goes to the result part, in any other mode to the guide part. The
	// answer follows mViewMode, so callers that change the mode name the part themselves.
	return mViewMode == 1 ? kResultPart : kGuidePart;
}

void TnVoiceControlView::__setGuideText(const char *text, bool isId, const char *part)
{
	if (!m_layout || !text) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (!part)
		part = __defaultTextPart();
	// The error part holds a scroller with a label, not plain text. The text is then taken as a
	// catalogue id, whatever isId says.
	if (!strcmp(part, kErrorPart)) {
		__setErrorText(text);
		return;
	}
	// An id is registered for translation, so it follows a change of language. Other text is set
	// as it is and must already be markup.
	if (isId)
		elm_object_domain_translatable_part_text_set(m_layout, part, "w-tunelox", text);
	else
		elm_object_part_text_set(m_layout, part, text);
}

void TnVoiceControlView::__setErrorText(const char *id)
{
	if (!m_layout || !id) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Built at the first error and reused; later calls change only the label.
	if (!m_errorScroller) {
		m_errorScroller = elm_scroller_add(m_layout);
		elm_object_style_set(m_errorScroller, "effect");
		m_errorLabel = elm_label_add(m_errorScroller);
		elm_label_line_wrap_set(m_errorLabel, ELM_WRAP_MIXED);
		// The label fills the width and wraps there but takes no extra height, so a long text
		// grows downwards and can be scrolled.
		evas_object_size_hint_weight_set(m_errorLabel, EVAS_HINT_EXPAND, 0.0);
		evas_object_size_hint_align_set(m_errorLabel, EVAS_HINT_FILL, 0.5);
		elm_object_content_set(m_errorScroller, m_errorLabel);
		evas_object_show(m_errorLabel);
		elm_object_part_content_set(m_layout, kErrorPart, m_errorScroller);
	}
	// An earlier error may have been scrolled down, so the new one begins at the top.
	elm_scroller_page_show(m_errorScroller, 0, 0);
	char *text = g_strdup_printf(kErrorForm, "Montserrat:style=Regular", 24, "FFFFFFFF",
				     Contents::Utils::getString(id));
	elm_object_text_set(m_errorLabel, text);
	g_free(text);
	uxt_theme_object_set_color(m_errorLabel, "T023");
}

// Takes the address of the handle so that it is cleared too, which makes a repeated call do
// nothing.
void TnVoiceControlView::__deleteTimer(Ecore_Timer **timer)
{
	if (*timer) {
		ecore_timer_del(*timer);
		*timer = nullptr;
	}
}
