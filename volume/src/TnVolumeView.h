/* The volume program's one screen: the ring (TnvProgressControl) showing
 * the volume, the number in the middle and a speaker button that mutes and
 * unmutes. The bezel, a tap on the ring and the button change the volume
 * (TnvUtils: the watch's media volume, or the phone's in remote mode).
 *
 * The screen lowers its window 3.0 s after the last action (the program is
 * then paused and its exit timer runs); it ends the program when the
 * playback mode changes, or in remote mode when the service is no longer
 * available. Pushed once by the application; lives as long as its layout.
 * Main loop only: every handler runs there. */
#ifndef TN_VOLUME_VIEW_H
#define TN_VOLUME_VIEW_H

#include <EventListener.h>
#include <WContentViewController.h>

#include <Ecore.h>
#include <efl_extension.h>

namespace Contents {
class Button;
struct RotaryItem;
} // namespace Contents
class TnvProgressControl;

class TnVolumeView : public app_assist::WContentViewController, public EventListener {
public:
	TnVolumeView();

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnVolumeView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	void onBecomeTop() override;

private:
	void __updateVolume();
	void __startHideTimer();
	void __deleteHideTimer();
	void __resetHideTimer();
	void __showIcon(int volume, bool pressed);

	static bool __RotaryCb(void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info);
	static void __volumeBgMouseDownCb(void *data, Evas *e, Evas_Object *obj, void *info);
	static void __volumeBgMouseUpCb(void *data, Evas *e, Evas_Object *obj, void *info);
	static void __btnClickedCb(void *data, Evas_Object *obj, void *info);
	static void __btnPressedCb(void *data, Evas_Object *obj, void *info);
	static void __btnUnpressedCb(void *data, Evas_Object *obj, void *info);
	static Eina_Bool __viewHideTimerCb(void *data);

	Evas_Object *m_layout = nullptr;
	TnvProgressControl *m_ring = nullptr;
	Contents::Button *m_button = nullptr;
	Contents::RotaryItem *m_rotaryItem = nullptr;
	int m_pressX = 0;
	int m_pressY = 0;
	Ecore_Timer *m_hideTimer = nullptr;
	int m_lastVolume = 0;
};

#endif
