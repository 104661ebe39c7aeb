/* The main program: its life-cycle steps on the framework's application
 * class, the launch-request extras turned into application events, the
 * language and audio-device handlers, and the decision on back from the
 * last screen.
 *
 * Every step and handler runs on the main loop except the sound manager's
 * device callback, which may come on another thread: it only writes an
 * 8-byte message {event id, value} into soundPipe, whose reader posts the
 * event on the main loop. */
#ifndef TUNELOX_APP_H
#define TUNELOX_APP_H

#include <WApp.h>

#include <Ecore.h>
#include <app.h>
#include <privacy_privilege_manager.h>
#include <sound_manager.h>
#include <ui_extension_public.h>

class TuneloxApp : public app_assist::WApp {
public:
	TuneloxApp();
	~TuneloxApp() override;

protected:
	bool onCreate() override;
	void onTerminate() override;
	void onPause() override;
	void onResume() override;
	void onAppControl(app_control_h appControl, bool firstLaunch) override;

private:
	/* True when an extra of the request was applied. */
	bool __parse(app_control_h appControl);
	static void __onLanguageChanbedCb(app_event_info_h event, void *userData);
	static void __activeDeviceConnectChangedCb(sound_device_h device, bool connected, void *userData);
	static void __routePipeCallback(void *data, void *buffer, unsigned int size);
	void __addSoundDeviceCallback();
	/* True when the privilege is granted now; an asked question answers
	 * later through __onPermissionResponse. */
	bool __checkPermission(const char *privilege);
	static void __onPermissionResponse(ppm_call_cause_e cause, ppm_request_result_e result,
					   const char *privilege, void *userData);
	static void __onModeChangedCb(int mode, void *userData);
	void __onLastItemPop(bool *popOut);

	uxt_theme_color_table *colorTable = nullptr;
	uxt_theme_font_table *fontTable = nullptr;
	app_event_handler_h languageHandler = nullptr;
	Ecore_Pipe *soundPipe = nullptr;
	/* The sound manager's registration of the device callback; 0: none. */
	int soundCallbackId = 0;
};

#endif
