/* Lists of groups (playlists, albums, artists...): a title line, then the
 * entries with their offline state icons. TnNormalList is the same without
 * icons, in the home or the larger workout look. Main loop only. */
#ifndef TN_GROUP_LIST_H
#define TN_GROUP_LIST_H

#include "TnEventList.h"

class TnGroupList : public TnEventList {
public:
	explicit TnGroupList(const char *title);

	/* The entry style for a list URI: pictures for the user's shows. */
	static const char *entryStyleFor(const char *uri);

	bool append() override;
	bool isItemNeedUpdateClass(Contents::ItemInfo *item) override;
	void onEvent(EventMessage msg) override;
	void setItemClass() override;
	virtual void onImageDownloaded(const char *imageId);

protected:
	~TnGroupList() override;

	static char *__onTitleGetCb(void *data, Evas_Object *obj, const char *part);
	static void __onTitleDelCb(void *data, Evas_Object *obj);
	/* A fresh copy of what follows the last ':' of text; null without one. */
	static char *__getRealId(const char *text);
	/* Switches or refreshes the entry of uri (null: every entry) for a
	 * group download state. */
	void __updateListItem(const char *uri, int state);

	char *m_title = nullptr;
	Elm_Genlist_Item_Class *m_iconClass = nullptr;
	Elm_Genlist_Item_Class *m_plainClass = nullptr;

private:
	static char *__itemTextGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__onContentGetCb(void *data, Evas_Object *obj, const char *part);
};

class TnNormalList : public TnGroupList {
public:
	explicit TnNormalList(const char *title);

	bool append() override;
	void onItemRealized(Elm_Object_Item *item) override;
	void setItemClass() override;
	void onImageDownloaded(const char *imageId) override;

	/* The larger workout look; set by the creating view before load. */
	bool workoutStyle = false;

protected:
	~TnNormalList() override;

private:
	static char *__onTextGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__onContentGetCb(void *data, Evas_Object *obj, const char *part);
};

#endif
