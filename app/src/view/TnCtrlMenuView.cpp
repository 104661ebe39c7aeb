/* The control menu behind the now-playing view. */
#include "TnCtrlMenuView.h"

#include "TnAppData.h"
#include "TnAppEvent.h"
#include "TnLog.h"
#include "TnPlayCore.h"
#include "TnPopup.h"
#include "TnUpgradePopup.h"

#include <Button.h>
#include <EventDispatcher.h>
#include <EventMessage.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <app_control.h>
#include <app_preference.h>
#include <sound_manager.h>
#include <tqc-client-state.h>
#include <tqc-sound.h>
#include <tunelox-feature.h>

#include <stdlib.h>
#include <string.h>

namespace {

// Shows a volume button and, unless an episode is playing, save, repeat and shuffle buttons. Icons
// and disabled states are not stored in the view but worked out from TnPlayCore and the client
// mode on each __updateButton. A click passes the new value to the core, and the change events
// that reach onEvent refresh the buttons. The button callbacks receive the view as data and find
// the button by its Evas object. Taps on a disabled button arrive through a separate signal and
// may bring up a toast or the upgrade popup.
const char *const kThemeFile = "edje/tunelox.edj";
const char *const kVolumeAppId = "com.tunelox.w-tunelox.volume";

/* Icons under "Control Menu Icons/": normal and pressed. */
struct IconPair {
	const char *normal, *pressed;
};
// Index 0 is not saved, 1 is saved.
const IconPair kSave[] = {{"Control Menu Icons/KT4_Save_Song_Normal.png", "Control Menu Icons/KT4_Save_Song_Press_Effect.png"},
			  {"Control Menu Icons/KT4_Save_Song_Enabled.png",
			   "Control Menu Icons/KT4_Save_Song_Enabled_Press_Effect.png"}};
// Indexed directly by the core's repeat status, 0 to 2, so the order matters.
const IconPair kRepeat[] = {
	{"Control Menu Icons/KT4_Replay_Normal.png", "Control Menu Icons/KT4_Replay_Icon_Press.png"},
	{"Control Menu Icons/KT4_Replay_Tap_Once_Enabled.png", "Control Menu Icons/KT4_Replay_Icon_Press.png"},
	{"Control Menu Icons/KT4_Replay_Icon_Tap_Twice.png", "Control Menu Icons/KT4_Replay_Icon_Tap_Twice_Press.png"}};
const IconPair kShuffle[] = {
	{"Control Menu Icons/KT4_Shuffle_Icon_Normal.png", "Control Menu Icons/KT4_Shuffle_Icon_Press.png"},
	{"Control Menu Icons/KT4_Shuffle_Icon_Enabled.png", "Control Menu Icons/KT4_Shuffle_Icon_Press.png"}};
// Index 0 is audible, 1 is muted.
const IconPair kVolume[] = {
	{"Control Menu Icons/KT4_Volume_Icon_Normal.png", "Control Menu Icons/KT4_Volume_Icon_Press.png"},
	{"Control Menu Icons/KT4_Volume_Mute_Icon.png", "Control Menu Icons/KT4_Mute_Icon_Press_Effect.png"}};

bool standaloneOffline()
{
	return tn_client_is_standalone_mode() && tn_client_get_offline_status() != 0;
}

/* The volume the icon shows: the watch's media volume, or in companion
 * mode the phone's. */
int currentVolume()
{
	// Stays or is put back to -1 when the volume cannot be read, which volumeMuted counts as
	// muted.
	int volume = -1;
	if (tn_client_get_mode() != 0) {
		int ret = sound_manager_get_volume(SOUND_TYPE_MEDIA, &volume);
		if (ret != SOUND_MANAGER_ERROR_NONE) {
			TN_LOGE("sound_manager_get_maxVolume().. [0x%x]", ret);
			volume = -1;
		}
	} else if (tqc_client_get_remote_volume(&volume) != 0) {
		volume = -1;
	}
	return volume;
}

bool volumeMuted()
{
	// In companion mode without remote volume control the mute icon is shown without asking for a
	// volume.
	if (tn_client_get_mode() == 0 && !tqc_client_is_remote_volume_available())
		return true;
	// Both 0 and the failure value -1 count as muted; 1 is already audible.
	return currentVolume() < 1;
}

void launchVolume()
{
	app_control_h ac = nullptr;
	if (app_control_create(&ac) != APP_CONTROL_ERROR_NONE)
		return;
	// Naming the app id makes the launch explicit. No reply callback is passed, so the handle can
	// be destroyed as soon as the request is sent.
	app_control_set_app_id(ac, kVolumeAppId);
	int ret = app_control_send_launch_request(ac, nullptr, nullptr);
	if (ret != APP_CONTROL_ERROR_NONE)
		TN_LOGE("volume launch failed [0x%x]", ret);
	app_control_destroy(ac);
}

void headsetReply(app_control_h, app_control_h, app_control_result_e result, void *)
{
	// The second half of changeVolume when the watch had no sound route: the volume app opens only
	// once a headset is connected.
	if (result != APP_CONTROL_RESULT_SUCCEEDED) {
		TN_LOGI("It is failed to connect bluetooth headset.");
		return;
	}
	TN_LOGI("It is succeed to connect bluetooth headset.");
	launchVolume();
}

} // namespace

TnCtrlMenuView::TnCtrlMenuView() {}

TnCtrlMenuView::~TnCtrlMenuView() {}

void TnCtrlMenuView::showToast(app_assist::WViewController *owner, const char *textId)
{
	TnPopup *toast = new TnPopup();
	toast->hideTitle = true;
	toast->setText(textId);
	toast->timeout = 2.0;
	// The popup is handed to the owner and not touched again here; it is set to time out after two
	// seconds.
	owner->attachPopup(toast);
}

void TnCtrlMenuView::changeVolume(app_assist::WViewController *owner)
{
	// Mode 0 is companion mode, where the phone's volume is meant: without remote control a toast
	// explains why, and which text it shows depends on the feature switch. In the other modes the
	// watch itself needs a sound route first.
	if (tn_client_get_mode() == 0) {
		if (!tqc_client_is_remote_volume_available()) {
			showToast(owner, tn_feature_enable_remote_volume_control() ? "IDS_TN_REMOTE_VOLUME_TOAST_POPUP"
										  : "IDS_TN_VOLUME_TOAST_POPUP");
			return;
		}
		launchVolume();
		return;
	}
	bool bluetooth = false;
	if (!tqc_sound_check_speaker_available(&bluetooth)) {
		TN_LOGI("Any sound route is not available. It will be shown bt popup.");
		// Returns without launching; headsetReply does that after a successful connection.
		Contents::Utils::showBtHeadsetConnectionPopup(headsetReply, nullptr);
		return;
	}
	launchVolume();
}

Contents::Button *TnCtrlMenuView::__createButton(Evas_Object *layout, const char *part, const char *textId,
						 const char *icon, bool disabledTap)
{
	Contents::Button *button = new Contents::Button("music/menu", textId, __btnClickedCb, __btnPressedCb,
							__btnUnpressedCb, "w-tunelox");
	// On failure the member stays null, which is why the update and lookup code tests the
	// pointers.
	if (!button->create(layout, this)) {
		button->destroy();
		return nullptr;
	}
	Evas_Object *obj = button->getEvasObj();
	button->setIcon(Contents::Utils::createIcon(obj, kThemeFile, icon), nullptr);
	// Asked for by the three buttons that __updateButton can disable. The volume button is never
	// disabled there and goes without.
	if (disabledTap)
		elm_object_signal_callback_add(obj, "disabled,button,clicked", "elm", __disabledBtnClickedCb, this);
	elm_object_part_content_set(layout, part, obj);
	return button;
}

Evas_Object *TnCtrlMenuView::onCreateView(Evas_Object *parent, void *)
{
	char *type = nullptr;
	// A failed read leaves type null, which has the same effect as an episode: only the volume
	// button is created.
	if (preference_get_string(TQC_PREF_PLAYER_TYPE, &type) != PREFERENCE_ERROR_NONE)
		type = nullptr;
	Evas_Object *layout = Contents::Utils::loadEdj(parent, kThemeFile, "ctrl_menu_layout");
	if (!layout) {
		free(type);
		return nullptr;
	}
	if (type && strcmp(type, "episode") != 0) {
		m_saveButton = __createButton(layout, "swallow.saved", "WDS_MSG_OPT_SAVE_ABB", kSave[0].normal, true);
		m_repeatButton =
			__createButton(layout, "swallow.repeat", "IDS_MUSIC_BUTTON_REPEAT", kRepeat[0].normal, true);
		m_shuffleButton =
			__createButton(layout, "swallow.shuffle", "IDS_MUSIC_BUTTON_SHUFFLE", kShuffle[0].normal, true);
	}
	free(type);
	m_volumeButton = __createButton(layout, "swallow.volume", "WDS_MUSIC_OPT_VOLUME", kVolume[0].normal, false);
	m_layout = layout;
	// Needs the buttons to exist already. They were created with the icon for state 0, and this
	// puts in the real state.
	__updateButton();

	TN_LOGI("onCreateView = %p", (void *)layout);
	EventDispatcher::getInstance()->attach(this);
	// Called after the attach, so that a change event brought about by these requests can reach
	// onEvent.
	TnPlayCore::getInstance()->getShuffle();
	TnPlayCore::getInstance()->getRepeat();
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	if (rotary->addItem(&item, false) == 0) {
		rotary->setItemObject(item, layout, 0);
		rotary->setItemPosition(item, 0);
	}
	return layout;
}

void TnCtrlMenuView::onPushed(Elm_Object_Item *)
{
	setTitleVisible(false);
}

void TnCtrlMenuView::onDestroy()
{
	// From here on no event can reach __updateButton through the dispatcher.
	EventDispatcher::getInstance()->detach(this);
	m_layout = nullptr;
}

/* The icon of a button for the current state (pressed or not). */
const char *TnCtrlMenuView::__iconOf(Contents::Button *button, bool pressed) const
{
	const IconPair *pair = nullptr;
	TnPlayCore *core = TnPlayCore::getInstance();
	if (button == m_saveButton) {
		// The condition is the whole && expression: in standalone offline mode the button shows as
		// not saved, whatever the core reports.
		pair = &kSave[!standaloneOffline() && core->getSavedStatus() ? 1 : 0];
	} else if (button == m_repeatButton) {
		int repeat = core->getRepeatStatus();
		// Keeps the index inside the three entries of kRepeat; with another status the caller
		// leaves the icon as it is.
		if (repeat < 0 || repeat > 2)
			return nullptr;
		pair = &kRepeat[repeat];
	} else if (button == m_shuffleButton) {
		pair = &kShuffle[core->getShuffleStatus() ? 1 : 0];
	} else if (button == m_volumeButton) {
		pair = &kVolume[volumeMuted() ? 1 : 0];
	}
	if (!pair)
		return nullptr;
	return pressed ? pair->pressed : pair->normal;
}

void TnCtrlMenuView::__setIcon(Contents::Button *button, bool pressed)
{
	// A missing button or an unknown state is passed over, so callers need not test for either.
	const char *icon = button ? __iconOf(button, pressed) : nullptr;
	if (icon)
		button->updateIcon(kThemeFile, icon, nullptr, nullptr);
}

void TnCtrlMenuView::__updateButton()
{
	TN_LOGI("update status");
	TnPlayCore *core = TnPlayCore::getInstance();
	if (m_saveButton) {
		__setIcon(m_saveButton, false);
		// A disabled button still answers taps, through __disabledBtnClickedCb.
		m_saveButton->setDisable(standaloneOffline());
	}
	if (m_repeatButton) {
		__setIcon(m_repeatButton, false);
		m_repeatButton->setDisable(!core->contextCanRepeat());
	}
	if (m_shuffleButton) {
		__setIcon(m_shuffleButton, false);
		m_shuffleButton->setDisable(!core->contextCanShuffle());
	}
	__setIcon(m_volumeButton, false);
}

Contents::Button *TnCtrlMenuView::__buttonOf(Evas_Object *obj) const
{
	// Entries may be null, for example three of them during an episode. Null is returned when the
	// object belongs to none of the buttons.
	for (Contents::Button *b : {m_saveButton, m_volumeButton, m_shuffleButton, m_repeatButton})
		if (b && b->getEvasObj() == obj)
			return b;
	return nullptr;
}

/* Pressed and released: the pressed or the normal icon of the state. */
void TnCtrlMenuView::__onPress(void *data, Evas_Object *obj, bool pressed)
{
	TnCtrlMenuView *self = static_cast<TnCtrlMenuView *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	Contents::Button *button = self->__buttonOf(obj);
	if (!button) {
		TN_LOGE("unknown button");
		return;
	}
	if (button == self->m_volumeButton)
		TN_LOGI("volume button is pressed.");
	// On release the icon is looked up afresh, so a state that changed during the press shows
	// correctly.
	self->__setIcon(button, pressed);
}

void TnCtrlMenuView::__btnPressedCb(void *data, Evas_Object *obj, void *)
{
	__onPress(data, obj, true);
}

void TnCtrlMenuView::__btnUnpressedCb(void *data, Evas_Object *obj, void *)
{
	__onPress(data, obj, false);
}

void TnCtrlMenuView::__btnClickedCb(void *data, Evas_Object *obj, void *)
{
	TnCtrlMenuView *self = static_cast<TnCtrlMenuView *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	Contents::Button *button = self->__buttonOf(obj);
	TnPlayCore *core = TnPlayCore::getInstance();
	if (!button) {
		TN_LOGE("unknown button");
	} else if (button == self->m_saveButton) {
		// Turns any nonzero status into 0 and 0 into 1. The icon is not touched here.
		int saved = !core->getSavedStatus();
		TN_LOGI("TN_MENU_SAVE_SONGS saved %d", saved);
		core->setSaved(saved);
	} else if (button == self->m_shuffleButton) {
		int shuffle = !core->getShuffleStatus();
		TN_LOGI("TN_MENU_SHUFFLE shuffle %d", shuffle);
		core->shuffle(shuffle);
	} else if (button == self->m_repeatButton) {
		int repeat = core->getRepeatStatus();
		// Steps 0, 1, 2 and back to 0; an unexpected status also restarts at 0.
		int next = repeat == 0 ? 1 : (repeat == 1 ? 2 : 0);
		TN_LOGI("TN_MENU_REPEAT repeat %d, repeatSet %d", repeat, next);
		core->repeat(next);
	} else {
		// __buttonOf knows four buttons and three are handled above, so only volume is left.
		TN_LOGI("volume button is clicked.");
		changeVolume(self);
	}
}

void TnCtrlMenuView::__disabledBtnClickedCb(void *data, Evas_Object *obj, const char *, const char *)
{
	TnCtrlMenuView *self = static_cast<TnCtrlMenuView *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (!self->__buttonOf(obj)) {
		TN_LOGE("unknown button");
		return;
	}
	// The offline case comes first. After it, only a free user in companion mode gets the upgrade
	// popup; in any other case the tap has no effect.
	if (standaloneOffline())
		showToast(self, "IDS_TN_UNABLE_TO_USE_IN_OFFLINE_MODE");
	else if (tn_client_get_mode() == 0 && tn_client_is_free_user())
		(new TnUpgradePopup())->attachTo(self);
}

void TnCtrlMenuView::onEvent(EventMessage msg)
{
	int id = msg.getId();
	TN_LOGI("event %d", id);
	bool paused = TnAppData::getInstance()->paused;
	switch (id) {
	// Updates without looking at paused, which makes up for the events that were skipped while the
	// app was paused.
	case EVENT_APP_RESUME:
		__updateButton();
		break;
	case EVENT_MODE_CHANGED:
		TN_LOGI("mode changes");
		if (!paused)
			__updateButton();
		break;
	case TN_EVENT_SHUFFLE_CHANGED:
	case TN_EVENT_REPEAT_CHANGED:
	case TN_EVENT_TRACK_SAVED_CHANGED:
	case TN_EVENT_CONTEXT_CHANGED:
	case TN_EVENT_OFFLINE_STATUS_CHANGED:
	case TN_EVENT_REMOTE_VOLUME_CHANGED:
		// While paused the event is dropped, not queued; the refresh on resume reads the current
		// state anyway.
		if (!paused)
			__updateButton();
		break;
	default:
		break;
	}
}
