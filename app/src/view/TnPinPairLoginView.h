/* The PIN-pairing login view, view name "tunelox_pin_login_view": asks the
 * service for a pairing code and shows it, or opens the pairing page on
 * the phone. Main loop only. */
#ifndef TN_PIN_PAIR_LOGIN_VIEW_H
#define TN_PIN_PAIR_LOGIN_VIEW_H

#include <EventListener.h>
#include <RotaryManager.h>
#include <WContentViewController.h>

#include <Ecore.h>

#include <string>

class TnPinPairLoginView : public app_assist::WContentViewController, public EventListener {
public:
	TnPinPairLoginView();

	/* The pairing page shown with the code: the pairing service's own
	 * address (scheme, host and port of pinUrl) and "/pair"; "" when
	 * pinUrl is no http(s) address. */
	static std::string pairingPageOf(const char *pinUrl);
	/* Whether the pre-filled page may be opened on the phone: an https
	 * page of the pairing service itself. */
	static bool isPrefilledPageAllowed(const char *pinUrl, const char *prefilled);
	/* The address line: format (a translation with one "%s"; any other
	 * text is put before the address) filled with the page in green, at
	 * most 255 bytes, cut in the address, never inside a character, an
	 * entity or the colour tags. */
	static std::string urlText(const char *format, const std::string &page);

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
	static void __notLoginClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __failurePath(int eventId);
	void __showProgress();
	/* Replaces the bottom content by content (deleting the old one). */
	void __setBottom(Evas_Object *content);
	void __freePairingTexts();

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
