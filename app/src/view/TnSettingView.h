/* The settings view. Type 0 the main settings and 2 the offline menu (view
 * name "tunelox_setting_normal_view"), 1 the mode chooser
 * ("tunelox_setting_mode_view"). Main loop only. */
#ifndef TN_SETTING_VIEW_H
#define TN_SETTING_VIEW_H

#include <EventListener.h>
#include <WContentViewController.h>
#include <WUiTimer.h>

#include <Ecore.h>

class TnSettingList;

/* The state behind a settings view, found by the list callbacks through
 * the object data "_@TnSettingViewInsideInstance". */
struct TnSettingViewInside {
	TnSettingList *list = nullptr;
	int viewType = 0;
	bool modeChangePopup = false;
	Evas_Object *mainLayout = nullptr;
	Elm_Object_Item *naviItem = nullptr;
	app_assist::WUiTimerWeakPtr miniPlayerTimer;
};

class TnSettingView : public app_assist::WContentViewController, public EventListener {
public:
	explicit TnSettingView(int viewType);

	/* The mode chooser's rule: the mode to ask for when row (0
	 * standalone, 1 companion) is chosen, or -1 when nothing changes. */
	static int modeRequestFor(int row, int currentMode, bool telephony, bool cellularAllowed);

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnSettingView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	static void _itemSelectedCb(void *data, Evas_Object *obj, void *eventInfo);
	void _changeMode(int mode);
	/* The client library's result; 0 dispatches the settings change. */
	int _setCellularPlayingAllowed(bool allowed);
	void _showOfflineModeInfoPopup();
	static void _deleteCacheConfirmCb(TnSettingViewInside *inside);
	static void _deleteOfflineConfirmCb(TnSettingViewInside *inside);
	static void _logoutConfirmCb(TnSettingViewInside *inside);
	static void _scrollStartCb(void *data, Evas_Object *obj, void *eventInfo);
	static void _scrollStopCb(void *data, Evas_Object *obj, void *eventInfo);
	void __handleAccountPrevilegeResult(bool granted);
	void __onRow(int id);
	void __chooseMode(int row);
	/* A confirmation pop-up with text whose accept button runs onAccept. */
	void __confirm(const char *text, void (*onAccept)(TnSettingViewInside *));
	static void __deleteConfirmed(TnSettingViewInside *inside, int (*request)(void));

	TnSettingViewInside *m_inside = nullptr;
	Ecore_Timer *m_popupDismissTimer = nullptr;
};

#endif
