/* The volume ring: a circle progress bar on the view's circle surface,
 * range 0..the maximum volume read when it is made, whose arc eases
 * towards the volume (each animator tick covers a fifth of the remaining
 * angle until within one degree). A new volume replaces the running
 * animation. The ring moves through its angle only; it never sets the
 * bar's value.
 *
 * Owned by its view (a child controller created in the view's layout).
 * Main loop only. */
#ifndef TNV_PROGRESS_CONTROL_H
#define TNV_PROGRESS_CONTROL_H

#include <EventListener.h>
#include <WViewController.h>

#include <Ecore.h>
#include <efl_extension.h>

class TnvProgressControl : public app_assist::WViewController, public EventListener {
public:
	explicit TnvProgressControl(Eext_Circle_Surface *surface);

	/* Ignored when the arc already shows it or it exceeds the maximum; a
	 * negative volume is drawn as 0. */
	void setVolume(int volume);

	/* Attached to the dispatcher, the ring reacts to no event. */
	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnvProgressControl() override;

private:
	Evas_Object *__createProgressBar(Evas_Object *parent);
	static Eina_Bool __sliderAnimatorCb(void *data);

	Evas_Object *m_progress = nullptr;
	Eext_Circle_Surface *m_surface = nullptr;
	int m_maxVolume = 0;
	Ecore_Animator *m_animator = nullptr;
	double m_targetAngle = 0.0;
};

#endif
