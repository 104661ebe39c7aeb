/* The program's content naviframe, reached from everywhere: pushes screens
 * with one item style, finds screens by name (from the bottom of the
 * stack), pops down to a screen and clears the stack. Every pushed item is
 * tagged with its screen's name for the tree dump. Main loop only. */
#ifndef CONTENTS_VIEW_MGR_H
#define CONTENTS_VIEW_MGR_H

#include <TSingleton.h>
#include <WNaviframeController.h>

#include <string>

namespace Contents {

class ViewMgr : public app_assist::WNaviframeController, public TSingleton<ViewMgr> {
public:
	void setName(const char *name);
	const char *getName() const;

	/* The item style of every default push; null or "" is the default. */
	void setNaviItemStyle(const char *style);

	/* Null pops the top item; an item pops down to it. */
	bool pop(Elm_Object_Item *item);
	/* Pops down to the lowest screen of that name; false when none. */
	bool pop(const char *name);
	/* The screen shown in item (null: the top one). */
	app_assist::WViewController *getView(Elm_Object_Item *item);
	app_assist::WViewController *getView(const char *name);
	/* The item below item (null: the top one); null for the bottom. */
	Elm_Object_Item *getPrevItem(Elm_Object_Item *item);
	Elm_Object_Item *getPrevItem(const char *name);
	/* Deletes every item but the bottom one, without the pop protocol. */
	bool popToFirst();
	/* Deletes every item whose screen is not named name. */
	void removeOtherViews(const char *name);

	/* Set just before one push: the new item goes directly on top, without
	 * a transition. */
	bool insertAfterTop = false;

protected:
	bool onItemPop(app_assist::WContentViewController *vc, Elm_Object_Item *item) override;
	Elm_Object_Item *onContentPush(const char *title, Evas_Object *content) override;

private:
	friend class TSingleton<ViewMgr>;
	ViewMgr() = default;
	~ViewMgr() override = default;

	Elm_Object_Item *itemOrTop(Elm_Object_Item *item) const;
	/* The lowest item whose screen is named name. */
	Elm_Object_Item *findItem(const char *name) const;

	std::string m_name;
	std::string m_itemStyle;
};

} // namespace Contents

#endif
