/* The now-playing view. */
#include "TnPlayView.h"

#include "TnAppData.h"
#include "TnAppEvent.h"
#include "TnCtrlMenuView.h"
#include "TnErrorCore.h"
#include "TnIcuDataModel.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPlayCore.h"
#include "TnProgressControl.h"
#include "TnUpgradePopup.h"

#include <Button.h>
#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Label.h>
#include <Utils.h>
#include <WNaviframeController.h>
#include <app_common.h>
#include <app_preference.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-sound.h>
#include <tunelox-sound-manager.h>
#include <vconf.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

namespace {

// Builds the now-playing screen and keeps it in step with the player. The player type read from
// the preferences splits its behaviour: "episode" makes the side buttons seek and the third button
// change the volume, while other types change tracks and open the control menu. Taps, horizontal
// flicks and bezel turns lead to requests to the player, and the results come back through
// onEvent, which mostly answers with __refresh, a full redraw from TnPlayCore's state. Most
// redraws are left out while the application is paused and made up for on resume. A spinner covers
// the wait between a request and its answer.
const char *const kThemeFile = "edje/tunelox.edj";
const char *const kDefaultArtwork = "T4_Default_Artwork.png";
// Sent with a minus sign for a step back; the 15 in the episode pictures shows the same step in
// seconds.
const int kEpisodeSkipMs = 15000;
// Shortest time between two accepted bezel turns, compared with the event time stamps in
// __RotaryCb. The episode value below is less than the 300 ms release delay, which is why
// __onRotaryDelayChanged has to replace a running release timer.
const int kMusicRotaryGapMs = 500;
const int kEpisodeRotaryGapMs = 200;
const double kLoadingSeconds = 1.0;
const double kFlickReleaseSeconds = 0.1;
const double kRotaryReleaseSeconds = 0.3;

/* Images of the buttons, [music, episode]. */
const char *const kPrevNormal[] = {"Media Deck/KARN_Reverse_Icon_White.png", "Media Deck/KARN_Skip_Back_15_White.png"};
const char *const kPrevGray[] = {"Media Deck/KARN_Reverse_Gray.png", "Media Deck/KARN_Skip_Back_15_Gray.png"};
const char *const kNextNormal[] = {"Media Deck/KARN_Forward_Icon.png", "Media Deck/KARN_Skip_Forward_15_White.png"};
const char *const kNextGray[] = {"Media Deck/KARN_Forward_Gray.png", "Media Deck/KARN_Skip_Forward_15_Gray.png"};
const char *const kMoreIcon = "Media Deck/KARN_More_Options_Tab.png";
const char *const kVolumeWhite = "Media Deck/KARN_Player_Volume_White.png";
const char *const kVolumeGray = "Media Deck/KARN_Player_Volume_Gray.png";
/* Play/pause images by icon state (1 pause, 2 play, 3 play pressed, 4 pause pressed). */
const char *const kPlayPauseImages[] = {nullptr, "Media Deck/KARN_Pause_Icon.png", "Media Deck/KARN_Play_Icon.png",
					"Media Deck/KARN_Play_Icon_Press.png", "Media Deck/KARN_Pause_Press.png"};

// The values index kPlayPauseImages, so both must change together. ICON_NONE has no picture and
// must not be passed to __showPlayPause.
enum IconState { ICON_NONE = 0, ICON_PAUSE = 1, ICON_PLAY = 2, ICON_PLAY_PRESSED = 3, ICON_PAUSE_PRESSED = 4 };

bool isStandalone()
{
	return tn_client_is_standalone_mode() != 0;
}

bool speakerAvailable()
{
	bool bluetooth = false;
	return tqc_sound_check_speaker_available(&bluetooth);
}

// The caller frees the result. A preference that cannot be read gives null, which __isEpisode
// treats as music.
char *readPlayerType()
{
	char *type = nullptr;
	if (preference_get_string(TQC_PREF_PLAYER_TYPE, &type) != PREFERENCE_ERROR_NONE)
		return nullptr;
	return type;
}

/* Whether obj is drawn: it and every holder shown (the panel hides its
 * content while it rests below the screen). */
bool isDrawn(Evas_Object *obj)
{
	// Visibility is a property of each object alone: a shown picture inside a hidden holder still
	// reports itself visible. So the walk goes up through the smart parents, and one hidden holder
	// is enough for a no. A null object counts as not drawn.
	for (Evas_Object *o = obj; o; o = evas_object_smart_parent_get(o))
		if (!evas_object_visible_get(o))
			return false;
	return obj != nullptr;
}

/* The clock part's text: only with easy control, hours and minutes. */
std::string clockText()
{
	// A single space, not an empty text, fills the part when the clock is not to be seen.
	if (!tn_client_is_easy_control_allowed())
		return " ";
	// Stays 0 if the setting cannot be read, which gives the 24-hour pattern; only the value 1
	// selects "hhmm".
	int format = 0;
	vconf_get_int("db/menu_widget/regionformat_time1224", &format);
	char *zone = TnIcuDataModel::getCurrentTimeZone();
	char *region = TnIcuDataModel::getCurrentRegionFormat();
	char text[64] = "";
	TnIcuDataModel::getFormattedDateString(time(nullptr), text, sizeof(text), region,
					       format == 1 ? "hhmm" : "HHmm", zone);
	// Only the first two letters of the region are compared, so "ar_AE" counts as Arabic. For
	// these three languages the colon is left as it is, while a hyphen is replaced in each case.
	bool rtl = region && (strncmp(region, "ar", 2) == 0 || strncmp(region, "fa", 2) == 0 ||
			      strncmp(region, "ur", 2) == 0);
	free(zone);
	free(region);
	std::string out;
	// Going byte by byte is enough: in UTF-8 the bytes of a longer character are never equal to
	// ":" or "-". "10:25" becomes the same digits around the three-byte ratio sign.
	for (const char *p = text; *p; p++) {
		if ((*p == ':' && !rtl) || *p == '-')
			out += "\xe2\x88\xb6"; /* U+2236 RATIO */
		else
			out += *p;
	}
	return out;
}

} // namespace

TnPlayView::TnPlayView() {}

TnPlayView::~TnPlayView()
{
	free(m_albumartPath);
	free(m_playerType);
	if (m_clockTimer)
		ecore_timer_del(m_clockTimer);
}

// A missing type counts as music, so the view works before a type has been stored.
bool TnPlayView::__isEpisode() const
{
	return m_playerType && strcmp(m_playerType, "episode") == 0;
}

Evas_Object *TnPlayView::onCreateView(Evas_Object *parent, void *)
{
	if (!parent) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	// Read before the widgets are made, because the pictures of the side and third buttons are
	// chosen from it.
	free(m_playerType);
	m_playerType = readPlayerType();
	TN_LOGI("player_type : %s", m_playerType ? m_playerType : "");

	m_layout = Contents::Utils::loadEdj(parent, kThemeFile, "TnPlayerViewLayout");
	if (!m_layout) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	evas_object_name_set(m_layout, "TnPlayView");
	/* No group: nothing of it is drawn, it only places the ring. */
	Evas_Object *surfaceLayout = elm_layout_add(m_layout);
	evas_object_size_hint_weight_set(surfaceLayout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_show(surfaceLayout);
	elm_object_part_content_set(m_layout, "elm.swallow.surface", surfaceLayout);
	Eext_Circle_Surface *surface = eext_circle_surface_layout_add(surfaceLayout);
	// Mirroring is switched off so that right-to-left languages keep the previous button on the
	// left and the next one on the right, in line with the fixed flick directions.
	elm_object_mirrored_automatic_set(m_layout, EINA_FALSE);
	elm_object_mirrored_set(m_layout, EINA_FALSE);

	__setTrackInfo();

	m_albumartLayout = Contents::Utils::loadEdj(m_layout, kThemeFile, "player_albumart_bg");
	if (m_albumartLayout) {
		evas_object_size_hint_align_set(m_albumartLayout, EVAS_HINT_FILL, EVAS_HINT_FILL);
		// The "index" data names the slot in view, 0 for albumart_0 and 1 for albumart_1.
		// __setAlbumart changes it and the effect callback reads it, so it needs its value before
		// the first picture is set.
		evas_object_data_set(m_albumartLayout, "index", (void *)0);
		// Connected before the first picture, since __setAlbumart may start the very effect whose
		// end is reported here.
		elm_object_signal_callback_add(m_albumartLayout, "music,effect,finish", "*",
					       __albumartLayoutEffectFinishCb, this);
		__updateAlbumart();
		elm_object_part_content_set(m_layout, "swallow,thumbnail", m_albumartLayout);
	}

	m_progressControl = new TnProgressControl(surface);
	if (m_progressControl->create(m_layout, nullptr)) {
		elm_object_part_content_set(m_layout, "progressbar", m_progressControl->getEvasObj());
	} else {
		// A control that could not be created is destroyed and its pointer cleared; the event code
		// tests the pointer before each use, so the screen works without the ring.
		m_progressControl->destroy();
		m_progressControl = nullptr;
	}

	m_playPauseButton = new Contents::Button("music/play_pause", nullptr, __btnClickedCb, __btnPressedCb,
						 __btnUnpressedCb);
	if (m_playPauseButton->create(m_layout, this)) {
		Evas_Object *button = m_playPauseButton->getEvasObj();
		// Both icons are made once and kept for the life of the button. The button shows one at a
		// time, and __showPlayPause exchanges them. Play is the starting picture; __refresh
		// corrects it at the next event.
		m_playIcon = Contents::Utils::createIcon(button, kThemeFile, kPlayPauseImages[ICON_PLAY]);
		m_pauseIcon = Contents::Utils::createIcon(button, kThemeFile, kPlayPauseImages[ICON_PAUSE]);
		if (m_pauseIcon)
			evas_object_hide(m_pauseIcon);
		setPlayIcon();
		elm_object_part_content_set(m_layout, "swallow,center,btn", button);
	} else {
		m_playPauseButton->destroy();
		m_playPauseButton = nullptr;
	}

	__createSkipButtons();
	// Attached after the main widgets exist, so an event that leads to __refresh finds them in
	// place.
	EventDispatcher::getInstance()->attach(this);
	__createCueButton();

	Evas_Object *gesture = elm_gesture_layer_add(m_layout);
	elm_gesture_layer_attach(gesture, m_layout);
	elm_gesture_layer_cb_set(gesture, ELM_GESTURE_N_FLICKS, ELM_GESTURE_STATE_START, __flickStartCb, this);
	elm_gesture_layer_cb_set(gesture, ELM_GESTURE_N_FLICKS, ELM_GESTURE_STATE_END, __flickEndCb, this);
	__onTimeUpdated();
	return m_layout;
}

// Cuts the ways back into the view first: bezel item, events and timers, whose callbacks would
// otherwise use widgets that are going away. m_layout is cleared last, and the methods that can be
// called late test it.
void TnPlayView::onDestroy()
{
	if (m_rotaryItem) {
		Contents::RotaryManager::getInstance()->delItem(m_rotaryItem);
		m_rotaryItem = nullptr;
	}
	EventDispatcher::getInstance()->detach(this);
	app_assist::WUiTimer::destroy(m_prevPressTimer);
	app_assist::WUiTimer::destroy(m_nextPressTimer);
	app_assist::WUiTimer::destroy(m_loadingTimer);
	if (m_clockTimer) {
		ecore_timer_del(m_clockTimer);
		m_clockTimer = nullptr;
	}
	m_layout = nullptr;
	m_albumartLayout = nullptr;
	m_loadingObject = nullptr;
}

Elm_Object_Item *TnPlayView::onPushToNaviframe(Evas_Object *naviframe)
{
	Elm_Object_Item *item = elm_naviframe_item_push(naviframe, nullptr, nullptr, nullptr, getEvasObj(), "empty");
	elm_naviframe_item_title_enabled_set(item, EINA_FALSE, EINA_FALSE);
	return item;
}

void TnPlayView::onPushed(Elm_Object_Item *) {}

void TnPlayView::onBecomeTop()
{
	TN_LOGI("onBecomeTop");
}

// The bezel item is made at the first call with a layout present and kept until onDestroy. Later
// calls only switch it on and off, so turns are not taken for this view while it is inactive.
void TnPlayView::onBecomeActive(bool active)
{
	TN_LOGI("active? [%d] __rotaryItem[%p]", active, (void *)m_rotaryItem);
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	if (!m_rotaryItem && m_layout) {
		rotary->addItem(&m_rotaryItem, true);
		rotary->setItemObject(m_rotaryItem, m_layout, 3);
		rotary->setItemCallback(m_rotaryItem, __RotaryCb, this);
	}
	if (m_rotaryItem)
		rotary->setItemDisabled(m_rotaryItem, !active);
}

/* ---- buttons ----------------------------------------------------------- */

Contents::Button *TnPlayView::__createButton(const char *style, const char *part, const char *image, bool disabledTap)
{
	// The three callbacks are shared by all buttons of the view, with the view as their data;
	// __buttonOf finds out which button was meant. A failed button gives null, and the users of
	// the members allow for that.
	Contents::Button *button = new Contents::Button(style, nullptr, __btnClickedCb, __btnPressedCb, __btnUnpressedCb);
	if (!button->create(m_layout, this)) {
		button->destroy();
		return nullptr;
	}
	Evas_Object *obj = button->getEvasObj();
	button->setIcon(Contents::Utils::createIcon(obj, kThemeFile, image), nullptr);
	// A disabled button sends no ordinary click, so the theme's own signal is needed to notice a
	// tap on it.
	if (disabledTap)
		elm_object_signal_callback_add(obj, "disabled,button,clicked", "elm", __disabledBtnClickedCb, this);
	elm_object_part_content_set(m_layout, part, obj);
	return button;
}

void TnPlayView::__createSkipButtons()
{
	int mode = __isEpisode() ? 1 : 0;
	m_prevButton = __createButton("music/skip", "swallow,left,btn", kPrevNormal[mode], true);
	m_nextButton = __createButton("music/skip", "swallow,right,btn", kNextNormal[mode], true);
}

// Music has the menu picture. An episode has the volume picture, white when the volume can be
// changed, which is so in standalone mode or when the remote volume is available, and grey
// otherwise.
const char *TnPlayView::__cueImage() const
{
	if (!__isEpisode())
		return kMoreIcon;
	bool changeable = isStandalone() || tqc_client_is_remote_volume_available();
	return changeable ? kVolumeWhite : kVolumeGray;
}

void TnPlayView::__createCueButton()
{
	m_cueButton = __createButton("music/common", "swallow,visual,cue", __cueImage(), false);
}

// The buttons are made anew and not just given other pictures, which also brings back their
// enabled state. The type is read first because the new pictures depend on it, and __refresh comes
// last to disable the skip buttons again where the player cannot skip.
void TnPlayView::__changeNPVMode()
{
	free(m_playerType);
	m_playerType = readPlayerType();
	TN_LOGI("player_type : %s", m_playerType ? m_playerType : "");
	/* Forgotten before it goes: its deletion flushes the button's pending
	 * signals, whose callbacks look the button up among the view's. */
	for (Contents::Button **b : {&m_prevButton, &m_nextButton, &m_cueButton}) {
		Contents::Button *old = *b;
		*b = nullptr;
		if (old)
			old->destroy();
	}
	__createSkipButtons();
	__createCueButton();
	__refresh();
}

// Takes ICON_PAUSE to ICON_PAUSE_PRESSED. The pressed state uses the same icon object as the
// released one, so going from play to play pressed only changes the file, and the two objects are
// exchanged only between play and pause. Without the button or an icon it returns early and
// m_iconState keeps its value.
void TnPlayView::__showPlayPause(int state)
{
	if (!m_playPauseButton || !m_playIcon || !m_pauseIcon)
		return;
	Evas_Object *button = m_playPauseButton->getEvasObj();
	bool play = state == ICON_PLAY || state == ICON_PLAY_PRESSED;
	Evas_Object *show = play ? m_playIcon : m_pauseIcon;
	Evas_Object *hide = play ? m_pauseIcon : m_playIcon;
	char *path = Contents::Utils::appResourceManagerGetPath(kThemeFile);
	elm_image_file_set(show, path, kPlayPauseImages[state]);
	free(path);
	/* Both icons live as long as the button: swap them without deleting. */
	if (elm_object_part_content_get(button, nullptr) != show) {
		elm_object_part_content_unset(button, nullptr);
		evas_object_hide(hide);
		elm_object_part_content_set(button, nullptr, show);
		evas_object_show(show);
	}
	m_iconState = state;
}

// Only the released play state is skipped. After a press m_iconState is ICON_PLAY_PRESSED, so the
// call goes through and restores the normal picture.
void TnPlayView::setPlayIcon()
{
	if (m_iconState == ICON_PLAY) {
		TN_LOGI("current is play icon, don't need to set again");
		return;
	}
	__showPlayPause(ICON_PLAY);
}

void TnPlayView::setPauseIcon()
{
	if (m_iconState == ICON_PAUSE) {
		TN_LOGI("current is pause icon, don't need to set again");
		return;
	}
	__showPlayPause(ICON_PAUSE);
}

void TnPlayView::__setSkipImage(Contents::Button *button, const char *image)
{
	if (button)
		button->updateIcon(kThemeFile, image, nullptr, nullptr);
}

void TnPlayView::__refresh()
{
	if (TnPlayCore::getInstance()->isActivePlaying())
		setPauseIcon();
	else
		setPlayIcon();
	// An episode can be sought in both directions at any time, so its buttons are enabled without
	// asking canPrev or canNext.
	if (__isEpisode()) {
		for (Contents::Button *b : {m_prevButton, m_nextButton})
			if (b)
				b->setDisable(false);
		__setSkipImage(m_prevButton, kPrevNormal[1]);
		__setSkipImage(m_nextButton, kNextNormal[1]);
	} else {
		bool canPrev = TnPlayCore::getInstance()->canPrev();
		bool canNext = TnPlayCore::getInstance()->canNext();
		TN_LOGI("can pre %d can next %d", canPrev, canNext);
		if (m_prevButton)
			m_prevButton->setDisable(!canPrev);
		if (m_nextButton)
			m_nextButton->setDisable(!canNext);
		// The pictures follow setDisable because disabling a button releases it, and __onPress
		// then sets a picture of its own; this order lets the final one win.
		__setSkipImage(m_prevButton, canPrev ? kPrevNormal[0] : kPrevGray[0]);
		__setSkipImage(m_nextButton, canNext ? kNextNormal[0] : kNextGray[0]);
	}
	if (m_cueButton)
		m_cueButton->updateIcon(kThemeFile, __cueImage(), nullptr, nullptr);
	__setTrackInfo();
	__updateAlbumart();
	__updateTitleAnimation();
}

/* Opens the Bluetooth headset screen; on success runs onConnected. */
void TnPlayView::__askForHeadset(void (*onConnected)(TnPlayView *))
{
	TN_LOGI("Any sound route is not available. It will be shown bt popup.");
	// The reply comes later and brings only the view pointer, so the action has to wait in the
	// view. It is a plain function pointer: a lambda passed here cannot capture anything and gets
	// the view as its argument. A second request replaces the first one's action.
	m_headsetAction = onConnected;
	Contents::Utils::showBtHeadsetConnectionPopup(__headsetReplyCb, this);
}

void TnPlayView::__headsetReplyCb(app_control_h, app_control_h, app_control_result_e result, void *data)
{
	TnPlayView *self = static_cast<TnPlayView *>(data);
	if (result != APP_CONTROL_RESULT_SUCCEEDED) {
		TN_LOGI("It is failed to connect bluetooth headset.");
		return;
	}
	TN_LOGI("It is succeed to connect bluetooth headset.");
	if (self && self->m_headsetAction)
		self->m_headsetAction(self);
}

void TnPlayView::__onPlayPauseClicked()
{
	TN_LOGI("playpause button is clicked.");
	// The sound route matters only for starting playback in standalone mode. While something is
	// playing, the tap means pause and goes through even when no speaker is available.
	if (!isStandalone() || speakerAvailable() || TnPlayCore::getInstance()->isPlaying()) {
		TnPlayCore::getInstance()->playpause();
		return;
	}
	__askForHeadset([](TnPlayView *) { TnPlayCore::getInstance()->playpause(); });
}

// In an episode a skip is just a seek of 15 seconds. For music in standalone mode the loading
// timer is started before the request, so that a quick answer finds it and can stop it.
void TnPlayView::__onSkipClicked(bool next)
{
	TN_LOGI("%s", next ? "next button is clicked." : "prev button is clicked.");
	if (__isEpisode()) {
		tqc_client_request_playback_seek_to_relateive(next ? kEpisodeSkipMs : -kEpisodeSkipMs);
		return;
	}
	bool standalone = isStandalone();
	if (standalone)
		__startLoadingTimer();
	if (next)
		TnPlayCore::getInstance()->next();
	else
		TnPlayCore::getInstance()->prev();
	// The track has already been changed here, so without a sound route the player is paused on
	// the new one. Once a headset is connected, playpause starts it.
	if (standalone && !speakerAvailable()) {
		TnPlayCore::getInstance()->pause();
		__askForHeadset([](TnPlayView *) { TnPlayCore::getInstance()->playpause(); });
	}
}

void TnPlayView::__onCueClicked()
{
	TN_LOGI("more tab button is clicked.");
	if (!__isEpisode()) {
		if (app_assist::WNaviframeController *nf = getNaviframeController())
			TnMainLayoutControl::pushView(nf, new TnCtrlMenuView(), nullptr);
		return;
	}
	TnCtrlMenuView::changeVolume(this);
}

// Compares widgets, because the callbacks receive only the Evas object. It gives null for a button
// that __changeNPVMode has already forgotten, so a late signal from it ends in the callers' null
// handling.
Contents::Button *TnPlayView::__buttonOf(Evas_Object *obj) const
{
	for (Contents::Button *b : {m_playPauseButton, m_prevButton, m_nextButton, m_cueButton})
		if (b && b->getEvasObj() == obj)
			return b;
	return nullptr;
}

void TnPlayView::__btnClickedCb(void *data, Evas_Object *obj, void *)
{
	TnPlayView *self = static_cast<TnPlayView *>(data);
	Contents::Button *button = self ? self->__buttonOf(obj) : nullptr;
	if (!button) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// After three comparisons only the third button is left for the last branch, as __buttonOf
	// returns no others.
	if (button == self->m_playPauseButton)
		self->__onPlayPauseClicked();
	else if (button == self->m_prevButton)
		self->__onSkipClicked(false);
	else if (button == self->m_nextButton)
		self->__onSkipClicked(true);
	else
		self->__onCueClicked();
}

/* Pressed and released images; disabling a button releases it, and a
 * disabled skip button stays grey. */
void TnPlayView::__onPress(void *data, Evas_Object *obj, bool pressed)
{
	TnPlayView *self = static_cast<TnPlayView *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	Contents::Button *button = self->__buttonOf(obj);
	const char *what = pressed ? "pressed" : "unpressed";
	int mode = self->__isEpisode() ? 1 : 0;
	// The release caused by disabling a button arrives here with pressed false; the second
	// condition keeps it grey in that case.
	bool grey = pressed || elm_object_disabled_get(obj);
	if (button && button == self->m_playPauseButton) {
		TN_LOGI("playpause button is %s.", what);
		// The pressed picture matches what is being touched: pause pressed while playing, play
		// pressed otherwise. The release asks the player again, so a state that changed during the
		// press is shown correctly.
		bool playing = TnPlayCore::getInstance()->isActivePlaying();
		self->__showPlayPause(pressed ? (playing ? ICON_PAUSE_PRESSED : ICON_PLAY_PRESSED)
					      : (playing ? ICON_PAUSE : ICON_PLAY));
	} else if (button && button == self->m_prevButton) {
		TN_LOGI("prev button is %s.", what);
		self->__setSkipImage(button, grey ? kPrevGray[mode] : kPrevNormal[mode]);
	} else if (button && button == self->m_nextButton) {
		TN_LOGI("next button is %s.", what);
		self->__setSkipImage(button, grey ? kNextGray[mode] : kNextNormal[mode]);
	} else {
		TN_LOGI("unknow button is %s.", what);
	}
}

void TnPlayView::__btnPressedCb(void *data, Evas_Object *obj, void *)
{
	__onPress(data, obj, true);
}

void TnPlayView::__btnUnpressedCb(void *data, Evas_Object *obj, void *)
{
	__onPress(data, obj, false);
}

// A tap on a disabled skip button offers the upgrade, but only in mode 0 and for a free user; in
// other cases it has no effect.
void TnPlayView::__disabledBtnClickedCb(void *data, Evas_Object *, const char *, const char *)
{
	TnPlayView *self = static_cast<TnPlayView *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (tn_client_get_mode() == 0 && tn_client_is_free_user())
		(new TnUpgradePopup())->attachTo(self);
}

/* ---- flicks and the bezel ---------------------------------------------- */

/* Presses the button, then after delay releases and clicks it, so the
 * button performs its own tap. */
void TnPlayView::__simulateTap(Contents::Button *button)
{
	// A flick must not do what a finger cannot, so a disabled button is left alone.
	if (!button || !button->getEvasObj() || elm_object_disabled_get(button->getEvasObj()))
		return;
	Evas_Object *obj = button->getEvasObj();
	elm_object_signal_emit(obj, "mouse,down,1", "over");
	// The release and the click come 0.1 seconds later so that the pressed picture is seen. The
	// callback holds the widget alone, neither the view nor the button object.
	app_assist::WUiTimer::addTimer(
		kFlickReleaseSeconds,
		[obj](void *) {
			elm_object_signal_emit(obj, "mouse,up,1", "over");
			elm_object_signal_emit(obj, "mouse,clicked,1", "over");
			return ECORE_CALLBACK_CANCEL;
		},
		nullptr, obj);
}

Evas_Event_Flags TnPlayView::__flickStartCb(void *data, void *)
{
	TnPlayView *self = static_cast<TnPlayView *>(data);
	if (!self || !self->m_layout) {
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return EVAS_EVENT_FLAG_NONE;
	}
	// The layout's position is remembered, not the finger's, for comparison when the flick ends.
	evas_object_geometry_get(self->m_layout, nullptr, &self->m_flickStartY, nullptr, nullptr);
	return EVAS_EVENT_FLAG_NONE;
}

Evas_Event_Flags TnPlayView::__flickEndCb(void *data, void *eventInfo)
{
	TnPlayView *self = static_cast<TnPlayView *>(data);
	Elm_Gesture_Line_Info *info = static_cast<Elm_Gesture_Line_Info *>(eventInfo);
	if (!self || !self->m_layout || !info) {
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return EVAS_EVENT_FLAG_NONE;
	}
	int y = 0;
	evas_object_geometry_get(self->m_layout, nullptr, &y, nullptr, nullptr);
	// If the layout has moved since the start, the gesture dragged the view itself. A start at 0
	// and an end at 40 is therefore ignored and changes no track.
	if (y != self->m_flickStartY) {
		TN_LOGI("layout is moved(scrolled)");
		return EVAS_EVENT_FLAG_NONE;
	}
	// Momentum x1 is where the flick began and x2 where it ended. From 200 to 80 is a flick to the
	// left and means next; a larger or equal x2 means previous.
	if (info->momentum.x2 < info->momentum.x1) {
		TN_LOGI("Flick Left :: Next");
		self->__simulateTap(self->m_nextButton);
	} else {
		TN_LOGI("Flick Rightt :: Previous");
		self->__simulateTap(self->m_prevButton);
	}
	return EVAS_EVENT_FLAG_NONE;
}

bool TnPlayView::__RotaryCb(void *data, Evas_Object *, Eext_Rotary_Event_Info *info)
{
	TnPlayView *self = static_cast<TnPlayView *>(data);
	if (!self || !info) {
		TN_LOGE("INVALID PARAM RETURN");
		return true;
	}
	int now = (int)info->time_stamp;
	int diff = now - self->m_lastRotaryTime;
	TN_LOGI("direction : %d, time[%d/%d], diff[%d]", info->direction, now, self->m_lastRotaryTime, diff);
	int gap = self->__isEpisode() ? kEpisodeRotaryGapMs : kMusicRotaryGapMs;
	// A turn that comes too soon is dropped without moving m_lastRotaryTime, so the gap is
	// measured from the last accepted turn. With music and turns at 1000, 1300 and 1600 ms, the
	// second is dropped (300) and the third accepted (600). For an episode each of them passes the
	// 200 ms gap.
	if (diff < gap)
		return true;
	self->m_lastRotaryTime = now;
	self->__onRotaryDelayChanged(info->direction == EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE ? COUNTER_CLOCKWISE
												 : CLOCKWISE);
	return true;
}

// Calls the player itself; the signals sent to the button only show it pressed for a moment, and
// no click signal is among them, so the action is not done twice. Music stops here when there is
// no track in that direction; an episode is not checked.
void TnPlayView::__onRotaryDelayChanged(RotaryDirection direction)
{
	TN_LOGI("direction : %d", direction);
	bool next = direction == CLOCKWISE;
	bool episode = __isEpisode();
	if (!episode && !(next ? TnPlayCore::getInstance()->canNext() : TnPlayCore::getInstance()->canPrev()))
		return;
	Contents::Button *button = next ? m_nextButton : m_prevButton;
	app_assist::WUiTimerWeakPtr &timer = next ? m_nextPressTimer : m_prevPressTimer;
	if (button && button->getEvasObj()) {
		Evas_Object *obj = button->getEvasObj();
		// The release before the press ends a press that is still held from the turn before, so
		// the button visibly reacts to each accepted turn.
		elm_object_signal_emit(obj, "mouse,up,1*", "over");
		elm_object_signal_emit(obj, "mouse,down,1*", "over");
		// Without this, the older timer would release the new press too early. Episode turns at 0
		// and 200 ms start releases due at 300 and 500 ms; the first would cut the second press to
		// 100 ms.
		app_assist::WUiTimer::destroy(timer);
		timer = app_assist::WUiTimer::addTimer(
			kRotaryReleaseSeconds,
			[obj](void *) {
				elm_object_signal_emit(obj, "mouse,up,1*", "over");
				return ECORE_CALLBACK_CANCEL;
			},
			nullptr, obj);
	}
	if (episode)
		tqc_client_request_playback_seek_to_relateive(next ? kEpisodeSkipMs : -kEpisodeSkipMs);
	else if (next)
		TnPlayCore::getInstance()->next();
	else
		TnPlayCore::getInstance()->prev();
}

/* ---- loading spinner --------------------------------------------------- */

void TnPlayView::__startLoadingTimer()
{
	// Restarted on each request, so the second is counted from the latest one. An answer within
	// that second stops the timer through __stopLoading and no spinner appears.
	app_assist::WUiTimer::destroy(m_loadingTimer);
	m_loadingTimer = app_assist::WUiTimer::addTimer(
		kLoadingSeconds,
		[this](void *) {
			// A spinner left from an earlier request is removed first, since m_loadingObject can
			// hold only one.
			__removeLoading();
			if (m_layout) {
				m_loadingObject = Contents::Utils::createProgressbar(m_layout, "process/small", 0.0);
				elm_object_part_content_set(m_layout, "swallow,loading,btn", m_loadingObject);
				/* It rests while the panel is closed or the control
				 * menu covers the view: a request the service never
				 * answers leaves it there. */
				Contents::Utils::pulseWhileShown(m_loadingObject);
			}
			if (m_progressControl)
				m_progressControl->cancel();
			return ECORE_CALLBACK_CANCEL;
		},
		nullptr, m_layout);
}

void TnPlayView::__removeLoading()
{
	if (m_loadingObject) {
		evas_object_del(m_loadingObject);
		m_loadingObject = nullptr;
	}
}

// Both steps are needed because the answer can come before or after the spinner appears: the first
// stops one that is still to come, the second takes away one already in view.
void TnPlayView::__stopLoading()
{
	app_assist::WUiTimer::destroy(m_loadingTimer);
	__removeLoading();
}

/* ---- album art and texts ----------------------------------------------- */

void TnPlayView::__updateAlbumart()
{
	// Stays null when the player gives no path, and __setAlbumart then uses the default artwork.
	// The path is owned here and freed after use.
	char *path = nullptr;
	TnPlayCore::getInstance()->getTrackAlbumartPath(&path);
	__setAlbumart(path);
	free(path);
}

void TnPlayView::__setAlbumart(const char *path)
{
	if (!m_albumartLayout)
		return;
	// The slot number is stored in the data pointer itself, not in memory it points to, hence the
	// casts through intptr_t.
	int index = (int)(intptr_t)evas_object_data_get(m_albumartLayout, "index");
	// The 360 base pixels are brought to the device's scale and the 0.5 rounds to the nearest
	// pixel. With a scale of 1.0 and a base scale of 1.5 this gives 240. Elementary uses it as the
	// size at which to load the picture.
	int side = (int)(360 * elm_config_scale_get() / elm_app_base_scale_get() + 0.5);
	Evas_Object *image = elm_image_add(m_albumartLayout);
	evas_object_image_content_hint_set(elm_image_object_get(image), EVAS_IMAGE_CONTENT_HINT_DYNAMIC);
	elm_image_prescale_set(image, side);
	elm_image_fill_outside_set(image, EINA_TRUE);
	evas_object_size_hint_weight_set(image, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(image, EVAS_HINT_FILL, EVAS_HINT_FILL);

	std::string used;
	bool loaded = false;
	if (path && *path && Contents::Utils::isFileExist(path)) {
		used = path;
		loaded = elm_image_file_set(image, path, nullptr);
	} else {
		// Asks the player for a picture only when there is no file. A file that exists but cannot
		// be loaded gets the default artwork without a request.
		TnPlayCore::getInstance()->getImage(nullptr);
	}
	/* A missing or unreadable file shows our default artwork. */
	if (!loaded) {
		char *shared = app_get_shared_resource_path();
		// The two parts are joined without a separator, so the directory has to end with its own
		// slash.
		used = std::string(shared ? shared : "") + kDefaultArtwork;
		free(shared);
		elm_image_file_set(image, used.c_str(), nullptr);
	}
	evas_object_show(image);

	// __refresh runs for many events that leave the artwork alone. With the same path the picture
	// is replaced in the slot in view, with no fade, so those events cause no flicker.
	if (m_albumartPath && used == m_albumartPath) {
		elm_object_part_content_set(m_albumartLayout, index == 1 ? "albumart_1" : "albumart_0", image);
	} else {
		/* A fade nobody sees (the panel holds the view out of sight) would
		 * only keep the screen from settling: there the theme's programs
		 * run to their end at once. */
		Evas_Object *edje = elm_layout_edje_get(m_albumartLayout);
		Eina_Bool seen = isDrawn(m_albumartLayout) ? EINA_TRUE : EINA_FALSE;
		if (edje && edje_object_animation_get(edje) != seen)
			edje_object_animation_set(edje, seen);
		// The new picture goes to the other slot and the old one stays beneath until the fade is
		// over. With index 0 it is put in albumart_1, the index becomes 1 and the signal ends in
		// 1. The index is changed before the signal because the finish callback reads it.
		int shown = index == 0 ? 1 : 0;
		elm_object_part_content_set(m_albumartLayout, shown == 1 ? "albumart_1" : "albumart_0", image);
		evas_object_data_set(m_albumartLayout, "index", (void *)(intptr_t)shown);
		elm_object_signal_emit(m_albumartLayout, shown == 1 ? "music,effect,show,1" : "music,effect,show,0", "");
	}
	free(m_albumartPath);
	m_albumartPath = strdup(used.c_str());
}

void TnPlayView::__albumartLayoutEffectFinishCb(void *data, Evas_Object *, const char *, const char *)
{
	TnPlayView *self = static_cast<TnPlayView *>(data);
	if (!self || !self->m_albumartLayout) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TN_LOGI("effect finished");
	int index = (int)(intptr_t)evas_object_data_get(self->m_albumartLayout, "index");
	// The index already names the new picture, so the opposite slot holds the faded one. It is
	// taken out and deleted to free its memory; an empty slot is passed over.
	Evas_Object *old = elm_object_part_content_unset(self->m_albumartLayout, index == 0 ? "albumart_1" : "albumart_0");
	if (old)
		evas_object_del(old);
}

Contents::Label *TnPlayView::__createLabel(const char *style, const char *part)
{
	Contents::Label *label = new Contents::Label(style);
	if (!label->create(m_layout, nullptr)) {
		label->destroy();
		return nullptr;
	}
	Evas_Object *obj = label->getEvasObj();
	evas_object_size_hint_weight_set(obj, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(obj, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(obj);
	elm_object_part_content_set(m_layout, part, obj);
	return label;
}

void TnPlayView::__setTrackInfo()
{
	char *title = nullptr;
	char *artist = nullptr;
	bool track = !TnPlayCore::getInstance()->isNoTrack() && TnPlayCore::getInstance()->getTrackInfo(&title, &artist);
	// Without a usable title both lines read "unknown", even if an artist was given. With a title
	// and no artist the second line is left empty.
	std::string t = track && title && *title ? title : "unknown";
	std::string a = track && title && *title ? (artist ? artist : "") : "unknown";
	free(title);
	free(artist);
	TN_LOGI("title %s, artist %s", t.c_str(), a.c_str());
	// Labels are made at the first call, from onCreateView, and reused afterwards. One that could
	// not be created is tried again at the next call.
	if (!m_titleLabel)
		m_titleLabel = __createLabel("tunelox/slide_roll_title", "swallow,title");
	if (!m_artistLabel)
		m_artistLabel = __createLabel("tunelox/slide_roll_artist", "swallow,artist");
	if (m_titleLabel)
		m_titleLabel->setText(t.c_str());
	if (m_artistLabel)
		m_artistLabel->setText(a.c_str());
	__updateTitleAnimation();
}

void TnPlayView::__updateTitleAnimation()
{
	// The direction comes from the paused flag at the time of the call, not from the event that
	// led here, so the same call starts the sliding or stops it.
	bool slide = !TnAppData::getInstance()->paused;
	TN_LOGI("[MINI_PLAYER] LABEL_SLIDING [%d]", slide);
	for (Contents::Label *label : {m_titleLabel, m_artistLabel}) {
		if (!label)
			continue;
		if (slide)
			label->startSliding(false);
		else
			label->stopSliding();
	}
}

/* ---- clock ------------------------------------------------------------- */

void TnPlayView::__onTimeUpdated()
{
	if (m_layout)
		elm_object_part_text_set(m_layout, "current.time", clockText().c_str());
	// On resume a timer may still be pending; without deleting it, two would run and only one
	// could be stopped later.
	if (m_clockTimer)
		ecore_timer_del(m_clockTimer);
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	// The delay runs to the next full minute: at 42 seconds past it is 18, at 0 seconds 60.
	// Computing it anew each time keeps the clock from drifting away from the minute.
	m_clockTimer = ecore_timer_add(60 - local.tm_sec, __clockTimerCb, this);
}

Eina_Bool TnPlayView::__clockTimerCb(void *data)
{
	TnPlayView *self = static_cast<TnPlayView *>(data);
	/* The timer is replaced, not renewed. */
	self->m_clockTimer = nullptr;
	// The handle is already null here, so __onTimeUpdated does not delete the timer whose callback
	// is still running; it only stores the new one.
	self->__onTimeUpdated();
	return ECORE_CALLBACK_CANCEL;
}

/* ---- events ------------------------------------------------------------ */

void TnPlayView::onEvent(EventMessage msg)
{
	int id = msg.getId();
	TN_LOGI("event %d", id);
	bool paused = TnAppData::getInstance()->paused;
	switch (id) {
	case TN_EVENT_TRACK_CHANGED:
		__stopLoading();
		// The progress ring is brought up to date even while the application is paused, unlike the
		// rest of the screen.
		if (m_progressControl)
			m_progressControl->update();
		if (!paused)
			__refresh();
		break;
	case TN_EVENT_NETWORK_STATE_CHANGED:
	case TN_EVENT_PLAYER_STATE_CHANGED:
	case EVENT_LCD_ON:
		if (!paused)
			__refresh();
		break;
	case EVENT_APP_RESUME:
		// Makes up for the redraws left out during the pause. The clock follows in each case,
		// because its timer was deleted on pause and has to be started again.
		if (!paused)
			__refresh();
		__onTimeUpdated();
		break;
	case EVENT_APP_PAUSE:
		__updateTitleAnimation();
		// No minute timer wakes the application while it is paused.
		if (m_clockTimer) {
			ecore_timer_del(m_clockTimer);
			m_clockTimer = nullptr;
		}
		break;
	case EVENT_LCD_OFF:
		__updateTitleAnimation();
		break;
	case TN_EVENT_ALBUMART_CHANGED:
		if (!paused)
			__updateAlbumart();
		break;
	case TN_EVENT_TRACK_SAVED_CHANGED:
		TN_LOGI("saved changed event received %d", TnPlayCore::getInstance()->getSavedStatus());
		break;
	case TN_EVENT_SOUND_FOCUS_FAILED:
		// The request has failed, so the spinner goes even when the message is held back because
		// the application is paused.
		__stopLoading();
		if (!paused)
			TnErrorCore::getInstance()->showMessage(
				tunelox_sound_manager_is_call_policy_error()
					? Contents::Utils::getString("IDS_TN_ERROR_UNABLE_TO_PLAY_DURING_CALL")
					: Contents::Utils::getString("IDS_TN_ERROR_UNABLE_TO_PLAY"),
				nullptr, 2.0);
		break;
	case TN_EVENT_PLAYER_TYPE_CHANGED:
	case EVENT_MODE_CHANGED:
		TN_LOGI("player type changed.");
		// Runs during a pause too: the buttons have to fit the new type, because the redraw on
		// resume changes their pictures but not what was read from the preference.
		__changeNPVMode();
		break;
	case TN_EVENT_SERVICE_ERROR_NOTIFIED:
		TN_LOGI("PLAY FAILED");
		__stopLoading();
		break;
	case TN_EVENT_PLAY_REQUESTED:
		TN_LOGI("icon state %d play state %d", m_iconState, TnPlayCore::getInstance()->isPlaying());
		// The spinner starts for requests made outside this view too, as the event does not depend
		// on one of its buttons.
		__startLoadingTimer();
		break;
	default:
		break;
	}
}
