/* The volume program (com.tunelox.w-tunelox.volume): start-up, the life
 * cycle, the bridge from platform callbacks to events on the program's
 * event dispatcher, and the exit timer that ends the program one minute
 * after its last pause. The screen (TnVolumeView) is pushed by the first
 * launch request; launches carry no extras.
 *
 * Every step and callback runs on the main loop. */
#ifndef TN_VOLUME_APP_H
#define TN_VOLUME_APP_H

#include <WApp.h>
#include <WUiTimer.h>

#include <Ecore.h>
#include <Elementary.h>
#include <app.h>
#include <sound_manager.h>
#include <ui_extension_public.h>

class TnVolumeApp : public app_assist::WApp {
public:
	TnVolumeApp();
	~TnVolumeApp() override;

	/* The exit timer's period: 60 s; test builds may shorten it
	 * (TN_TEST_VOLUME_EXIT_MS), never the product. */
	static double exitPeriod();

protected:
	bool onCreate() override;
	void onTerminate() override;
	void onPause() override;
	void onResume() override;
	void onAppControl(app_control_h appControl, bool firstLaunch) override;

private:
	void __startExitTimer();
	static void __onVolumeChangedCb(sound_type_e type, unsigned int volume, void *userData);
	static Eina_Bool __volumeEventKeyDownCb(void *data, int type, void *event);
	static Eina_Bool __volumeEventKeyUpCb(void *data, int type, void *event);
	static void __onModeChangedCb(int mode, void *userData);
	static void __onLanguageChanbedCb(app_event_info_h event, void *userData);

	uxt_theme_color_table *colorTable = nullptr;
	uxt_theme_font_table *fontTable = nullptr;
	app_event_handler_h languageHandler = nullptr;
	Ecore_Event_Handler *keyDownHandler = nullptr;
	Ecore_Event_Handler *keyUpHandler = nullptr;
	app_assist::WUiTimerWeakPtr exitTimer;
	/* The playback mode last seen (tn_client_get_mode). */
	int mode = 0;
};

#endif
