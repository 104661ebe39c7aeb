/* The PIN-pairing login view, view name "tunelox_pin_login_view": asks the
 * service for a pairing code and shows it, or opens the pairing page on
 * the phone. Main loop only. */
#ifndef TN_PIN_PAIR_LOGIN_VIEW_H
#define TN_PIN_PAIR_LOGIN_VIEW_H

#include <EventListener.h>
#include <RotaryManager.h>
#include <WContentViewController.h>

#include <Ecore.h>

class TnPinPairLoginView : public app_assist::WContentViewController, public EventListener {
public:
	TnPinPairLoginView();

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnPinPairLoginView() override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	struct PairingTexts {
		char *userCode;
		char *pinUrl;
		char *pinUrlPrefilled;
	};

	Evas_Object *__createCheckPhoneLayout(Evas_Object *parent);
	Evas_Object *__createNotLoginLayout(Evas_Object *parent);
	static Eina_Bool __ImageViTimerCb(void *data);
	static bool __RotaryCb(void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info);

	Evas_Object *m_layout = nullptr;
	Evas_Object *m_bottomContent = nullptr;
	Ecore_Timer *m_imageTimer = nullptr;
	int m_imageIndex = 0;
	bool m_codeWanted = false;
	bool m_codeReceived = false;
	PairingTexts m_pairingTexts = {nullptr, nullptr, nullptr};
	bool m_restoreMiniPlayer = true;
	Evas_Object *m_phoneImage = nullptr;
};

#endif
