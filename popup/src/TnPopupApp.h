/* The pop-up program (com.tunelox.w-tunelox.popup): shows one round
 * pop-up on behalf of the package's programs, chosen by the extra
 * "playview" of the launch that started it ("errorType" carries a play
 * error's number). It never registers with the service.
 *
 * Only launches from the package's own programs are taken: any other
 * caller is logged and ignored (a first launch from one ends the program).
 * Every step and callback runs on the main loop. */
#ifndef TN_POPUP_APP_H
#define TN_POPUP_APP_H

#include <WApp.h>

#include <Elementary.h>
#include <app.h>
#include <ui_extension_public.h>

class TnPopupApp : public app_assist::WApp {
public:
	TnPopupApp();
	~TnPopupApp() override;

	/* Whether a launch from caller is taken: the package's own programs
	 * ("com.tunelox.w-tunelox" and its "com.tunelox.w-tunelox.*"). */
	static bool isTrustedCaller(const char *caller);

protected:
	bool onCreate() override;
	void onTerminate() override;
	void onPause() override;
	void onResume() override;
	void onAppControl(app_control_h appControl, bool firstLaunch) override;

private:
	static void __onLanguageChanbedCb(app_event_info_h event, void *userData);

	uxt_theme_color_table *colorTable = nullptr;
	uxt_theme_font_table *fontTable = nullptr;
	app_event_handler_h languageHandler = nullptr;
};

#endif
