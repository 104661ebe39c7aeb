/* The now-playing view's progress ring. */
#include "TnProgressControl.h"

#include "TnAppData.h"
#include "TnAppEvent.h"
#include "TnLog.h"
#include "TnPlayCore.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <tqc-client-state.h>

namespace {

/* Between the service's position updates the ring advances by itself. */
const double kTickSeconds = 0.3;
// The same step as kTickSeconds, in milliseconds, the unit of position and duration; both must
// change together or the ring drifts from the music.
const unsigned int kTickMs = 300;

} // namespace

TnProgressControl::TnProgressControl(Eext_Circle_Surface *surface) : m_surface(surface) {}

TnProgressControl::~TnProgressControl()
{
	// The timer holds this object as its data, so it must not outlive it, even when onDestroy did
	// not run.
	if (m_tickTimer)
		ecore_timer_del(m_tickTimer);
}

Evas_Object *TnProgressControl::onCreateView(Evas_Object *parent, void *)
{
	/* The host's circle progress bar is no widget: a box holds it, so the
	 * control's object has the widget parents a controller needs. */
	Evas_Object *holder = elm_box_add(parent);
	evas_object_size_hint_weight_set(holder, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(holder, EVAS_HINT_FILL, EVAS_HINT_FILL);
	__createProgressBar(holder);
	elm_box_pack_end(holder, m_ring);
	evas_object_show(holder);
	// Needs m_ring: it draws the first position and, if music is playing, starts the tick.
	__refresh(false);
	EventDispatcher::getInstance()->attach(this);
	return holder;
}

void TnProgressControl::onDestroy()
{
	TN_LOGI("destroy !");
	EventDispatcher::getInstance()->detach(this);
	if (m_tickTimer) {
		ecore_timer_del(m_tickTimer);
		m_tickTimer = nullptr;
	}
	m_ring = nullptr;
}

void TnProgressControl::__createProgressBar(Evas_Object *parent)
{
	m_ring = eext_circle_object_progressbar_add(parent, m_surface);
	evas_object_size_hint_align_set(m_ring, EVAS_HINT_FILL, 0.5);
	evas_object_size_hint_weight_set(m_ring, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	eext_circle_object_value_min_max_set(m_ring, 0.0, 1.0);
	eext_circle_object_color_set(m_ring, 30, 215, 96, 255);
	eext_circle_object_item_color_set(m_ring, "bg", 27, 29, 31, 255);
	evas_object_show(m_ring);
}

// Draws position over duration as a fraction of 1: 90000 of 240000 ms gives 0.375. A duration of 0
// leaves the ring as it was and avoids the division, and an estimate that ran past the end is held
// at 1.0.
void TnProgressControl::update()
{
	if (!m_ring) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TN_LOGI("update");
	if (m_duration == 0)
		return;
	double value = (double)m_position / (double)m_duration;
	eext_circle_object_value_set(m_ring, value > 1.0 ? 1.0 : value);
}

void TnProgressControl::cancel()
{
	TN_LOGW("cancel");
	// While this is set, position updates, pause and resume are ignored, so no tick restarts until
	// a track change has cleared it.
	m_cancelled = true;
	if (m_tickTimer) {
		ecore_timer_del(m_tickTimer);
		m_tickTimer = nullptr;
	}
}

void TnProgressControl::__refresh(bool keepPosition)
{
	bool playing = TnPlayCore::getInstance()->isPlaying();
	bool paused = TnAppData::getInstance()->paused;
	// The old timer goes first, so at most one tick runs however often events arrive.
	if (m_tickTimer) {
		ecore_timer_del(m_tickTimer);
		m_tickTimer = nullptr;
	}
	/* In companion mode the phone plays: the locally advanced position is
	 * the better guess across a pause of this program. */
	if (!(keepPosition && tn_client_get_mode() == 0)) {
		int duration = 0;
		int position = TnPlayCore::getInstance()->getPlayingPosition(&duration);
		// Negative values become 0 before the unsigned cast; -1 would otherwise turn into a huge
		// position.
		m_position = position > 0 ? (unsigned int)position : 0;
		m_duration = duration > 0 ? (unsigned int)duration : 0;
	}
	update();
	if (playing && !paused)
		m_tickTimer = ecore_timer_add(kTickSeconds, __tickCb, this);
}

Eina_Bool TnProgressControl::__tickCb(void *data)
{
	TnProgressControl *self = static_cast<TnProgressControl *>(data);
	self->m_position += kTickMs;
	if (TnPlayCore::getInstance()->isPlaying())
		self->update();
	// The timer renews itself even when playback has stopped; it ends only when __refresh, cancel,
	// onDestroy or the destructor deletes it.
	return ECORE_CALLBACK_RENEW;
}

void TnProgressControl::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case TN_EVENT_PLAYING_POSITION_UPDATED:
		TN_LOGI("TN_EVENT_PLAYING_POSITION_UPDATED");
		if (!m_cancelled)
			__refresh(false);
		break;
	case TN_EVENT_TRACK_CHANGED:
		TN_LOGI("TN_EVENT_TRACK_CHANGED");
		// Only the flag is cleared here; the ring is redrawn by the next event that calls
		// __refresh.
		m_cancelled = false;
		break;
	case EVENT_APP_PAUSE:
		TN_LOGI("EVENT_APP_PAUSE");
		if (!m_cancelled)
			__refresh(true);
		break;
	case EVENT_APP_RESUME:
		TN_LOGI("EVENT_APP_RESUME");
		if (!m_cancelled)
			__refresh(true);
		break;
	default:
		break;
	}
}
