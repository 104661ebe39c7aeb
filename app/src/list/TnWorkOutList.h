/* The browse grids (new releases, categories, featured playlists, top
 * lists, discover): one picture tile per entry. Main loop only. */
#ifndef TN_WORKOUT_LIST_H
#define TN_WORKOUT_LIST_H

#include "TnEventList.h"

class TnWorkOutList : public TnEventList {
public:
	/* 0 new releases, 1 browse categories, 2 featured playlists, 3 top
	 * lists, 4 discover. */
	explicit TnWorkOutList(int workoutType = 1);

	bool append() override;
	void onItemUnrealized(Elm_Object_Item *item) override;
	void onEvent(EventMessage msg) override;
	void setItemClass() override;

	/* The tile's picture size at the base scale for a page kind. */
	static int pictureSize(int workoutType);

protected:
	void onCreated() override;
	~TnWorkOutList() override;

private:
	static char *__itemTextGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__itemContentGetCb(void *data, Evas_Object *obj, const char *part);
	static void __onTitleDelCb(void *data, Evas_Object *obj);
	void __appendTitle();
	void __updateRealizedItemsByThumbnail(const char *imageId);

	int m_workoutType;
};

#endif
