/* The password login screen: account and password entries, the eye button
 * and the login button. Kind 0 the service's own login; other kinds the
 * "Facebook" login (1 with the blue button). Main loop only. */
#ifndef TN_LOGIN_VIEW_H
#define TN_LOGIN_VIEW_H

#include <EventListener.h>
#include <RotaryManager.h>
#include <WContentViewController.h>

namespace Contents {
class Button;
class Entry;
}

class TnLoginView : public app_assist::WContentViewController, public EventListener {
public:
	explicit TnLoginView(int kind);

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnLoginView() override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;
	void onBecomeTop() override;

private:
	static void __inputClickCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __setAccount(void *data, const char *text);
	static void __setPasswd(void *data, const char *text);
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __btnPressedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __btnUnpressedCb(void *data, Evas_Object *obj, void *eventInfo);
	static int __convertDemoId(const char *text);
	void __showControlMenu();

	int m_kind;
	Evas_Object *m_layout = nullptr;
	Contents::Button *m_loginButton = nullptr;
	Contents::Button *m_eyeButton = nullptr;
	Contents::Entry *m_accountEntry = nullptr;
	Contents::Entry *m_passwordEntry = nullptr;
	bool m_passwordShown = false;
	Contents::RotaryItem *m_rotaryItem = nullptr;
	bool m_loginPending = false;
};

#endif
