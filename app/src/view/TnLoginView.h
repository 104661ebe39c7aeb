/* The password login screen: account and password entries, the eye button
 * and the login button. Kind 0 the service's own login; other kinds the
 * "Facebook" login (1 with the blue button). Main loop only. */
#ifndef TN_LOGIN_VIEW_H
#define TN_LOGIN_VIEW_H

#include <EventListener.h>
#include <RotaryManager.h>
#include <WContentViewController.h>

#include <string>

namespace Contents {
class Button;
class Entry;
}

class TnLoginView : public app_assist::WContentViewController, public EventListener {
public:
	explicit TnLoginView(int kind);

	/* Where the demo password is provisioned, under the host root: a GLib
	 * key file, group "demo", key "password" (six lower-case letters and
	 * five digits). Missing or malformed: the demo accounts are off. */
	static constexpr const char *kDemoPasswordFile = "pkg/com.tunelox.w-tunelox/provision/w-tunelox.ini";
	/* The provisioned demo password, or "" (never logged). */
	static std::string demoPassword();
	static bool isDemoPasswordForm(const char *text);
	/* What the login button sends for the typed account and password:
	 * true with the account name and password in id and secret, false
	 * when the user is to be asked for both. demo is the demo password
	 * ("" when the demo accounts are off). */
	static bool resolveLogin(const char *account, const char *password, bool showcase, const std::string &demo,
				 std::string *id, std::string *secret);
	/* 1 to 20 for a demo number (one or two digits), else 0. */
	static int __convertDemoId(const char *text);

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
	void __showControlMenu();
	void __openInput(bool password);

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
