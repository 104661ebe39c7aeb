/* The mini player strip. */
#include "TnMiniPlayer.h"

#include "TnAppData.h"
#include "TnAppEvent.h"
#include "TnLog.h"
#include "TnPlayCore.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Utils.h>
#include <tqc-client-state.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

const char *const kThemeFile = "edje/tunelox.edj";
const int kFrames = 10;

// Builds the image key of one frame and finds the theme file that holds it; index 3 gives the key
// nowplaying/playing_10frames_03.png. The path is empty when the lookup returns null.
std::string framePath(int index, std::string *key)
{
	char name[64];
	snprintf(name, sizeof(name), "nowplaying/playing_10frames_%02d.png", index);
	*key = name;
	char *path = Contents::Utils::appResourceManagerGetPath(kThemeFile);
	std::string p = path ? path : "";
	free(path);
	return p;
}

} // namespace

TnMiniPlayer::TnMiniPlayer()
{
	TN_LOGI("");
}

TnMiniPlayer::~TnMiniPlayer()
{
	clickedCb = nullptr;
	iconTimer.reset();
}

void TnMiniPlayer::setClickedCb(std::function<void()> cb)
{
	clickedCb = std::move(cb);
}

Evas_Object *TnMiniPlayer::onCreateView(Evas_Object *parent, void *)
{
	if (!parent) {
		TN_LOGE("parent is nullptr");
		return nullptr;
	}
	parentLayout = parent;
	// The strip is built before the object is attached to the dispatcher, and attached before
	// updateInfo, so an event that call leads to already finds a listener and, unless loading
	// failed, a layout.
	__createMiniControl();
	EventDispatcher::getInstance()->attach(this);
	TnPlayCore::getInstance()->updateInfo();
	return layout;
}

void TnMiniPlayer::onDestroy()
{
	EventDispatcher::getInstance()->detach(this);
	// With layout null, update and onEvent return early, and a null icon makes a late timer run
	// cancel itself.
	layout = nullptr;
	icon = nullptr;
	m_label = nullptr;
	m_title = nullptr;
	app_assist::WUiTimer::destroy(iconTimer);
}

void TnMiniPlayer::onClickedAfter() {}

void TnMiniPlayer::__createMiniControl()
{
	__setVisible(true);
	if (layout) {
		TN_LOGI("layout has been created");
		return;
	}
	layout = Contents::Utils::loadEdj(parentLayout, kThemeFile, "tn-mini-player");
	if (!layout)
		return;
	Evas_Object *bg = evas_object_rectangle_add(evas_object_evas_get(layout));
	evas_object_color_set(bg, 0, 0, 0, 0);
	evas_object_size_hint_weight_set(bg, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	elm_object_part_content_set(layout, "swallow.bg", bg);
	__createIcon();
	__updateTitle();
	elm_object_signal_callback_add(layout, "now_playing_clicked", "*", __clickedCb, this);
}

void TnMiniPlayer::__setVisible(bool show)
{
	if (parentLayout)
		elm_object_signal_emit(parentLayout, show ? "signal.mini.player.show" : "signal.mini.player.hide",
				       "tunelox.app");
	visible = show;
}

void TnMiniPlayer::__clickedCb(void *data, Evas_Object *, const char *emission, const char *source)
{
	TnMiniPlayer *self = static_cast<TnMiniPlayer *>(data);
	TN_LOGI("emission=%s, source=%s", emission ? emission : "", source ? source : "");
	if (!self)
		return;
	// The handler runs first and self is used again after it, so the handler must not delete the
	// player.
	if (self->clickedCb)
		self->clickedCb();
	self->onClickedAfter();
}

void TnMiniPlayer::update()
{
	if (!layout)
		return;
	__updateTitle();
	if (icon)
		__updateIconAnimation();
	else
		__createIcon();
}

void TnMiniPlayer::__updateTitle()
{
	if (!layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (!visible)
		__setVisible(true);
	// The subtitle is refreshed ahead of the same-title check below, so a change of offline status
	// shows even when the track stays the same.
	__updateSubTitle();

	char *trackTitle = nullptr;
	char *artist = nullptr;
	TnPlayCore::getInstance()->getTrackInfo(&trackTitle, &artist);
	std::string title = trackTitle ? trackTitle : "unknown";
	free(trackTitle);
	free(artist);

	// The label is made on the first call and kept; a failed creation leaves m_title null, so the
	// next call tries again.
	if (!m_title) {
		m_oldPlatform = Contents::Utils::getSwVersion() < 3.0;
		m_label = new Contents::Label(m_oldPlatform ? "tunelox/slide_roll_miniplayer" : "slide_roll");
		if (!m_label->create(layout, nullptr)) {
			m_label->destroy();
			m_label = nullptr;
			return;
		}
		if (!m_oldPlatform)
			m_label->setFontStyle("Montserrat:style=Regular", 25, "FFFFFFFF");
		m_label->setAlign(0.0);
		m_title = m_label->getEvasObj();
		evas_object_size_hint_weight_set(m_title, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		evas_object_size_hint_align_set(m_title, EVAS_HINT_FILL, EVAS_HINT_FILL);
		evas_object_show(m_title);
		elm_object_part_content_set(layout, "swallow.title", m_title);
		m_titleText.clear();
	} else if (title == m_titleText) {
		TN_LOGI("same title");
		return;
	}
	TN_LOGI("title %s", title.c_str());
	m_titleText = title;
	__setTitleText();
	__updateTitleAnimation();
}

void TnMiniPlayer::__setTitleText()
{
	// The label escapes the title (outside text) into its markup.
	m_label->setText(m_titleText.c_str());
}

void TnMiniPlayer::__updateSubTitle()
{
	if (!layout)
		return;
	bool offline = tn_client_get_mode() == 0x100 && tn_client_get_offline_status() != 0;
	elm_object_part_text_set(layout, "elm.subtitle.text",
				 offline ? Contents::Utils::getString("IDS_TN_OFFLINE") : "");
}

void TnMiniPlayer::__updateTitleAnimation()
{
	if (!m_title)
		return;
	bool slide = !TnAppData::getInstance()->paused;
	TN_LOGI("[MINI_PLAYER] LABEL_SLIDING [%d]", slide);
	if (slide)
		m_label->startSliding(false);
	else
		m_label->stopSliding();
}

void TnMiniPlayer::__showFrame(int index)
{
	if (!icon)
		return;
	std::string key;
	std::string path = framePath(index, &key);
	elm_image_file_set(icon, path.c_str(), key.c_str());
	m_frame = index;
}

void TnMiniPlayer::__createIcon()
{
	if (!layout)
		return;
	std::string key;
	std::string path = framePath(0, &key);
	// Scales a base size of 20 and rounds to the nearest pixel: a scale of 1.8 over a base of 1.3
	// gives 27.69 + 0.5, cut to 28.
	int side = (int)(20 * elm_config_scale_get() / elm_app_base_scale_get() + 0.5);
	icon = elm_image_add(layout);
	elm_image_file_set(icon, path.c_str(), key.c_str());
	evas_object_size_hint_min_set(icon, side, side);
	evas_object_size_hint_max_set(icon, side, side);
	evas_object_show(icon);
	m_frame = 0;
	// The new timer starts out running, so the flag must be false before __updateIconAnimation
	// below decides whether to freeze it.
	m_frozen = false;
	elm_object_part_content_set(layout, "swallow.icon", icon);
	// Each run shows the next frame and wraps from 9 to 0, so a full cycle takes about 10 x 0.067
	// = 0.67 s.
	iconTimer = app_assist::WUiTimer::addTimer(
		0.067,
		[this](void *) {
			if (!icon) {
				TN_LOGE("INVALID PARM RETURN FALSE");
				return ECORE_CALLBACK_CANCEL;
			}
			__showFrame((m_frame + 1) % kFrames);
			return ECORE_CALLBACK_RENEW;
		},
		nullptr, icon);
	__updateIconAnimation();
}

// Runs the icon only while music plays and the program is not paused. m_frozen mirrors the timer's
// state, so repeated events change it once: a pause followed by LCD off freezes it a single time,
// and one later thaw is enough to restart it.
void TnMiniPlayer::__updateIconAnimation()
{
	Ecore_Timer *timer = app_assist::WUiTimer::getTimerHandle(iconTimer);
	bool animate = TnPlayCore::getInstance()->isPlaying() && !TnAppData::getInstance()->paused;
	TN_LOGI("[MINI_PLAYER] ICON_ANIMATION [%d]", animate);
	if (!timer)
		return;
	/* Freezes count in the main loop: keep to one. */
	if (animate) {
		if (m_frozen)
			ecore_timer_thaw(timer);
		m_frozen = false;
		return;
	}
	if (!m_frozen)
		ecore_timer_freeze(timer);
	m_frozen = true;
	__showFrame(0);
}

void TnMiniPlayer::onEvent(EventMessage msg)
{
	if (!layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	switch (msg.getId()) {
	case TN_EVENT_TRACK_CHANGED:
		// Skipped while paused; the update on resume or LCD on picks up the current track.
		if (!TnAppData::getInstance()->paused)
			update();
		break;
	case TN_EVENT_PLAYER_STATE_CHANGED:
		if (icon)
			__updateIconAnimation();
		else
			__createIcon();
		break;
	case TN_EVENT_OFFLINE_STATUS_CHANGED:
	case EVENT_MODE_CHANGED:
		update();
		break;
	case EVENT_APP_PAUSE:
	case EVENT_LCD_OFF:
		// Both helpers read the paused flag and not the event id, so the flag has to be set before
		// this event arrives for the movement to stop.
		__updateTitleAnimation();
		__updateIconAnimation();
		break;
	case EVENT_APP_RESUME:
	case EVENT_LCD_ON:
		TN_LOGI("EVENT_LCD_ON ");
		update();
		// update leaves the title's slide alone when the text is unchanged, so it has to be
		// started again here explicitly.
		__updateTitleAnimation();
		__updateIconAnimation();
		break;
	default:
		break;
	}
}
