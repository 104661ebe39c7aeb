/* The paged list base: identity, item classes, paging through the list
 * cache, decorations and the selection modes. */
#include "List.h"

#include "ListLoader.h"
#include "TnLog.h"

#include <ItemCore.h>
#include <ListItemInfo.h>
#include <SelectAllItem.h>
#include <tqc-client-state.h>
#include <tunelox-feature.h>
#include <ui_extension_public.h>

#include <stdlib.h>
#include <string.h>

namespace Contents {

namespace {

// Object data key under which __createGenlist() stores the List pointer on its genlist;
// getInstance() reads it back.
const char *const kInstanceKey = "__@ListInstance";
// Holds the hidden group radio on the genlist. Its presence is what tells __createRadioGroup()
// that the group already exists.
const char *const kRadioGroupKey = "listRadioGroup";

} // namespace

List::List()
{
	TN_LOGI("");
}

// Frees only the URI copy. The item classes, filter, loader, timer and rotary handle are released
// in onDestroy(), which is not called from here.
List::~List()
{
	TN_LOGI("");
	textGetCb = nullptr;
	contentGetCb = nullptr;
	itemDelCb = nullptr;
	itemSelectCb = nullptr;
	genlist = nullptr;
	free(uri);
	uri = nullptr;
	TN_LOGI("done");
}

// ---- identity

void List::setFilter(ItemFilter *newFilter)
{
	// The list builds its own filter from the three fields and does not keep the caller's object.
	// Null drops the filter, and the cache and load requests then use list type 0.
	TN_LOGI("mFilter=%p", (void *)newFilter);
	free(filter);
	filter = newFilter ? Utils::createItemFilter(newFilter->listType, newFilter->startIndex, newFilter->itemCount)
			   : nullptr;
}

// Null is ignored and keeps the present URI; it does not clear it. The copy is made before the old
// string is freed, so text may point at the current uri.
void List::setUri(const char *text)
{
	if (!text) {
		TN_LOGI("input param NULL. not set uri");
		return;
	}
	char *copy = strdup(text);
	free(uri);
	uri = copy;
}

void List::setLink(const char *text)
{
	link = text ? text : "";
}

// A link that is not empty wins over the URI. The result can be null, and it points into the
// list's own storage, so it lasts only until the next setLink() or setUri(). The cache and load
// requests below use uri directly, not this value.
const char *List::getEffectiveUri() const
{
	return link.empty() ? uri : link.c_str();
}

// The number of page entries already handled by append(), which takes it as the index to go on
// from. Fixed rows such as the bottom margin are not counted.
int List::getListSize()
{
	TN_LOGI("getListSize : %d", listSize);
	return listSize;
}

// Moves the point where the next append() starts: with 20 set and 45 entries in the page, it goes
// on with entry 20. clear() leaves this value alone.
void List::setListSize(int size)
{
	listSize = size;
}

// Works only with the genlist made by __createGenlist(); an object without the key gives null.
List *List::getInstance(Evas_Object *obj)
{
	return obj ? static_cast<List *>(evas_object_data_get(obj, kInstanceKey)) : nullptr;
}

// The data must be a ListItemRecord or null, because the cast cannot check it. A record without an
// item, such as that of the loading row, also gives null.
ListItemRecord *List::itemRecordOf(void *data)
{
	ListItemRecord *record = static_cast<ListItemRecord *>(data);
	if (!record) {
		TN_LOGE("itemData is null");
		return nullptr;
	}
	if (!record->item) {
		TN_LOGE("pMediaInfo is null");
		return nullptr;
	}
	return record;
}

// Visits the rows after head, which is not visited itself, until visit returns false, the bottom
// margin is reached or a row has no usable record.
void List::forEachEntryBelow(Elm_Object_Item *head,
			     const std::function<bool(Elm_Object_Item *, ItemInfo *)> &visit)
{
	for (Elm_Object_Item *it = elm_genlist_item_next_get(head); it; it = elm_genlist_item_next_get(it)) {
		// Tested before the row's data is read, because the margin row carries its height there
		// and not a record.
		if (it == bottomMarginItem)
			break;
		ListItemRecord *record = static_cast<ListItemRecord *>(elm_object_item_data_get(it));
		// The loading row has no item; without this test it would end the walk at the check below.
		if (record && record->loading)
			continue;
		if (!record || !record->item) {
			TN_LOGE("INVALID PARAM RETURN");
			break;
		}
		if (!visit(it, record->item))
			break;
	}
}

void List::__logNoModel()
{
	TN_LOGE("INVALID PARM RETURN NULL");
}

void List::setHomogeneous(bool value)
{
	homogeneous = value;
	if (genlist)
		elm_genlist_homogeneous_set(genlist, value);
}

// ---- item classes and callbacks

void List::setItemCallback(int kind, void *callback)
{
	// The kind alone decides the cast, so the callback must have the matching signature. The text,
	// content and delete callbacks are read when an item class is built, so they must be set
	// before setItemStyle(). LIST_CB_REALIZED is only stored here; addRealizedCb() registers it.
	switch (kind) {
	case LIST_CB_TEXT_GET:
		textGetCb = reinterpret_cast<Elm_Gen_Item_Text_Get_Cb>(callback);
		break;
	case LIST_CB_CONTENT_GET:
		contentGetCb = reinterpret_cast<Elm_Gen_Item_Content_Get_Cb>(callback);
		break;
	case LIST_CB_ITEM_DEL:
		itemDelCb = reinterpret_cast<Elm_Gen_Item_Del_Cb>(callback);
		break;
	case LIST_CB_ITEM_SELECT:
		itemSelectCb = reinterpret_cast<Evas_Smart_Cb>(callback);
		break;
	case LIST_CB_REALIZED:
		realizedCb = reinterpret_cast<Evas_Smart_Cb>(callback);
		break;
	case LIST_CB_CHECK_CHANGED:
		checkChangedCb = reinterpret_cast<Evas_Smart_Cb>(callback);
		break;
	case LIST_CB_SELECT_ALL_CHANGED:
		selectAllChangedCb = reinterpret_cast<Evas_Smart_Cb>(callback);
		break;
	default:
		break;
	}
}

// Callbacks passed in win over the ones stored by setItemCallback(). A stored delete callback
// replaces __itemDelCb and with it takes over freeing the record.
bool List::setItemStyle(const char *style, Elm_Gen_Item_Text_Get_Cb textGet, Elm_Gen_Item_Content_Get_Cb contentGet,
			bool withLoading)
{
	if (!style) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// The class points at this stored string and has no copy of it, so the classes must go before
	// styles is cleared, as update() and onDestroy() do.
	styles.push_back(style);
	Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
	itc->item_style = styles.back().c_str();
	itc->func.text_get = textGet ? textGet : textGetCb;
	itc->func.content_get = contentGet ? contentGet : contentGetCb;
	itc->func.del = itemDelCb ? itemDelCb : __itemDelCb;
	itemClasses.push_back(itc);
	// The loading class lands right behind its row class. __appendProgress() takes itemClasses[1],
	// so the first style set is the one that must ask for loading.
	if (withLoading) {
		Elm_Genlist_Item_Class *loading = elm_genlist_item_class_new();
		loading->item_style = "tunelox/loading";
		loading->func.content_get = __loadingContentGetCb;
		loading->func.del = __itemDelCb;
		itemClasses.push_back(loading);
	}
	return true;
}

// There is one update class at a time, kept apart from itemClasses. append() picks it over the
// normal class only when the offline feature is on and isItemNeedUpdateClass() accepts the item.
Elm_Genlist_Item_Class *List::setItemUpdateStyle(const char *style, Elm_Gen_Item_Text_Get_Cb textGet,
						 Elm_Gen_Item_Content_Get_Cb contentGet)
{
	if (!style) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (updateClass)
		elm_genlist_item_class_free(updateClass);
	updateStyle = style;
	updateClass = elm_genlist_item_class_new();
	updateClass->item_style = updateStyle.c_str();
	updateClass->func.text_get = textGet ? textGet : textGetCb;
	updateClass->func.content_get = contentGet ? contentGet : contentGetCb;
	updateClass->func.del = itemDelCb ? itemDelCb : __itemDelCb;
	return updateClass;
}

void List::setItemCount(int count)
{
	TN_LOGI("count = %d", count);
	itemCounts.push_back(count);
}

// Flags pair up with itemClasses by position: flag 0 covers the rows of class 0. A class without a
// flag keeps selectable rows.
void List::setItemDisplayOnly(bool value)
{
	displayOnly.push_back(value);
}

// updateClass is not part of this vector and stays valid; only setItemUpdateStyle() and
// onDestroy() free it.
void List::clearGenItemClass()
{
	if (itemClasses.empty()) {
		TN_LOGW("mVecGenlistItemC is empty");
		return;
	}
	for (Elm_Genlist_Item_Class *itc : itemClasses)
		elm_genlist_item_class_free(itc);
	itemClasses.clear();
}

// True only when the row's class was changed to itc. False also covers a row that already has itc,
// so it does not by itself mean a failure.
bool List::switchItemClass(Elm_Object_Item *item, Elm_Genlist_Item_Class *itc)
{
	Elm_Genlist_Item_Class *old =
		item ? const_cast<Elm_Genlist_Item_Class *>(elm_genlist_item_item_class_get(item)) : nullptr;
	if (!old || !itc || old == itc)
		return false;
	/* The genlist moves the item's class reference from old to itc: one
	 * more move here would free a class under its other items. */
	elm_genlist_item_item_class_update(item, itc);
	return elm_genlist_item_item_class_get(item) == itc;
}

void List::unselectItem(void *, Evas_Object *, void *eventInfo)
{
	Elm_Object_Item *item = static_cast<Elm_Object_Item *>(eventInfo);
	if (item)
		elm_genlist_item_selected_set(item, EINA_FALSE);
}

// Reaches only the rows that have a view at this moment. A null part refreshes the whole row, and
// fieldType is then not used.
void List::updateRealizedItems(const char *part, Elm_Genlist_Item_Field_Type fieldType)
{
	if (!genlist)
		return;
	// The returned list belongs to the caller; EINA_LIST_FREE releases its nodes while walking it,
	// but not the rows.
	Eina_List *realized = elm_genlist_realized_items_get(genlist);
	void *data;
	EINA_LIST_FREE(realized, data)
	{
		Elm_Object_Item *item = static_cast<Elm_Object_Item *>(data);
		TN_LOGI("update: pItem=%p", (void *)item);
		if (part)
			elm_genlist_item_fields_update(item, part, fieldType);
		else
			elm_genlist_item_update(item);
	}
}

void List::__updateRealizedItems()
{
	updateRealizedItems(nullptr, ELM_GENLIST_ITEM_FIELD_ALL);
}

// Needs the genlist to exist, and is to be called once for it: only the last pair of callbacks is
// remembered for removal in onDestroy(), and an earlier pair is not unregistered here. Each
// callback hears both finger drags and scroll animations.
void List::setScrollCallback(Evas_Smart_Cb startCb, Evas_Smart_Cb stopCb, void *data)
{
	if (!genlist) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	if (startCb) {
		evas_object_smart_callback_add(genlist, "scroll,drag,start", startCb, data);
		evas_object_smart_callback_add(genlist, "scroll,anim,start", startCb, data);
	}
	if (stopCb) {
		evas_object_smart_callback_add(genlist, "scroll,drag,stop", stopCb, data);
		evas_object_smart_callback_add(genlist, "scroll,anim,stop", stopCb, data);
	}
	scrollStartCb = startCb;
	scrollStopCb = stopCb;
	scrollData = data;
}

void List::addRealizedCb(Evas_Smart_Cb callback, void *data)
{
	if (!genlist)
		return;
	// Comes before realizedCb and realizedData change, because removal matches on the old function
	// and data. It also keeps one callback from being registered twice.
	delRealizedCb();
	if (callback)
		realizedCb = callback;
	if (realizedCb) {
		realizedData = data;
		evas_object_smart_callback_add(genlist, "realized", realizedCb, data);
	}
}

// Keeps realizedCb itself, so that addRealizedCb() with a null callback can register the same
// function again.
void List::delRealizedCb()
{
	if (genlist && realizedCb)
		evas_object_smart_callback_del_full(genlist, "realized", realizedCb, realizedData);
}

// ---- virtual operations

bool List::load(std::function<void()>)
{
	// The base has nothing to load and reports success without calling the function it was given.
	return true;
}

bool List::update()
{
	// Rows go first, then their classes, then the strings the classes point at. Afterwards no item
	// class is left, so setItemStyle() has to run again before append() can add entry rows.
	TN_LOGI("");
	clear();
	clearGenItemClass();
	styles.clear();
	displayOnly.clear();
	itemCounts.clear();
	if (loaderEnabled && loader) {
		loader->setFilter(filter);
		loader->reload();
	}
	return true;
}

// Outside check mode, or without a genlist, the output list is left as it was, not emptied. The
// marks come from the records, so rows scrolled out of view are included. The items stay owned
// elsewhere and must not be deleted by the caller.
void List::getSelectedList(std::list<ItemInfo *> *out)
{
	if (!out || mode != LIST_MODE_CHECK || !genlist)
		return;
	out->clear();
	for (Elm_Object_Item *it = elm_genlist_first_item_get(genlist); it; it = elm_genlist_item_next_get(it)) {
		ListItemRecord *record = pageRecordOf(it);
		if (record && record->checked && record->item)
			out->push_back(record->item);
	}
}

// Adds rows only for the entries of the held page that lie beyond listSize, so it serves the first
// page and later ones alike. False means there is no genlist or no page is held for the URI.
bool List::append()
{
	TN_LOGI("mVecGenlistItemC.size = %d", (int)itemClasses.size());
	if (!genlist) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	if (mode == LIST_MODE_CHECK && !selectAllItem)
		__createSelectAll();
	else if (mode == LIST_MODE_RADIO)
		__createRadioGroup();

	// The margin must stay the last row, so it is taken out before the new rows are added and made
	// again at the end.
	if (bottomMarginItem) {
		elm_object_item_del(bottomMarginItem);
		bottomMarginItem = nullptr;
	}
	// Read before listSize is overwritten below: it is the index of the first entry without a row.
	int shown = getListSize();
	std::shared_ptr<ListItemInfo> page = ItemCore::getInstance()->holdListItem(uri);
	if (!page) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	TN_LOGI("*listitem=%p, size=%d", (void *)page.get(), page->getItemCount());
	// Whatever setItemCount() collected is replaced by a single count, so the loop below uses only
	// the first item class. With 20 entries shown and 45 in the page the count is 25, for entries
	// 20 to 44. A page that has not grown gives zero or less and adds no rows.
	itemCounts.clear();
	listSize = page->getItemCount();
	itemCounts.push_back(listSize - shown);

	bool offline = tn_feature_offline_enabled();
	int next = shown;
	for (size_t j = 0; j < itemCounts.size() && j < itemClasses.size(); j++) {
		TN_LOGI("j,count = %d,%d", (int)j, itemCounts[j]);
		for (int n = 0; n < itemCounts[j]; n++, next++) {
			ItemInfo *item = page->getItem(next);
			// A missing entry is skipped, but next still advances, so a record's index remains its
			// position in the page.
			if (!item)
				continue;
			ListItemRecord *record = new ListItemRecord();
			record->item = item;
			// The item is a bare pointer obtained from the page, so each record holds a share of
			// the page for as long as its row exists.
			record->page = page;
			record->index = next;
			record->checked = true;
			record->owner = genlist;
			Elm_Genlist_Item_Class *itc = itemClasses[j];
			if (offline && updateClass && isItemNeedUpdateClass(item))
				itc = updateClass;
			record->genlistItem = elm_genlist_item_append(genlist, itc, record, nullptr, ELM_GENLIST_ITEM_NONE,
								      itemSelectCb, record);
			// Without a row no delete callback will come for this record, so it is freed here.
			if (!record->genlistItem) {
				delete record;
				continue;
			}
			if (j < displayOnly.size() && displayOnly[j])
				elm_genlist_item_select_mode_set(record->genlistItem, ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY);
			onItemAppended(record->genlistItem);
		}
	}
	appendBottomMaginItem();
	return true;
}

void List::onLoadFinished() {}

// Takes the loading row out before the new entries are added, so that they follow directly on the
// old ones. The loading row's delete callback frees its record.
bool List::updatePage()
{
	if (loadingItem) {
		/* The genlist may keep a deleted item's content for reuse: stop
		 * the indicator, or it animates on unseen. */
		if (Evas_Object *bar = elm_object_item_part_content_get(loadingItem, "elm.icon"))
			Utils::stopPulse(bar);
		elm_object_item_del(loadingItem);
		loadingItem = nullptr;
	}
	if (bottomMarginItem) {
		elm_object_item_del(bottomMarginItem);
		bottomMarginItem = nullptr;
	}
	return append();
}

// Removes the rows only. The item classes, listSize and curPageIndex keep their values, so a
// caller starting over has to reset what it needs.
bool List::clear()
{
	if (genlist)
		elm_genlist_clear(genlist);
	/* The genlist's items are gone with their records. */
	loadingItem = nullptr;
	bottomMarginItem = nullptr;
	titleItem = nullptr;
	/* Its row owned it. */
	selectAllItem = nullptr;
	return true;
}

// A signal has an effect only on a row that has its view, so the slide is started each time the
// title row is realized.
void List::onItemRealized(Elm_Object_Item *item)
{
	if (item && item == titleItem)
		elm_object_item_signal_emit(item, "elm,action,title,slide,start", "elm");
}

void List::onItemUnrealized(Elm_Object_Item *) {}

void List::onItemAppended(Elm_Object_Item *) {}

// The page size used when a request or the held page gives no limit of at least 1.
int List::getPageLimit()
{
	return 20;
}

// True makes createListLoader() try the cache before it sends a request. The base ignores the
// function passed in.
bool List::useCachedList(std::function<void()>)
{
	return useCache;
}

bool List::isItemNeedUpdateClass(ItemInfo *)
{
	return false;
}

// ---- the view

Evas_Object *List::onCreateView(Evas_Object *parent, void *)
{
	TN_LOGI("");
	return __createGenlist(parent);
}

void List::onCreated() {}

Evas_Object *List::__createGenlist(Evas_Object *parent)
{
	if (!parent) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	genlist = elm_genlist_add(parent);
	Evas_Object *circle = genlist;
	if (circleSurface)
		circle = eext_circle_object_genlist_add(genlist, circleSurface);
	elm_genlist_mode_set(genlist, ELM_LIST_COMPRESS);
	elm_genlist_homogeneous_set(genlist, homogeneous);
	uxt_genlist_set_extension_enabled(genlist, EINA_TRUE);
	eext_circle_object_genlist_scroller_policy_set(circle, ELM_SCROLLER_POLICY_OFF, ELM_SCROLLER_POLICY_AUTO);
	evas_object_data_set(genlist, kInstanceKey, this);
	evas_object_size_hint_weight_set(genlist, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(genlist, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(genlist);

	/* The program's own classes: the same everywhere, so set once for
	 * the process. */
	edje_color_class_set("C_GREEN", 30, 215, 96, 255, 0, 0, 0, 0, 0, 0, 0, 0);
	edje_color_class_set("E_GREEN", 29, 167, 77, 96, 0, 0, 0, 0, 0, 0, 0, 0);
	uxt_theme_object_replace_color(genlist, "B071", "C_GREEN");
	uxt_theme_object_replace_color(genlist, "B018E", "E_GREEN");

	// Read once, when the view is made: setting the flag later still stops paging, because
	// __edgeBottomCb() tests it again, but clearing it later brings no edge handlers.
	if (!disableLoadNextPage) {
		evas_object_smart_callback_add(genlist, "edge,top", __edgeTopCb, this);
		evas_object_smart_callback_add(genlist, "edge,bottom", __edgeBottomCb, this);
	}
	evas_object_smart_callback_add(genlist, "realized", __itemRealizedCb, this);
	evas_object_smart_callback_add(genlist, "unrealized", __itemUnrealizedCb, this);
	evas_object_smart_callback_add(genlist, "scroll,drag,start", __scrollDragStartCb, this);
	evas_object_smart_callback_add(genlist, "scroll,anim,stop", __scrollAnimStopCb, this);
	resetRotaryObject(genlist);
	return genlist;
}

// Releases what the view used, in an order that matters: handlers, rows, item classes, then the
// style strings. The genlist object itself is not deleted here; only the pointer to it is dropped.
void List::onDestroy()
{
	TN_LOGI("");
	if (genlist) {
		// Removed before the rows are cleared, so that onItemUnrealized() is not called in the
		// middle of the teardown.
		evas_object_smart_callback_del_full(genlist, "realized", __itemRealizedCb, this);
		evas_object_smart_callback_del_full(genlist, "unrealized", __itemUnrealizedCb, this);
		delRealizedCb();
		/* Clearing stops a scroll under way, and the screen that asked
		 * to hear of it may be gone already. */
		for (const char *event : {"scroll,drag,start", "scroll,anim,start"})
			evas_object_smart_callback_del_full(genlist, event, scrollStartCb, scrollData);
		for (const char *event : {"scroll,drag,stop", "scroll,anim,stop"})
			evas_object_smart_callback_del_full(genlist, event, scrollStopCb, scrollData);
		/* Records are freed by the items' delete callbacks, which may
		 * still need the classes: the items go first. */
		elm_genlist_clear(genlist);
	}
	loadingItem = nullptr;
	bottomMarginItem = nullptr;
	titleItem = nullptr;
	/* Its row owned it. */
	selectAllItem = nullptr;
	clearGenItemClass();
	if (updateClass) {
		elm_genlist_item_class_free(updateClass);
		updateClass = nullptr;
	}
	styles.clear();
	displayOnly.clear();
	itemCounts.clear();
	if (loader) {
		loader->destroy();
		loader = nullptr;
	}
	free(filter);
	filter = nullptr;
	__clearItemList();
	// A pending timer must not fire after the list has let go of its genlist.
	if (bringTimer) {
		ecore_timer_del(bringTimer);
		bringTimer = nullptr;
	}
	if (rotaryHandle) {
		RotaryManager::getInstance()->delItem(rotaryHandle);
		rotaryHandle = nullptr;
	}
	genlist = nullptr;
}

// Covers only the items the list owns itself. append() puts no page entries in ownedItems, so
// those are not deleted here.
void List::__clearItemList()
{
	for (ItemInfo *item : ownedItems)
		delete item;
	ownedItems.clear();
}

void List::__itemRealizedCb(void *data, Evas_Object *, void *eventInfo)
{
	List *self = static_cast<List *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->onItemRealized(static_cast<Elm_Object_Item *>(eventInfo));
}

void List::__itemUnrealizedCb(void *data, Evas_Object *, void *eventInfo)
{
	List *self = static_cast<List *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->onItemUnrealized(static_cast<Elm_Object_Item *>(eventInfo));
}

// Deleting the record also gives up its share of the page, which may be the last one.
void List::__itemDelCb(void *data, Evas_Object *)
{
	ListItemRecord *record = static_cast<ListItemRecord *>(data);
	if (!record)
		return;
	record->handle.reset();
	delete record;
}

// The genlist asks once for each content part of the style, and only the icon part gets the
// indicator. The genlist takes over the returned object.
Evas_Object *List::__loadingContentGetCb(void *, Evas_Object *obj, const char *part)
{
	if (!part || strcmp(part, "elm.icon") != 0)
		return nullptr;
	Evas_Object *bar = Utils::createProgressbar(obj, "process/small", 0.0);
	Utils::pulseWhileShown(bar);
	return bar;
}

// ---- paging

bool List::loadFirstPage(std::function<void()> callback)
{
	// Stored for later; nothing in this method calls it. Loading always starts in normal mode, so
	// a selection under way is dropped.
	loadedCallback = std::move(callback);
	loadPending = false;
	setMode(LIST_MODE_NORMAL);
	// Runs only when an override of useCachedList() calls it. During a screen transition it just
	// notes in loadPending that the load is due, so that the rows are not built while the effect
	// runs.
	return createListLoader([this] {
		if (transitionRunning) {
			loadPending = true;
			TN_LOGI("wait transition effect ended to load");
			return;
		}
		onLoadFinished();
	});
}

// A cache hit finishes at once through onLoadFinished(); otherwise the first page is requested and
// its rows come later. The result is true on both paths and says nothing about the request.
bool List::createListLoader(std::function<void()> loadFunction)
{
	int listType = filter ? filter->listType : 0;
	if (useCachedList(loadFunction)) {
		TN_LOGI("load cached list");
		if (ItemCore::getInstance()->loadCachedList(listType, uri, 0, 0)) {
			onLoadFinished();
			return true;
		}
	}
	TN_LOGI("async request list...");
	__loadList(0, 0);
	return true;
}

// A limit below 1 stands for the default page size: the first request, with 0 and 0, asks for
// entries from 0 with a limit of getPageLimit().
bool List::__loadList(int offset, int limit)
{
	TN_LOGI("offsetIndex:%d, limit:%d", offset, limit);
	if (limit < 1)
		limit = getPageLimit();
	return ItemCore::getInstance()->loadGroupList(filter ? filter->listType : 0, uri, offset, limit);
}

// Takes over text, which must be heap memory, frees it and returns a new string for the caller to
// free. Null gives null.
char *List::markupOf(char *text)
{
	if (!text)
		return nullptr;
	/* Row texts come from the service: shown as text, not markup. */
	char *markup = elm_entry_utf8_to_markup(text);
	free(text);
	return markup;
}

char *List::titleMarkup(ItemInfo *item)
{
	char *title = nullptr;
	item->getTitle(&title);
	return markupOf(title);
}

// The item hands out a heap string that is freed here. A missing id becomes an empty string, so
// callers need no null test.
std::string List::imageIdOf(ItemInfo *item)
{
	char *id = nullptr;
	item->getImageUrl(&id);
	std::string out = id ? id : "";
	free(id);
	return out;
}

std::string List::uriOf(ItemInfo *item)
{
	char *uri = nullptr;
	item->getUri(&uri);
	std::string out = uri ? uri : "";
	free(uri);
	return out;
}

// Page indexes start at 0, and -1 means there is no further page. With a total of 45 and a limit
// of 20, index 0 gives 1 and 1 gives 2, since 40 is below 45; index 2 gives -1, since 60 is not. A
// total of exactly 40 ends at index 1. A limit below 1 falls back to pageLimit.
int List::nextPageIndex(int total, int limit, int pageLimit, int curPageIndex)
{
	int pageSize = limit >= 1 ? limit : pageLimit;
	if (total > 0 && pageSize > 0 && (curPageIndex + 1) * pageSize < total)
		return curPageIndex + 1;
	return -1;
}

// Refuses in one case only: standalone mode, offline, and the page not in the cache.
bool List::mayLoadPage(int clientMode, int offline, bool pageCached)
{
	return clientMode != TN_CLIENT_MODE_STANDALONE || offline == 0 || pageCached;
}

double List::getListWaitTime(int clientMode)
{
	return clientMode == TN_CLIENT_MODE_STANDALONE ? 15.0 : 5.0;
}

// At the top there is no position to return to, and index 0 makes __bringToIndex() do nothing.
void List::__edgeTopCb(void *data, Evas_Object *, void *)
{
	if (List *self = static_cast<List *>(data))
		self->bringIndex = 0;
}

// Decides whether reaching the end of the list loads another page: there must be entries, no
// loading row already at the end, and a next page according to the held total.
void List::__edgeBottomCb(void *data, Evas_Object *, void *)
{
	List *self = static_cast<List *>(data);
	if (!self || !self->genlist) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TN_LOGW("self->getMode() [%d][%d]", self->mode, self->listSize);
	if (self->mode == LIST_MODE_NORMAL && self->listSize == 0)
		return;
	if (self->disableLoadNextPage) {
		TN_LOGI("mDisableLoadNextPage");
		return;
	}
	// The margin is normally the last row, so the row that tells whether a load is under way is
	// the one before it.
	Elm_Object_Item *last = elm_genlist_last_item_get(self->genlist);
	if (last && last == self->bottomMarginItem)
		last = elm_genlist_item_prev_get(last);
	ListItemRecord *record = self->pageRecordOf(last);
	if (!record) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// A loading row at the end means the next page was already requested; going on would ask for
	// it twice.
	if (last == self->loadingItem || record->loading) {
		TN_LOGI("wait for next page data return...");
		return;
	}
	ListItemInfo *page = ItemCore::getInstance()->getListItem(self->uri);
	// The limit recorded in the held page is preferred, so that page offsets stay in step with how
	// it was loaded. Without a held page the total is 0 and no next page is found.
	int limit = page && page->limit >= 1 ? page->limit : self->getPageLimit();
	int total = page ? page->total : 0;
	TN_LOGI("total item:%d, limit:%d, cur page index:%d", total, limit, self->curPageIndex);
	int next = nextPageIndex(total, limit, self->getPageLimit(), self->curPageIndex);
	if (next < 0) {
		TN_LOGI("no next page");
		return;
	}
	TN_LOGI("to load next page");
	// The index advances only when the request was sent, so a refused page is tried again the next
	// time the edge is reached.
	if (self->__loadNext(next, limit))
		self->curPageIndex++;
}

// The offset is index times size: page 2 with 20 entries a page starts at entry 40. False means
// the page may not be loaded now or the request was not sent.
bool List::__loadNext(int pageIndex, int pageSize)
{
	TN_LOGI("pageIndex:%d", pageIndex);
	int start = pageIndex * pageSize;
	int clientMode = tn_client_get_mode();
	int offline = tn_client_get_offline_status();
	bool cached = false;
	// The cache matters to mayLoadPage() only in this combination, so the lookup is skipped in the
	// others.
	if (clientMode == TN_CLIENT_MODE_STANDALONE && offline)
		cached = ItemCore::getInstance()->hasCache(filter ? filter->listType : 0, uri, start, pageSize);
	if (!mayLoadPage(clientMode, offline, cached)) {
		TN_LOGI("offline but NO cache.. do NOT load next");
		return false;
	}
	bool sent = __loadList(start, pageSize);
	if (sent) {
		TN_LOGI("async request next...");
		__appendProgress();
	}
	return sent;
}

// Needs the loading class at index 1. With fewer than two classes the page still loads, but no
// indicator row is shown.
void List::__appendProgress()
{
	if (!genlist || itemClasses.size() < 2)
		return;
	ListItemRecord *record = new ListItemRecord();
	record->loading = true;
	record->owner = genlist;
	Elm_Object_Item *item;
	// Put before the margin so that the margin remains the last row, which __edgeBottomCb() counts
	// on.
	if (bottomMarginItem)
		item = elm_genlist_item_insert_before(genlist, itemClasses[1], record, nullptr, bottomMarginItem,
						      ELM_GENLIST_ITEM_NONE, nullptr, nullptr);
	else
		item = elm_genlist_item_append(genlist, itemClasses[1], record, nullptr, ELM_GENLIST_ITEM_NONE, nullptr,
					       nullptr);
	if (!item) {
		delete record;
		return;
	}
	record->genlistItem = item;
	elm_genlist_item_select_mode_set(item, ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY);
	loadingItem = item;
	TN_LOGI("cur mListSize:%d, progressItem:%p", listSize, (void *)item);
}

// The data is the height itself, stored in the pointer value, and must not be dereferenced. Equal
// minimum and maximum sizes fix the row's height, and the rectangle is fully transparent.
Evas_Object *List::__marginContentGetCb(void *data, Evas_Object *obj, const char *part)
{
	if (!part || strcmp(part, "elm.icon") != 0)
		return nullptr;
	int height = (int)(intptr_t)data;
	Evas_Object *rect = evas_object_rectangle_add(evas_object_evas_get(obj));
	evas_object_color_set(rect, 0, 0, 0, 0);
	evas_object_size_hint_weight_set(rect, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_min_set(rect, 360, height);
	evas_object_size_hint_max_set(rect, 360, height);
	return rect;
}

// The data is a number, so there is nothing to free.
void List::__marginDelCb(void *, Evas_Object *) {}

void List::appendBottomMaginItem()
{
	if (!genlist) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Height 0 uses the theme's own padding row; another value needs a row with a rectangle of
	// that height.
	if (bottomMarginHeight == 0)
		bottomMarginItem = appendFixedItem("padding", nullptr, nullptr, nullptr, nullptr);
	else
		bottomMarginItem = appendFixedItem("1icon", nullptr, __marginContentGetCb, __marginDelCb,
						   (void *)(intptr_t)bottomMarginHeight);
	if (!bottomMarginItem)
		TN_LOGE("INVALID PARAM RETURN");
}

// Adds a row whose data need not be a ListItemRecord. Its class is not entered in itemClasses,
// which is how pageRecordOf() knows to leave the row alone. The style string is not copied, so it
// must outlive the row.
Elm_Object_Item *List::appendFixedItem(const char *style, Elm_Gen_Item_Text_Get_Cb textGet,
				       Elm_Gen_Item_Content_Get_Cb contentGet, Elm_Gen_Item_Del_Cb del, void *data,
				       Evas_Smart_Cb selected, void *selectedData)
{
	Elm_Genlist_Item_Class *itc = genlist ? elm_genlist_item_class_new() : nullptr;
	if (!itc)
		return nullptr;
	itc->item_style = style;
	itc->func.text_get = textGet;
	itc->func.content_get = contentGet;
	itc->func.del = del;
	Elm_Object_Item *item =
		elm_genlist_item_append(genlist, itc, data, nullptr, ELM_GENLIST_ITEM_NONE, selected, selectedData);
	if (item && !selected)
		elm_genlist_item_select_mode_set(item, ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY);
	// Drops only this method's reference; the row holds its own, so the class lives as long as the
	// row does.
	elm_genlist_item_class_free(itc);
	return item;
}

// The item class tells what a row's data is: only rows of the list's own classes carry a
// ListItemRecord. For the select-all, margin and other fixed rows the result is null, which
// protects callers from a wrong cast. The loading row does pass, with a record that has no item.
ListItemRecord *List::pageRecordOf(Elm_Object_Item *item) const
{
	const Elm_Genlist_Item_Class *itc = item ? elm_genlist_item_item_class_get(item) : nullptr;
	if (!itc)
		return nullptr;
	bool own = itc == updateClass;
	for (size_t i = 0; i < itemClasses.size() && !own; i++)
		own = itc == itemClasses[i];
	return own ? static_cast<ListItemRecord *>(elm_object_item_data_get(item)) : nullptr;
}

// ---- selection modes

bool List::setMode(int newMode)
{
	TN_LOGI("m_eMode=%d,eMode=%d", mode, newMode);
	// Setting the current mode again changes nothing, so existing marks survive.
	if (newMode == mode)
		return true;
	mode = newMode;
	if (genlist) {
		__updateRealizedItems();
		for (Elm_Object_Item *it = elm_genlist_first_item_get(genlist); it; it = elm_genlist_item_next_get(it)) {
			if (ListItemRecord *record = pageRecordOf(it))
				record->checked = false;
		}
	}
	selectedCount = 0;
	if (mode == LIST_MODE_RADIO) {
		__createRadioGroup();
	} else if (mode == LIST_MODE_CHECK) {
		__createSelectAll();
	} else if (selectAllItem) {
		// Deleting the row also disposes of the SelectAllItem it owns, so the pointer is only
		// cleared and not deleted.
		if (Elm_Object_Item *first = selectAllItem->getItem())
			elm_object_item_del(first);
		selectAllItem = nullptr;
	}
	return true;
}

bool List::getMode(int *out)
{
	if (!out) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	*out = mode;
	return true;
}

SelectAllItem *List::getSelectAllItem()
{
	return selectAllItem;
}

void List::setSelectAllState(bool selected)
{
	if (selectAllItem)
		selectAllItem->setCheckState(selected);
}

// Does nothing when the row exists, so both setMode() and append() may call it. append() has to,
// because the mode can be set before there is a genlist, and clear() removes the row.
void List::__createSelectAll()
{
	if (selectAllItem || !genlist)
		return;
	selectAllItem = new SelectAllItem();
	selectAllItem->setCallback(__selectAllChangedCb, this);
	if (!selectAllItem->append(genlist)) {
		// The row never came to own the object, so it is still deleted here.
		delete selectAllItem;
		selectAllItem = nullptr;
	}
}

void List::__createRadioGroup()
{
	if (!genlist || evas_object_data_get(genlist, kRadioGroupKey))
		return;
	// This hidden radio only holds the group together. Its value -1 matches no row, as row values
	// are page indexes from 0 up, so the group starts with nothing chosen.
	Evas_Object *group = elm_radio_add(genlist);
	elm_radio_state_value_set(group, -1);
	elm_radio_value_set(group, -1);
	evas_object_hide(group);
	evas_object_data_set(genlist, kRadioGroupKey, group);
}

// Copies the select-all state to every page record, with or without a view. Visible check boxes
// are changed by hand; the others pick the state up from the record when createSelectionContent()
// builds them.
void List::__selectAllChangedCb(void *data, Evas_Object *obj, void *eventInfo)
{
	List *self = static_cast<List *>(data);
	if (!self || !self->genlist || !self->selectAllItem)
		return;
	bool state = self->selectAllItem->getCheckState();
	self->selectedCount = 0;
	for (Elm_Object_Item *it = elm_genlist_first_item_get(self->genlist); it; it = elm_genlist_item_next_get(it)) {
		ListItemRecord *record = self->pageRecordOf(it);
		if (!record || !record->item)
			continue;
		record->checked = state;
		if (state)
			self->selectedCount++;
		const char *signal = state ? "elm,activate,check,on" : "elm,activate,check,off";
		Evas_Object *layout = elm_object_item_part_content_get(it, "elm.icon.2");
		Evas_Object *check = layout ? elm_object_part_content_get(layout, "elm.swallow.content") : nullptr;
		if (check) {
			elm_check_state_set(check, state);
			elm_object_signal_emit(check, signal, "elm");
		}
	}
	// Stored before the callback below runs, so that the callback can read the new count from the
	// genlist.
	evas_object_data_set(self->genlist, "select.change.count", (void *)(intptr_t)self->selectedCount);
	// The callback receives the genlist as its data; getInstance() leads from there to the list.
	if (self->selectAllChangedCb)
		self->selectAllChangedCb(self->genlist, obj, eventInfo);
}

// Builds the check box or radio for one row; other modes get null and so no content. The layout
// nesting must match the part names that __selectAllChangedCb() looks up.
Evas_Object *List::createSelectionContent(ListItemRecord *record)
{
	if (!record) {
		TN_LOGE("itemData is null");
		return nullptr;
	}
	if (!genlist || (mode != LIST_MODE_CHECK && mode != LIST_MODE_RADIO))
		return nullptr;
	Evas_Object *layout = elm_layout_add(genlist);
	elm_layout_theme_set(layout, "layout", "list/C/type.2", "default");
	Evas_Object *box;
	if (mode == LIST_MODE_CHECK) {
		box = elm_check_add(layout);
		elm_object_style_set(box, "default");
		// The box shows the record's mark and writes changes straight into it, so a tick outlasts
		// the row's view. The record must live at least as long as the box.
		elm_check_state_pointer_set(box, reinterpret_cast<Eina_Bool *>(&record->checked));
		// Keeps a tap on the box from also reaching the row beneath it.
		evas_object_propagate_events_set(box, EINA_FALSE);
		if (checkChangedCb)
			evas_object_smart_callback_add(box, "changed", checkChangedCb, record);
	} else {
		box = elm_radio_add(layout);
		elm_radio_state_value_set(box, record->index);
		if (Evas_Object *group = static_cast<Evas_Object *>(evas_object_data_get(genlist, kRadioGroupKey)))
			elm_radio_group_add(box, group);
		// Done after joining the group, since the value set is the group's. It restores the choice
		// when the row's view is built again.
		if (record->index == selectedRadio)
			elm_radio_value_set(box, record->index);
	}
	elm_object_part_content_set(layout, "elm.swallow.content", box);
	return layout;
}

Elm_Object_Item *List::getFirstItem()
{
	Elm_Object_Item *first = genlist ? elm_genlist_first_item_get(genlist) : nullptr;
	if (!first) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	// The select-all row is no entry and is passed over. The result is null when nothing follows
	// it.
	if (selectAllItem && first == selectAllItem->getItem())
		first = elm_genlist_item_next_get(first);
	return first;
}

Elm_Object_Item *List::getNextItem(Elm_Object_Item *item)
{
	return item ? elm_genlist_item_next_get(item) : nullptr;
}

// ---- rotary, bring-to-index, title slide

void List::resetRotaryObject(Evas_Object *obj)
{
	RotaryManager *rotary = RotaryManager::getInstance();
	if (!obj) {
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return;
	}
	// The handle is made once; later calls only point it at another object. A nonzero result or a
	// null handle counts as failure, and the handle is reset so that the next call tries again.
	if (!rotaryHandle && (rotary->addItem(&rotaryHandle, true) != 0 || !rotaryHandle)) {
		rotaryHandle = nullptr;
		TN_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		return;
	}
	rotary->setItemObject(rotaryHandle, obj, 1);
}

void List::__scrollDragStartCb(void *data, Evas_Object *, void *)
{
	List *self = static_cast<List *>(data);
	if (!self)
		return;
	// A drag by the user takes precedence over a scroll that is still waiting on the timer.
	if (self->bringTimer) {
		ecore_timer_del(self->bringTimer);
		self->bringTimer = nullptr;
	}
	self->dragging = true;
}

void List::__scrollAnimStopCb(void *data, Evas_Object *obj, void *)
{
	List *self = static_cast<List *>(data);
	if (!self)
		return;
	self->dragging = false;
	int posret = 0;
	// Remembers the row at height bringY as the one __bringToIndex() returns to. When no row lies
	// there, the earlier index is kept.
	Elm_Object_Item *item = elm_genlist_at_xy_item_get(obj, 0, self->bringY, &posret);
	if (item)
		self->bringIndex = elm_genlist_item_index_get(item);
}

void List::__bringToIndex()
{
	if (!genlist)
		return;
	int count = (int)elm_genlist_items_count(genlist);
	TN_LOGI("genlist total = %d, %d", count, bringIndex);
	// With 10 rows, indexes 1 to 9 scroll. Index 0 needs no move, and 10 or more is left over from
	// a longer list. The count includes the fixed rows.
	if (bringIndex > 0 && bringIndex < count) {
		Elm_Object_Item *item = elm_genlist_nth_item_get(genlist, (unsigned)bringIndex);
		if (!item)
			item = elm_genlist_first_item_get(genlist);
		if (item)
			elm_genlist_item_show(item, ELM_GENLIST_ITEM_SCROLLTO_TOP);
	} else {
		TN_LOGI("bring_to_index is invalid or no need ot bring");
	}
}

void List::startTitleSlide(Elm_Object_Item *item)
{
	if (item)
		elm_object_item_signal_emit(item, "elm,action,title,slide,start", "elm");
}

bool List::showFastScroll()
{
	TN_LOGI("");
	return false;
}

bool List::__createFastScroll()
{
	TN_LOGI("");
	return true;
}

} // namespace Contents
