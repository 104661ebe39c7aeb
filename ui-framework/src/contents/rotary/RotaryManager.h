/* Decides which screen element receives the bezel's rotary events.
 *
 * Screens register items (an object, a type 0-4, a callback, a disabled
 * flag); the first enabled item in the list owns the bezel. Types 1 and 2
 * make the item's own object the active rotary object; for the others the
 * base object given to init() stays active and the manager's handler hands
 * each event to the front item's callback.
 *
 * Types: 0 plain screens; 1 lists and scrollers that turn themselves;
 * 2 an open more-options menu (activated once; new items go behind it while
 * it is active); 3 the now-playing view and 4 start-up screens (both kept
 * ahead of new items; 4 moves to the front when its object is set).
 *
 * Item handles stay valid until delItem, until their object is deleted
 * (keep clear), or until the base object is deleted; a stale handle is
 * refused with -1, never read. Main loop only; callbacks run there. */
#ifndef CONTENTS_ROTARY_MANAGER_H
#define CONTENTS_ROTARY_MANAGER_H

#include <efl_extension.h>

#include "TSingleton.h"

namespace Contents {

struct RotaryItem;
struct RotaryRegistry;

/* Called with (callback data, the item's object, the event) while the
 * item is in front; true when the event is used up. */
typedef bool (*RotaryItemCb)(void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info);

class RotaryManager : public TSingleton<RotaryManager> {
public:
	/* Registers base as the object that stays active for types 0, 3, 4. */
	void init(Evas_Object *base);

	/* Item operations: 0 done, -1 for a bad call (no registry, an item that
	 * is not live). keep: the item outlives its object's deletion. */
	int addItem(RotaryItem **item, bool keep);
	int setItemObject(RotaryItem *item, Evas_Object *obj, int type);
	int setItemCallback(RotaryItem *item, RotaryItemCb cb, void *data);
	int setItemDisabled(RotaryItem *item, bool disabled);
	/* True for a bad item. */
	bool getItemDisabled(RotaryItem *item);
	int delItem(RotaryItem *item);
	RotaryItem *getItemByObject(Evas_Object *obj);
	/* Index in the list; -1 for an item without an object. */
	int getItemPosition(RotaryItem *item);
	/* Moves the item to position (past the end: the end). */
	int setItemPosition(RotaryItem *item, int position);

private:
	friend class TSingleton<RotaryManager>;
	RotaryManager();
	~RotaryManager() override;

	bool __isLive(RotaryItem *item) const;
	RotaryItem *__findItem(Evas_Object *obj) const;
	RotaryItem *__findItemByType(int type) const;
	void __unlink(RotaryItem *item);
	void __freeItem(RotaryItem *item);
	void __checkActivationItem();
	void __freeRegistry();

	static Eina_Bool __baseObjectRotaryEventCb(void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info);
	static void __baseObjectDelCb(void *data, Evas *e, Evas_Object *obj, void *info);
	static void __itemObjectDelCb(void *data, Evas *e, Evas_Object *obj, void *info);

	RotaryRegistry *m_registry = nullptr;
};

} // namespace Contents

#endif
