/* The window's base layout (group "TnMainLayout"): the content naviframe,
 * the now-playing panel with its own naviframe, the docked mini player, and
 * the loading and welcome screens; it also chooses the screen that follows
 * the service's state and mode.
 *
 * One instance, created on first use by the program's create step; as a
 * view controller it dies with its layout. Main loop only. */
#ifndef TN_MAIN_LAYOUT_CONTROL_H
#define TN_MAIN_LAYOUT_CONTROL_H

#include <EventListener.h>
#include <TSingleton.h>
#include <WNaviframeController.h>
#include <WUiTimer.h>
#include <WViewController.h>

class TnMiniPlayer;
class TnInitcontroler;
class TnWelcomeController;
class TnPlayView;

/* The panel's naviframe. */
class InnerNavifrme : public app_assist::WNaviframeController {
public:
	InnerNavifrme();

protected:
	bool onPush(app_assist::WContentViewController *vc, void *param) override;
	bool onItemPop(app_assist::WContentViewController *vc, Elm_Object_Item *item) override;
	~InnerNavifrme() override;
};

class TnMainLayoutControl : public app_assist::WViewController,
			    public TSingleton<TnMainLayoutControl>,
			    public EventListener {
public:
	/* Creates controller with this layout as parent and puts its object
	 * into "elm.swallow.content". */
	bool attachBaseViewController(app_assist::WViewController *controller, void *param);

	bool showMiniPlayer();
	bool hideMiniPlayer();
	void setMiniPlayerState(bool enabled);
	/* False when there is no track. */
	bool showBottomHover();
	bool hideBottomHover();
	/* True only when the panel was hidden and is now shown. */
	bool showPanel(bool asLanding);
	/* True only when the panel was shown and is now hidden. */
	bool hidePanel();
	void setPanelFreezing(bool freeze);
	bool isBottomHoverVisible();
	bool isPlayerViewLandingPage();
	bool onBackBtn(bool *handled);

	void hideLoadingScreen();
	void showWelcomeScreen();
	void hideWelcomeScreen();
	void hideEffortlessLoginScreen();
	void handleAccountPrevilegeResult(bool granted);

	void onEvent(EventMessage msg) override;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnMainLayoutControl() override;

private:
	friend class TSingleton<TnMainLayoutControl>;
	TnMainLayoutControl();

	void __updateConnectionState();
	void __showHomeView();
	void __showModeChangePopup();
	void __showPremiumLoginInfoView();
	void __showModeSettingView();
	void __showNormalSettingView();

	Evas_Object *m_panel = nullptr;
	TnMiniPlayer *m_miniPlayer = nullptr;
	TnInitcontroler *m_initScreen = nullptr;
	TnWelcomeController *m_welcomeScreen = nullptr;
	bool __showPannelAsLandingPage = false;
	bool m_panelOpen = false;
	TnPlayView *m_playViewController = nullptr;
	InnerNavifrme *m_innerNaviframe = nullptr;
	app_assist::WUiTimerWeakPtr m_showPlayerTimer;
	bool __miniShow = true;
	bool __eflSuccess = false;
	int m_lastState = 0;
	int m_lastMode = 0;
};

#endif
