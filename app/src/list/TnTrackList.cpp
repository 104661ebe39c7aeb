/* The track list: head items (title with picture, shuffle play, offline
 * download status with its toggle), then the tracks with their playing
 * mark and offline states, paged by the base. */
#include "TnTrackList.h"

#include "TnAppEvent.h"
#include "TnListScreen.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPlayCore.h"
#include "TnPrefetchCore.h"

#include <Button.h>
#include <ConfirmPopup.h>
#include <ItemCore.h>
#include <ListItemInfo.h>
#include <app_preference.h>
#include <tn-library-path-helper.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tunelox-feature.h>

#include <glib.h>
#include <libintl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char *const kThemeFile = "edje/tunelox.edj";
const char *const kToggleOn = "Offline Icons/KT4_Toggle_Enabled.png";
const char *const kToggleOff = "Offline Icons/KT4_Toggle_Disabled.png";
// A track or group state is tested against these two values. 0x110 contains the 0x100 bit, so a
// test with & kDownloaded accepts both, while a test with == tells them apart.
const int kDownloaded = 0x100;
const int kNeedsSync = 0x110;

// Maps a group state to the toggle position: 0, 3 and 4 show it off, any other value on. For
// example 1, 2, 0x100 and 0x110 all give on.
bool offlineOnFor(int groupState)
{
	return groupState != 0 && groupState != 3 && groupState != 4;
}

Evas_Object *themeIcon(Evas_Object *parent, const char *group, int size)
{
	char *file = Contents::Utils::appResourceManagerGetPath(kThemeFile);
	Evas_Object *icon = Contents::Utils::createImage(parent, file, size, size, group);
	free(file);
	// Equal minimum and maximum hints pin the icon to size, so the row layout neither stretches
	// nor shrinks it.
	if (icon) {
		evas_object_size_hint_min_set(icon, size, size);
		evas_object_size_hint_max_set(icon, size, size);
	}
	return icon;
}

} // namespace

TnTrackList::TnTrackList(const char *title)
{
	// A null title leaves m_title null, and the title item then shows no text.
	if (title)
		m_title = strdup(title);
}

TnTrackList::~TnTrackList()
{
	TN_LOGI("~TnTrackList");
	// m_title comes from strdup, so it is released with free. The item copy is not released here
	// but in onDestroy.
	free(m_title);
	titleItem = nullptr;
	m_thumbnailTimer.reset();
}

void TnTrackList::setItemInfo(Contents::ItemInfo *item)
{
	// The old copy is deleted before item is read, so item must not be the copy this list already
	// holds.
	delete m_itemInfo;
	m_itemInfo = TnListScreen::copyItem(item);
}

void TnTrackList::setItemClass()
{
	setItemCallback(Contents::LIST_CB_TEXT_GET, (void *)__itemTextGetCb);
	setItemCallback(Contents::LIST_CB_CONTENT_GET, (void *)__onIconGetCb);
	setItemStyle("tunelox/2text", nullptr, nullptr, true);
	// Both classes are kept because __updateListItem compares a row's class by pointer to decide
	// whether it must switch between the plain and the icon style.
	m_plainClass = itemClasses.front();
	m_iconClass = setItemUpdateStyle("tunelox/2text.1icon", nullptr, nullptr);
}

void TnTrackList::onImageDownloaded(const char *) {}

void TnTrackList::appendHeadItems()
{
	// Runs again with each append, so each item is created only while its pointer is null.
	// __onTitleDelCb clears these pointers when the genlist deletes an item, which lets the next
	// append build it again.
	if (!titleItem)
		__appendTitleItem();
	if (!m_playItem)
		m_playItem = appendHeadItem("1text.shuffle", HEAD_PLAY, __listShuffleSelCb);
	if (tn_feature_offline_enabled() && !downloadItemHidden && !m_downloadItem)
		__appendDownloadStatusItem();
}

bool TnTrackList::append()
{
	// The head items go in before the base appends entries, so that the tracks end up below them.
	// Without a genlist there is nothing to put them in.
	if (genlist)
		appendHeadItems();
	return Contents::List::append();
}

void TnTrackList::setUri(const char *text)
{
	// The base must take the URI first, because stateUri() is by default derived from it and the
	// group state is looked up under that.
	Contents::List::setUri(text);
	if (tn_feature_offline_enabled()) {
		m_groupState = TnPrefetchCore::getInstance()->getGroupState(stateUri());
		m_offlineOn = offlineOnFor(m_groupState) ? 1 : 0;
	}
}

void TnTrackList::onItemUnrealized(Elm_Object_Item *item)
{
	// The title item's data is HEAD_TITLE, which is 0, so a null data pointer is its normal value
	// here and not a missing record. A title that leaves the screen no longer needs its picture,
	// so the pending request is dropped.
	if (item && item == titleItem && elm_object_item_data_get(item) == nullptr) {
		TN_LOGI("destroy timer");
		app_assist::WUiTimer::destroy(m_thumbnailTimer);
	}
}

int TnTrackList::getPageLimit()
{
	return 20;
}

bool TnTrackList::isItemNeedUpdateClass(Contents::ItemInfo *item)
{
	if (!item) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	char *trackUri = nullptr;
	item->getUri(&trackUri);
	if (!trackUri)
		return false;
	int state = TnPrefetchCore::getInstance()->getTrackState(trackUri, stateUri());
	free(trackUri);
	// Any nonzero state asks for the icon class. __updateListItem applies the same rule to rows
	// already in the list, so the two must stay in step.
	return state != 0;
}

void TnTrackList::onItemAppended(Elm_Object_Item *item)
{
	Contents::ListItemRecord *record =
		item ? static_cast<Contents::ListItemRecord *>(elm_object_item_data_get(item)) : nullptr;
	if (!record || !record->item) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// A track that cannot be played is disabled whatever its offline state. While the client's
	// offline status is nonzero, a playable one also needs the 0x100 bit: state 0x110 & 0x100
	// gives 0x100 and stays enabled, state 2 gives 0 and is disabled.
	bool disabled = !record->item->playable;
	if (!disabled && stateUri() && tn_client_get_offline_status() != 0) {
		char *trackUri = nullptr;
		record->item->getUri(&trackUri);
		int state = TnPrefetchCore::getInstance()->getTrackState(trackUri, stateUri());
		free(trackUri);
		disabled = (state & kDownloaded) == 0;
	}
	elm_object_item_disabled_set(item, disabled);
}

// ---- head items

void TnTrackList::__appendTitleItem()
{
	titleItem = appendFixedItem("tunelox_title_image", __onTitleGetCb, __onContentGetCb, __onTitleDelCb,
				    (void *)(uintptr_t)HEAD_TITLE);
}

// The kind itself is stored as the item data in place of a pointer to a record, and the shared
// callbacks switch on it. The selection data is 1 because __listShuffleSelCb rejects null data.
Elm_Object_Item *TnTrackList::appendHeadItem(const char *style, uintptr_t kind, Evas_Smart_Cb selected)
{
	return appendFixedItem(style, __onTitleGetCb, nullptr, __onTitleDelCb, (void *)kind, selected,
			       selected ? (void *)(uintptr_t)1 : nullptr);
}

void TnTrackList::__appendDownloadStatusItem()
{
	m_downloadItem = appendFixedItem("tunelox/download_status", __onTitleGetCb, __onContentGetCb, __onTitleDelCb,
					 (void *)(uintptr_t)HEAD_DOWNLOAD);
}

// Runs when the genlist deletes a head item. Clearing the pointers keeps later updates away from a
// dead item and marks it as missing for appendHeadItems.
void TnTrackList::__onTitleDelCb(void *data, Evas_Object *obj)
{
	TnTrackList *self = static_cast<TnTrackList *>(Contents::List::getInstance(obj));
	if (!self)
		return;
	switch ((uintptr_t)data) {
	case HEAD_TITLE:
		self->titleItem = nullptr;
		break;
	case HEAD_PLAY:
		self->m_playItem = nullptr;
		break;
	case HEAD_DOWNLOAD:
		self->m_downloadItem = nullptr;
		// The toggle belongs to the download item's content, so its pointer goes together with the
		// item. __btnClickedCb does nothing while it is null.
		self->m_toggleButton = nullptr;
		break;
	default:
		self->headItemDeleted((uintptr_t)data);
		break;
	}
}

// Serves the text parts of all head items. The genlist frees the returned string, so each branch
// returns a fresh heap copy or null.
char *TnTrackList::__onTitleGetCb(void *data, Evas_Object *obj, const char *part)
{
	TnTrackList *self = static_cast<TnTrackList *>(Contents::List::getInstance(obj));
	if (!obj || !self) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	switch ((uintptr_t)data) {
	case HEAD_TITLE: {
		if (!self->m_title)
			return nullptr;
		/* A message id translates; a name shows as it is. */
		const char *text = dgettext("w-tunelox", self->m_title);
		// Escapes characters such as & and <, which would otherwise be read as markup when they
		// occur in a list name.
		return elm_entry_utf8_to_markup(text);
	}
	case HEAD_PLAY:
		return strdup(Contents::Utils::getString(self->playItemTextId()));
	case HEAD_DOWNLOAD: {
		// States 1 and 2 read as downloading, and any state with the 0x100 bit as downloaded, so
		// 0x110 does too. The rest, such as 0 or 3, offer the download.
		int g = TnPrefetchCore::getInstance()->getGroupState(self->stateUri());
		if (part && strcmp(part, "elm.text") == 0) {
			const char *id = (g == 1 || g == 2)	 ? "IDS_TN_DOWNLOADING"
					 : (g & kDownloaded) ? "IDS_TN_DOWNLOADED"
							     : "IDS_TN_DOWNLOAD";
			return g_strdup_printf("<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size>"
					       "</font></align>",
					       "Montserrat:style=Regular", 28, "FFFFFFFF", Contents::Utils::getString(id));
		}
		// In state 1 the second line gives the reason for the wait, the first that applies: the
		// client is offline, the network type is 3 with cellular download disabled, or some group
		// is being fetched now. With none of these the line stays empty.
		if (part && strcmp(part, "elm.text.1") == 0 && g == 1) {
			const char *id = nullptr;
			char *group = nullptr;
			if (tn_client_get_offline_status() != 0) {
				id = "IDS_TN_PLZ_GO_ONLINE_TO_DOWNLOAD";
			} else if (tqc_client_get_networrk_type() == 3 &&
				   tn_client_get_download_over_cellular_enabled() == 0) {
				id = "IDS_TN_GO_TO_SETTING_TO_DOWNLOAD";
			} else {
				TnPrefetchCore::getInstance()->getPrefetchingGroup(&group);
				if (group && *group)
					id = "IDS_TN_WAITING_TO_DOWNLOAD";
				free(group);
			}
			return id ? strdup(Contents::Utils::getString(id)) : nullptr;
		}
		return nullptr;
	}
	default:
		return self->headText((uintptr_t)data, part);
	}
}

// Builds the pictures and controls of the head items. The genlist calls it again whenever a part
// is updated, so each call makes new objects from the current state.
Evas_Object *TnTrackList::__onContentGetCb(void *data, Evas_Object *obj, const char *part)
{
	TnTrackList *self = static_cast<TnTrackList *>(Contents::List::getInstance(obj));
	if (!self || !part) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	uintptr_t kind = (uintptr_t)data;
	if (strcmp(part, "elm.icon") == 0 && kind == HEAD_TITLE) {
		char *imageId = self->__getTitleImgId();
		char *path = imageId ? tn_lib_path_get_browse_icon_path(imageId) : nullptr;
		free(imageId);
		Evas_Object *image = nullptr;
		// The picture is shown only from a file already on disk. Otherwise the part stays empty
		// and the timer asks for the thumbnail; when TN_EVENT_IMAGE_RECEIVED arrives,
		// __updateTitleByThumbnail refreshes this part and the file is looked up again.
		if (path && Contents::Utils::isFileExist(path)) {
			image = elm_image_add(obj);
			elm_image_file_set(image, path, nullptr);
			elm_image_fill_outside_set(image, EINA_TRUE);
			elm_image_preload_disabled_set(image, EINA_FALSE);
			evas_object_size_hint_align_set(image, 0.5, 0.0);
			evas_object_size_hint_weight_set(image, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		} else if (!self->m_thumbnailTimer.lock()) {
			self->__startThumbnailTimer();
		}
		free(path);
		return image;
	}
	if (strcmp(part, "elm.icon") == 0 && kind == HEAD_DOWNLOAD) {
		Contents::Button *button =
			new Contents::Button("offline", nullptr, nullptr, nullptr, nullptr, "w-tunelox");
		if (!button->create(obj, nullptr)) {
			button->destroy();
			return nullptr;
		}
		button->setCallback(__btnClickedCb, nullptr, nullptr, self);
		// The icon follows m_offlineOn and not the group state, so m_offlineOn must be set before
		// the item is updated.
		button->createIcon(kThemeFile, self->m_offlineOn == 1 ? kToggleOn : kToggleOff, nullptr, nullptr, nullptr,
				   nullptr);
		Evas_Object *o = button->getEvasObj();
		evas_object_size_hint_min_set(o, 79, 60);
		evas_object_size_hint_max_set(o, 79, 60);
		// Each rebuild of the item creates a new button, and the click handler has to change the
		// icon of the latest one.
		self->m_toggleButton = button;
		return o;
	}
	if (!self->showsDownloadProgress())
		return nullptr;
	int g = TnPrefetchCore::getInstance()->getGroupState(self->stateUri());
	if (strcmp(part, "elm.icon.progress") == 0 && g == 2) {
		Evas_Object *bar = elm_progressbar_add(obj);
		elm_object_style_set(bar, "tunelox/download");
		evas_object_size_hint_align_set(bar, EVAS_HINT_FILL, EVAS_HINT_FILL);
		evas_object_size_hint_weight_set(bar, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		int total = 0, index = 0;
		// index counts from 0, so one is added: index 4 of total 10 shows 0.5. A total below 1
		// shows 0.0 and avoids a division by zero.
		if (TnPrefetchCore::getInstance()->getPrefetchingProgress(self->stateUri(), &total, &index))
			elm_progressbar_value_set(bar, total < 1 ? 0.0 : (double)(index + 1) / total);
		return bar;
	}
	if (strcmp(part, "elm.icon.waiting") == 0 && g == 1) {
		// These are the same three conditions that choose the waiting text in __onTitleGetCb. A
		// change to one place needs the same change in the other, or the mark and the text
		// disagree.
		bool waiting = tn_client_get_offline_status() != 0 ||
			       (tqc_client_get_networrk_type() == 3 && tn_client_get_download_over_cellular_enabled() == 0);
		if (!waiting) {
			char *group = nullptr;
			TnPrefetchCore::getInstance()->getPrefetchingGroup(&group);
			waiting = group && *group;
			free(group);
		}
		if (waiting)
			return themeIcon(obj, "Offline Icons/Pending_Download.png", Contents::Utils::scaledSize(30));
	}
	return nullptr;
}

char *TnTrackList::__getFirstItemImgId()
{
	// Looks up the entries stored under the list's uri. Before they are loaded, or when the list
	// is empty, there is no first entry and the result is null.
	Contents::ListItemInfo *page = ItemCore::getInstance()->getListItem(uri);
	Contents::ItemInfo *first = page && page->getItemCount() > 0 ? page->getItem(0) : nullptr;
	if (!first) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	char *id = nullptr;
	first->getImageUrl(&id);
	return id;
}

char *TnTrackList::__getTitleImgId()
{
	const char *listUri = __listUri();
	// The item's own image is used unless the list URI contains tunelox:collection; such a list,
	// or one without item info, takes the picture of its first entry. The caller frees the result.
	if (m_itemInfo && !(listUri && strstr(listUri, "tunelox:collection"))) {
		char *id = nullptr;
		m_itemInfo->getImageUrl(&id);
		return id;
	}
	return __getFirstItemImgId();
}

// Waits 0.15 seconds before asking for the picture. If the title item is unrealized in that time,
// onItemUnrealized destroys the timer and no request is made.
void TnTrackList::__startThumbnailTimer()
{
	m_thumbnailTimer = app_assist::WUiTimer::addTimer(
		0.15,
		[](void *data) -> Eina_Bool {
			TnTrackList *self = static_cast<TnTrackList *>(data);
			// The id and path are worked out again when the timer fires, since the entries may
			// have been loaded or the file may have arrived during the wait.
			char *id = self->__getTitleImgId();
			char *path = id ? tn_lib_path_get_browse_icon_path(id) : nullptr;
			if (path && id && !Contents::Utils::isFileExist(path))
				TnPlayCore::getInstance()->requestThumbnail(path, id);
			free(path);
			free(id);
			// Returning false ends the timer after one run.
			return EINA_FALSE;
		},
		this, genlist);
}

void TnTrackList::__updateTitleByThumbnail(const char *imageId)
{
	TN_LOGI("__updateTitleByThumbnail");
	if (!imageId || !titleItem) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	char *id = __getTitleImgId();
	// The event reports images for other items as well, so the title is redrawn only when the id
	// is its own.
	if (id && strcmp(id, imageId) == 0) {
		TN_LOGI("thumbnail_id = %s", imageId);
		elm_genlist_item_fields_update(titleItem, "elm.icon", ELM_GENLIST_ITEM_FIELD_CONTENT);
	}
	free(id);
}

// ---- tracks

char *TnTrackList::__itemTextGetCb(void *data, Evas_Object *, const char *part)
{
	Contents::ListItemRecord *record = itemRecordOf(data);
	if (!record)
		return nullptr;
	if (part && strcmp(part, "elm.text") == 0) {
		char *title = nullptr;
		record->item->getTitle(&title);
		char *markup = markupOf(title);
		if (!markup)
			return nullptr;
		char *playing = nullptr;
		char *itemUri = nullptr;
		preference_get_string(TQC_PREF_META_TRACK_URI, &playing);
		record->item->getUri(&itemUri);
		char *text = markup;
		// The row counts as playing when the stored track URI contains the row's URI; the two need
		// not be equal. The match tag lets the theme style that title differently.
		if (playing && itemUri && strstr(playing, itemUri)) {
			text = g_strdup_printf("<match>%s</match>", markup);
			free(markup);
		}
		free(playing);
		free(itemUri);
		return text;
	}
	if (part && strcmp(part, "elm.text.1") == 0) {
		char *sub = nullptr;
		record->item->getSubTitle(&sub);
		return markupOf(sub);
	}
	return nullptr;
}

Evas_Object *TnTrackList::__onIconGetCb(void *data, Evas_Object *obj, const char *part)
{
	Contents::ListItemRecord *record = static_cast<Contents::ListItemRecord *>(data);
	TnTrackList *self = static_cast<TnTrackList *>(Contents::List::getInstance(obj));
	if (!record || !record->item || !self) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (!part || strcmp(part, "elm.icon") != 0 || !tn_feature_offline_enabled())
		return nullptr;
	char *trackUri = nullptr;
	record->item->getUri(&trackUri);
	int state = TnPrefetchCore::getInstance()->getTrackState(trackUri, self->stateUri());
	free(trackUri);
	// State 2 shows a pulsing bar without a real value, because progress is tracked for the group
	// and not for a single track.
	if (state == 2) {
		Evas_Object *bar = elm_progressbar_add(obj);
		const char *style = "tunelox/process/small";
		if (!elm_object_style_set(bar, style))
			TN_LOGE("elm_object_style_set failed, style is: %s", style);
		elm_progressbar_horizontal_set(bar, EINA_TRUE);
		evas_object_size_hint_align_set(bar, EVAS_HINT_FILL, EVAS_HINT_FILL);
		evas_object_size_hint_weight_set(bar, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		elm_progressbar_value_set(bar, 0.0);
		evas_object_show(bar);
		Contents::Utils::pulseWhileShown(bar);
		return bar;
	}
	// Compared with == so that 0x110 gets the sync icon and not the downloaded one. A state
	// outside these values leaves the icon part empty.
	const char *icon = state == kDownloaded ? "Offline Icons/Available_Offline_Toggle.png"
			   : state == 1		 ? "Offline Icons/Pending_Download.png"
			   : state == kNeedsSync ? "Offline Icons/Sync Icon.png"
						 : nullptr;
	return icon ? themeIcon(obj, icon, Contents::Utils::scaledSize(30)) : nullptr;
}

// Brings rows in line with the current offline states: one row for a given URI, or all rows when
// trackUri is null. The state argument is only logged; each row's state is read again from
// TnPrefetchCore. The walk starts below the download item, so nothing happens without that item.
void TnTrackList::__updateListItem(const char *trackUri, int state)
{
	TN_LOGI("updateUri %s, state %d", trackUri ? trackUri : "(null)", state);
	if (!genlist || !m_downloadItem || !m_iconClass || !m_plainClass) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	forEachEntryBelow(m_downloadItem, [&](Elm_Object_Item *it, Contents::ItemInfo *item) {
		char *itemUri = nullptr;
		item->getUri(&itemUri);
		bool match = !trackUri || (itemUri && strcmp(itemUri, trackUri) == 0);
		if (!match) {
			free(itemUri);
			return true;
		}
		int now = TnPrefetchCore::getInstance()->getTrackState(itemUri, stateUri());
		free(itemUri);
		const Elm_Genlist_Item_Class *cls = elm_genlist_item_item_class_get(it);
		Elm_Genlist_Item_Class *next = nullptr;
		// A row going from state 0 to nonzero needs the style with an icon part, and one going
		// back to 0 the plain style, so its class is switched. A row that stays in the icon class
		// only has its icon fetched again.
		if (cls == m_plainClass && now != 0) {
			TN_LOGI("2text -> 2text.1icon");
			next = m_iconClass;
		} else if (cls == m_iconClass && now == 0) {
			TN_LOGI("2text.1icon -> 2text");
			next = m_plainClass;
		} else if (cls == m_iconClass) {
			elm_genlist_item_fields_update(it, "elm.icon", ELM_GENLIST_ITEM_FIELD_CONTENT);
		}
		if (next)
			switchItemClass(it, next);
		// True continues the walk and false ends it: with a null trackUri all rows are visited,
		// otherwise it stops after the first match.
		return !trackUri;
	});
}

void TnTrackList::__updateOfflineItem()
{
	if (!m_downloadItem) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Makes the genlist fetch all texts and contents of the item again, which also rebuilds the
	// toggle from m_offlineOn.
	elm_genlist_item_update(m_downloadItem);
}

// ---- actions

void TnTrackList::__btnClickedCb(void *data, Evas_Object *, void *)
{
	TnTrackList *self = static_cast<TnTrackList *>(data);
	if (!self || !self->m_toggleButton || !self->m_downloadItem) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	const char *listUri = self->toggleUri();
	if (!listUri) {
		/* The service keeps nothing offline without a URI: the toggle
		 * stays as it is. */
		TN_LOGW("no uri to keep offline");
		return;
	}
	// The toggle flips at once, before the service answers. m_groupState is left alone, since it
	// changes with the prefetch status events.
	self->m_offlineOn = self->m_offlineOn ? 0 : 1;
	self->m_toggleButton->updateIcon(kThemeFile, self->m_offlineOn ? kToggleOn : kToggleOff, nullptr, nullptr);
	TN_LOGI("tn_client_prefetch_request (uri:%s, on?:%d)", listUri, self->m_offlineOn);
	if (tn_client_prefetch_request(listUri, -1, self->m_offlineOn, 1) != 0) {
		// The request was refused, so the position is derived again from the last known group
		// state. With m_groupState 0, a toggle just switched on returns to off.
		self->m_offlineOn = offlineOnFor(self->m_groupState) ? 1 : 0;
		self->__updateOfflineItem();
	}
}

void TnTrackList::__listShuffleSelCb(void *data, Evas_Object *obj, void *eventInfo)
{
	TnTrackList *self = static_cast<TnTrackList *>(Contents::List::getInstance(obj));
	Elm_Object_Item *selected = static_cast<Elm_Object_Item *>(eventInfo);
	if (!data || !obj || !self || !selected) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// A genlist item that stays selected does not report the next tap, so the selection is removed
	// at once.
	elm_genlist_item_selected_set(selected, EINA_FALSE);
	/* Nothing to draw from in an empty list. */
	int size = self->getListSize();
	if (size < 1) {
		TN_LOGW("empty list: nothing to shuffle");
		return;
	}
	int drawn = Contents::Utils::getRandomNumber(0, size);

	// The tracks start after the play item, with the download item in between when there is one.
	Elm_Object_Item *it = elm_genlist_item_next_get(selected);
	if (it && it == self->m_downloadItem)
		it = elm_genlist_item_next_get(it);
	if (!it) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	Contents::ListItemRecord *first = nullptr;
	Contents::ListItemRecord *chosen = nullptr;
	for (; it && !chosen; it = elm_genlist_item_next_get(it)) {
		// Head items carry a small kind number as data, not a record. Values up to HEAD_LAST,
		// which include null, must therefore be skipped before the data is used as a pointer. The
		// margin, loading and disabled items are passed over too.
		uintptr_t kind = (uintptr_t)elm_object_item_data_get(it);
		if (it == self->bottomMarginItem || it == self->loadingItem || kind <= HEAD_LAST ||
		    elm_object_item_disabled_get(it))
			continue;
		Contents::ListItemRecord *record = static_cast<Contents::ListItemRecord *>(elm_object_item_data_get(it));
		if (!record || !record->item)
			continue;
		if (!first)
			first = record;
		// If 7 is drawn but the row with index 7 is disabled or not loaded yet, the loop runs to
		// the end without a match and the first usable row is taken.
		if (record->index == drawn)
			chosen = record;
	}
	if (!chosen)
		chosen = first;
	if (!chosen) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	char *expected = nullptr;
	chosen->item->getUri(&expected);
	const char *listUri = self->__listUri();
	const char *type = self->m_itemInfo ? self->m_itemInfo->getSourceType() : nullptr;
	TnPlayCore *play = TnPlayCore::getInstance();
	play->localPlay(listUri, drawn, type, listUri, expected);
	free(expected);

	TnListScreen::checkSoundRoute();
	// Shuffle is switched on only when its status is 0, so a shuffle already running is left as it
	// is.
	if (play->getShuffleStatus() == 0)
		play->shuffle(1);
	TnMainLayoutControl::getInstance()->showPanel(false);
}

void TnTrackList::__askSyncNow()
{
	ConfirmPopup *popup = new ConfirmPopup();
	popup->setContents(nullptr, nullptr, "w-tunelox", "popup/R6_Dismiss_Icon.png", "popup/R6_Accept_Icon.png",
			   kThemeFile);
	// The button callback runs later, when the list may already be gone. It therefore holds its
	// own copy of the URI and does not capture this.
	std::string listUri = stateUri() ? stateUri() : "";
	popup->setRightButtonCb(
		[listUri](void *) {
			TN_LOGI("sync now [%s]", listUri.c_str());
			tn_client_prefetch_sync_now(listUri.c_str());
		},
		nullptr);
	popup->setOnBack([](bool *close) { *close = true; });
	attachPopup(popup);

	Evas_Object *content = popup->getEvasObj() ? elm_object_content_get(popup->getEvasObj()) : nullptr;
	if (!content) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	Evas_Object *layout = elm_layout_add(content);
	elm_layout_theme_set(layout, "layout", "popup_content", "text_with_check");
	char *text = g_strdup_printf("<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size>"
				     "</font></align>",
				     "Montserrat:style=Regular", 28, "FFFFFFFF",
				     Contents::Utils::getString("IDS_TN_THIS_PLAYLIST_HAS_BEEN_UPDATED_SYNC_NOW_Q"));
	elm_object_part_text_set(layout, "elm.text", text);
	g_free(text);
	// The popup layout has room for a check box, which this question does not use.
	elm_object_signal_emit(layout, "hide_check", "");
	elm_object_part_content_set(content, "elm.swallow.content", layout);
}

// ---- events and life

void TnTrackList::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case EVENT_APP_RESUME:
		TN_LOGI("EVENT_LCD_ON ");
		TnPrefetchCore::getInstance()->statusResume();
		break;
	case EVENT_ITEMLIST_UPDATED: {
		TN_LOGI("EVENT_ITEMLIST_UPDATED");
		const char *eventUri = static_cast<const char *>(msg.getData());
		if (curPageIndex == 0 && !(eventUri && uri && strcmp(eventUri, uri) == 0)) {
			TN_LOGW("uri not match and return");
			return;
		}
		/* Later pages of another list must not land here either. */
		if (curPageIndex > 0 && !(eventUri && uri && strcmp(eventUri, uri) == 0))
			return;
		// The URI is the same one, but setting it also reads the group state and the toggle
		// position afresh before the entries are shown.
		setUri(eventUri);
		TN_LOGI("update page: %d", curPageIndex);
		// The first page completes the initial load; later ones are added to the list already on
		// screen.
		if (curPageIndex == 0)
			onLoadFinished();
		else
			updatePage();
		break;
	}
	case TN_EVENT_TRACK_CHANGED:
		// Moves the playing mark by fetching the titles of the realized rows again. Other rows get
		// the right text when they are scrolled into view.
		updateRealizedItems("elm.text", ELM_GENLIST_ITEM_FIELD_TEXT);
		break;
	case TN_EVENT_NETWORK_STATE_CHANGED:
		__updateOfflineItem();
		break;
	case TN_EVENT_IMAGE_RECEIVED:
		__updateTitleByThumbnail(static_cast<const char *>(msg.getData()));
		break;
	case EVENT_PREFETCH_STATUS_CHANGED: {
		tqc_prefetch_state_s *state = static_cast<tqc_prefetch_state_s *>(msg.getData());
		if (!state)
			return;
		TN_LOGI("EVENT_PREFETCH_STATUS_CHANGED state %d, prefetchState->uri %s", state->state,
			state->uri ? state->uri : "(null)");
		// A change of a whole group counts only when it names this list. A change of a single
		// track is passed on by its URI, and a row without a match is left untouched.
		if (!state->uri || !state->isTrack) {
			const char *listUri = __listUri();
			if (!state->uri || !listUri || strcmp(state->uri, listUri) != 0)
				return;
			// Both fields are set before the item is refreshed, because the rebuilt toggle reads
			// m_offlineOn.
			m_groupState = state->state;
			m_offlineOn = offlineOnFor(m_groupState) ? 1 : 0;
			__updateListItem(nullptr, state->state);
			__updateOfflineItem();
		} else {
			__updateListItem(state->uri, state->state);
			__updateOfflineItem();
		}
		break;
	}
	case TN_EVENT_PREFETCH_GROUP_STATUS_CHANGED: {
		const char *groupUri = static_cast<const char *>(msg.getData());
		const char *listUri = stateUri();
		// Only the progress part is fetched again, so the toggle and the texts are not rebuilt
		// with each step of a download.
		if (m_downloadItem && m_offlineOn == 1 && groupUri && listUri && strcmp(groupUri, listUri) == 0)
			elm_genlist_item_fields_update(m_downloadItem, "elm.icon.progress",
						       ELM_GENLIST_ITEM_FIELD_CONTENT);
		break;
	}
	case TN_EVENT_PREFETCH_TRACK_STATUS_CHANGED:
		// The 1 is used for the log line only; the row's real state is looked up in
		// __updateListItem.
		__updateListItem(static_cast<const char *>(msg.getData()), 1);
		break;
	case TN_EVENT_LIST_UPDATED: {
		const char *listUri = static_cast<const char *>(msg.getData());
		if (listUri && __listUri() && strcmp(listUri, __listUri()) == 0) {
			TN_LOGI("# sync required (%s) #", listUri);
			__askSyncNow();
		}
		break;
	}
	default:
		break;
	}
}

void TnTrackList::onDestroy()
{
	delete m_itemInfo;
	m_itemInfo = nullptr;
	// The timer callback holds this as its data, so the timer must end before the list does. The
	// base is torn down last.
	app_assist::WUiTimer::destroy(m_thumbnailTimer);
	TnEventList::onDestroy();
}
