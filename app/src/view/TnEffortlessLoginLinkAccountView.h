/* The account-linking view: asks the phone's companion manager to link the
 * account (over the companion channel or the accessory protocol) and shows
 * its answer. Main loop only. */
#ifndef TN_EFFORTLESS_LOGIN_LINK_ACCOUNT_VIEW_H
#define TN_EFFORTLESS_LOGIN_LINK_ACCOUNT_VIEW_H

#include <EventListener.h>
#include <RotaryManager.h>
#include <WContentViewController.h>
#include <WUiTimer.h>

namespace Contents {
class Button;
}

class TnEffortlessLoginLinkAccountView : public app_assist::WContentViewController, public EventListener {
public:
	TnEffortlessLoginLinkAccountView();

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnEffortlessLoginLinkAccountView() override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	static bool __RotaryCb(void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info);
	/* The request text; the caller frees it. */
	char *createMessage();
	void sendMessage();
	void __bapSendData();
	bool __msgBAPInit();
	bool isVMVersionAvailableOrNot();

	Evas_Object *m_layout = nullptr;
	Contents::Button *m_cancelButton = nullptr;
	Contents::Button *m_confirmButton = nullptr;
	app_assist::WUiTimerWeakPtr m_pressTimer;
	void *m_companionRequest = nullptr; /* platform companion-request handle */
	void *m_accessoryService = nullptr; /* platform accessory-service handle */
	bool m_awaitingAccessoryAnswer = false;
};

#endif
