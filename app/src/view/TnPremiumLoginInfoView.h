/* The login-needed information view, view name
 * "tunelox_premium_login_info_view". Main loop only. */
#ifndef TN_PREMIUM_LOGIN_INFO_VIEW_H
#define TN_PREMIUM_LOGIN_INFO_VIEW_H

#include <WContentViewController.h>

#include <string>

class TnPremiumLoginInfoView : public app_assist::WContentViewController {
public:
	explicit TnPremiumLoginInfoView(bool stacked);

	/* Effortless login when granted, else PIN pairing; either screen is
	 * popped back to when open. */
	void handleAccountPrevilegeResult(bool granted);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnPremiumLoginInfoView() override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __notYetClickedCb(void *data, Evas_Object *obj, void *eventInfo);

	Evas_Object *m_layout = nullptr;
	std::string m_mainText;
	std::string m_secondText;
	bool m_stacked;
};

#endif
