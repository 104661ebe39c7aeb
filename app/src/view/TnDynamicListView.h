/* The screen of a server view link: the page's rendering picks the model
 * (track list, grid, list). Not created without a link. Main loop only. */
#ifndef TN_DYNAMIC_LIST_VIEW_H
#define TN_DYNAMIC_LIST_VIEW_H

#include <EventListener.h>
#include <ItemInfo.h>
#include <View.h>
#include <WUiTimer.h>

#include <string>

namespace Contents {
class List;
class NoContentWidget;
}

class TnDynamicListView : public Contents::View, public EventListener {
public:
	TnDynamicListView();

	void setUri(const char *link);
	void setTitle(const char *title);
	void setItemInfo(Contents::ItemInfo *item);
	void onEvent(EventMessage msg) override;

protected:
	bool onCreate(void *param) override;
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~TnDynamicListView() override;
	Elm_Object_Item *onPushToNaviframe(Evas_Object *naviframe) override;
	void onPushed(Elm_Object_Item *item) override;
	bool onPop() override;

private:
	std::string mLink;
	std::string mViewId;
	std::string mContextUri;
	Elm_Object_Item *mNaviItem = nullptr;
	Contents::NoContentWidget *mNoContent = nullptr;
	Contents::List *mList = nullptr;
	Contents::ItemInfo *mItemInfo = nullptr;
	app_assist::WUiTimerWeakPtr mLoadingTimer;
	app_assist::WUiTimerWeakPtr mMiniPlayerTimer;
	app_assist::WUiTimerWeakPtr mTitleTimer;
	bool mTitleShown = false;
};

#endif
