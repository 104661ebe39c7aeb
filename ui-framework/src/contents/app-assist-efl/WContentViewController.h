/* A screen that can be pushed on a naviframe (WNaviframeController).
 *
 * Pushing runs, in this order: onCreate, onCreateView, onCreated (create),
 * onPushToNaviframe, onNaviframeAttached, then onPushed or the pushed
 * delegate. While pushed, the screen below the top gets onBecomeTop when the
 * top one is popped; a pop asks onPop first, which may refuse. The navi item
 * holds the view, so deleting the item ends the screen (onDestroy, then the
 * controller is deleted).
 *
 * Without a view of its own a screen shows the theme's "default-view": a
 * random colour and its name. Main loop only; every hook runs there. */
#ifndef WCONTENT_VIEW_CONTROLLER_H
#define WCONTENT_VIEW_CONTROLLER_H

#include "WViewController.h"

#include <Elementary.h>
#include <efl_extension.h>

#include <functional>

namespace app_assist {

class WNaviframeController;
class _WContentViewControllerImpl;

class WContentViewController : public WViewController {
public:
	WContentViewController();
	explicit WContentViewController(const char *name);

	const char *getClassName() const override;
	/* Deletes the navi item when pushed (the view and this controller go
	 * with it); otherwise as the base. */
	void destroy() override;

	/* Kept as a copy; the title of a default push. Null clears it. */
	void setTitle(const char *title);
	const char *getTitle() const;
	/* Called with the navi item instead of onPushed. */
	void setOnPushed(std::function<void(Elm_Object_Item *)> onPushed);
	/* Null with a warning before the push. */
	WNaviframeController *getNaviframeController() const;
	Elm_Object_Item *getNaviItem() const;

	/* Pops this screen through the naviframe's pop protocol. False (with a
	 * warning) when it was never created or pushed; aborts when it is not
	 * on top. */
	bool popOut();

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;

	virtual void onNaviframeAttached(WNaviframeController *naviframe, Elm_Object_Item *item);
	/* Returns the item when the screen pushes its own view; null lets the
	 * naviframe controller push it. */
	virtual Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe);
	virtual void onPushed(Elm_Object_Item *item);
	/* False keeps the screen. */
	virtual bool onPop();
	virtual void onBecomeTop();
	/* Reserved; nothing calls it. */
	virtual void onReserved();
	/* The more key while this screen's view is shown. */
	virtual void setMoreCallback(Eext_Event_Cb func, void *data);

	~WContentViewController() override;

private:
	/* What the naviframe controller records in a screen it pushes. */
	friend class WNaviframeController;
	void _setNaviframeController(WNaviframeController *naviframe);
	void _setNaviItem(Elm_Object_Item *item, bool owned);
	/* The pushed delegate, or onPushed. */
	void _notifyPushed(Elm_Object_Item *item);
	Elm_Object_Item *_naviItem() const;

	_WContentViewControllerImpl *_cv;
};

} // namespace app_assist

#endif
