/* The circular playback progress ring of the now-playing view, advanced
 * every 0.3 s while playing. Main loop only. */
#ifndef TN_PROGRESS_CONTROL_H
#define TN_PROGRESS_CONTROL_H

#include <EventListener.h>
#include <WViewController.h>

#include <Ecore.h>
#include <efl_extension.h>

class TnProgressControl : public app_assist::WViewController, public EventListener {
public:
	explicit TnProgressControl(Eext_Circle_Surface *surface);

	void update();
	/* Stops the ring where it is (the loading spinner appeared). */
	void cancel();
	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnProgressControl() override;

private:
	void __createProgressBar(Evas_Object *parent);
	/* Re-reads position and duration (unless keepPosition in companion
	 * mode), redraws and restarts the tick while playing. */
	void __refresh(bool keepPosition);
	static Eina_Bool __tickCb(void *data);

	Evas_Object *m_ring = nullptr;
	Eext_Circle_Surface *m_surface;
	unsigned int m_duration = 0;
	unsigned int m_position = 0;
	Ecore_Timer *m_tickTimer = nullptr;
	bool m_cancelled = false;
};

#endif
