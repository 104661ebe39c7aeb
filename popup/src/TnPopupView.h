/* The pop-up program's one screen: a round pop-up of one kind (TnpRules.h)
 * chosen by the launch that started the program:
 * - upgrade: the premium notice with a button that opens the premium page
 *   on the phone, then lowers the window;
 * - Bluetooth headset offer: dismiss ends the program; accept opens the
 *   platform's Bluetooth application, whose reply lowers the window, sends
 *   play/pause when a headset was connected, and ends the program 0.3 s
 *   later;
 * - sound-policy error: closes itself after 2.0 s and ends the program;
 * - play-failed error: the error number's texts, until the window is
 *   lowered.
 *
 * Lives as long as its pop-up object. Main loop only; every handler runs
 * there. */
#ifndef TN_POPUP_VIEW_H
#define TN_POPUP_VIEW_H

#include "TnpRules.h"

#include <EventListener.h>
#include <WContentViewController.h>

#include <Ecore.h>
#include <app_control.h>

class TnPopupView : public app_assist::WContentViewController, public EventListener {
public:
	TnPopupView(int kind, int errorNumber);

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onDestroy() override;
	~TnPopupView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	void onBecomeTop() override;

private:
	void __createUpgradeContent();
	void __createBtConnectContent();
	void __createSoundPolicyContent();
	void __createErrorContent();
	Evas_Object *__messageLayout();

	static void __launchRemoteUpgradePage();
	static void __upgradeClickedCb(void *data, Evas_Object *obj, void *info);
	static void __dismissClickedCb(void *data, Evas_Object *obj, void *info);
	static void __acceptClickedCb(void *data, Evas_Object *obj, void *info);
	static void __timeoutCb(void *data, Evas_Object *obj, void *info);
	static void __bluetoothPopupReplyCb(app_control_h request, app_control_h reply, app_control_result_e result,
					    void *data);
	static Eina_Bool __exitTimerCb(void *data);

	Evas_Object *m_popup = nullptr;
	int m_kind;
	Ecore_Timer *m_exitTimer = nullptr;
	int m_errorNumber;
};

#endif
