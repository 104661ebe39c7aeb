/* The home menu: the logo, the root list's entries with their icons, and
 * the fixed search and settings entries. */
#include "HomeList.h"

#include "TnAppEvent.h"
#include "TnLog.h"
#include "TnPlayCore.h"

#include <EventDispatcher.h>
#include <ItemCore.h>
#include <ListItemInfo.h>
#include <tn-library-path-helper.h>
#include <tqc-client-state.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>

namespace {

// append stores the list object on the genlist under this key, and the text and content callbacks
// give null for a genlist that lacks it.
const char *const kInstanceKey = "__@WHomeListInstance";
const char *const kThemeFile = "edje/tunelox.edj";

enum EntryKind {
	KIND_ENTRY = 0,
	KIND_RECENTLY_PLAYED = 1,
	KIND_LIBRARY = 2,
	KIND_NO_IMAGE = 3,
	KIND_SEARCH = 4,
	KIND_SETTINGS = 5,
};

/* The entry kind lives in the record's owner word. */
int kindOf(Contents::ListItemRecord *record)
{
	return (int)(intptr_t)record->owner;
}

// Puts the number itself into a pointer-typed field, so owner must not be dereferenced for records
// of this list.
void setKind(Contents::ListItemRecord *record, int kind)
{
	record->owner = reinterpret_cast<Evas_Object *>((intptr_t)kind);
}

// KIND_ENTRY falls to the default and gets null, while KIND_NO_IMAGE gets the browse icon. That is
// why code that gives up on an entry's image changes its kind too.
const char *defaultIcon(int kind)
{
	switch (kind) {
	case KIND_RECENTLY_PLAYED:
		return "Home Icons/KT4_Recently_Played_Icon_VrelT4.png";
	case KIND_LIBRARY:
		return "Home Icons/KT4_Library_Icon.png";
	case KIND_NO_IMAGE:
		return "Home Icons/KT4_Browse_Icon.png";
	case KIND_SEARCH:
		return "search/Search-Icon.png";
	case KIND_SETTINGS:
		return "Home Icons/KT4_Setings_Icon.png";
	default:
		return nullptr;
	}
}

// getUrl hands over a text that is freed here; an item without a URL counts as not matching.
bool urlHas(Contents::ItemInfo *item, const char *part)
{
	char *url = nullptr;
	item->getUrl(&url);
	bool has = url && strstr(url, part);
	free(url);
	return has;
}

// Content callback of the logo row. Equal minimum and maximum hints pin the image at 149x44
// whatever the layout offers.
Evas_Object *logoGet(void *, Evas_Object *obj, const char *part)
{
	if (!part || strcmp(part, "elm.icon") != 0)
		return nullptr;
	char *file = Contents::Utils::appResourceManagerGetPath(kThemeFile);
	Evas_Object *logo = Contents::Utils::createImage(obj, file, 149, 44, "list/Tunelox_Logo_RGB_White.png");
	free(file);
	if (logo) {
		evas_object_size_hint_min_set(logo, 149, 44);
		evas_object_size_hint_max_set(logo, 149, 44);
	}
	return logo;
}

} // namespace

HomeList::HomeList()
{
	disableLoadNextPage = true;
}

HomeList::~HomeList() {}

bool HomeList::load(std::function<void()> callback)
{
	TN_LOGW("HomeList load start");
	return loadFirstPage(std::move(callback));
}

// Gives false at once; the load function passed in is neither called nor kept.
bool HomeList::useCachedList(std::function<void()>)
{
	return false;
}

// The item class has to exist before append, since both append helpers give up while itemClasses
// is empty. The callback runs last, after the rows are added.
void HomeList::onLoadFinished()
{
	setItemClass();
	append();
	if (loadedCallback)
		loadedCallback();
}

// Rebuilds the rows from the page now held for the uri. No item class is made here, so append
// relies on one from an earlier setItemClass.
bool HomeList::updatePage()
{
	TN_LOGI("");
	clear();
	/* The fixed entries went with their rows: new ones follow. */
	__clearItemList();
	return append();
}

// Old classes are dropped first so that the one made here lands at index 0, the index both append
// helpers use.
void HomeList::setItemClass()
{
	if (!itemClasses.empty())
		clearGenItemClass();
	setItemCallback(Contents::LIST_CB_TEXT_GET, (void *)__onTextGetCb);
	setItemCallback(Contents::LIST_CB_CONTENT_GET, (void *)__onContentGetCb);
	setItemCallback(Contents::LIST_CB_ITEM_DEL, (void *)__itemDelCb);
	setItemStyle("home/1text.1icon", nullptr, nullptr, true);
}

// Without a genlist this adds nothing and still reports true.
bool HomeList::append()
{
	itemCounts.clear();
	if (!genlist)
		return true;
	// Has to come before the first entry is appended: the callbacks that draw entries look for
	// this key and leave the row blank without it.
	evas_object_data_set(genlist, kInstanceKey, this);

	appendFixedItem("tunelox_title_bottom_line", nullptr, logoGet, nullptr, nullptr);

	// The page's item count becomes the first index of the fixed entries. A page of 6 outside
	// companion mode gives 6 + 2 = 8; the logo and the bottom margin are not counted.
	int dynamicCount = __appendDynamicItem();
	int staticCount = __appendStaticItem(dynamicCount);
	setItemCount(dynamicCount + staticCount);
	setListSize(dynamicCount + staticCount);
	appendBottomMaginItem();
	return true;
}

int HomeList::__appendDynamicItem()
{
	std::shared_ptr<Contents::ListItemInfo> page = ItemCore::getInstance()->holdListItem(uri);
	if (!page) {
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return 0;
	}
	TN_LOGI("*listitem=%p, size=%d", (void *)page.get(), page->getItemCount());
	if (itemClasses.empty()) {
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return 0;
	}
	int appended = 0;
	for (int i = 0; i < page->getItemCount(); i++) {
		Contents::ItemInfo *item = page->getItem(i);
		// Radio entries get no row and use up no index: with radio as the second of three items,
		// the other two get indexes 0 and 1.
		if (!item || urlHas(item, "browse/radio"))
			continue;
		Contents::ListItemRecord *record = new Contents::ListItemRecord();
		record->item = item;
		// The item pointer comes from the page, so the record shares ownership of the page to keep
		// the item alive as long as the row needs it.
		record->page = page;
		record->index = appended++;
		setKind(record, urlHas(item, "norvale-recently-played") ? KIND_RECENTLY_PLAYED : KIND_ENTRY);
		record->genlistItem = elm_genlist_item_append(genlist, itemClasses[0], record, nullptr,
							      ELM_GENLIST_ITEM_NONE, itemSelectCb, record);
		// With no row made, no delete callback will come for the record, so it is freed here.
		if (!record->genlistItem)
			delete record;
	}
	return page->getItemCount();
}

int HomeList::__appendStaticItem(int firstIndex)
{
	if (itemClasses.empty()) {
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", 0);
		return 0;
	}
	struct Fixed {
		const char *title;
		int kind;
	};
	const Fixed all[] = {{"IDS_TN_SEARCH", KIND_SEARCH}, {"IDS_TN_SETTING", KIND_SETTINGS}};
	/* A companion watch searches on the phone. */
	bool companion = tn_client_get_mode() == TN_CLIENT_MODE_COMPANION;
	int added = 0;
	// With firstIndex 6, search gets 6 and settings 7; in companion mode search is skipped and
	// settings gets 6.
	for (const Fixed &f : all) {
		if (companion && f.kind == KIND_SEARCH)
			continue;
		Contents::ItemInfo *item = new Contents::ItemInfo();
		item->setTitle(f.title);
		// No page holds this item, so the list keeps it in ownedItems, where updatePage's clean-up
		// accounts for it.
		ownedItems.push_back(item);
		Contents::ListItemRecord *record = new Contents::ListItemRecord();
		record->item = item;
		record->index = firstIndex + added;
		setKind(record, f.kind);
		record->genlistItem = elm_genlist_item_append(genlist, itemClasses[0], record, nullptr,
							      ELM_GENLIST_ITEM_NONE, itemSelectCb, record);
		if (!record->genlistItem)
			delete record;
		added++;
	}
	return added;
}

// The part name is not checked, so each text part of the row shows the same title.
char *HomeList::__onTextGetCb(void *data, Evas_Object *obj, const char *)
{
	Contents::ListItemRecord *record = static_cast<Contents::ListItemRecord *>(data);
	if (!obj || !evas_object_data_get(obj, kInstanceKey) || !record) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (!record->item)
		return nullptr;
	return titleMarkup(record->item);
}

Evas_Object *HomeList::__onContentGetCb(void *data, Evas_Object *obj, const char *part)
{
	Contents::ListItemRecord *record = static_cast<Contents::ListItemRecord *>(data);
	if (!obj || !evas_object_data_get(obj, kInstanceKey) || !record || !record->item) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (!part || strcmp(part, "elm.icon") != 0)
		return nullptr;
	int size = Contents::Utils::scaledSize(66);
	// In companion mode a plain entry loses its image URL before the URL is read below, so it
	// shows the browse icon and asks for no thumbnail. The new kind also keeps this branch from
	// running again on the next redraw; recently played and the fixed entries are not touched.
	if (tn_client_get_mode() == TN_CLIENT_MODE_COMPANION && kindOf(record) == KIND_ENTRY) {
		record->item->setImageUrl(nullptr);
		setKind(record, KIND_NO_IMAGE);
	}
	char *imageId = nullptr;
	record->item->getImageUrl(&imageId);
	char *path = imageId ? tn_lib_path_get_root_img_path(imageId) : nullptr;

	Evas_Object *icon = nullptr;
	// An image already on disk is shown directly. Otherwise the kind's default icon stands in and
	// the thumbnail is requested; when TN_EVENT_IMAGE_RECEIVED brings this image id, the icon is
	// redrawn and this check runs again.
	if (path && Contents::Utils::isFileExist(path)) {
		icon = Contents::Utils::createTransparentImage(obj, path, size, size);
	} else {
		char *file = Contents::Utils::appResourceManagerGetPath(kThemeFile);
		icon = Contents::Utils::createImage(obj, file, size, size, defaultIcon(kindOf(record)));
		free(file);
		if (path && imageId)
			TnPlayCore::getInstance()->requestThumbnail(path, imageId);
	}
	if (icon) {
		evas_object_size_hint_min_set(icon, size, size);
		evas_object_size_hint_max_set(icon, size, size);
	}
	free(path);
	free(imageId);
	return icon;
}

// Redraws the icon of each realized row that shows imageId. Rows that are not realized need
// nothing, as they ask for their content when they scroll into view.
void HomeList::__updateRealizedItemsByThumbnail(const char *imageId, bool success)
{
	if (!imageId || !genlist) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	Eina_List *realized = elm_genlist_realized_items_get(genlist);
	void *data;
	// The caller owns the returned list, and this macro frees each node as it advances, so
	// continue is fine inside the body and nothing is left to free afterwards.
	EINA_LIST_FREE(realized, data)
	{
		Elm_Object_Item *item = static_cast<Elm_Object_Item *>(data);
		// Display-only rows are passed over before their data is cast to a record.
		if (elm_genlist_item_select_mode_get(item) == ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY)
			continue;
		Contents::ListItemRecord *record = static_cast<Contents::ListItemRecord *>(elm_object_item_data_get(item));
		if (!record || !record->item || record->loading)
			continue;
		char *id = nullptr;
		record->item->getImageUrl(&id);
		bool same = id && strcmp(id, imageId) == 0;
		free(id);
		if (!same)
			continue;
		TN_LOGI("thumbnail_id = %s, success = %d", imageId, success);
		// Clearing the URL and changing the kind must precede the redraw. Otherwise the content
		// callback would find the same id, miss the file and request the failed thumbnail again.
		if (!success) {
			record->item->setImageUrl(nullptr);
			setKind(record, KIND_NO_IMAGE);
		}
		elm_genlist_item_fields_update(item, "elm.icon", ELM_GENLIST_ITEM_FIELD_CONTENT);
	}
}

void HomeList::__updateRealizedItems()
{
	updateRealizedItems("elm.text", ELM_GENLIST_ITEM_FIELD_TEXT);
	updateRealizedItems("elm.swallow.icon", ELM_GENLIST_ITEM_FIELD_CONTENT);
}

void HomeList::__realizedCb(void *, Evas_Object *, void *eventInfo)
{
	Elm_Object_Item *item = static_cast<Elm_Object_Item *>(eventInfo);
	TN_LOGI("%d index", item ? elm_genlist_item_index_get(item) : -1);
}

void HomeList::__getRootImage(int kind, char **path, char **imageId)
{
	if (path)
		*path = nullptr;
	if (imageId)
		*imageId = nullptr;
	const char *idPart = kind == KIND_LIBRARY ? "your_music" : kind == KIND_NO_IMAGE ? "browse/browse" : nullptr;
	if (!idPart || !path || !imageId)
		return;
	char *key = tn_lib_path_get_root_list(0, 20);
	Contents::ItemInfo *item = ItemCore::getInstance()->getItemById(key, idPart);
	free(key);
	if (!item)
		return;
	item->getImageUrl(imageId);
	if (*imageId)
		*path = tn_lib_path_get_root_img_path(*imageId);
}

void HomeList::onCreated()
{
	EventDispatcher::getInstance()->attach(this);
}

// Detaches before the base class tears down, so no event arrives for a list that is partly gone.
void HomeList::onDestroy()
{
	TN_LOGI("");
	EventDispatcher::getInstance()->detach(this);
	Contents::List::onDestroy();
}

void HomeList::onEvent(EventMessage msg)
{
	int id = msg.getId();
	TN_LOGI("type = %d", id);
	switch (id) {
	case EVENT_ROOTLIST_UPDATED: {
		const char *eventUri = static_cast<const char *>(msg.getData());
		bool same = eventUri && uri && strcmp(eventUri, uri) == 0;
		// A foreign URI is ignored only while curPageIndex is 0. Once it has moved on, a root list
		// update for any URI, or with none, refreshes the menu.
		if (!same && curPageIndex == 0) {
			TN_LOGI("EVENT_ROOTLIST_UPDATED : uri not match and return");
			return;
		}
		TN_LOGI("EVENT_ROOTLIST_UPDATED pageIndex : %d, size : %d", curPageIndex, listSize);
		// An empty list still at page 0 has not been filled yet, so it takes the full path that
		// makes the item class and runs the loaded callback. After that only the rows are rebuilt.
		if (listSize == 0 && curPageIndex == 0)
			onLoadFinished();
		else
			updatePage();
		break;
	}
	case TN_EVENT_IMAGE_RECEIVED:
		TN_LOGI("update icon");
		__updateRealizedItemsByThumbnail(static_cast<const char *>(msg.getData()), true);
		break;
	case TN_EVENT_THUMBNAIL_FAILED:
		TN_LOGW("update icon to default");
		__updateRealizedItemsByThumbnail(static_cast<const char *>(msg.getData()), false);
		break;
	// The null part with all field types redraws the realized rows completely, not just one text
	// or icon.
	case TN_EVENT_OFFLINE_STATUS_CHANGED:
		updateRealizedItems(nullptr, ELM_GENLIST_ITEM_FIELD_ALL);
		break;
	default:
		break;
	}
}
