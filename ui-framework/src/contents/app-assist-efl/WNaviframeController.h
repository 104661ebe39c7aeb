/* Owns a naviframe and pushes WContentViewController screens on it.
 *
 * The back key pops the top item through the item's pop callback: the top
 * screen's onPop may refuse; otherwise the screen below gets onBecomeTop
 * before the item goes. On the bottom item onLastItemPop (or the delegate)
 * decides whether it may go; by default it stays and the window is lowered.
 * The more key clicks the top item's "toolbar_more_btn" or emits
 * "elm,action,more_event" to the item.
 *
 * The controller is owned by its naviframe object; each item's data is its
 * screen. Main loop only; every hook and delegate runs there. */
#ifndef WNAVIFRAME_CONTROLLER_H
#define WNAVIFRAME_CONTROLLER_H

#include "WContentViewController.h"
#include "WViewController.h"

#include <Elementary.h>

#include <functional>

namespace app_assist {

class _WNaviframeControllerImpl;

class WNaviframeController : public WViewController {
public:
	WNaviframeController();

	const char *getClassName() const override;
	/* Also stores this controller on the naviframe ("__@WNaviframeInstance"). */
	bool create(Evas_Object *parent, void *param) override;
	/* Deletes every item, then the naviframe. */
	void destroy() override;

	bool push(WContentViewController *vc);
	/* name, when not null, becomes the screen's name first. */
	bool push(WContentViewController *vc, const char *name, void *param);
	void deleteAllItems();
	bool isTopContent(WContentViewController *vc) const;
	WContentViewController *getTopContent() const;
	/* Replaces onLastItemPop; the delegate sets *popIt. */
	void setOnLastItemPop(std::function<void(bool *popIt)> onLastItemPop);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;

	/* Creates vc on the naviframe and pushes it; false when its create
	 * fails. Aborts without a naviframe. */
	virtual bool onPush(WContentViewController *vc, void *param);
	/* Whether the item may be popped. */
	virtual bool onItemPop(WContentViewController *vc, Elm_Object_Item *item);
	/* Default: keep the last screen and lower the window. */
	virtual void onLastItemPop(bool *popIt);
	/* Pushes content with the title in the default item style. */
	virtual Elm_Object_Item *onContentPush(const char *title, Evas_Object *content);

	~WNaviframeController() override;

private:
	static Eina_Bool _itemPopCb(void *data, Elm_Object_Item *item);

	_WNaviframeControllerImpl *_nv;
};

} // namespace app_assist

#endif
