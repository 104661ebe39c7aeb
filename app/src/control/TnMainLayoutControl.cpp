/* The main layout: the content, the now-playing panel with its naviframe,
 * the docked or floating mini player and the loading screen. The service
 * state and event half is in TnMainLayoutEvents.cpp. */
#include "TnMainLayoutControl.h"

#include "TnInitcontroler.h"
#include "TnLog.h"
#include "TnMiniPlayer.h"
#include "TnPlayCore.h"
#include "TnPlayView.h"
#include "TnWelcomeController.h"

#include <EventDispatcher.h>
#include <app.h>
#include <Utils.h>
#include <efl_extension.h>
#include <tqc-client-state.h>
#include <ui_extension_public.h>

#include <stdlib.h>
#include <string.h>

namespace {

const char *const kThemeFile = "edje/tunelox.edj";
const int kScreenSize = 360;
const int kMiniPlayerHeight = 75;

/* The list of items a naviframe hands out is the caller's to free. */
unsigned itemCount(Evas_Object *naviframe)
{
	Eina_List *items = elm_naviframe_items_get(naviframe);
	unsigned count = eina_list_count(items);
	eina_list_free(items);
	return count;
}

} // namespace

bool InnerNavifrme::onPush(app_assist::WContentViewController *vc, void *param)
{
	if (!WNaviframeController::onPush(vc, param))
		return false;
	// The bottom item is the now-playing view, so a count above 1 means a page lies over it. Each
	// such push adds one more scroll freeze, which keeps the panel from being dragged while the
	// page is up.
	if (itemCount(getEvasObj()) > 1) {
		TN_LOGI("2nd or more.. freeze panel");
		TnMainLayoutControl::getInstance()->setPanelFreezing(true);
	}
	return true;
}

bool InnerNavifrme::onItemPop(app_assist::WContentViewController *vc, Elm_Object_Item *item)
{
	if (!WNaviframeController::onItemPop(vc, item))
		return false;
	// A count of 2 or less thaws the panel; with more items the freeze stays. One thaw drops all
	// the earlier pushes together, see setPanelFreezing.
	if (itemCount(getEvasObj()) < 3) {
		TN_LOGI("less than 1item pushed.. thaw panel");
		TnMainLayoutControl::getInstance()->setPanelFreezing(false);
	}
	return true;
}

TnMainLayoutControl::TnMainLayoutControl() : lastMode(tn_client_get_mode())
{
	EventDispatcher::getInstance()->attach(this);
}

TnMainLayoutControl::~TnMainLayoutControl()
{
	// onDestroy detaches too; this covers an object whose onDestroy never ran, which would leave
	// the dispatcher with a dead pointer.
	EventDispatcher::getInstance()->detach(this);
	showPlayerTimer.reset();
}

const char *TnMainLayoutControl::getClassName() const
{
	return "TnMainLayoutControl";
}

Evas_Object *TnMainLayoutControl::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *layout = elm_layout_add(parent);
	char *path = Contents::Utils::appResourceManagerGetPath(kThemeFile);
	if (!path || !elm_layout_file_set(layout, path, "TnMainLayout"))
		TN_LOGE("TnMainLayout not loaded from %s", path ? path : kThemeFile);
	free(path);
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(layout, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(layout);
	return layout;
}

void TnMainLayoutControl::onCreated()
{
	Evas_Object *layout = getEvasObj();
	// The order matters: __createMiniPlayer gives up without a panel, and its floating set-up
	// needs the now-playing view that __createPanelLayout pushes. With no track, hideBottomHover
	// then deletes the new strip again, and showBottomHover makes another once there is a track.
	__createPanelLayout(layout);
	__createMiniPlayer();
	if (TnPlayCore::getInstance()->isNoTrack())
		hideBottomHover();

	// While initScreen is set, __playViewMoveCb ignores moves, so they do not undock the strip
	// during loading.
	initScreen = new TnInitcontroler();
	if (initScreen->create(layout, nullptr)) {
		elm_object_part_content_set(layout, "elm.swallow.init", initScreen->getEvasObj());
		eext_object_event_callback_add(initScreen->getEvasObj(), EEXT_CALLBACK_BACK, __initScreenBackCb, this);
	} else {
		initScreen->destroy();
		initScreen = nullptr;
	}
}

void TnMainLayoutControl::onDestroy()
{
	TN_LOGI("destroy !");
	// The naviframe can already have gone along with its widgets. The weak handle tells; the raw
	// pointer would still look valid.
	if (!m_innerNaviframeHandle.expired())
		innerNaviframe->destroy();
	innerNaviframe = nullptr;
	app_assist::WUiTimer::destroy(showPlayerTimer);
	EventDispatcher::getInstance()->detach(this);
}

bool TnMainLayoutControl::attachBaseViewController(app_assist::WViewController *vc, void *param)
{
	if (!vc) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// When create fails, vc is not destroyed here: releasing it is left to the caller.
	if (!vc->create(getEvasObj(), param))
		return false;
	elm_object_part_content_set(getEvasObj(), "elm.swallow.content", vc->getEvasObj());
	return true;
}

TnPlayView *TnMainLayoutControl::__playView() const
{
	// The raw pointer is not cleared when the controller is deleted elsewhere, so the other
	// methods reach the view through this check, which gives null once the weak handle has
	// expired.
	return m_playViewHandle.expired() ? nullptr : playViewController;
}

TnMiniPlayer *TnMainLayoutControl::__miniPlayer() const
{
	return m_miniPlayerHandle.expired() ? nullptr : miniPlayer;
}

Evas_Object *TnMainLayoutControl::__miniPlayerObj() const
{
	TnMiniPlayer *mini = __miniPlayer();
	return mini ? mini->getEvasObj() : nullptr;
}

void TnMainLayoutControl::__createPanelLayout(Evas_Object *parent)
{
	TN_LOGI("__createPanelLayout");
	if (panel) {
		TN_LOGI("already created");
		return;
	}
	panel = elm_panel_add(parent);
	elm_object_style_set(panel, "tunelox/default");
	elm_panel_scrollable_set(panel, EINA_TRUE);
	elm_panel_scrollable_content_size_set(panel, 1.0);
	evas_object_show(panel);
	elm_panel_orient_set(panel, ELM_PANEL_ORIENT_BOTTOM);
	/* The panel rests hidden below the screen until something opens it. */
	elm_panel_hidden_set(panel, EINA_TRUE);
	elm_object_part_content_set(parent, "elm.swallow.hover", panel);

	// Two routes lead to __panelActivated: these theme signals, and the scroll position in
	// __panelScrollCb for when the signals do not come.
	elm_object_signal_callback_add(panel, "elm,state,active", "elm", __panelActivateStateChangeCb, this);
	elm_object_signal_callback_add(panel, "elm,state,inactive", "elm", __panelActivateStateChangeCb, this);
	elm_object_signal_callback_add(panel, "elm,state,inactive,finished", "elm", __panelInactiveSignalcb, this);
	evas_object_smart_callback_add(panel, "scroll", __panelScrollCb, this);

	Evas_Object *content = elm_layout_add(panel);
	elm_layout_theme_set(content, "layout", "application", "default");
	evas_object_size_hint_weight_set(content, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(content, EVAS_HINT_FILL, EVAS_HINT_FILL);
	Evas_Object *bg = evas_object_rectangle_add(evas_object_evas_get(content));
	evas_object_color_set(bg, 0, 0, 0, 255);
	// Scales 360 to pixels and rounds to the nearest: with scale 1.1 and base 1.3, 304.6 becomes
	// 305. Equal minimum and maximum hints hold the background to a square of that side.
	int n = (int)(kScreenSize * elm_config_scale_get() / elm_app_base_scale_get() + 0.5);
	evas_object_size_hint_min_set(bg, n, n);
	evas_object_size_hint_max_set(bg, n, n);
	elm_object_part_content_set(content, "elm.swallow.bg", bg);
	evas_object_show(content);
	elm_object_content_set(panel, content);

	innerNaviframe = new InnerNavifrme();
	m_innerNaviframeHandle = innerNaviframe->getWeakPtr();
	// Popping the last item would take away the now-playing view, which the panel state and the
	// floating strip depend on. The pop is refused and the panel hidden instead.
	innerNaviframe->setOnLastItemPop([this](bool *popIt) {
		TN_LOGI("Inner Navi LastPop?");
		*popIt = false;
		hidePanel();
	});
	// On failure the panel stays, without a naviframe or a now-playing view; __playView() then
	// gives null and its users return early or skip the view.
	if (!innerNaviframe->create(content, nullptr)) {
		innerNaviframe->destroy();
		innerNaviframe = nullptr;
		return;
	}
	elm_object_part_content_set(content, "elm.swallow.content", innerNaviframe->getEvasObj());

	playViewController = new TnPlayView();
	m_playViewHandle = playViewController->getWeakPtr();
	if (!innerNaviframe->push(playViewController)) {
		TN_LOGE("the now-playing view could not be made");
		playViewController->destroy();
		playViewController = nullptr;
	}
}

void TnMainLayoutControl::__panelActivateStateChangeCb(void *data, Evas_Object *, const char *emission,
						       const char *)
{
	TnMainLayoutControl *self = static_cast<TnMainLayoutControl *>(data);
	bool active = emission && strcmp(emission, "elm,state,active") == 0;
	TN_LOGI("panel state = %d, hidden_get = %d", active,
		self && self->panel ? elm_panel_hidden_get(self->panel) : -1);
	if (self)
		self->__panelActivated(active);
}

void TnMainLayoutControl::__panelActivated(bool active)
{
	// Set before the view check, so that __panelScrollCb does not repeat the change on each scroll
	// event when there is no view.
	m_panelActive = active;
	TnPlayView *view = __playView();
	if (!view || !view->getEvasObj()) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	__setPanelBackKey(active);
	if (active) {
		evas_object_name_set(view->getEvasObj(), "play_view_layout");
		// Being out is not enough: with the hover part in its "hide" state the view is told that
		// it is inactive.
		view->onBecomeActive(isBottomHoverVisible());
	} else {
		view->onBecomeActive(false);
	}
}

void TnMainLayoutControl::__setPanelBackKey(bool on)
{
	Evas_Object *content = panel ? elm_object_content_get(panel) : nullptr;
	// showPanel and __panelActivated can both ask for the key during one opening; without
	// m_panelBackKey the callback would be added twice.
	if (!content || on == m_panelBackKey)
		return;
	/* The key goes to the last registered visible receiver: the panel's
	 * is added when it comes out, after the content naviframe's. */
	if (on)
		eext_object_event_callback_add(content, EEXT_CALLBACK_BACK, __panelBackCb, this);
	else
		eext_object_event_callback_del(content, EEXT_CALLBACK_BACK, __panelBackCb);
	m_panelBackKey = on;
}

void TnMainLayoutControl::__panelBackCb(void *data, Evas_Object *, void *)
{
	TnMainLayoutControl *self = static_cast<TnMainLayoutControl *>(data);
	if (!self)
		return;
	// The key goes to the top page of the inner naviframe, which may lie over the now-playing
	// view. Hiding the panel directly is the fallback when there is no page.
	app_assist::WContentViewController *top =
		self->m_innerNaviframeHandle.expired() ? nullptr : self->innerNaviframe->getTopContent();
	if (top)
		top->popOut();
	else
		self->hidePanel();
}

void TnMainLayoutControl::__panelInactiveSignalcb(void *data, Evas_Object *, const char *emission, const char *)
{
	TnMainLayoutControl *self = static_cast<TnMainLayoutControl *>(data);
	TN_LOGI("%s", emission ? emission : "");
	if (self)
		self->__showPannelAsLandingPage = false;
}

void TnMainLayoutControl::__panelScrollCb(void *data, Evas_Object *, void *eventInfo)
{
	TnMainLayoutControl *self = static_cast<TnMainLayoutControl *>(data);
	Elm_Panel_Scroll_Info *info = static_cast<Elm_Panel_Scroll_Info *>(eventInfo);
	if (!self || !info) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// panelOpen is true as soon as the panel has left its resting place, while m_panelActive
	// changes at the two ends. The strip's click handler reads panelOpen, so a tap during a drag
	// does not call showPanel.
	self->panelOpen = info->rel_y != 0;
	/* This toolkit's scrollable panel says nothing of its state: it is
	 * active once fully out and inactive once fully in. */
	if (info->rel_y >= 1.0 && !self->m_panelActive)
		self->__panelActivated(true);
	else if (info->rel_y <= 0.0 && self->m_panelActive) {
		self->__panelActivated(false);
		self->__showPannelAsLandingPage = false;
	}
	// What follows just tints the strip; the panel state is settled above even when there is no
	// strip.
	Evas_Object *mini = self->__miniPlayerObj();
	if (!mini) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	Evas_Object *bg = elm_object_part_content_get(mini, "swallow.bg");
	if (!bg) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	int r = 0, g = 0, b = 0, a = 0;
	uxt_theme_get_color("B0511D", &r, &g, &b, &a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
			    nullptr);
	TN_LOGI("===== Red: [%d] | Green: [%d] | Blue: [%d] | alpha: [%d] ======", r, g, b, a);
	// The background fades in over the first half of the way and then holds: rel_y 0.25 gives 108,
	// 0.5 and above give 216.
	int alpha = 2 * info->rel_y > 1.0 ? 216 : (int)(2 * info->rel_y * 216);
	/* Evas colours are premultiplied. */
	evas_object_color_set(bg, r * alpha / 255, g * alpha / 255, b * alpha / 255, alpha);
}

void TnMainLayoutControl::setPanelFreezing(bool freeze)
{
	if (!panel) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (freeze) {
		elm_object_scroll_freeze_push(panel);
		return;
	}
	// Freezes are counted. Popping to zero undoes several pushes at once, including one made on
	// the panel by other code.
	while (elm_object_scroll_freeze_get(panel) > 0)
		elm_object_scroll_freeze_pop(panel);
}

bool TnMainLayoutControl::showPanel(bool asLanding)
{
	if (!panel) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	__showPannelAsLandingPage = asLanding;
	bool hidden = elm_panel_hidden_get(panel);
	bool noTrack = TnPlayCore::getInstance()->isNoTrack();
	TN_LOGI("panel hidden get? [%d], isNoTrack? [%d], asLanding [%d]", hidden, noTrack, asLanding);
	// True means that this call brought the panel out. If it was out already the result is false,
	// though the now-playing view may be made active again. The back key is taken here without
	// waiting for the panel to be fully out.
	if (hidden) {
		elm_panel_hidden_set(panel, EINA_FALSE);
		__setPanelBackKey(true);
		return true;
	}
	TnPlayView *view = __playView();
	if (view && !noTrack && isBottomHoverVisible())
		view->onBecomeActive(true);
	return false;
}

bool TnMainLayoutControl::hidePanel()
{
	if (!panel) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// Pages above the now-playing view are deleted even when the panel is already hidden, so the
	// next opening starts at that view. The top is read afresh after each deletion, and the loop
	// ends when it is the bottom item. The thaw drops the freezes those pages had pushed.
	if (!m_innerNaviframeHandle.expired()) {
		Evas_Object *nf = innerNaviframe->getEvasObj();
		Elm_Object_Item *bottom = elm_naviframe_bottom_item_get(nf);
		Elm_Object_Item *top;
		while ((top = elm_naviframe_top_item_get(nf)) && top != bottom)
			elm_object_item_del(top);
		setPanelFreezing(false);
	}
	bool hidden = elm_panel_hidden_get(panel);
	TN_LOGI("panel hidden get? %d", hidden);
	if (hidden) {
		__showPannelAsLandingPage = false;
		return false;
	}
	elm_panel_hidden_set(panel, EINA_TRUE);
	__setPanelBackKey(false);
	if (TnPlayView *view = __playView())
		view->onBecomeActive(false);
	return true;
}

void TnMainLayoutControl::removeScreens(const std::function<void()> &remove)
{
	/* Both in one turn of the main loop: the panel does not move. */
	bool out = panel && !elm_panel_hidden_get(panel);
	if (out)
		elm_panel_hidden_set(panel, EINA_TRUE);
	// Runs with or without a panel. An empty function would throw here and leave a panel that was
	// out hidden.
	remove();
	if (out) {
		TN_LOGI("screens removed under the panel");
		elm_panel_hidden_set(panel, EINA_FALSE);
	}
}

bool TnMainLayoutControl::isBottomHoverVisible()
{
	Evas_Object *layout = getEvasObj();
	if (!layout)
		return false;
	double value = 0.0;
	// The theme's part state is the record, not a flag of this class: an unknown state counts as
	// visible, and "hide" alone as hidden.
	const char *state = edje_object_part_state_get(elm_layout_edje_get(layout), "elm.swallow.hover", &value);
	return !state || strcmp(state, "hide") != 0;
}

bool TnMainLayoutControl::isPlayerViewLandingPage()
{
	TN_LOGI("__showPannelAsLandingPage:%d", __showPannelAsLandingPage);
	return __showPannelAsLandingPage;
}

bool TnMainLayoutControl::onBackBtn(bool *handled)
{
	if (!__showPannelAsLandingPage)
		return false;
	if (handled)
		*handled = true;
	return true;
}

bool TnMainLayoutControl::showMiniPlayer()
{
	TN_LOGI("__miniShow : %d", __miniShow);
	// After setMiniPlayerState(false) this call is refused, and m_stripHidden keeps its value.
	if (!__miniShow || !getEvasObj())
		return false;
	m_stripHidden = false;
	elm_object_signal_emit(getEvasObj(), "show.bottom", "*");
	__followStripState();
	return true;
}

bool TnMainLayoutControl::hideMiniPlayer()
{
	if (!getEvasObj())
		return false;
	m_stripHidden = true;
	elm_object_signal_emit(getEvasObj(), "hide.bottom", "*");
	__followStripState();
	TN_LOGI("mini player hidden");
	return true;
}

void TnMainLayoutControl::__followStripState()
{
	/* The part's signals reach only a docked strip: a floating one is
	 * shown and hidden itself. */
	Evas_Object *mini = __miniPlayerObj();
	if (!mini || elm_object_part_content_get(getEvasObj(), "elm.swallow.bottom") == mini)
		return;
	if (m_stripHidden || !__miniShow)
		evas_object_hide(mini);
	else
		evas_object_show(mini);
}

void TnMainLayoutControl::setMiniPlayerState(bool enabled)
{
	// Set first, since showBottomHover reads it. Turning the state off deletes the strip rather
	// than hiding it; turning it on makes a new one if there is a track.
	__miniShow = enabled;
	TN_LOGI("setMiniPlayerState = %d", enabled);
	if (enabled)
		showBottomHover();
	else
		hideBottomHover();
}

void TnMainLayoutControl::__createMiniPlayer()
{
	TN_LOGI("__createMiniPlayer");
	if (__miniPlayer()) {
		TN_LOGI("already created");
		return;
	}
	if (!panel) {
		TN_LOGI("panel is not created");
		return;
	}
	miniPlayer = new TnMiniPlayer();
	m_miniPlayerHandle = miniPlayer->getWeakPtr();
	if (!miniPlayer->create(getEvasObj(), nullptr)) {
		miniPlayer->destroy();
		miniPlayer = nullptr;
		return;
	}
	miniPlayer->setClickedCb([this]() {
		TN_LOGI("MiniPlayer Layout Clicked");
		if (!panelOpen)
			showPanel(false);
	});
	// The strip starts docked in the bottom part; the first move of the now-playing view after
	// loading sets it floating.
	elm_object_part_content_set(getEvasObj(), "elm.swallow.bottom", miniPlayer->getEvasObj());
	__setFloatingMiniPlayer();
}

void TnMainLayoutControl::__setFloatingMiniPlayer()
{
	Evas_Object *mini = __miniPlayerObj();
	TnPlayView *view = __playView();
	if (!mini || !view || !view->getEvasObj()) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	/* A tap on the strip is the strip's alone: the list row under it
	 * must not open too. */
	evas_object_propagate_events_set(mini, EINA_TRUE);
	evas_object_repeat_events_set(mini, EINA_FALSE);
	// This runs for each new strip while the view stays the same. Removing the earlier
	// registration first keeps the callback from running several times per move.
	evas_object_event_callback_del_full(view->getEvasObj(), EVAS_CALLBACK_MOVE, __playViewMoveCb, this);
	evas_object_event_callback_add(view->getEvasObj(), EVAS_CALLBACK_MOVE, __playViewMoveCb, this);
}

void TnMainLayoutControl::__playViewMoveCb(void *data, Evas *, Evas_Object *obj, void *)
{
	TnMainLayoutControl *self = static_cast<TnMainLayoutControl *>(data);
	if (!self || self->initScreen)
		return;
	Evas_Object *mini = self->__miniPlayerObj();
	Evas_Object *layout = self->getEvasObj();
	if (!mini || !layout || !obj) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	int y = 0;
	evas_object_geometry_get(obj, nullptr, &y, nullptr, nullptr);
	Evas_Object *docked = elm_object_part_content_get(layout, "elm.swallow.bottom");
	// A docked strip is freed when the view moves and is given its size by hand, as the part no
	// longer sizes it. A free one docks again when the part is empty and the view lies exactly at
	// y 360, just below the screen. Other content in the part is left alone.
	if (docked == mini) {
		elm_object_part_content_unset(layout, "elm.swallow.bottom");
		evas_object_resize(mini, kScreenSize, kMiniPlayerHeight);
		/* The part may have hidden it: it keeps the strip's state. */
		self->__followStripState();
	} else if (!docked && y == kScreenSize) {
		elm_object_part_content_set(layout, "elm.swallow.bottom", mini);
	}
	self->__moveMiniPlayer();
}

void TnMainLayoutControl::__moveMiniPlayer()
{
	Evas_Object *mini = __miniPlayerObj();
	TnPlayView *view = __playView();
	if (!mini || !view || !view->getEvasObj())
		return;
	int y = 0;
	evas_object_geometry_get(view->getEvasObj(), nullptr, &y, nullptr, nullptr);
	// The strip rides on the view's top edge: with the view at y 360 its top is at 285, at y 200
	// it is at 125.
	evas_object_move(mini, 0, y - kMiniPlayerHeight);
}

bool TnMainLayoutControl::showBottomHover()
{
	Evas_Object *layout = getEvasObj();
	if (!layout) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	TN_LOGI("miniShow[%d], panel[%p], miniPlayer[%p], playViewController[%p]", __miniShow, panel,
		__miniPlayer(), __playView());
	if (TnPlayCore::getInstance()->isNoTrack()) {
		TN_LOGI("no track");
		return false;
	}
	if (__miniShow)
		elm_object_signal_emit(layout, "show.bottom.hover", "*");
	// hideBottomHover deletes the strip, so it may have to be built again here. An existing one is
	// first moved to the view's edge, then shown if __miniShow allows it.
	if (Evas_Object *mini = __miniPlayerObj()) {
		__moveMiniPlayer();
		if (__miniShow)
			evas_object_show(mini);
	} else {
		__createMiniPlayer();
	}
	TnPlayView *view = __playView();
	if (view && panel && !elm_panel_hidden_get(panel))
		view->onBecomeActive(true);
	return true;
}

bool TnMainLayoutControl::hideBottomHover()
{
	Evas_Object *layout = getEvasObj();
	if (!layout) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	TN_LOGI("panel[%p], miniPlayer[%p], playViewController[%p]", panel, __miniPlayer(), __playView());
	if (panel)
		elm_panel_hidden_set(panel, EINA_TRUE);
	__setPanelBackKey(false);
	if (Evas_Object *mini = __miniPlayerObj()) {
		if (elm_object_part_content_get(layout, "elm.swallow.bottom") == mini)
			elm_object_part_content_unset(layout, "elm.swallow.bottom");
		evas_object_del(mini);
	}
	// Cleared so that __miniPlayer() gives null at once, even if the weak handle has not expired
	// yet.
	miniPlayer = nullptr;
	elm_object_signal_emit(layout, "hide.bottom.hover", "*");
	if (TnPlayView *view = __playView())
		view->onBecomeActive(false);
	return true;
}

void TnMainLayoutControl::__initScreenBackCb(void *, Evas_Object *, void *)
{
	TN_LOGI("back key while init screen");
	// Asks the main loop to quit; the app ends after this callback has returned.
	ui_app_exit();
}
