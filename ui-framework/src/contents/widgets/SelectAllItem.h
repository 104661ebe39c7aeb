/* The "select all" row with a check box, always the first row of its
 * genlist. The genlist item owns it: deleting the item deletes the object.
 *
 * The callback gets (data, the check object, the event info) whenever the
 * row or its check changes the state. Main loop only. */
#ifndef CONTENTS_SELECT_ALL_ITEM_H
#define CONTENTS_SELECT_ALL_ITEM_H

#include <Elementary.h>

#include <cstdint>

namespace Contents {

class SelectAllItem {
public:
	SelectAllItem();
	virtual ~SelectAllItem();

	/* Puts the row first in genlist; from then on the item owns this
	 * object. False for a null genlist. */
	bool append(Evas_Object *genlist);
	/* Null before append. */
	Elm_Object_Item *getItem() const;
	/* False for a null callback. */
	bool setCallback(Evas_Smart_Cb cb, void *data);
	bool getCheckState() const;
	/* Stores the state and shows it on the check when the row is
	 * realised. */
	void setCheckState(bool checked);

	/* Item class handlers. */
	static char *OnItemTextGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *OnItemIconGetCb(void *data, Evas_Object *obj, const char *part);
	static void OnItemSelectedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void OnCheckBoxChangeCb(void *data, Evas_Object *obj, void *eventInfo);
	static void OnItemDelCb(void *data, Evas_Object *obj);

private:
	SelectAllItem(const SelectAllItem &) = delete;
	SelectAllItem &operator=(const SelectAllItem &) = delete;

	void __showCheckState(Evas_Object *check);

	Evas_Smart_Cb m_callback = nullptr;
	void *m_data = nullptr;
	Elm_Object_Item *m_item = nullptr;
	uint8_t m_checked = 0;
};

} // namespace Contents

#endif
