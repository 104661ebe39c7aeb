/*
 * Draws the widget's face and turns taps and service events into requests. The service state picks
 * the face in __updateConnectionState: loading screen, player or a notice card; __updatePlayView
 * then refreshes the player's icons, labels and art from TnPlayCore and the client calls. The
 * static button callbacks get the view from their data pointer, find the tapped button with
 * __whichButton, and call TnPlayCore or launch another app. The helpers share m_layout, which
 * onCreateView sets and onDestroy clears, and m_playerType, which decides between track and
 * episode behaviour.
 */
#include "TnwView.h"
#include "TnPlayCore.h"
#include "TnwAppEvent.h"
#include "TnwBox.h"
#include "TnwLabel.h"
#include "TnwLog.h"

#include <EventDispatcher.h>
#include <Utils.h>
#include <app_control.h>
#include <app_preference.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

#include <Ecore_File.h>
#include <Elementary.h>
#include <stdlib.h>

#include <string>

#define TNW_EDJ "edje/tunelox.edj"
#define TNW_MAIN_APP_ID "com.tunelox.w-tunelox"
#define TNW_POPUP_APP_ID "com.tunelox.w-tunelox.popup"
#define TNW_VOLUME_APP_ID "com.tunelox.w-tunelox.volume"
/* Error numbers from here up are not the service's play errors. */
#define TNW_UNKNOWN_ERROR_BASE 1048576
#define TNW_EPISODE_SKIP_MS 15000

// The icon names are image groups inside the TNW_EDJ file, passed as the key next to the file's
// path; they are not paths on disk.
#define ICON_PLAY "Media Deck/KARN_Play_Icon.png"
#define ICON_PLAY_PRESS "Media Deck/KARN_Play_Icon_Press.png"
#define ICON_PAUSE "Media Deck/KARN_Pause_Icon.png"
#define ICON_PAUSE_PRESS "Media Deck/KARN_Pause_Press.png"
#define ICON_PAUSE_DISABLED "Media Deck/KARN_Pause_Icon_Press.png"
#define ICON_PREV "Media Deck/KARN_Reverse_Icon_White.png"
#define ICON_PREV_GRAY "Media Deck/KARN_Reverse_Gray.png"
#define ICON_NEXT "Media Deck/KARN_Forward_Icon.png"
#define ICON_NEXT_GRAY "Media Deck/KARN_Forward_Gray.png"
#define ICON_SKIP_BACK "Media Deck/KARN_Skip_Back_15_White.png"
#define ICON_SKIP_BACK_GRAY "Media Deck/KARN_Skip_Back_15_Gray.png"
#define ICON_SKIP_FORWARD "Media Deck/KARN_Skip_Forward_15_White.png"
#define ICON_SKIP_FORWARD_GRAY "Media Deck/KARN_Skip_Forward_15_Gray.png"
#define ICON_VOLUME "widget/Widget Volume Icon.png"
#define ICON_VOLUME_DISABLED "widget/Widget Volume Icon Disabled.png"
#define ICON_OPEN_APP "player/Open App.png"
#define ICON_DEFAULT_ART "Library Icons/T4_Default_Artwork.png"

#define PART_ICON "icon"

/* ---- launches ------------------------------------------------------------- */

struct TnwExtra {
	// Both strings are borrowed and must stay valid until _tnw_launch returns.
	const char *key;
	const char *value;
};

/* A launch request without reply; operation null leaves it unset. */
static void _tnw_launch(const char *appId, const char *operation, std::initializer_list<TnwExtra> extras)
{
	app_control_h a = nullptr;
	if (app_control_create(&a) != APP_CONTROL_ERROR_NONE) {
		TNW_LOGE("* Critical * app_control_create() failed");
		return;
	}
	app_control_set_app_id(a, appId);
	if (operation)
		app_control_set_operation(a, operation);
	for (const TnwExtra &e : extras)
		app_control_add_extra_data(a, e.key, e.value);
	// A failed launch is logged and not reported to the caller; the handle is destroyed either
	// way.
	int ret = app_control_send_launch_request(a, nullptr, nullptr);
	if (ret != APP_CONTROL_ERROR_NONE)
		TNW_LOGE("launch of %s failed [%d]", appId, ret);
	app_control_destroy(a);
}

// Serves the open-app button, the login button and the premium-required event alike; the extra
// tells the app whether something is playing at that moment.
void TnwView::__showControlMenu()
{
	TNW_LOGI("launch tunelox app");
	_tnw_launch(TNW_MAIN_APP_ID, APP_CONTROL_OPERATION_DEFAULT,
		    {{"playview", tqc_client_is_active_playing() ? "show" : "hide"}});
}

void TnwView::__showUpgradePopup()
{
	TNW_LOGI("launch tunelox popup app");
	_tnw_launch(TNW_POPUP_APP_ID, APP_CONTROL_OPERATION_DEFAULT, {{"playview", "upgrade-popup"}});
}

void TnwView::__showBTConnectionPopup()
{
	TNW_LOGI("launch tunelox popup app");
	_tnw_launch(TNW_POPUP_APP_ID, nullptr, {{"playview", "bt-headset-connection-popup"}});
}

void TnwView::__showPlayFailedErrorPopup(int errorCode)
{
	TNW_LOGI("launch tunelox popup app");
	// The code travels as decimal text, for example 12 as "12". The string has to be a named
	// local, because the extras hold its c_str() during the launch.
	std::string code = std::to_string(errorCode);
	_tnw_launch(TNW_POPUP_APP_ID, APP_CONTROL_OPERATION_DEFAULT,
		    {{"playview", "play-failed-error-popup"}, {"errorType", code.c_str()}});
}

void TnwView::__showSoundPolicyErrorPopup()
{
	TNW_LOGI("launch tunelox popup app");
	_tnw_launch(TNW_POPUP_APP_ID, APP_CONTROL_OPERATION_DEFAULT, {{"playview", "sound-policy-error-popup"}});
}

void TnwView::__launchVolume()
{
	TNW_LOGI("launch tunelox volume app");
	_tnw_launch(TNW_VOLUME_APP_ID, nullptr, {});
}

/* ---- life cycle ----------------------------------------------------------- */

TnwView::TnwView()
	: m_layout(nullptr), m_albumartHolder(nullptr), m_volumeBtn(nullptr), m_prevBtn(nullptr), m_nextBtn(nullptr),
	  m_playBtn(nullptr), m_openAppBtn(nullptr), m_loginBtn(nullptr), m_playIcon(nullptr), m_pauseIcon(nullptr),
	  m_albumart(nullptr), m_playIconState(PI_NONE), m_playerType(nullptr), m_loadingSpinner(nullptr),
	  m_lastMode(-1), m_lastSvcState(-1)
{
}

TnwView::~TnwView()
{
	// The player type is a heap string from the preference call. The timer has to go as well,
	// since its callback captures this view.
	free(m_playerType);
	app_assist::WUiTimer::destroy(m_loadingTimer);
}

bool TnwView::__isEpisode() const
{
	// An unread type (null) counts as not an episode, so the skip buttons then act as track skips.
	// It is not "track" either, which matters in __setButtonDisabled.
	return m_playerType && strcmp(m_playerType, "episode") == 0;
}

void TnwView::__readPlayerType()
{
	free(m_playerType);
	// Cleared before the read, so a read that stores nothing leaves null and not a pointer to
	// freed memory.
	m_playerType = nullptr;
	preference_get_string(TQC_PREF_PLAYER_TYPE, &m_playerType);
	TNW_LOGI("player_type : %s", m_playerType ? m_playerType : "(null)");
}

// Returns null when there is no layout or the button cannot be created, so callers test the result
// before they fill a layout part with it.
TnwButton *TnwView::__addButton(const char *style, const char *name)
{
	if (!m_layout) {
		TNW_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	TnwButton *button = new TnwButton(style, nullptr, __clickedCb, __pressedCb, __unpressedCb, nullptr);
	if (!button->create(m_layout, this)) {
		delete button;
		return nullptr;
	}
	evas_object_name_set(button->getEvasObj(), name);
	return button;
}

Evas_Object *TnwView::onCreateView(Evas_Object *parent, void *)
{
	if (!parent) {
		TNW_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	// Read before any button exists, because __makeButtons picks the skip icons by this type.
	__readPlayerType();
	m_layout = Contents::Utils::loadEdj(parent, TNW_EDJ, "TnWidgetViewLayout");
	if (!m_layout) {
		TNW_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	// Mirroring is turned off so that right-to-left languages keep previous on the left and next
	// on the right.
	elm_object_mirrored_automatic_set(m_layout, EINA_FALSE);
	elm_object_mirrored_set(m_layout, EINA_FALSE);

	// Null asks TnPlayCore for the current track. The labels are made here but do not slide yet.
	__setTrackInfo(nullptr, nullptr, true);

	/* The album art and the player's buttons come with the first state
	 * update (onCreated): the player's face makes them, and the cards show
	 * neither. */

	EventDispatcher::getInstance()->attach(this);
	return m_layout;
}

/* The player's five buttons, made once for a face that shows them: the
 * player's, and the face before the service has said anything. The cards
 * keep them hidden (or have none yet). */
void TnwView::__makeButtons()
{
	// The play button stands for the whole set: once it exists, later calls return at once, so
	// each change to the available state can call this freely.
	if (m_playBtn || !m_layout)
		return;
	m_playBtn = __addButton("music/play_pause", "tnw_play_pause");
	if (m_playBtn) {
		Evas_Object *btn = m_playBtn->getEvasObj();
		m_playIcon = Contents::Utils::createIcon(btn, TNW_EDJ, ICON_PLAY);
		m_pauseIcon = Contents::Utils::createIcon(btn, TNW_EDJ, ICON_PAUSE);
		// Both icon objects must exist by now, as __setPlayButtonIcon returns without effect when
		// the one it needs is null.
		__setPlayButtonIcon(PI_PLAY);
		m_playBtn->setCallback(__clickedCb, __pressedCb, __unpressedCb, this);
		elm_object_part_content_set(m_layout, "swallow,center,btn", btn);
	}
	m_prevBtn = __addButton("music/skip", "tnw_prev");
	m_nextBtn = __addButton("music/skip", "tnw_next");
	if (m_prevBtn) {
		elm_object_part_content_set(m_layout, "swallow,left,btn", m_prevBtn->getEvasObj());
		// A disabled button gives no normal click, so this theme signal is what lets a tap on a
		// barred skip reach __disabledBtnClickedCb. The next button gets the same hook.
		elm_object_signal_callback_add(m_prevBtn->getEvasObj(), "disabled,button,clicked", "elm",
					       __disabledBtnClickedCb, this);
	}
	if (m_nextBtn) {
		elm_object_part_content_set(m_layout, "swallow,right,btn", m_nextBtn->getEvasObj());
		elm_object_signal_callback_add(m_nextBtn->getEvasObj(), "disabled,button,clicked", "elm",
					       __disabledBtnClickedCb, this);
	}

	bool episode = __isEpisode();
	if (m_prevBtn)
		m_prevBtn->createIcon(TNW_EDJ, episode ? ICON_SKIP_BACK : ICON_PREV, PART_ICON, nullptr, nullptr, nullptr);
	if (m_nextBtn)
		m_nextBtn->createIcon(TNW_EDJ, episode ? ICON_SKIP_FORWARD : ICON_NEXT, PART_ICON, nullptr, nullptr,
				      nullptr);

	m_openAppBtn = __addButton("music/common", "tnw_open_app");
	if (m_openAppBtn) {
		m_openAppBtn->createIcon(TNW_EDJ, ICON_OPEN_APP, PART_ICON, nullptr, nullptr, nullptr);
		elm_object_part_content_set(m_layout, "swallow,visual,cue", m_openAppBtn->getEvasObj());
	}
	m_volumeBtn = __addButton("widget/volume", "tnw_volume");
	if (m_volumeBtn) {
		m_volumeBtn->createIcon(TNW_EDJ, ICON_VOLUME, PART_ICON, nullptr, nullptr, nullptr);
		elm_object_part_content_set(m_layout, "swallow.volume", m_volumeBtn->getEvasObj());
		// The same rule as in __updateVolumeButton; the enabled icon was set just above, so here
		// the disabled case is enough.
		if (!tn_client_is_standalone_mode() && !tqc_client_is_remote_volume_available()) {
			m_volumeBtn->setDisable(true);
			m_volumeBtn->updateIcon(TNW_EDJ, ICON_VOLUME_DISABLED, PART_ICON, nullptr);
		}
	}
}

void TnwView::onCreated()
{
	/* Before the service has said it is available or not, the face is the
	 * player's, with its album art and buttons (under the loading screen
	 * while the service starts). */
	int state = tn_client_get_svc_state();
	// In these two states __updateConnectionState returns before it would make the art and
	// buttons, so they are made here first.
	if (state == TN_SVC_STATE_NONE || state == TN_SVC_STATE_INITIALIZING) {
		__makeAlbumartHolder();
		__makeButtons();
	}
	__updateConnectionState();
}

void TnwView::onDestroy()
{
	// Detached first, so that no later event reaches a view without a layout. The timer's callback
	// uses m_layout too, so it is stopped before the pointer is cleared.
	EventDispatcher::getInstance()->detach(this);
	app_assist::WUiTimer::destroy(m_loadingTimer);
	m_layout = nullptr;
}

/* ---- faces ---------------------------------------------------------------- */

/* The face of a lost Bluetooth or network connection: a tap opens the app. */
void TnwView::__showConnectionLost(const char *title, const char *subtitle)
{
	// A title that is not null makes __setTrackInfo show these words in place of the current
	// track.
	__setTrackInfo(title, subtitle, false);
	__setHelpText("Check your", "Connection");
	__setHiddenAppLaunchingButton(true);
}

void TnwView::__updateConnectionState()
{
	int state = tn_client_get_svc_state();
	int mode = tn_client_get_mode();
	// Both values must be unchanged for the call to be skipped: if the state stays available but
	// the mode goes from 0 to 1, the whole face is still refreshed.
	if (state == m_lastSvcState && mode == m_lastMode)
		return;
	m_lastSvcState = state;
	m_lastMode = mode;

	// Taken away on every change, and put back by the cards that want it. Otherwise it would stay
	// on the player's face, where a tap would open the app.
	__setHiddenAppLaunchingButton(false);
	if (state == TN_SVC_STATE_NONE) {
		/* No service (it stopped, or ended without stopping): nothing
		 * of it plays or starts on. */
		__setLoadingScreen(false);
		setPlayIcon();
		return;
	}
	if (state == TN_SVC_STATE_INITIALIZING) {
		TNW_LOGI("service initializing ..");
		// The face underneath is left as it is; the next state change removes this screen.
		__setLoadingScreen(true);
		return;
	}
	__setLoadingScreen(false);
	if (state == TN_SVC_STATE_AVAILABLE) {
		TNW_LOGI("TN_SVC_STATE_AVAILABLE");
		// The order matters: __setButtonDisabled skips buttons that do not exist yet, and
		// __updatePlayView can draw the artwork only when the holder has been made.
		__makeButtons();
		elm_object_signal_emit(m_layout, "sig,network,connect", "*");
		__setButtonDisabled(false);
		__makeAlbumartHolder();
		__updatePlayView();
		return;
	}
	// What is left are the states shown as cards. The artwork is deleted here and made anew on
	// return to the available state, while the buttons are kept and just disabled.
	elm_object_signal_emit(m_layout, "sig,network,disconnect", "*");
	__setButtonDisabled(true);
	__deleteAlbumart();
	switch (state) {
	case TN_SVC_STATE_BT_DISCONNECTED:
	case TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE:
		TNW_LOGI("TN_SVC_STATE_BT_DISCONNECTED");
		__showConnectionLost("BT", "Disconnected");
		break;
	case TN_SVC_STATE_NETWORK_DISCONNECTED:
		TNW_LOGI("TN_SVC_STATE_NETWORK_DISCONNECTED");
		__showConnectionLost("Network", "Disabled");
		break;
	case TN_SVC_STATE_LOGIN_REQUIRED:
		TNW_LOGI("TN_SVC_STATE_LOGIN_REQUIRED");
		__setTrackInfo("You have been", "logged out", false);
		__setHelpText("Log in to", "Tunelox");
		// The login button is made once and stays in its part; the signal below is sent each time
		// the state is entered.
		if (!m_loginBtn) {
			m_loginBtn = __addButton("music/common", "tnw_login");
			if (m_loginBtn) {
				elm_object_text_set(m_loginBtn->getEvasObj(), "Log in");
				elm_object_part_content_set(m_layout, "swallow,login,tunelox", m_loginBtn->getEvasObj());
			}
		}
		elm_object_signal_emit(m_layout, "sig,network,login", "*");
		break;
	case TN_SVC_STATE_IAP_INVALID_STATUS: {
		TNW_LOGI("TN_SVC_STATE_IAP_INVALID_STATUS");
		__setTrackInfo("Tunelox", "Disabled", false);
		/* The message is a fresh copy: the help label keeps its own. */
		char *message = tn_client_get_iap_status_message(true);
		__setHelpText(message ? message : "", "");
		free(message);
		__setHiddenAppLaunchingButton(true);
		break;
	}
	// Such a state still gets the disconnected signal, the disabled buttons and the removed
	// artwork from above, but no text of its own.
	default:
		TNW_LOGI("not defined [%d]", state);
		break;
	}
}

void TnwView::__setSkipIcons(bool white)
{
	__setSkipIcon(false, white);
	__setSkipIcon(true, white);
}

/* The previous or next button's icon: the 15-second skips in episode mode,
 * else the track skips; white, or gray (held or not allowed). */
void TnwView::__setSkipIcon(bool forward, bool white)
{
	TnwButton *button = forward ? m_nextBtn : m_prevBtn;
	if (!button)
		return;
	// For example, forward held in episode mode (white false) gives ICON_SKIP_FORWARD_GRAY, and
	// the same press on a track gives ICON_NEXT_GRAY.
	const char *icon = __isEpisode() ? (forward ? (white ? ICON_SKIP_FORWARD : ICON_SKIP_FORWARD_GRAY)
						    : (white ? ICON_SKIP_BACK : ICON_SKIP_BACK_GRAY))
					 : (forward ? (white ? ICON_NEXT : ICON_NEXT_GRAY) : (white ? ICON_PREV : ICON_PREV_GRAY));
	button->updateIcon(TNW_EDJ, icon, PART_ICON, nullptr);
}

void TnwView::__updateVolumeButton()
{
	if (!m_volumeBtn)
		return;
	// Standalone mode has volume control in any case; otherwise it depends on the remote side
	// offering it.
	bool enabled = tn_client_is_standalone_mode() || tqc_client_is_remote_volume_available();
	m_volumeBtn->setDisable(!enabled);
	m_volumeBtn->updateIcon(TNW_EDJ, enabled ? ICON_VOLUME : ICON_VOLUME_DISABLED, PART_ICON, nullptr);
}

void TnwView::__setButtonDisabled(bool disabled)
{
	TNW_LOGI("button disable %d", disabled);
	bool track = m_playerType && strcmp(m_playerType, "track") == 0;
	// Decides whether the skip buttons follow the play button. With type "track" and a lost
	// network they are disabled and turn gray; with type "episode" in the same state just the play
	// and volume buttons change. The login state can include them for other types too, but then
	// their icons stay.
	bool skips = track || (tn_client_get_svc_state() == TN_SVC_STATE_LOGIN_REQUIRED &&
			       (tqc_common_is_ios_connected() || tqc_common_is_only_standalone()));
	if (skips) {
		if (m_prevBtn)
			m_prevBtn->setDisable(disabled);
		if (m_nextBtn)
			m_nextBtn->setDisable(disabled);
	}
	if (m_playBtn)
		m_playBtn->setDisable(disabled);
	if (disabled) {
		if (track) {
			if (m_prevBtn)
				m_prevBtn->updateIcon(TNW_EDJ, ICON_PREV_GRAY, PART_ICON, nullptr);
			if (m_nextBtn)
				m_nextBtn->updateIcon(TNW_EDJ, ICON_NEXT_GRAY, PART_ICON, nullptr);
		}
		// This also moves m_playIconState away from PI_PLAY and PI_PAUSE, so the next setPlayIcon
		// or setPauseIcon does not take its early return and really redraws.
		__setPlayButtonIcon(PI_DISABLED);
		if (m_volumeBtn) {
			m_volumeBtn->setDisable(true);
			m_volumeBtn->updateIcon(TNW_EDJ, ICON_VOLUME_DISABLED, PART_ICON, nullptr);
		}
		return;
	}
	if (track) {
		if (m_prevBtn)
			m_prevBtn->updateIcon(TNW_EDJ, ICON_PREV, PART_ICON, nullptr);
		if (m_nextBtn)
			m_nextBtn->updateIcon(TNW_EDJ, ICON_NEXT, PART_ICON, nullptr);
	}
	if (tqc_client_is_active_playing())
		setPauseIcon();
	else
		setPlayIcon();
	__updateVolumeButton();
}

void TnwView::__updatePlayView()
{
	if (tqc_client_is_active_playing())
		setPauseIcon();
	else
		setPlayIcon();
	// Read again before the episode test, since the new item may be of another kind than the last
	// one.
	__readPlayerType();
	if (__isEpisode()) {
		__setSkipIcons(true);
	} else {
		TnPlayCore *core = TnPlayCore::getInstance();
		// The button and its icon change together: with canPre 0 and canNext 1, previous is
		// disabled and gray while next is enabled and white. Episodes skip this check, because
		// their buttons seek within the item.
		bool canPre = core->canPrev();
		bool canNext = core->canNext();
		TNW_LOGI("can pre %d can next %d", canPre, canNext);
		if (m_prevBtn) {
			m_prevBtn->setDisable(!canPre);
			m_prevBtn->updateIcon(TNW_EDJ, canPre ? ICON_PREV : ICON_PREV_GRAY, PART_ICON, nullptr);
		}
		if (m_nextBtn) {
			m_nextBtn->setDisable(!canNext);
			m_nextBtn->updateIcon(TNW_EDJ, canNext ? ICON_NEXT : ICON_NEXT_GRAY, PART_ICON, nullptr);
		}
	}
	__setTrackInfo(nullptr, nullptr, false);
	__updateAlbumart();
	// Comes last because __setTrackInfo has just started both labels sliding; on a paused widget
	// this call stops them again.
	__updateTitleAnimation();
}

/* Shows the play or pause icon object with the state's image. */
void TnwView::__setPlayButtonIcon(int state)
{
	if (!m_playBtn)
		return;
	// Two image objects share the button, and the state picks one object and one image.
	// PI_PLAY_PRESSED gives m_playIcon with ICON_PLAY_PRESS; PI_DISABLED falls to the last choice,
	// m_pauseIcon with ICON_PAUSE_DISABLED.
	bool play = state == PI_PLAY || state == PI_PLAY_PRESSED;
	Evas_Object *icon = play ? m_playIcon : m_pauseIcon;
	const char *group = state == PI_PLAY		  ? ICON_PLAY
			    : state == PI_PLAY_PRESSED  ? ICON_PLAY_PRESS
			    : state == PI_PAUSE	  ? ICON_PAUSE
			    : state == PI_PAUSE_PRESSED ? ICON_PAUSE_PRESS
							  : ICON_PAUSE_DISABLED;
	if (!icon)
		return;
	char *path = Contents::Utils::appResourceManagerGetPath(TNW_EDJ);
	if (path)
		elm_image_file_set(icon, path, group);
	free(path);
	m_playBtn->setIcon(icon, PART_ICON);
	evas_object_name_set(icon, group);
	// Stored at the end, so a call that returned early for want of a button or icon leaves the old
	// state and a later one tries again.
	m_playIconState = state;
}

void TnwView::setPlayIcon()
{
	TNW_LOGI("setPlayIcon : %d", m_playIconState);
	// Pressed and disabled states differ from PI_PLAY, so a release or a reconnect gets past this
	// test and restores the plain icon.
	if (m_playIconState == PI_PLAY) {
		TNW_LOGI("current is play icon, don't need to set again");
		return;
	}
	__setPlayButtonIcon(PI_PLAY);
}

void TnwView::setPauseIcon()
{
	TNW_LOGI("setPauseIcon : %d", m_playIconState);
	if (m_playIconState == PI_PAUSE) {
		TNW_LOGI("current is pause icon, don't need to set again");
		return;
	}
	__setPlayButtonIcon(PI_PAUSE);
}

/* The label in part, made on first use with style. */
static TnwLabel *_tnw_label(Evas_Object *layout, const char *part, const char *style)
{
	Evas_Object *obj = elm_object_part_content_get(layout, part);
	// The cast is unchecked: the parts given to this helper must hold nothing but TnwLabel views.
	TnwLabel *label = obj ? static_cast<TnwLabel *>(ViewController::getInstance(obj)) : nullptr;
	if (label)
		return label;
	label = new TnwLabel(style);
	if (!label->create(layout, nullptr)) {
		delete label;
		return nullptr;
	}
	evas_object_name_set(label->getEvasObj(), part);
	elm_object_part_content_set(layout, part, label->getEvasObj());
	return label;
}

// A null title means the current track, any other title a card's text. skipSliding leaves the
// slide mode untouched and changes just the text.
void TnwView::__setTrackInfo(const char *title, const char *subtitle, bool skipSliding)
{
	if (!m_layout)
		return;
	std::string t, s;
	bool given = title != nullptr;
	if (given) {
		t = title;
		s = subtitle ? subtitle : "";
	} else {
		char *tt = nullptr, *aa = nullptr;
		TnPlayCore::getInstance()->getTrackInfo(&tt, &aa);
		// Without a title both lines read "unknown", even if an artist was returned. A title
		// without an artist keeps its title and gets an empty second line.
		if (tt && *tt) {
			t = tt;
			s = aa ? aa : "";
		} else {
			t = "unknown";
			s = "unknown";
		}
		// Both strings belong to this method once the core has filled them; t and s hold copies,
		// so they can be freed before the labels are set.
		free(tt);
		free(aa);
	}
	TNW_LOGI("title: %s, artist: %s skipSliding: %d", t.c_str(), s.c_str(), skipSliding);
	TnwLabel *titleLabel = _tnw_label(m_layout, "swallow,title", "tunelox/slide_roll_title");
	if (titleLabel) {
		titleLabel->setText(t.c_str());
		if (!skipSliding)
			titleLabel->startSliding(false);
	}
	TnwLabel *second = _tnw_label(m_layout, "swallow,artist",
				      given ? "tunelox/slide_roll_title" : "tunelox/slide_roll_artist");
	if (second) {
		second->setText(s.c_str());
		if (!skipSliding)
			second->startSliding(false);
	}
}

// Fills the two lines of a card's help text. A null help gives an empty second line, which clears
// what an earlier card left there.
void TnwView::__setHelpText(const char *title, const char *help)
{
	if (!m_layout || !title)
		return;
	std::string t = title, h = help ? help : "";
	TNW_LOGI("title %s %s", t.c_str(), h.c_str());
	TnwLabel *state = _tnw_label(m_layout, "swallow,net,state", "tunelox/slide_roll_title");
	if (state)
		state->setText(t.c_str());
	TnwLabel *helpLabel = _tnw_label(m_layout, "swallow,net,help", "tunelox/slide_roll_title");
	if (helpLabel)
		helpLabel->setText(h.c_str());
}

void TnwView::__updateTitleAnimation()
{
	if (!m_layout)
		return;
	// The paused flag decides: a visible widget slides each label once more, a paused one stops
	// both. Parts that have no label yet are passed over.
	bool sliding = !TnwBoxIsPaused();
	TNW_LOGI("[MINI_PLAYER] LABEL_SLIDING [%d]", sliding);
	for (const char *part : {"swallow,title", "swallow,artist"}) {
		Evas_Object *obj = elm_object_part_content_get(m_layout, part);
		if (!obj)
			continue;
		TnwLabel *label = static_cast<TnwLabel *>(ViewController::getInstance(obj));
		if (!label) {
			TNW_LOGE("INVALID PARAM RETURN");
			continue;
		}
		if (sliding)
			label->startSliding(false);
		else
			label->stopSliding();
	}
}

void TnwView::__makeAlbumartHolder()
{
	if (!m_layout)
		return;
	// Any earlier holder is removed first, since this runs for the starting face and again when
	// the service becomes available.
	__deleteAlbumart();
	m_albumartHolder = elm_layout_add(m_layout);
	elm_layout_theme_set(m_albumartHolder, "layout", "application", "defalut");
	evas_object_name_set(m_albumartHolder, "tnw_albumart");
	m_albumart = elm_image_add(m_albumartHolder);
	// The image covers the whole area and may be cropped, so art that is not square leaves no
	// empty bars. Setting the preload-disabled flag to false on the next line keeps background
	// loading on.
	elm_image_fill_outside_set(m_albumart, EINA_TRUE);
	elm_image_preload_disabled_set(m_albumart, EINA_FALSE);
	evas_object_size_hint_align_set(m_albumart, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_size_hint_weight_set(m_albumart, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	elm_object_part_content_set(m_albumartHolder, "elm.swallow.content", m_albumart);
	// Needs m_albumart, so it runs after the image is made; the picture is thus chosen before the
	// holder enters the layout.
	__updateAlbumart();
	elm_object_part_content_set(m_layout, "swallow,thumbnail", m_albumartHolder);
}

void TnwView::__deleteAlbumart()
{
	if (m_albumartHolder)
		evas_object_del(m_albumartHolder);
	// The image is the holder's content and is deleted along with it, so both pointers are
	// cleared; __updateAlbumart relies on null to see that there is no art.
	m_albumartHolder = nullptr;
	m_albumart = nullptr;
}

void TnwView::__updateAlbumart()
{
	if (!m_albumart) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	char *path = nullptr;
	TnPlayCore::getInstance()->getTrackAlbumartPath(&path);
	bool shown = false;
	// With no usable file the core's getImage is called and the default artwork stands in.
	// TN_EVENT_ALBUMART_CHANGED runs this method again on a widget that is not paused.
	if (path && *path && ecore_file_exists(path)) {
		/* A file that is no image shows the default artwork. */
		shown = elm_image_file_set(m_albumart, path, nullptr);
	} else {
		TnPlayCore::getInstance()->getImage();
	}
	if (!shown) {
		char *edj = Contents::Utils::appResourceManagerGetPath(TNW_EDJ);
		if (edj)
			elm_image_file_set(m_albumart, edj, ICON_DEFAULT_ART);
		free(edj);
	}
	evas_object_show(m_albumart);
	TNW_LOGI("albumart path %s", path ? path : "(null)");
	free(path);
}

void TnwView::__setLoadingScreen(bool show)
{
	TNW_LOGI("loading screen show[%d]", show);
	if (!m_layout) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	Evas_Object *screen = elm_object_part_content_get(m_layout, "swallow,loading,screen");
	// Safe to repeat in either direction: a second show reuses the screen found in the part, and
	// hiding with no screen does nothing.
	if (show) {
		if (!screen) {
			screen = Contents::Utils::loadEdj(m_layout, TNW_EDJ, "TnWidgetLoadingScreen");
			if (!screen)
				return;
			Evas_Object *progress = Contents::Utils::createProgressbar(screen, "process/small", 0.0);
			elm_object_part_content_set(screen, "swallow,progress", progress);
			elm_object_part_content_set(m_layout, "swallow,loading,screen", screen);
		}
		evas_object_show(screen);
	} else if (screen) {
		// Unset takes the screen out of the layout without deleting it, so it has to be deleted
		// separately.
		elm_object_part_content_unset(m_layout, "swallow,loading,screen");
		evas_object_del(screen);
	}
}

void TnwView::__setHiddenAppLaunchingButton(bool show)
{
	if (!m_layout) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	// No field keeps this button; the content of the part tells whether it exists, which prevents
	// a second one on repeated shows.
	Evas_Object *current = elm_object_part_content_get(m_layout, "swallow,button,full");
	if (show) {
		if (current)
			return;
		TnwButton *button = new TnwButton("transparent", nullptr, __hiddenButtonClickedCb, nullptr, nullptr,
						  nullptr);
		if (!button->create(m_layout, this)) {
			delete button;
			return;
		}
		evas_object_name_set(button->getEvasObj(), "tnw_hidden_app_launch");
		elm_object_part_content_set(m_layout, "swallow,button,full", button->getEvasObj());
	} else if (current) {
		elm_object_part_content_unset(m_layout, "swallow,button,full");
		evas_object_del(current);
	}
}

void TnwView::__removeLoadingSpinner()
{
	// The timer goes first, or it could still put up a spinner after the wait is over. If it had
	// not fired yet, no spinner was ever shown.
	app_assist::WUiTimer::destroy(m_loadingTimer);
	if (m_loadingSpinner && m_layout) {
		elm_object_part_content_unset(m_layout, "swallow,loading,btn");
		evas_object_del(m_loadingSpinner);
	}
	m_loadingSpinner = nullptr;
}

void TnwView::__startLoadingTimer()
{
	// Each skip starts the second afresh: taps at 0 and 0.6 seconds bring the spinner at 1.6
	// seconds, unless __removeLoadingSpinner runs before that.
	app_assist::WUiTimer::destroy(m_loadingTimer);
	m_loadingTimer = app_assist::WUiTimer::addTimer(
		1.0,
		[this](void *) -> Eina_Bool {
			// A spinner left from an earlier skip is replaced, so that its object is not lost when
			// the pointer is overwritten.
			if (m_loadingSpinner) {
				elm_object_part_content_unset(m_layout, "swallow,loading,btn");
				evas_object_del(m_loadingSpinner);
			}
			m_loadingSpinner = Contents::Utils::createProgressbar(m_layout, "process/small", 0.0);
			evas_object_name_set(m_loadingSpinner, "tnw_loading_spinner");
			elm_object_part_content_set(m_layout, "swallow,loading,btn", m_loadingSpinner);
			// A false return is Ecore's way to end a timer after one run.
			return EINA_FALSE;
		},
		nullptr, m_layout);
}

/* ---- buttons -------------------------------------------------------------- */

TnwView::Button TnwView::__whichButton(Evas_Object *obj) const
{
	// Buttons not made yet are null and are passed over, such as login before its card was first
	// shown. The full-size hidden button is not listed, as it has its own callback.
	struct {
		TnwButton *button;
		Button which;
	} buttons[] = {{m_playBtn, BTN_PLAY_PAUSE}, {m_prevBtn, BTN_PREV},   {m_nextBtn, BTN_NEXT},
		       {m_openAppBtn, BTN_OPEN_APP},  {m_loginBtn, BTN_LOGIN}, {m_volumeBtn, BTN_VOLUME}};
	for (const auto &b : buttons)
		if (b.button && obj == b.button->getEvasObj())
			return b.which;
	return BTN_UNKNOWN;
}

void TnwView::__pressedCb(void *data, Evas_Object *obj, void *)
{
	TnwView *self = static_cast<TnwView *>(data);
	if (!self) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	switch (self->__whichButton(obj)) {
	case BTN_PLAY_PAUSE:
		TNW_LOGI("playpause button is pressed.");
		// The pressed image follows what is really playing, not the icon shown last.
		self->__setPlayButtonIcon(tqc_client_is_active_playing() ? PI_PAUSE_PRESSED : PI_PLAY_PRESSED);
		break;
	case BTN_PREV:
		TNW_LOGI("prev button is pressed.");
		self->__setSkipIcon(false, false);
		break;
	case BTN_NEXT:
		TNW_LOGI("next button is pressed.");
		self->__setSkipIcon(true, false);
		break;
	case BTN_UNKNOWN:
		TNW_LOGI("unknow button is pressed.");
		break;
	default:
		/* Nothing changes on the other buttons while held. */
		break;
	}
}

void TnwView::__unpressedCb(void *data, Evas_Object *obj, void *)
{
	TnwView *self = static_cast<TnwView *>(data);
	if (!self) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	switch (self->__whichButton(obj)) {
	case BTN_PLAY_PAUSE:
		TNW_LOGI("playpause button is unpressed.");
		// Playback is asked again on release, because it may have changed while the button was
		// held.
		if (tqc_client_is_active_playing())
			self->setPauseIcon();
		else
			self->setPlayIcon();
		break;
	case BTN_PREV:
		// White again on release, without asking whether a previous track exists; the next
		// __updatePlayView settles that from canPrev.
		self->__setSkipIcon(false, true);
		break;
	case BTN_NEXT:
		self->__setSkipIcon(true, true);
		break;
	case BTN_UNKNOWN:
		TNW_LOGI("unknow button is unpressed.");
		break;
	default:
		break;
	}
}

/* A skip: a 15-second seek in episode mode; else the track skip, with the
 * spinner after a second in standalone mode. */
void TnwView::__skip(bool forward)
{
	if (__isEpisode()) {
		// The seek is relative, so back is -15000 ms and forward 15000 ms. It returns before the
		// timer, as a seek within an episode shows no spinner.
		tqc_client_request_playback_seek_to_relateive(forward ? TNW_EPISODE_SKIP_MS : -TNW_EPISODE_SKIP_MS);
		return;
	}
	// Started before the request, so that an event caused by it finds the timer and can cancel it.
	// A track change, a sound focus failure or a failed play does so.
	if (tn_client_is_standalone_mode())
		__startLoadingTimer();
	if (forward)
		TnPlayCore::getInstance()->next();
	else
		TnPlayCore::getInstance()->prev();
}

void TnwView::__clickedCb(void *data, Evas_Object *obj, void *)
{
	TnwView *self = static_cast<TnwView *>(data);
	if (!self) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	bool bt = false;
	switch (self->__whichButton(obj)) {
	case BTN_PLAY_PAUSE:
		TNW_LOGI("playpause button is clicked.");
		// The popup needs all three: standalone mode, no usable speaker and nothing playing. While
		// something plays the tap goes through, so the user can still pause.
		if (tn_client_is_standalone_mode() && !Contents::Utils::isSpeakerAvailable(&bt) &&
		    !tqc_client_is_active_playing()) {
			TNW_LOGI("Any sound route is not available. It will be shown bt popup.");
			self->__showBTConnectionPopup();
			return;
		}
		TnPlayCore::getInstance()->playpause();
		break;
	case BTN_PREV:
		TNW_LOGI("prev button is clicked.");
		self->__skip(false);
		break;
	case BTN_NEXT:
		TNW_LOGI("next button is clicked.");
		self->__skip(true);
		break;
	case BTN_OPEN_APP:
		TNW_LOGI("more tab button is clicked.");
		self->__showControlMenu();
		break;
	case BTN_LOGIN:
		TNW_LOGI("login button is clicked.");
		self->__showControlMenu();
		break;
	case BTN_VOLUME:
		TNW_LOGI("volume button is clicked.");
		self->__launchVolume();
		break;
	default:
		TNW_LOGI("unknow button is clicked.");
		break;
	}
}

void TnwView::__hiddenButtonClickedCb(void *data, Evas_Object *, void *)
{
	// The view is not used here; the pointer is merely checked before the launch.
	if (!data) {
		TNW_LOGE("INVALID PARAM RETURN");
		return;
	}
	TNW_LOGI("hidden app launching btn clicked");
	_tnw_launch(TNW_MAIN_APP_ID, APP_CONTROL_OPERATION_DEFAULT, {{"launch_view", "mode_setting"}});
}

void TnwView::__disabledBtnClickedCb(void *data, Evas_Object *, const char *, const char *)
{
	TnwView *self = static_cast<TnwView *>(data);
	// A barred skip leads to the upgrade popup just for a free user in mode 0; in other cases the
	// tap does nothing.
	if (self && tn_client_get_mode() == 0 && tn_client_is_free_user())
		self->__showUpgradePopup();
}

/* ---- events --------------------------------------------------------------- */

void TnwView::onEvent(EventMessage msg)
{
	int id = msg.getId();
	TNW_LOGD("event %d", id);
	// Read once for the whole event. Most drawing and the error popups are left out while paused,
	// but connection changes are still handled.
	bool paused = TnwBoxIsPaused();
	switch (id) {
	case EVENT_APP_PAUSE:
		// This stops the sliding if the paused flag is already set when the event arrives, since
		// __updateTitleAnimation looks at the flag and not at the event.
		__updateTitleAnimation();
		break;
	case TN_EVENT_TRACK_CHANGED:
		// Done even while paused, because the skip has finished; the redraw below still waits for
		// the widget to be visible.
		__removeLoadingSpinner();
		/* fall through */
	case EVENT_APP_RESUME:
	case TN_EVENT_NETWORK_STATE_CHANGED:
	case TN_EVENT_PLAYER_STATE_CHANGED:
		// Updates missed during a pause are made up by the resume event, which takes this same
		// path. Outside the available state a card or the loading screen is up and must not be
		// overwritten.
		if (!paused && tn_client_get_svc_state() == TN_SVC_STATE_AVAILABLE)
			__updatePlayView();
		break;
	case EVENT_MODE_CHANGED:
		TNW_LOGI("mode changes");
		__updateVolumeButton();
		break;
	case TN_EVENT_SERVICE_STATE_CHANGED:
		__updateConnectionState();
		break;
	case TN_EVENT_ALBUMART_CHANGED:
		if (!paused)
			__updateAlbumart();
		break;
	case TN_EVENT_SOUND_FOCUS_FAILED:
		// The requested track will not start, so no track change would come to clear the spinner.
		__removeLoadingSpinner();
		if (!paused)
			__showSoundPolicyErrorPopup();
		break;
	case TN_EVENT_PREMIUM_REQUIRED:
		TNW_LOGI("need premium");
		__showControlMenu();
		break;
	case TN_EVENT_PLAY_FAILED: {
		TNW_LOGI("PLAY FAILED");
		__removeLoadingSpinner();
		const tqc_event_error_s *error = static_cast<const tqc_event_error_s *>(msg.getData());
		// The spinner is already gone at this point; without error data there is no code to show,
		// so no popup follows.
		if (paused || !error)
			break;
		TNW_LOGI("-------------> error->errorCode = %d", error->value);
		// An error of 1048581 is logged as 5 and shows nothing, while 1048575 is still below the
		// base and opens the popup.
		if (error->value >= TNW_UNKNOWN_ERROR_BASE)
			TNW_LOGE("* Critical * ignore unknown error : [%d]", error->value - TNW_UNKNOWN_ERROR_BASE);
		else
			__showPlayFailedErrorPopup(error->value);
		break;
	}
	default:
		break;
	}
}
