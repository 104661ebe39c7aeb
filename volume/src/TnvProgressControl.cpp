/* The volume ring. */
#include "TnvProgressControl.h"

#include "TnvLog.h"
#include "TnvUtils.h"

#include <EventDispatcher.h>

#include <math.h>

namespace {
// Volume 5 of 15 aims at 120 degrees: from 0 the ticks draw 24, 43.2, 58.56 and so on, in ever
// smaller steps.
const double kEase = 0.2;
// Easing alone only gets nearer to the target, so the last part of a degree is covered in one
// jump.
const double kSettledDegrees = 1.0;
} // namespace

TnvProgressControl::TnvProgressControl(Eext_Circle_Surface *surface) : m_surface(surface) {}

TnvProgressControl::~TnvProgressControl() {}

Evas_Object *TnvProgressControl::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *progress = __createProgressBar(parent);
	EventDispatcher::getInstance()->attach(this);
	return progress;
}

void TnvProgressControl::onDestroy()
{
	TNV_LOGI("destroy !");
	// The animator holds a plain pointer to this object, so it must be gone before the object is.
	if (m_animator) {
		ecore_animator_del(m_animator);
		m_animator = nullptr;
	}
	EventDispatcher::getInstance()->detach(this);
}

void TnvProgressControl::onEvent(EventMessage) {}

Evas_Object *TnvProgressControl::__createProgressBar(Evas_Object *parent)
{
	TNV_LOGI("create progress bar");
	m_progress = eext_circle_object_progressbar_add(parent, m_surface);
	evas_object_size_hint_align_set(m_progress, EVAS_HINT_FILL, 0.5);
	evas_object_size_hint_weight_set(m_progress, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	// A failed read leaves -1 here, and setVolume then ignores every volume.
	m_maxVolume = TnvUtils::getMaxVolume();
	eext_circle_object_value_min_max_set(m_progress, 0.0, (double)m_maxVolume);
	eext_circle_object_color_set(m_progress, 30, 215, 96, 255);
	eext_circle_object_item_color_set(m_progress, "bg", 27, 29, 31, 255);
	evas_object_show(m_progress);
	return m_progress;
}

void TnvProgressControl::setVolume(int volume)
{
	// This also keeps the division below from meeting a zero maximum. A volume above the maximum
	// is dropped, not clamped.
	if (!m_progress || m_maxVolume <= 0 || volume > m_maxVolume)
		return;
	/* The bar's value never moves (the ring turns by its angle), so the
	 * test for "nothing to do" is the arc itself: already at the volume's
	 * angle with no animation running. */
	double target = (double)(volume < 0 ? 0 : volume) * 360.0 / (double)m_maxVolume;
	if (!m_animator && target == eext_circle_object_angle_get(m_progress))
		return;
	m_targetAngle = target;
	// Two animators would move the same arc, and the handle of the first would be lost. The new
	// one starts from the angle reached so far, so the arc does not jump.
	if (m_animator)
		ecore_animator_del(m_animator);
	m_animator = ecore_animator_add(__sliderAnimatorCb, this);
}

Eina_Bool TnvProgressControl::__sliderAnimatorCb(void *data)
{
	TnvProgressControl *self = static_cast<TnvProgressControl *>(data);
	if (!self) {
		TNV_LOGE("INVALID PARM RETURN FALSE");
		return ECORE_CALLBACK_CANCEL;
	}
	double current = eext_circle_object_angle_get(self->m_progress);
	double diff = self->m_targetAngle - current;
	if (fabs(diff) < kSettledDegrees) {
		TNV_LOGI("animation is finished");
		eext_circle_object_angle_set(self->m_progress, self->m_targetAngle);
		// Ecore deletes the animator itself on the cancel below. A handle kept here would be
		// deleted a second time by setVolume or onDestroy.
		self->m_animator = nullptr;
		self->m_targetAngle = 0.0;
		return ECORE_CALLBACK_CANCEL;
	}
	eext_circle_object_angle_set(self->m_progress, current + diff * kEase);
	return ECORE_CALLBACK_RENEW;
}
