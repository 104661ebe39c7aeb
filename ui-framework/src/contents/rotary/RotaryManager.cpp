/*
 * Keeps items in a precedence-ordered list and makes either the base or the front enabled item's
 * own object the platform's active rotary object. Setting an object on an enabled item, moving,
 * enabling, disabling or deleting an item runs __checkActivationItem, which makes that choice;
 * events that reach the base go through __baseObjectRotaryEventCb to the same front item. init()
 * has to come first, because the registry it creates holds the list, the base and the activated
 * object. Deletion handlers on the base and on the items' objects drop pointers to objects that
 * are going away.
 */
#include "RotaryManager.h"
#include "ContentsLog.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

#define ROTARY_ITEM_TAG 0xff00ff09u

// For log lines only: the cast keeps the low 32 bits of a pointer so that it fits %x.
#define _ADDR(o) ((unsigned int)(uintptr_t)(o))
#define _TYPE(o) ((o) ? evas_object_type_get(o) : "")
#define _NAME(o) ((o) && evas_object_name_get(o) ? evas_object_name_get(o) : "")

namespace Contents {

// Made zeroed by addItem, so until setItemObject runs an item is enabled, has type 0 and has
// neither object nor callback.
struct RotaryItem {
	unsigned int tag;
	Evas_Object *obj;
	int type;
	RotaryItemCb cb;
	void *cbData;
	bool disabled;
	bool keep;
};

struct RotaryRegistry {
	Evas_Object *base = nullptr;
	// The object last passed to activated_set, or null before the first activation and after that
	// object's deletion.
	Evas_Object *activated = nullptr;
	/* In order of precedence. */
	std::vector<RotaryItem *> items;
};

RotaryManager::RotaryManager()
{
	CINFO("");
}

RotaryManager::~RotaryManager()
{
	CINFO("");
	/* The handlers on the base and item objects point at this manager:
	 * take them away with the registry so no deletion after us reaches
	 * freed memory. */
	__freeRegistry();
}

void RotaryManager::init(Evas_Object *base)
{
	if (!base) {
		CERROR("INVALID PARAM RETURN");
		return;
	}
	/* A second init moves the registry to the new base object. */
	__freeRegistry();
	m_registry = new RotaryRegistry();
	// The new registry starts empty: items of an earlier one were freed with it and have to be
	// added again. The base is not activated here; that waits for a __checkActivationItem call
	// that finds an enabled item.
	m_registry->base = base;
	evas_object_event_callback_add(base, EVAS_CALLBACK_DEL, __baseObjectDelCb, this);
	// The BEFORE priority runs this handler ahead of default-priority rotary handlers on the same
	// base.
	eext_rotary_object_event_callback_priority_add(base, EEXT_CALLBACK_PRIORITY_BEFORE, __baseObjectRotaryEventCb,
						       this);
	CWARNING("base obj (%s::%s)[0x%x] registered", _TYPE(base), _NAME(base), _ADDR(base));
}

/* A handle counts only while it is in our list: a handle whose item was
 * freed is never dereferenced. */
bool RotaryManager::__isLive(RotaryItem *item) const
{
	if (!m_registry || !item)
		return false;
	auto &items = m_registry->items;
	if (std::find(items.begin(), items.end(), item) == items.end())
		return false;
	return item->tag == ROTARY_ITEM_TAG;
}

#define CHECK_ITEM_RETURN(item, val)                               \
	do {                                                       \
		if (!__isLive(item)) {                             \
			CERROR("INVALID PARM RETURN VAL: 0x%x", (val)); \
			return (val);                              \
		}                                                  \
	} while (0)

// Needs a registry, which callers check first. Returns the first match in precedence order.
RotaryItem *RotaryManager::__findItem(Evas_Object *obj) const
{
	for (RotaryItem *i : m_registry->items)
		if (i->obj == obj)
			return i;
	return nullptr;
}

RotaryItem *RotaryManager::__findItemByType(int type) const
{
	for (RotaryItem *i : m_registry->items)
		if (i->type == type)
			return i;
	return nullptr;
}

int RotaryManager::addItem(RotaryItem **item, bool keep)
{
	CINFO("");
	if (!item || !m_registry) {
		CERROR("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	RotaryItem *it = new RotaryItem();
	it->tag = ROTARY_ITEM_TAG;
	it->keep = keep;
	*item = it;

	// Counts the places to leave in front of the new item: one if a type 4 item exists, one if a
	// type 3 exists, one if the activated object belongs to a type 2 item. With a list of types 4,
	// 3, 2 (active), 0 the new item goes in at index 3, ahead of the 0; with only 0s it goes in at
	// index 0. No activation happens yet, as the item has no object.
	size_t pos = 0;
	if (__findItemByType(4))
		pos++;
	if (__findItemByType(3))
		pos++;
	if (m_registry->activated) {
		RotaryItem *active = __findItem(m_registry->activated);
		if (active && active->type == 2) {
			pos++;
			CWARNING("more option is open state");
		}
	}
	auto &items = m_registry->items;
	items.insert(items.begin() + std::min(pos, items.size()), it);
	return 0;
}

int RotaryManager::setItemObject(RotaryItem *item, Evas_Object *obj, int type)
{
	CINFO("");
	CHECK_ITEM_RETURN(item, -1);
	// The old object's handler must go before the pointer is replaced, or its later deletion would
	// still call back for an object no item holds.
	if (item->obj)
		evas_object_event_callback_del_full(item->obj, EVAS_CALLBACK_DEL, __itemObjectDelCb, this);
	item->obj = obj;
	item->type = type;
	if (type == 4) {
		__unlink(item);
		m_registry->items.insert(m_registry->items.begin(), item);
	}
	if (!obj)
		return 0;
	CWARNING("obj(%s::%s)[0x%x] set", _TYPE(obj), _NAME(obj), _ADDR(obj));
	evas_object_event_callback_add(obj, EVAS_CALLBACK_DEL, __itemObjectDelCb, this);
	// A disabled item cannot be in front, so the choice of active object is left alone until
	// setItemDisabled enables it.
	if (item->disabled) {
		CWARNING("obj[0x%x] disabled", _ADDR(obj));
		return 0;
	}
	__checkActivationItem();
	return 0;
}

// No activation check is needed: the callback is looked up at each event and plays no part in
// choosing the active object.
int RotaryManager::setItemCallback(RotaryItem *item, RotaryItemCb cb, void *data)
{
	CHECK_ITEM_RETURN(item, -1);
	item->cb = cb;
	item->cbData = data;
	return 0;
}

int RotaryManager::setItemDisabled(RotaryItem *item, bool disabled)
{
	CHECK_ITEM_RETURN(item, -1);
	item->disabled = disabled;
	__checkActivationItem();
	return 0;
}

bool RotaryManager::getItemDisabled(RotaryItem *item)
{
	if (!__isLive(item)) {
		CERROR("INVALID PARM RETURN VAL: 0x%x", -1);
		return true;
	}
	return item->disabled;
}

void RotaryManager::__unlink(RotaryItem *item)
{
	auto &items = m_registry->items;
	items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

void RotaryManager::__freeItem(RotaryItem *item)
{
	// Once the item is gone its object may live on, so the handler that points at this manager is
	// taken off first.
	if (item->obj)
		evas_object_event_callback_del_full(item->obj, EVAS_CALLBACK_DEL, __itemObjectDelCb, this);
	item->tag = 0;
	delete item;
}

int RotaryManager::delItem(RotaryItem *item)
{
	CINFO("");
	if (!m_registry || !item) {
		CERROR("INVALID PARM RETURN VAL: 0x%x", -1);
		return -1;
	}
	auto &items = m_registry->items;
	// The handle is only compared, not read, so one already freed ends here with 0 and a warning,
	// and nothing changes.
	if (std::find(items.begin(), items.end(), item) == items.end()) {
		CWARNING("item is not found");
		return 0;
	}
	__unlink(item);
	__freeItem(item);
	__checkActivationItem();
	return 0;
}

RotaryItem *RotaryManager::getItemByObject(Evas_Object *obj)
{
	if (!m_registry) {
		CERROR("INVALID PARM RETURN VAL: 0x%x", -1);
		return nullptr;
	}
	return __findItem(obj);
}

int RotaryManager::getItemPosition(RotaryItem *item)
{
	CHECK_ITEM_RETURN(item, -1);
	if (!item->obj)
		return -1;
	auto &items = m_registry->items;
	int pos = (int)(std::find(items.begin(), items.end(), item) - items.begin());
	CINFO("obj [0x%x](%s) position [%d]", _ADDR(item->obj), _TYPE(item->obj), pos);
	return pos;
}

int RotaryManager::setItemPosition(RotaryItem *item, int position)
{
	CHECK_ITEM_RETURN(item, -1);
	if (position < 0)
		return -1;
	// The position counts in the list without this item: moving A to 1 in A, B, C gives B, A, C. A
	// position of 9 there is cut to 2, the end.
	__unlink(item);
	auto &items = m_registry->items;
	items.insert(items.begin() + std::min((size_t)position, items.size()), item);
	if (item->obj)
		CWARNING("obj [0x%x](%s) position set [%d]", _ADDR(item->obj), _TYPE(item->obj), position);
	__checkActivationItem();
	return 0;
}

// Lets the first enabled item decide the active object. Run it after any change to order, disabled
// flags or objects, so that the platform and the list agree.
void RotaryManager::__checkActivationItem()
{
	if (!m_registry) {
		CERROR("INVALID PARAM RETURN");
		return;
	}
	RotaryItem *front = nullptr;
	for (RotaryItem *i : m_registry->items)
		if (!i->disabled) {
			front = i;
			break;
		}
	// With every item disabled, or none left, the last activation stays as it is.
	if (!front)
		return;
	Evas_Object *obj = m_registry->base;
	if (front->obj && (front->type == 1 || front->type == 2))
		obj = front->obj;
	// Only a type 2 item skips a repeated activation; for the other types activated_set is called
	// again even when the object has not changed.
	if (obj == m_registry->activated && front->type == 2) {
		CWARNING("more option(%s::%s)[0x%x] is already activated. skip activated_set", _TYPE(obj), _NAME(obj),
			 _ADDR(obj));
		m_registry->activated = obj;
		return;
	}
	eext_rotary_object_event_activated_set(obj, EINA_TRUE);
	CWARNING("obj(%s::%s)[0x%x] activated", _TYPE(obj), _NAME(obj), _ADDR(obj));
	m_registry->activated = obj;
}

Eina_Bool RotaryManager::__baseObjectRotaryEventCb(void *data, Evas_Object *, Eext_Rotary_Event_Info *info)
{
	RotaryManager *self = static_cast<RotaryManager *>(data);
	if (!self || !self->m_registry) {
		CERROR("INVALID PARM RETURN VAL: 0x%x", 1);
		return EINA_TRUE;
	}
	for (RotaryItem *i : self->m_registry->items) {
		if (i->disabled)
			continue;
		// The front enabled item alone decides: lacking an object or a callback, it leaves the
		// event unused, and items behind it are not asked.
		if (!i->obj || !i->cb)
			return EINA_FALSE;
		// Returning straight from the call means the loop does not touch the list again, even if
		// the callback added or deleted items.
		return i->cb(i->cbData, i->obj, info) ? EINA_TRUE : EINA_FALSE;
	}
	return EINA_FALSE;
}

void RotaryManager::__freeRegistry()
{
	if (!m_registry)
		return;
	Evas_Object *base = m_registry->base;
	evas_object_event_callback_del_full(base, EVAS_CALLBACK_DEL, __baseObjectDelCb, this);
	eext_rotary_object_event_activated_set(base, EINA_FALSE);
	eext_rotary_object_event_callback_del(base, __baseObjectRotaryEventCb);
	if (m_registry->activated == base)
		m_registry->activated = nullptr;
	for (RotaryItem *i : m_registry->items)
		__freeItem(i);
	delete m_registry;
	m_registry = nullptr;
}

void RotaryManager::__baseObjectDelCb(void *data, Evas *, Evas_Object *, void *)
{
	CINFO("");
	static_cast<RotaryManager *>(data)->__freeRegistry();
}

void RotaryManager::__itemObjectDelCb(void *data, Evas *, Evas_Object *obj, void *)
{
	RotaryManager *self = static_cast<RotaryManager *>(data);
	CINFO("obj(%s)[0x%x] deleted", _TYPE(obj), _ADDR(obj));
	RotaryItem *item = self->m_registry ? self->__findItem(obj) : nullptr;
	if (!item) {
		CERROR("item is not found in list");
		return;
	}
	/* The object is going: its handler goes with it. */
	evas_object_event_callback_del_full(obj, EVAS_CALLBACK_DEL, __itemObjectDelCb, self);
	item->obj = nullptr;
	// A stale address must not stay here: a later menu object allocated at the same address would
	// look already activated and be skipped.
	if (self->m_registry->activated == obj)
		self->m_registry->activated = nullptr;
	// A kept item holds its place and its handle stays valid, ready for another setItemObject; the
	// check then falls back to the base if this item is in front.
	if (item->keep) {
		self->__checkActivationItem();
		return;
	}
	self->__unlink(item);
	self->__freeItem(item);
	self->__checkActivationItem();
}

} // namespace Contents
