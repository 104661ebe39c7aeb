/* The browse grids: one big picture tile per entry, pictures asked for a
 * moment after an entry is realized so that a fast scroll asks for none. */
#include "TnWorkOutList.h"

#include "TnAppEvent.h"
#include "TnLog.h"
#include "TnPlayCore.h"

#include <ItemCore.h>
#include <Utils.h>
#include <WUiTimer.h>
#include <tn-library-path-helper.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

using Contents::ItemInfo;
using Contents::ListItemRecord;
using Contents::Utils;

namespace {

// Fills a genlist with picture tiles under a title row. The content callback shows the stored
// picture if its file exists; otherwise it shows a default picture and starts a one-shot timer
// that asks TnPlayCore for the thumbnail. The timer is tracked through the record's handle, and
// unrealizing the tile destroys it, so an entry that scrolls past within 0.15 s asks for nothing.
// When the image event arrives, the matching realized tiles are told to fetch icon and text again,
// which runs the same callbacks.
const double kPictureDelay = 0.15;

std::string browseIconPath(ItemInfo *item)
{
	std::string id = Contents::List::imageIdOf(item);
	// The returned path is a heap string owned by this function, hence the free below. An empty id
	// gives an empty path, which callers take as no picture.
	char *path = id.empty() ? nullptr : tn_lib_path_get_browse_icon_path(id.c_str());
	std::string out = path ? path : "";
	free(path);
	return out;
}

bool pictureStored(ItemInfo *item)
{
	std::string path = browseIconPath(item);
	return !path.empty() && Utils::isFileExist(path.c_str());
}

/* Types 0 and 4 always name their tiles; the others only until the
 * picture is there. */
bool alwaysNamed(int type)
{
	return type == 0 || type == 4;
}

app_assist::WUiTimerWeakPtr *pictureTimerOf(ListItemRecord *record)
{
	// Created on first use. The handle holds only a weak pointer, so it does not keep the timer
	// alive, and the cast relies on nothing else being stored in this list's handles.
	if (!record->handle)
		record->handle = std::make_shared<app_assist::WUiTimerWeakPtr>();
	return static_cast<app_assist::WUiTimerWeakPtr *>(record->handle.get());
}

} // namespace

TnWorkOutList::TnWorkOutList(int workoutType) : m_workoutType(workoutType) {}

TnWorkOutList::~TnWorkOutList()
{
	TN_LOGI("");
}

void TnWorkOutList::onCreated()
{
	setHomogeneous(true);
}

bool TnWorkOutList::append()
{
	// Before the base call, so that the title row comes above the entries.
	__appendTitle();
	return Contents::List::append();
}

void TnWorkOutList::setItemClass()
{
	// The callbacks pass through void pointers, so the compiler cannot check that their signatures
	// match the kind they are registered for.
	setItemCallback(Contents::LIST_CB_TEXT_GET, (void *)__itemTextGetCb);
	setItemCallback(Contents::LIST_CB_CONTENT_GET, (void *)__itemContentGetCb);
	setItemStyle(alwaysNamed(m_workoutType) ? "new.circle.workout/1text.1icon" : "circle.workout/1text.1icon", nullptr,
		     nullptr, true);
}

int TnWorkOutList::pictureSize(int workoutType)
{
	// Splits the types by the same test as the style in setItemClass, so that picture and tile
	// change together: 0 and 4 give 156, 1 to 3 give 199.
	return alwaysNamed(workoutType) ? 156 : 199;
}

void TnWorkOutList::__appendTitle()
{
	// Further pages go into the same genlist, where a second title would land between the entries.
	if (curPageIndex > 0) {
		TN_LOGI("don't need to create again");
		return;
	}
	if (!genlist)
		return;
	Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
	itc->item_style = "title";
	itc->func.del = __onTitleDelCb;
	Elm_Object_Item *title = elm_genlist_item_append(genlist, itc, nullptr, nullptr, ELM_GENLIST_ITEM_NONE, nullptr, nullptr);
	// Display-only is also the mark by which onItemUnrealized and the thumbnail update skip this
	// row, which carries no record.
	if (title)
		elm_genlist_item_select_mode_set(title, ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY);
	// Items hold their own reference to the class, so it stays valid until the title row is
	// deleted.
	elm_genlist_item_class_free(itc);
}

void TnWorkOutList::__onTitleDelCb(void *, Evas_Object *obj)
{
	if (!Contents::List::getInstance(obj))
		TN_LOGE("INVALID PARAM RETURN");
}

void TnWorkOutList::onItemUnrealized(Elm_Object_Item *item)
{
	if (elm_genlist_item_select_mode_get(item) == ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY)
		return;
	ListItemRecord *record = item ? static_cast<ListItemRecord *>(elm_object_item_data_get(item)) : nullptr;
	if (!record) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Tested first because pictureTimerOf would otherwise create a handle for a tile that never
	// needed a timer.
	if (record->handle)
		app_assist::WUiTimer::destroy(*pictureTimerOf(record));
}

char *TnWorkOutList::__itemTextGetCb(void *data, Evas_Object *obj, const char *part)
{
	ListItemRecord *record = itemRecordOf(data);
	TnWorkOutList *self = record ? modelOf<TnWorkOutList>(obj) : nullptr;
	if (!self)
		return nullptr;
	if (strcmp(part, "elm.text") != 0)
		return nullptr;
	// For types 1 to 3 the name gives way to the stored picture, so a new picture requires the
	// text to be refreshed as well.
	if (!alwaysNamed(self->m_workoutType) && pictureStored(record->item))
		return nullptr;
	return titleMarkup(record->item);
}

Evas_Object *TnWorkOutList::__itemContentGetCb(void *data, Evas_Object *obj, const char *part)
{
	if (strcmp(part, "elm.swallow.icon") != 0)
		return nullptr;
	if (!obj) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	ListItemRecord *record = itemRecordOf(data);
	TnWorkOutList *self = record ? modelOf<TnWorkOutList>(obj) : nullptr;
	if (!self)
		return nullptr;
	int size = Utils::scaledSize(pictureSize(self->m_workoutType));
	std::string path = browseIconPath(record->item);
	Evas_Object *image = nullptr;
	if (!path.empty() && Utils::isFileExist(path.c_str())) {
		image = Utils::createTransparentImage(obj, path.c_str(), size, size);
	} else {
		char *theme = Utils::appResourceManagerGetPath("edje/tunelox.edj");
		image = Utils::createImage(obj, theme, size, size, "list/Default_Album_Art.png");
		free(theme);
		app_assist::WUiTimerWeakPtr *timer = pictureTimerOf(record);
		// The content can be asked for again while a timer is pending; this keeps it to one timer
		// per record.
		if (timer->expired()) {
			// The timer captures the raw item pointer, so the item must live until the timer has
			// fired or onItemUnrealized has destroyed it.
			ItemInfo *item = record->item;
			*timer = app_assist::WUiTimer::addTimer(
				kPictureDelay,
				[item](void *) -> Eina_Bool {
					if (!item) {
						TN_LOGE("INVALID PARM RETURN FALSE");
						return EINA_FALSE;
					}
					std::string id = imageIdOf(item);
					// Checked again because the picture may have been stored during the delay.
					// Returning EINA_FALSE then ends the timer after this one run.
					if (!pictureStored(item) && !id.empty())
						TnPlayCore::getInstance()->requestThumbnail(browseIconPath(item).c_str(), id.c_str());
					return EINA_FALSE;
				},
				nullptr);
		}
	}
	if (image) {
		// Equal minimum and maximum hints pin the tile to a square, whatever the image's own
		// dimensions.
		evas_object_size_hint_min_set(image, size, size);
		evas_object_size_hint_max_set(image, size, size);
	}
	return image;
}

void TnWorkOutList::__updateRealizedItemsByThumbnail(const char *imageId)
{
	if (!imageId) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// The caller owns this list but not the items in it. Without a genlist it is null, so the loop
	// does not run.
	Eina_List *realized = genlist ? elm_genlist_realized_items_get(genlist) : nullptr;
	Eina_List *l;
	void *data;
	EINA_LIST_FOREACH(realized, l, data) {
		Elm_Object_Item *it = static_cast<Elm_Object_Item *>(data);
		if (it == loadingItem || elm_genlist_item_select_mode_get(it) == ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY)
			continue;
		ListItemRecord *record = static_cast<ListItemRecord *>(elm_object_item_data_get(it));
		// The loop goes on after a match, since several tiles may show the same image id.
		if (!record || !record->item || imageIdOf(record->item) != imageId)
			continue;
		TN_LOGI("thumbnail_id = %s", imageId);
		elm_genlist_item_fields_update(it, "elm.swallow.icon", ELM_GENLIST_ITEM_FIELD_CONTENT);
		elm_genlist_item_fields_update(it, "elm.text", ELM_GENLIST_ITEM_FIELD_TEXT);
	}
	eina_list_free(realized);
}

void TnWorkOutList::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case EVENT_ITEMLIST_UPDATED: {
		TN_LOGI("EVENT_ITEMLIST_UPDATED");
		const char *eventUri = static_cast<const char *>(msg.getData());
		/* Only its own pages: a list pushed over the grid asks for its
		 * own page and hears of it the same way. */
		if (!eventUri || !uri || strcmp(eventUri, uri) != 0) {
			TN_LOGW("uri not match and return");
			break;
		}
		TN_LOGI("update page: %d", curPageIndex);
		// The first page, index 0, is not updated from here.
		if (curPageIndex > 0)
			updatePage();
		break;
	}
	case TN_EVENT_IMAGE_RECEIVED:
		__updateRealizedItemsByThumbnail(static_cast<const char *>(msg.getData()));
		break;
	default:
		break;
	}
}
