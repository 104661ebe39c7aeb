/* The base view of the main program's only window. Its layout stacks,
 * back to front: the content naviframe (the view manager), the docked
 * mini player, the now-playing panel with its own naviframe, and the
 * loading and welcome screens. It decides from the service state and mode
 * which screen shows, and reacts to the application events.
 *
 * One instance (created by the program's create step), owned by its view
 * like every view controller. Main loop only. */
#ifndef TN_MAIN_LAYOUT_CONTROL_H
#define TN_MAIN_LAYOUT_CONTROL_H

#include <EventListener.h>
#include <TSingleton.h>
#include <WNaviframeController.h>
#include <WUiTimer.h>
#include <WViewController.h>

#include <Elementary.h>

#include <functional>
#include <memory>

class TnMiniPlayer;
class TnInitcontroler;
class TnWelcomeController;
class TnPlayView;

/* The panel's naviframe: freezes the panel while more than the now-playing
 * view is on it. */
class InnerNavifrme : public app_assist::WNaviframeController {
public:
	InnerNavifrme() = default;

protected:
	~InnerNavifrme() override = default;
	bool onPush(app_assist::WContentViewController *vc, void *param) override;
	bool onItemPop(app_assist::WContentViewController *vc, Elm_Object_Item *item) override;
};

class TnMainLayoutControl : public app_assist::WViewController,
			    public TSingleton<TnMainLayoutControl>,
			    public EventListener {
public:
	const char *getClassName() const override;

	/* Creates vc with this layout as parent and puts it into the content
	 * part. False for a null controller or a failed creation. */
	bool attachBaseViewController(app_assist::WViewController *vc, void *param);

	bool showMiniPlayer();
	bool hideMiniPlayer();
	void setMiniPlayerState(bool enabled);
	/* False when there is no track (or no layout). */
	bool showBottomHover();
	bool hideBottomHover();
	/* True only when the panel was hidden and is now shown. */
	bool showPanel(bool asLanding);
	/* True only when the panel was shown and is now hidden. */
	bool hidePanel();
	/* Runs remove, which deletes screens of the content naviframe. An open
	 * panel keeps the widget that had the focus when it came out, a widget
	 * of those screens, to give the focus back to when it goes in; so it
	 * gives the focus back before they go, and stays out keeping what has
	 * the focus after. */
	void removeScreens(const std::function<void()> &remove);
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

	/* Pushes vc named name (when not null) on the view manager; a screen
	 * that cannot be made is destroyed again. True when it is on the
	 * naviframe. */
	static bool pushView(app_assist::WContentViewController *vc, const char *name);
	/* The same on the naviframe nf (the now-playing panel's, say). */
	static bool pushView(app_assist::WNaviframeController *nf, app_assist::WContentViewController *vc,
			     const char *name);
	/* Pushes a home view built for the client's mode of now. */
	void pushHomeView();

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;

private:
	friend class TSingleton<TnMainLayoutControl>;
	TnMainLayoutControl();
	~TnMainLayoutControl() override;

	void __createPanelLayout(Evas_Object *parent);
	void __createMiniPlayer();
	void __setFloatingMiniPlayer();
	void __moveMiniPlayer();
	/* Shows or hides a floating strip as the scrolling lists want it. */
	void __followStripState();
	/* The controllers below, while they live (null otherwise). */
	TnPlayView *__playView() const;
	TnMiniPlayer *__miniPlayer() const;
	Evas_Object *__miniPlayerObj() const;

	void __updateConnectionState();
	void __showHomeView();
	/* The home view alone on screen, built for the client's mode of now. */
	bool __homeShowsMode() const;
	void __showModeChangePopup();
	void __showPremiumLoginInfoView();
	void __showModeSettingView();
	void __showNormalSettingView();
	void __showLoginView();
	static void __requestMode(int mode);

	static void __panelActivateStateChangeCb(void *data, Evas_Object *obj, const char *emission,
						 const char *source);
	static void __panelInactiveSignalcb(void *data, Evas_Object *obj, const char *emission, const char *source);
	static void __panelScrollCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __playViewMoveCb(void *data, Evas *e, Evas_Object *obj, void *eventInfo);
	static void __initScreenBackCb(void *data, Evas_Object *obj, void *eventInfo);
	/* While the panel is out, the back key goes to it: it pops the panel's
	 * top screen (the now-playing view's pop closes the panel). */
	void __setPanelBackKey(bool on);
	/* The panel came fully out (or went in): the view's bezel and the
	 * back key follow. */
	void __panelActivated(bool active);
	static void __panelBackCb(void *data, Evas_Object *obj, void *eventInfo);

	Evas_Object *panel = nullptr;
	TnMiniPlayer *miniPlayer = nullptr;
	TnInitcontroler *initScreen = nullptr;
	TnWelcomeController *welcomeScreen = nullptr;
	bool __showPannelAsLandingPage = false;
	bool panelOpen = false;
	TnPlayView *playViewController = nullptr;
	InnerNavifrme *innerNaviframe = nullptr;
	app_assist::WUiTimerWeakPtr showPlayerTimer;
	bool __miniShow = true;
	bool __eflSuccess = false;
	int lastState = 0;
	int lastMode = 0;
	/* The mode the home view on screen was built for; -1 before any. */
	int homeMode = -1;

	/* Expire with their controllers, so a controller deleted with its
	 * object is never used again. */
	std::weak_ptr<app_assist::WViewController> m_miniPlayerHandle;
	std::weak_ptr<app_assist::WViewController> m_playViewHandle;
	std::weak_ptr<app_assist::WViewController> m_innerNaviframeHandle;
	bool m_panelBackKey = false;
	bool m_panelActive = false;
	/* A scrolling list has the strip out of the way; kept apart from the
	 * layout's part, which a floating strip has left. */
	bool m_stripHidden = false;
};

#endif
