/* The volume screen. */
#include "TnVolumeView.h"

#include "TnvAppEvent.h"
#include "TnvLog.h"
#include "TnvProgressControl.h"
#include "TnvRules.h"
#include "TnvUtils.h"

#include <Button.h>
#include <EventDispatcher.h>
#include <EventMessage.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <WWindowController.h>

#include <app.h>
#include <tnhost_ui.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Shows the volume as a ring, an icon and a number, and changes it from the bezel, a tap on the
// ring or the centre button. Local input sets the level through TnvUtils and redraws by
// __updateVolume; in remote mode the bezel only sends a request, and the redraw follows when the
// change comes back as an event. A 3-second timer lowers the window when nothing happens: input
// and volume events restart it, while a held button, a pause or a loss of focus stops it. A mode
// change, or a service that is not available in mode 0, ends the program.
const char *const kThemeFile = "edje/tunelox.edj";
const char *const kIconVolume = "Control Menu Icons/KT4_Volume_Icon_Normal.png";
const char *const kIconMute = "Control Menu Icons/KT4_Volume_Mute_Icon.png";
const char *const kIconVolumePressed = "Control Menu Icons/KT4_Volume_Icon_Press.png";
const char *const kIconMutePressed = "Control Menu Icons/KT4_Mute_Icon_Press_Effect.png";
const double kHideSeconds = 3.0;
/* Taps this far inside the half height are not on the ring. */
const int kRingValidGap = 100;

/* Rotary time stamps in ms, shared by every view of the program: the last
 * accepted remote step and the start of the current local burst. */
int lastRemoteStamp = 0;
int burstStartStamp = 0;

} // namespace

TnVolumeView::TnVolumeView() {}

TnVolumeView::~TnVolumeView()
{
	TNV_LOGI("~TnVolumeView");
}

Elm_Object_Item *TnVolumeView::onPushToNaviframe(Evas_Object *naviframe)
{
	Elm_Object_Item *item = elm_naviframe_item_push(naviframe, nullptr, nullptr, nullptr, getEvasObj(), "empty");
	tnhost_ui_naviframe_item_view_set(item, "TnVolumeView");
	return item;
}

void TnVolumeView::onPushed(Elm_Object_Item *) {}

void TnVolumeView::onBecomeTop()
{
	TNV_LOGI("onBecomeTop");
}

Evas_Object *TnVolumeView::onCreateView(Evas_Object *parent, void *)
{
	if (!parent) {
		TNV_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	m_layout = Contents::Utils::loadEdj(parent, kThemeFile, "TnVolumeViewLayout");
	if (!m_layout) {
		TNV_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	evas_object_name_set(m_layout, "TnVolumeViewLayout");

	Evas_Object *surfaceLayout = elm_layout_add(m_layout);
	Eext_Circle_Surface *surface = eext_circle_surface_layout_add(surfaceLayout);
	elm_object_part_content_set(m_layout, "elm.swallow.surface", surfaceLayout);

	m_ring = new TnvProgressControl(surface);
	m_ring->create(m_layout, nullptr);

	m_button = new Contents::Button("music/play_pause", nullptr, nullptr, nullptr, nullptr, nullptr);
	m_button->create(m_layout, this);
	m_button->createIcon(kThemeFile, kIconVolume, nullptr, nullptr, nullptr, nullptr);
	m_button->setCallback(__btnClickedCb, __btnPressedCb, __btnUnpressedCb, this);
	elm_object_part_content_set(m_layout, "swallow,center,logo", m_button->getEvasObj());

	// Edje hands out part objects as const, but adding callbacks needs a mutable pointer. With a
	// theme that lacks this part the screen still works, only without taps on the ring.
	Evas_Object *bg = const_cast<Evas_Object *>(edje_object_part_object_get(elm_layout_edje_get(m_layout), "event,bg"));
	if (bg) {
		evas_object_event_callback_add(bg, EVAS_CALLBACK_MOUSE_DOWN, __volumeBgMouseDownCb, this);
		evas_object_event_callback_add(bg, EVAS_CALLBACK_MOUSE_UP, __volumeBgMouseUpCb, this);
	}

	EventDispatcher::getInstance()->attach(this);

	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	// Added with the keep flag, so the item does not go with the view and onDestroy has to delete
	// it.
	if (!m_rotaryItem)
		rotary->addItem(&m_rotaryItem, true);
	/* Type 0: the manager's own handler hands each bezel event to the
	 * callback (the layout does not turn by itself). */
	rotary->setItemObject(m_rotaryItem, m_layout, 0);
	rotary->setItemCallback(m_rotaryItem, __RotaryCb, this);

	// Comes last because it draws into the ring, button and layout made above; with m_ring still
	// null it would log and return.
	__updateVolume();
	__startHideTimer();
	return m_layout;
}

void TnVolumeView::onDestroy()
{
	TNV_LOGI("onDestroy");
	// The timer, the dispatcher and the rotary item all hold a pointer to this view, so each must
	// let go of it here; one left behind could call into a destroyed object.
	__deleteHideTimer();
	EventDispatcher::getInstance()->detach(this);
	if (m_rotaryItem) {
		Contents::RotaryManager::getInstance()->delItem(m_rotaryItem);
		m_rotaryItem = nullptr;
	}
	// Cleared but not deleted here. __RotaryCb, __showIcon and __updateVolume test these pointers
	// and do nothing once they are null.
	m_ring = nullptr;
	m_button = nullptr;
}

void TnVolumeView::__showIcon(int volume, bool pressed)
{
	if (!m_button)
		return;
	const char *icon = volume != 0 ? (pressed ? kIconVolumePressed : kIconVolume)
				       : (pressed ? kIconMutePressed : kIconMute);
	m_button->updateIcon(kThemeFile, icon, nullptr, nullptr);
}

void TnVolumeView::__updateVolume()
{
	if (!m_ring) {
		TNV_LOGE("INVALID PARAM RETURN");
		return;
	}
	int volume = TnvUtils::getCurrentVolume();
	__showIcon(volume, false);
	m_ring->setVolume(volume);

	char *text = nullptr;
	if (TnvUtils::convertIcuNumber(volume, &text) != 0 || !text) {
		// Without a converted number the plain one is shown: 7 gives "7", or "7%" in remote mode.
		// The buffer comes from malloc because the same free() below ends both kinds of text, and
		// 16 bytes hold the longest int with its sign, percent mark and terminator.
		free(text);
		text = static_cast<char *>(malloc(16));
		if (!text)
			return;
		snprintf(text, 16, TnvUtils::isRemoteMode() ? "%d%%" : "%d", volume);
	}
	elm_object_domain_translatable_part_text_set(m_layout, "elm.text", "w-tunelox", text);
	free(text);
}

void TnVolumeView::__startHideTimer()
{
	// Overwriting m_hideTimer while a timer runs would leave that one going with no handle to stop
	// it.
	__deleteHideTimer();
	m_hideTimer = ecore_timer_add(kHideSeconds, __viewHideTimerCb, this);
}

void TnVolumeView::__deleteHideTimer()
{
	if (m_hideTimer) {
		ecore_timer_del(m_hideTimer);
		m_hideTimer = nullptr;
	}
}

void TnVolumeView::__resetHideTimer()
{
	// Never starts a timer. While the button is held or the program is paused there is none, and a
	// volume event arriving then must not begin the countdown.
	if (m_hideTimer)
		ecore_timer_reset(m_hideTimer);
}

Eina_Bool TnVolumeView::__viewHideTimerCb(void *data)
{
	TnVolumeView *self = static_cast<TnVolumeView *>(data);
	if (!self)
		return ECORE_CALLBACK_CANCEL;
	// ECORE_CALLBACK_CANCEL makes Ecore delete the timer after this returns, so the handle must be
	// forgotten here or __deleteHideTimer would delete it a second time.
	self->m_hideTimer = nullptr;
	app_assist::WWindowController *win = self->getWindowController();
	if (win && win->getEvasObj()) {
		TNV_LOGI("hide volume view");
		// Lowering leaves the program running; a later resume or focus-in starts the countdown
		// again.
		elm_win_lower(win->getEvasObj());
	}
	return ECORE_CALLBACK_CANCEL;
}

bool TnVolumeView::__RotaryCb(void *data, Evas_Object *, Eext_Rotary_Event_Info *info)
{
	TnVolumeView *self = static_cast<TnVolumeView *>(data);
	if (!self || !self->m_ring || !info) {
		TNV_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	int stamp = (int)info->time_stamp;
	bool clockwise = info->direction == EEXT_ROTARY_DIRECTION_CLOCKWISE;
	if (TnvUtils::isRemoteMode()) {
		// Counts from the last accepted step, not the last event, so a steady fast turn still gets
		// a step through now and then. Were the limit 100 ms, stamps 1000, 1060 and 1120 would
		// send the first and third. A dropped step still counts as handled and restarts the hide
		// timer.
		int gap = stamp - lastRemoteStamp;
		if (gap <= TnvRules::kRemoteMinGapMs) {
			TNV_LOGI("direction[%d](CW[%d], CCW[%d]), diff[%d]", info->direction,
				 EEXT_ROTARY_DIRECTION_CLOCKWISE, EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE, gap);
		} else {
			lastRemoteStamp = stamp;
			if (clockwise)
				tqc_client_request_playback_increase_remote_volume();
			else
				tqc_client_request_playback_decrease_remote_volume();
		}
	} else {
		double min = 0.0, max = 15.0;
		// The range is taken from the ring, so steps follow whatever scale it shows; the initial 0
		// and 15 stand only if the call leaves them untouched.
		eext_circle_object_value_min_max_get(self->m_ring->getEvasObj(), &min, &max);
		// Measured from the start of the burst rather than the previous event; the stamp moves
		// only when localStep reports a new burst.
		int gap = stamp - burstStartStamp;
		bool newBurst = false;
		int step = TnvRules::localStep(gap, min, max, &newBurst);
		if (newBurst)
			burstStartStamp = stamp;
		TNV_LOGI("direction[%d](CW[%d], CCW[%d]), weight[%d], gap[%d]", info->direction,
			 EEXT_ROTARY_DIRECTION_CLOCKWISE, EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE, step, gap);
		int current = TnvUtils::getCurrentVolume();
		TnvUtils::setCurrentVolume(TnvRules::stepVolume(current, step, clockwise, max));
		self->__updateVolume();
	}
	self->__resetHideTimer();
	return true;
}

void TnVolumeView::__volumeBgMouseDownCb(void *data, Evas *, Evas_Object *, void *info)
{
	TnVolumeView *self = static_cast<TnVolumeView *>(data);
	Evas_Event_Mouse_Down *ev = static_cast<Evas_Event_Mouse_Down *>(info);
	if (!self || !ev) {
		TNV_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->m_pressX = ev->output.x;
	self->m_pressY = ev->output.y;
}

void TnVolumeView::__volumeBgMouseUpCb(void *data, Evas *, Evas_Object *obj, void *info)
{
	TnVolumeView *self = static_cast<TnVolumeView *>(data);
	Evas_Event_Mouse_Up *ev = static_cast<Evas_Event_Mouse_Up *>(info);
	if (!self || !ev) {
		TNV_LOGE("INVALID PARAM RETURN");
		return;
	}
	int w = 0, h = 0;
	evas_object_geometry_get(obj, nullptr, nullptr, &w, &h);
	// Derived from the size alone, so it matches the touch coordinates only while the object sits
	// at the window's origin.
	int cx = w / 2, cy = h / 2;
	int x = ev->output.x, y = ev->output.y;
	double angle = TnvRules::touchAngle(cx, cy, x, y);
	int target = TnvRules::touchLevel(angle, TnvUtils::getMaxVolume());
	TNV_LOGI("x[%d], y[%d], angle[%f], targetVolume[%d]", x, y, angle, target);

	int distance = (int)hypot((double)(x - cx), (double)(y - cy));
	// On a 360 by 360 object cy is 180, so a tap at distance 79 is ignored and one at 80 counts.
	// There is no outer limit.
	if (distance < cy - kRingValidGap) {
		TNV_LOGI("under valid_gap[%d]", distance);
		return;
	}
	double travel = hypot((double)(ev->canvas.x - self->m_pressX), (double)(ev->canvas.y - self->m_pressY));
	if ((unsigned int)(int)travel > elm_config_scroll_thumbscroll_threshold_get()) {
		TNV_LOGI("move event");
		return;
	}
	TnvUtils::setCurrentVolume(target);
	self->__updateVolume();
	self->__resetHideTimer();
}

void TnVolumeView::__btnPressedCb(void *data, Evas_Object *obj, void *)
{
	TnVolumeView *self = static_cast<TnVolumeView *>(data);
	if (!self)
		return;
	if (self->m_button && obj == self->m_button->getEvasObj()) {
		TNV_LOGI("volume button is pressed.");
		self->__showIcon(TnvUtils::getCurrentVolume(), true);
	} else {
		TNV_LOGI("unknow button is pressed.");
	}
	// A long press must not have the window lowered under the finger; __btnUnpressedCb starts a
	// fresh countdown.
	self->__deleteHideTimer();
}

void TnVolumeView::__btnUnpressedCb(void *data, Evas_Object *obj, void *)
{
	TnVolumeView *self = static_cast<TnVolumeView *>(data);
	if (!self)
		return;
	if (self->m_button && obj == self->m_button->getEvasObj()) {
		TNV_LOGI("volume button is unpressed.");
		self->__showIcon(TnvUtils::getCurrentVolume(), false);
	} else {
		TNV_LOGI("unknow button is unpressed.");
	}
	self->__startHideTimer();
}

void TnVolumeView::__btnClickedCb(void *data, Evas_Object *obj, void *)
{
	TnVolumeView *self = static_cast<TnVolumeView *>(data);
	if (!self)
		return;
	if (self->m_button && obj == self->m_button->getEvasObj()) {
		TNV_LOGI("volume button is clicked.");
		int current = TnvUtils::getCurrentVolume();
		// m_lastVolume goes in by value and is written back through the pointer, so it carries the
		// remembered level from one click to the next.
		int target = TnvRules::muteTarget(current, self->m_lastVolume, &self->m_lastVolume);
		TnvUtils::setCurrentVolume(target);
	} else {
		TNV_LOGI("unknow button is clicked.");
	}
	self->__updateVolume();
	self->__resetHideTimer();
}

void TnVolumeView::onEvent(EventMessage msg)
{
	int id = msg.getId();
	TNV_LOGI("event %d", id);
	switch (id) {
	case EVENT_VOLUME_CHANGED:
	case TN_EVENT_REMOTE_VOLUME_CHANGED:
		__updateVolume();
		__resetHideTimer();
		break;
	case EVENT_ECORE_WIN_FOCUS_IN:
	case EVENT_APP_RESUME:
		// Started, not reset: the pause or focus loss before this deleted the timer, and a reset
		// would then do nothing.
		__startHideTimer();
		break;
	case EVENT_ECORE_WIN_FOCUS_OUT:
	case EVENT_APP_PAUSE:
		__deleteHideTimer();
		break;
	case EVENT_MODE_CHANGED:
		TNV_LOGI("mode changed");
		ui_app_exit();
		break;
	case TN_EVENT_SERVICE_STATE_CHANGED: {
		// Both values are queried afresh, as the event's own value is not used. In mode 0 any
		// state but TN_SVC_STATE_AVAILABLE exits; in another mode the same state leaves the screen
		// open.
		int state = tn_client_get_svc_state();
		int mode = tn_client_get_mode();
		TNV_LOGI("server state changed mode[%d] state[%d]", mode, state);
		if (mode == 0 && state != TN_SVC_STATE_AVAILABLE) {
			TNV_LOGI("server app exit due to not available");
			ui_app_exit();
		}
		break;
	}
	default:
		break;
	}
}
