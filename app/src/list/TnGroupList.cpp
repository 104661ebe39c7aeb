/* Group lists (albums, playlists, shows, artists) with their title line,
 * playing mark and offline states, and the plainer normal list of the
 * library and server views. */
#include "TnGroupList.h"

#include "TnAppEvent.h"
#include "TnLog.h"
#include "TnPlayCore.h"
#include "TnPrefetchCore.h"

#include <ItemCore.h>
#include <ListItemInfo.h>
#include <Utils.h>
#include <app_preference.h>
#include <libintl.h>
#include <tn-library-path-helper.h>
#include <tqc-client-event.h>
#include <tqc-client-state.h>
#include <tunelox-feature.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>

using Contents::ItemInfo;
using Contents::ListItemRecord;
using Contents::Utils;

namespace {

const char *const kThemeFile = "edje/tunelox.edj";
// Tested as a bit, while kDownloading and kQueued are compared as whole values: a state of 0x102
// gets the available-offline icon, not the progress bar.
const int kDownloaded = 0x100;
const int kDownloading = 2;
const int kQueued = 1;
const int kGroupPictureSize = 64;

// Minimum and maximum hints get the same value, so the row's layout can neither shrink nor stretch
// the image. Returns null when the image could not be made.
Evas_Object *themeImage(Evas_Object *parent, const char *group, int size)
{
	char *path = Utils::appResourceManagerGetPath(kThemeFile);
	Evas_Object *image = Utils::createImage(parent, path, size, size, group);
	free(path);
	if (image) {
		evas_object_size_hint_min_set(image, size, size);
		evas_object_size_hint_max_set(image, size, size);
	}
	return image;
}

/* Whether the entry of uri is the one playing: the context's last id part
 * is in its URI, or the current track's URI contains it. */
bool isPlayingGroup(const std::string &uri, char *(*realId)(const char *))
{
	// An empty string is found in any string, so without this test an entry that has no URI would
	// match the current track below and be marked.
	if (uri.empty())
		return false;
	char *id = nullptr;
	char *type = nullptr;
	bool marked = false;
	if (TnPlayCore::getInstance()->getContextInfo(&id, &type) && id) {
		char *real = realId(id);
		// An id that ends in ':' has an empty last part, which find would report at position 0 of
		// any URI, hence the test of *real. With the context id "tunelox:album:42", an entry is
		// marked when its URI contains "42".
		marked = real && *real && uri.find(real) != std::string::npos;
		g_free(real);
	}
	free(id);
	free(type);
	if (!marked) {
		char *track = nullptr;
		// Reached when the context gave no match: the entry is then marked if its whole URI occurs
		// in the stored URI of the current track.
		if (preference_get_string(TQC_PREF_META_TRACK_URI, &track) == PREFERENCE_ERROR_NONE && track)
			marked = strstr(track, uri.c_str()) != nullptr;
		free(track);
	}
	return marked;
}

ListItemRecord *entryRecordOf(Elm_Object_Item *item)
{
	// The title item's data is the list itself, not a record, and the cast cannot tell them apart.
	// Callers must rule such items out before they use the result.
	return item ? static_cast<ListItemRecord *>(elm_object_item_data_get(item)) : nullptr;
}

} // namespace

// ---- TnGroupList -----------------------------------------------------------

TnGroupList::TnGroupList(const char *title)
{
	// A message id, translated when the title is drawn. Without a title it stays null and
	// __onTitleGetCb gives no text.
	if (title)
		m_title = strdup(title);
}

TnGroupList::~TnGroupList()
{
	free(m_title);
	titleItem = nullptr;
}

bool TnGroupList::append()
{
	// titleItem doubles as the flag that the title exists: later pages are added below it, and
	// once __onTitleDelCb has cleared it the next append makes a new one. The title has to go in
	// before the entries, because onImageDownloaded and __updateListItem walk down from it.
	if (genlist && !titleItem) {
		Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
		itc->item_style = "tunelox_title_bottom_line";
		itc->func.text_get = __onTitleGetCb;
		itc->func.del = __onTitleDelCb;
		titleItem = elm_genlist_item_append(genlist, itc, this, nullptr, ELM_GENLIST_ITEM_NONE, nullptr, nullptr);
		if (titleItem)
			elm_genlist_item_select_mode_set(titleItem, ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY);
		// Gives up this method's hold on the class; Elementary keeps it until the item that uses
		// it is gone.
		elm_genlist_item_class_free(itc);
	}
	return Contents::List::append();
}

// Tells whether an entry needs the class with the offline icon, which it does in any group state
// but 0. An entry without a URI has no state to ask for and stays plain.
bool TnGroupList::isItemNeedUpdateClass(ItemInfo *item)
{
	if (!item) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	std::string uri = uriOf(item);
	return !uri.empty() && TnPrefetchCore::getInstance()->getGroupState(uri.c_str()) != 0;
}

const char *TnGroupList::entryStyleFor(const char *uri)
{
	// The first test accepts the view's path anywhere in the URI, the second wants the whole URI
	// to be equal.
	if (uri && *uri && (strstr(uri, "/views/norvale-your-shows") || strcmp(uri, "tunelox:collection:podcasts") == 0))
		return "tunelox/2text.1image";
	return "tunelox/2text";
}

void TnGroupList::setItemClass()
{
	setItemCallback(Contents::LIST_CB_TEXT_GET, (void *)__itemTextGetCb);
	setItemCallback(Contents::LIST_CB_CONTENT_GET, (void *)__onContentGetCb);
	setItemStyle(entryStyleFor(uri), nullptr, nullptr, true);
	// Kept so that __updateListItem can tell by pointer which class an entry has now.
	m_plainClass = itemClasses.empty() ? nullptr : itemClasses[0];
	// The icon class is made once and taken from updateClass when an update runs this method
	// again. If the client is not in standalone mode from the start, m_iconClass stays null and
	// __updateListItem returns before it touches an entry.
	if (tn_client_is_standalone_mode() && !updateClass)
		m_iconClass = setItemUpdateStyle("tunelox/2text.1icon", nullptr, nullptr);
	else if (tn_client_is_standalone_mode())
		m_iconClass = updateClass;
}

char *TnGroupList::__getRealId(const char *text)
{
	// "tunelox:playlist:abc" gives "abc". The copy comes from glib, so the caller releases it with
	// g_free.
	const char *colon = text ? strrchr(text, ':') : nullptr;
	if (!colon) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	return g_strdup(colon + 1);
}

char *TnGroupList::__itemTextGetCb(void *data, Evas_Object *, const char *part)
{
	ListItemRecord *record = itemRecordOf(data);
	if (!record)
		return nullptr;
	ItemInfo *item = record->item;
	if (!strcmp(part, "elm.text")) {
		char *markup = titleMarkup(item);
		// The mark is worked out whenever the text is asked for, so a change of context needs no
		// more than a redraw of the title fields to move it.
		if (!markup || !isPlayingGroup(uriOf(item), __getRealId))
			return markup;
		// The genlist releases the text with free, so the glib string is copied into malloc memory
		// before it is handed over.
		char *marked = g_strdup_printf("<match>%s</match>", markup);
		free(markup);
		char *out = strdup(marked);
		g_free(marked);
		return out;
	}
	if (!strcmp(part, "elm.text.1")) {
		std::string uri = uriOf(item);
		TnPrefetchCore *prefetch = TnPrefetchCore::getInstance();
		if (tn_feature_offline_enabled() && !uri.empty() && prefetch->getGroupState(uri.c_str()) == kDownloading) {
			// A -1 left in either value means that no progress is known, and the entry falls back
			// to its subtitle. The index counts from 0, so index 3 with total 12 reads 4/12; a
			// total of 0 shows the word without numbers.
			int total = -1;
			int index = -1;
			prefetch->getPrefetchingProgress(uri.c_str(), &total, &index);
			if (total != -1 && index != -1) {
				const char *downloading = dgettext("w-tunelox", "IDS_TN_DOWNLOADING");
				if (total == 0)
					return strdup(downloading);
				char *text = g_strdup_printf("%s %d/%d", downloading, index + 1, total);
				char *out = strdup(text);
				g_free(text);
				return out;
			}
		}
		char *sub = nullptr;
		item->getSubTitle(&sub);
		return markupOf(sub);
	}
	return nullptr;
}

Evas_Object *TnGroupList::__onContentGetCb(void *data, Evas_Object *obj, const char *part)
{
	ListItemRecord *record = static_cast<ListItemRecord *>(data);
	if (!record || !record->item) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	ItemInfo *item = record->item;
	if (!strcmp(part, "elm.icon")) {
		if (!tn_feature_offline_enabled())
			return nullptr;
		std::string uri = uriOf(item);
		int state = uri.empty() ? 0 : TnPrefetchCore::getInstance()->getGroupState(uri.c_str());
		int size = Utils::scaledSize(30);
		if (state == kDownloading) {
			Evas_Object *bar = elm_progressbar_add(obj);
			if (!bar) {
				TN_LOGE("INVALID PARM RETURN NULL");
				return nullptr;
			}
			if (!elm_object_style_set(bar, "tunelox/process/small"))
				TN_LOGE("elm_object_style_set failed, style is: %s", "tunelox/process/small");
			elm_progressbar_horizontal_set(bar, EINA_TRUE);
			evas_object_size_hint_align_set(bar, EVAS_HINT_FILL, EVAS_HINT_FILL);
			evas_object_size_hint_weight_set(bar, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
			elm_progressbar_value_set(bar, 0.0);
			evas_object_show(bar);
			Utils::pulseWhileShown(bar);
			return bar;
		}
		if (state & kDownloaded)
			return themeImage(obj, "Offline Icons/Available_Offline_Toggle.png", size);
		if (state == kQueued)
			return themeImage(obj, "Offline Icons/Pending_Download.png", size);
		// Any other state still fills the icon part, with an image of the same size made without a
		// picture name.
		return themeImage(obj, nullptr, size);
	}
	if (!strcmp(part, "elm.image")) {
		std::string id = imageIdOf(item);
		char *path = id.empty() ? nullptr : tn_lib_path_get_root_img_path(id.c_str());
		Evas_Object *image = nullptr;
		if (path && Utils::isFileExist(path)) {
			image = Utils::createTransparentImage(obj, path, kGroupPictureSize, kGroupPictureSize);
		} else {
			image = themeImage(obj, nullptr, kGroupPictureSize);
			TN_LOGI("imgId[%s], path[%s]", id.c_str(), path ? path : "");
			if (path)
				TnPlayCore::getInstance()->requestThumbnail(path, id.c_str());
		}
		free(path);
		if (image) {
			evas_object_size_hint_min_set(image, kGroupPictureSize, kGroupPictureSize);
			evas_object_size_hint_max_set(image, kGroupPictureSize, kGroupPictureSize);
		}
		return image;
	}
	return nullptr;
}

char *TnGroupList::__onTitleGetCb(void *data, Evas_Object *obj, const char *)
{
	TnGroupList *self = static_cast<TnGroupList *>(data);
	if (!obj || !self) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (!self->m_title)
		return nullptr;
	return elm_entry_utf8_to_markup(dgettext("w-tunelox", self->m_title));
}

void TnGroupList::__onTitleDelCb(void *data, Evas_Object *)
{
	TnGroupList *self = static_cast<TnGroupList *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// The item is going away, so the pointer must not outlive it; null also lets append build the
	// title again.
	self->titleItem = nullptr;
}

void TnGroupList::onImageDownloaded(const char *imageId)
{
	if (!imageId || !genlist || !titleItem) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	for (Elm_Object_Item *it = elm_genlist_item_next_get(titleItem); it; it = elm_genlist_item_next_get(it)) {
		ListItemRecord *record = entryRecordOf(it);
		// The margin item ends the entries and need not carry a record, so it is tested before a
		// missing record is treated as an error.
		if (it == bottomMarginItem)
			break;
		if (!record) {
			TN_LOGE("INVALID PARAM RETURN");
			break;
		}
		if (elm_genlist_item_select_mode_get(it) == ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY || !record->item)
			continue;
		// The walk goes on after a match, since several entries can share one picture.
		if (imageIdOf(record->item) == imageId)
			elm_genlist_item_fields_update(it, "elm.image", ELM_GENLIST_ITEM_FIELD_CONTENT);
	}
}

void TnGroupList::__updateListItem(const char *updateUri, int state)
{
	TN_LOGI("updateUri %s, state %d", updateUri ? updateUri : "", state);
	// TnNormalList sets neither class, so download events that reach it through the inherited
	// onEvent end here.
	if (!genlist || !titleItem || !m_iconClass || !m_plainClass) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// A plain entry moves to the icon class in any state but 0 and 3, and an icon entry moves back
	// in state 0. For example, state 2 switches a plain entry, while state 3 leaves it alone. An
	// entry that is in the icon class and stays there has its icon and second line redrawn, which
	// is how progress advances.
	forEachEntryBelow(titleItem, [&](Elm_Object_Item *it, ItemInfo *item) {
		if (updateUri && uriOf(item) != updateUri)
			return true;
		const Elm_Genlist_Item_Class *itc = elm_genlist_item_item_class_get(it);
		Elm_Genlist_Item_Class *next = nullptr;
		if (itc == m_plainClass && state != 0 && state != 3) {
			TN_LOGI("2text -> 2text.1icon");
			next = m_iconClass;
		} else if (itc == m_iconClass && state == 0) {
			TN_LOGI("2text.1icon -> 2text");
			next = m_plainClass;
		}
		if (next) {
			switchItemClass(it, next);
		} else if (itc == m_iconClass) {
			elm_genlist_item_fields_update(it, "elm.icon", ELM_GENLIST_ITEM_FIELD_CONTENT);
			elm_genlist_item_fields_update(it, "elm.text.1", ELM_GENLIST_ITEM_FIELD_TEXT);
		}
		// Returning true goes on to the next entry. With a URI the walk ends at the first match;
		// without one it covers all entries.
		return !updateUri;
	});
}

void TnGroupList::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case EVENT_APP_RESUME:
		TN_LOGI("EVENT_LCD_ON ");
		TnPrefetchCore::getInstance()->statusResume();
		break;
	case EVENT_ITEMLIST_UPDATED: {
		TN_LOGI("EVENT_ITEMLIST_UPDATED");
		const char *eventUri = static_cast<const char *>(msg.getData());
		// The event names the list that changed. It is dropped when that is another list, or while
		// curPageIndex is still 0.
		if (!eventUri || !uri || strcmp(eventUri, uri) != 0 || curPageIndex == 0) {
			TN_LOGW("uri not match and return");
			break;
		}
		setUri(eventUri);
		TN_LOGI("update page: %d, genlistSize = %d", curPageIndex, genlist ? (int)elm_genlist_items_count(genlist) : 0);
		updatePage();
		break;
	}
	case TN_EVENT_IMAGE_RECEIVED:
		onImageDownloaded(static_cast<const char *>(msg.getData()));
		break;
	case TN_EVENT_CONTEXT_CHANGED:
		// Redrawing the realized entries is enough: the others ask for their text, and so for the
		// mark, when they come into view.
		updateRealizedItems("elm.text", ELM_GENLIST_ITEM_FIELD_TEXT);
		break;
	case EVENT_PREFETCH_STATUS_CHANGED: {
		const tqc_prefetch_state_s *state = static_cast<const tqc_prefetch_state_s *>(msg.getData());
		// Entries here are groups, so the state of a single track is ignored.
		if (!tn_feature_offline_enabled() || !state || !state->uri || state->isTrack)
			break;
		TN_LOGI("EVENT_PREFETCH_STATUS_CHANGED state %d, prefetchState->uri %s", state->state, state->uri);
		__updateListItem(state->uri, state->state);
		break;
	}
	case TN_EVENT_PREFETCH_GROUP_STATUS_CHANGED: {
		char *group = nullptr;
		// The event's own data is not used: the group comes from the prefetch core and is treated
		// as downloading. That redraws its progress text, or gives a plain entry its icon. The
		// string has to be freed here.
		TnPrefetchCore::getInstance()->getPrefetchingGroup(&group);
		if (group && *group)
			__updateListItem(group, kDownloading);
		free(group);
		break;
	}
	default:
		break;
	}
}

// ---- TnNormalList ----------------------------------------------------------

TnNormalList::TnNormalList(const char *title) : TnGroupList(title) {}

TnNormalList::~TnNormalList() {}

void TnNormalList::setItemClass()
{
	setItemCallback(Contents::LIST_CB_TEXT_GET, (void *)__onTextGetCb);
	setItemCallback(Contents::LIST_CB_CONTENT_GET, (void *)__onContentGetCb);
	if (workoutStyle) {
		setItemStyle("new.circle.workout/1text.1icon", nullptr, nullptr, true);
		bottomMarginHeight = 72;
	} else {
		setItemStyle("home/1text.1icon", nullptr, nullptr, true);
	}
}

void TnNormalList::onItemRealized(Elm_Object_Item *item)
{
	Contents::List::onItemRealized(item);
	// Hides the separator under the last item. The test is made when an item is realized, against
	// the genlist as it stands then.
	if (genlist && item == elm_genlist_last_item_get(genlist))
		elm_object_item_signal_emit(item, "signal.bottom.line.hide", "*");
}

bool TnNormalList::append()
{
	TN_LOGI("mVecGenlistItemC.size = %d", (int)itemClasses.size());
	if (!genlist) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// The title belongs to the first page. It is not stored in titleItem, so code that looks for
	// entries must skip display-only items, as onImageDownloaded below does. The workout look has
	// no title text, hence neither callback nor data.
	if (curPageIndex == 0) {
		Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
		itc->item_style = workoutStyle ? "title" : "tunelox_title_bottom_line";
		itc->func.text_get = workoutStyle ? nullptr : __onTitleGetCb;
		Elm_Object_Item *title = elm_genlist_item_append(genlist, itc, workoutStyle ? nullptr : this, nullptr,
								 ELM_GENLIST_ITEM_NONE, nullptr, nullptr);
		if (title)
			elm_genlist_item_select_mode_set(title, ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY);
		elm_genlist_item_class_free(itc);
	}
	// The margin has to stay the last item, so it is taken out before new entries go in and added
	// again at the end.
	if (bottomMarginItem) {
		elm_object_item_del(bottomMarginItem);
		bottomMarginItem = nullptr;
	}
	// The number of page items handled so far, read before setListSize replaces it. With 20 shown
	// and a page of 50, the new count is 30 and the loop takes items 20 to 49.
	int shown = getListSize();
	TN_LOGI("list append data...current uri=%s", uri ? uri : "");
	std::shared_ptr<Contents::ListItemInfo> page = ItemCore::getInstance()->holdListItem(uri);
	if (!page) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	setListSize(page->getItemCount());
	itemCounts.clear();
	setItemCount(page->getItemCount() - shown);
	int next = shown;
	for (size_t j = 0; j < itemCounts.size() && j < itemClasses.size(); j++) {
		for (int n = 0; n < itemCounts[j]; n++, next++) {
			ItemInfo *item = page->getItem(next);
			if (!item)
				continue;
			// Entries with "your_stations" in their id are left out. The loop header still
			// advances next, so record->index is the position in the page and not the row in the
			// genlist.
			char *id = nullptr;
			item->getId(&id);
			bool skip = id && strstr(id, "your_stations");
			free(id);
			if (skip)
				continue;
			ListItemRecord *record = new ListItemRecord();
			record->item = item;
			// Shares ownership of the page, so that item stays valid for as long as the record
			// exists, even if the cache lets the page go.
			record->page = page;
			record->index = next;
			record->owner = genlist;
			record->genlistItem = elm_genlist_item_append(genlist, itemClasses[j], record, nullptr,
								      ELM_GENLIST_ITEM_NONE, itemSelectCb, record);
			// Without a genlist item no delete callback will run for the record, so it is deleted
			// here.
			if (!record->genlistItem)
				delete record;
		}
	}
	appendBottomMaginItem();
	return true;
}

char *TnNormalList::__onTextGetCb(void *data, Evas_Object *, const char *)
{
	ListItemRecord *record = itemRecordOf(data);
	if (!record)
		return nullptr;
	return titleMarkup(record->item);
}

Evas_Object *TnNormalList::__onContentGetCb(void *data, Evas_Object *obj, const char *part)
{
	ListItemRecord *record = itemRecordOf(data);
	// The list is needed for its look, which sets the picture size. A part without a record or a
	// list stays empty.
	TnNormalList *self = record ? modelOf<TnNormalList>(obj) : nullptr;
	if (!self)
		return nullptr;
	if (strcmp(part, "elm.icon") != 0 && strcmp(part, "elm.swallow.icon") != 0)
		return nullptr;
	int size = Utils::scaledSize(self->workoutStyle ? 156 : 66);
	std::string id = imageIdOf(record->item);
	char *path = id.empty() ? nullptr : tn_lib_path_get_icon_path(id.c_str());
	Evas_Object *image = nullptr;
	if (path && Utils::isFileExist(path)) {
		image = Utils::createTransparentImage(obj, path, size, size);
		if (image) {
			evas_object_size_hint_min_set(image, size, size);
			evas_object_size_hint_max_set(image, size, size);
		}
	} else if (path) {
		TnPlayCore::getInstance()->requestThumbnail(path, id.c_str());
	}
	free(path);
	return image;
}

void TnNormalList::onImageDownloaded(const char *imageId)
{
	if (!imageId) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	const char *part = workoutStyle ? "elm.swallow.icon" : "elm.icon";
	// Entries out of view need no redraw, as they look for the file when they are realized. The
	// part's name depends on the look and has to be one that __onContentGetCb answers to.
	Eina_List *realized = genlist ? elm_genlist_realized_items_get(genlist) : nullptr;
	Eina_List *l;
	void *data;
	EINA_LIST_FOREACH(realized, l, data) {
		Elm_Object_Item *it = static_cast<Elm_Object_Item *>(data);
		if (elm_genlist_item_select_mode_get(it) == ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY)
			continue;
		ListItemRecord *record = entryRecordOf(it);
		if (!record || !record->item)
			continue;
		if (imageIdOf(record->item) == imageId)
			elm_genlist_item_fields_update(it, part, ELM_GENLIST_ITEM_FIELD_CONTENT);
	}
	// Elementary hands the list over to the caller; this frees its nodes, not the items.
	eina_list_free(realized);
}
