/* The account-linking view, view name "tunelox_efl_link_account_view":
 * asks whether the streaming account may be linked with the maker's
 * account, sends the linking request to the phone's companion manager
 * (over the companion channel, or the accessory protocol for an iPhone)
 * and follows its answer: a success leads to effortless login, a failure
 * closes the view with its reason. No screen opens it; a caller pushes it
 * on the view manager. Main loop only; the platform delivers the answers
 * there. */
#ifndef TN_EFFORTLESS_LOGIN_LINK_ACCOUNT_VIEW_H
#define TN_EFFORTLESS_LOGIN_LINK_ACCOUNT_VIEW_H

#include <EventListener.h>
#include <RotaryManager.h>
#include <WContentViewController.h>
#include <WUiTimer.h>

#include <bap_service.h>
#include <companion_request.h>

#include <stddef.h>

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
	static void __messageSentCb(const char *answerId, const char *answer, bool sent, void *data);
	static void __onServiceDataReceived(bap_service_h service, unsigned int length, const char *data, void *userData);
	static void __onDeviceStatusChangedIndication(bap_service_h service, bool connected, void *userData);
	static void __onServiceStatusChangedIndication(bap_service_h service, bool connected, void *userData);
	/* The request text; the caller frees it with g_free. */
	char *createMessage();
	/* Each reports whether the request went out. */
	bool sendMessage();
	bool __bapSendData();
	bool __msgBAPInit();
	bool isVMVersionAvailableOrNot();
	/* A pop-up of style "circle" showing textId; its back key cancels the
	 * effortless login and closes the view. */
	void __showWaitingPopup(const char *textId);
	/* Acts on the answer's length bytes; fromAccessory: which channel. */
	void __handleAnswer(const char *data, size_t length, bool fromAccessory);
	/* Flashes button as pressed; the timer ends the flash after 0.3 s and
	 * closes the view when close is set. */
	void __flashButton(Contents::Button *button, bool close);

	Evas_Object *m_layout = nullptr;
	Contents::Button *m_cancelButton = nullptr;
	Contents::Button *m_confirmButton = nullptr;
	app_assist::WUiTimerWeakPtr m_pressTimer;
	companion_request_h m_companionRequest = nullptr;
	bap_service_h m_accessoryService = nullptr;
	bool m_awaitingAccessoryAnswer = false;
};

#endif
