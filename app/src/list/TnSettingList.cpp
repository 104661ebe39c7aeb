/* The rows of the settings pages, built from the client library's
 * settings and the account state. */
#include "TnSettingList.h"

#include "TnAppEvent.h"
#include "TnLog.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Utils.h>
#include <tn-library-path-helper.h>
#include <tqc-client-state.h>
#include <tqc-client.h>
#include <tqc-common-utils.h>
#include <tqc-sound.h>
#include <tunelox-feature.h>

#include <glib.h>
#include <stdlib.h>

namespace {

// Used to mark the current row of the mode page. Elsewhere any mode other than 0 counts as
// standalone.
const int kStandalone = 0x100;
const char *const kTitleStyle = "tunelox_title_bottom_line";

/* Title ids and message ids of the pages. */
const int kTitleIds[] = {7, 2, 5};
// Runs parallel to kTitleIds, and both are indexed by page: page 1 has title id 2 and the text
// IDS_TN_MODE.
const char *const kTitleTexts[] = {"IDS_TN_SETTING", "IDS_TN_MODE", "IDS_TN_OFFLINE"};

// The position in these row tables is the row id that isRowShown, __rowClass and the callbacks
// switch on. A row that moves or is added has to change there and in rowCount as well.
const char *const kMainRows[] = {"IDS_TN_MODE", "IDS_TN_OFFLINE", "IDS_TN_STRAM_USING_CELLULAR", "IDS_TN_UPGRADE_TO_PREMIUM",
				 "IDS_TN_BT", "IDS_TN_INFO", "IDS_TN_LOGOUT"};
const char *const kModeRows[] = {"IDS_TN_STANDALONE", "IDS_TN_REMOTE_MODE"};
const char *const kOfflineRows[] = {"IDS_TN_OFFLINE_MODE", "IDS_TN_DOWNLOAD_CELL", "IDS_TN_SYNC_ONLY_WHEN_BATTERY_SAFE",
				    "IDS_TN_DELETE_OFFLINE", "IDS_TN_DELETE_CACHE"};

/* Class styles per page, in class order. */
const std::vector<const char *> kStyles[] = {
	{"tunelox/2text", "tunelox/1text", "home/multiline.1icon"},
	{"tunelox/1text"},
	{"home/multiline.1icon", "tunelox/2text"},
};

int rowOf(void *data)
{
	return static_cast<int>(reinterpret_cast<intptr_t>(data));
}

/* Outside text (the user's name) shown as written, in the match markup. */
char *matched(const char *text)
{
	// The text is escaped before the tags go around it; the other way round the tags themselves
	// would be shown as text. Null gives an empty marked string.
	char *markup = elm_entry_utf8_to_markup(text ? text : "");
	char *out = g_strdup_printf("<match>%s</match>", markup ? markup : "");
	free(markup);
	// The genlist releases the text with free, so the glib string is copied into malloc memory.
	char *copy = strdup(out);
	g_free(out);
	return copy;
}

char *sizeText(uint64_t size)
{
	char *text = Contents::Utils::getSizeText(size);
	char *out = matched(text ? text : "");
	free(text);
	return out;
}

} // namespace

// Gathers what isRowShown depends on in one go, so that all rows of a page are judged by the same
// state and the rule itself asks the client nothing.
TnSettingList::Facts TnSettingList::currentFacts()
{
	Facts f;
	f.mode = tn_client_get_mode();
	f.iosPhone = tqc_common_is_ios_connected();
	f.onlyStandalone = tqc_common_is_only_standalone();
	f.freeUser = tn_client_is_free_user();
	f.offlineFeature = tn_feature_offline_enabled();
	f.telephony = tn_client_get_celluar_state();
	f.showcase = tn_feature_showcase_enabled();
	char *id = nullptr;
	tn_client_get_user_id(&id);
	// An empty id counts as none, which hides the logout row.
	f.hasUserId = id && *id;
	free(id);
	return f;
}

// Counts the row ids of a page, hidden ones included, and so has to match the length of its row
// table. An unknown page has no rows.
int TnSettingList::rowCount(int page)
{
	switch (page) {
	case 0:
		return 7;
	case 1:
		return 2;
	case 2:
		return 5;
	default:
		return 0;
	}
}

// Decides from its arguments alone. On the main page with mode 0, a free user gets rows 3 and 5; a
// paying user gets row 5, and row 0 too if the companion mode is offered.
bool TnSettingList::isRowShown(int page, int rowId, const Facts &f)
{
	bool standalone = f.mode != 0;
	bool companionOffered = !f.iosPhone && !f.onlyStandalone;
	switch (page) {
	case 0:
		switch (rowId) {
		case 0:
			// A free user in mode 0 is not offered the mode page, though a free user in standalone
			// mode is, so there is a way back.
			return companionOffered && !(f.mode == 0 && f.freeUser);
		case 1:
			return standalone && f.offlineFeature && !f.freeUser;
		case 2:
			return f.telephony && standalone;
		case 3:
			return f.freeUser;
		case 4:
			return standalone;
		case 5:
			return true;
		case 6:
			return !f.showcase && f.hasUserId && standalone;
		default:
			return false;
		}
	case 1:
		return rowId == 0 || (rowId == 1 && companionOffered);
	case 2:
		if (!f.offlineFeature)
			return false;
		switch (rowId) {
		case 0:
		case 2:
			return true;
		case 1:
			return f.telephony && !f.showcase;
		case 3:
		case 4:
			return !f.showcase;
		default:
			return false;
		}
	default:
		return false;
	}
}

TnSettingList::TnSettingList()
{
	// append adds all rows of the page at once, so there is no next page to load.
	disableLoadNextPage = true;
	bool bluetooth = false;
	tqc_sound_check_speaker_available(&bluetooth);
	// The starting value; later changes arrive through onEvent.
	m_btConnected = bluetooth;
	TN_LOGI("mBtConn = %d", m_btConnected);
}

TnSettingList::~TnSettingList() {}

void TnSettingList::refresh()
{
	// Listening starts here and ends in onDestroy. The classes have to exist before append, since
	// __append skips a row whose class index is out of range.
	EventDispatcher::getInstance()->attach(this);
	setItemClass();
	append();
}

void TnSettingList::setItemClass()
{
	setItemCallback(Contents::LIST_CB_TEXT_GET, reinterpret_cast<void *>(__onTextGetCb));
	setItemCallback(Contents::LIST_CB_CONTENT_GET, reinterpret_cast<void *>(__onContentGetCb));
	// Row data is a number in a pointer's place, so nothing may be freed when a row goes; the
	// callback set here does nothing.
	setItemCallback(Contents::LIST_CB_ITEM_DEL, reinterpret_cast<void *>(__onItemDelCb));
	// kStyles has an entry for pages 0 to 2 and must not be read outside them.
	if (page < 0 || page > 2)
		return;
	for (const char *style : kStyles[page])
		setItemStyle(style, nullptr, nullptr, false);
}

/* The rows carry only their ids. */
void TnSettingList::__onItemDelCb(void *, Evas_Object *) {}

bool TnSettingList::append()
{
	__appendTitle();
	itemCounts.clear();
	int count = rowCount(page);
	// The count is that of the row ids, not of the rows shown: __append goes through all ids and
	// leaves out the hidden ones.
	setItemCount(count);
	setListSize(count);
	__append(count);
	appendBottomMaginItem();
	return true;
}

void TnSettingList::__appendTitle()
{
	if (!genlist || page < 0 || page > 2)
		return;
	Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
	itc->item_style = kTitleStyle;
	itc->func.text_get = __onTitleTextGetCb;
	itc->func.del = __onItemDelCb;
	// The data is the title id, which __onTitleTextGetCb turns back into a text.
	titleItem = elm_genlist_item_append(genlist, itc, reinterpret_cast<void *>(static_cast<intptr_t>(kTitleIds[page])),
					    nullptr, ELM_GENLIST_ITEM_NONE, nullptr, nullptr);
	if (titleItem)
		elm_genlist_item_select_mode_set(titleItem, ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY);
	elm_genlist_item_class_free(itc);
}

char *TnSettingList::__onTitleTextGetCb(void *data, Evas_Object *, const char *part)
{
	if (strcmp(part, "elm.text") != 0)
		return nullptr;
	int id = rowOf(data);
	for (int i = 0; i < 3; i++)
		if (kTitleIds[i] == id)
			return strdup(Contents::Utils::getString(kTitleTexts[i]));
	return nullptr;
}

// Gives the index into the page's list in kStyles. On the main page the offline row has the
// two-line class while the setting is on and the one-line class while it is off, so its class can
// change during the list's life. On page 2, rows 0 to 2 carry a toggle and the rest a size.
int TnSettingList::__rowClass(int rowId) const
{
	if (page == 0) {
		switch (rowId) {
		case 1:
			return tn_client_get_offline_setting() ? 0 : 1;
		case 2:
			return 2;
		case 3:
		case 5:
			return 1;
		default:
			return 0;
		}
	}
	if (page == 2)
		return rowId <= 2 ? 0 : 1;
	return 0;
}

bool TnSettingList::__append(int count)
{
	if (!genlist) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// Which rows exist is settled here. The events handled below redraw rows but neither add nor
	// remove any.
	Facts facts = currentFacts();
	for (int id = 0; id < count; id++) {
		if (!isRowShown(page, id, facts))
			continue;
		int cls = __rowClass(id);
		if (cls < 0 || cls >= (int)itemClasses.size())
			continue;
		TN_LOGI("%s", itemClasses[cls]->item_style);
		elm_genlist_item_append(genlist, itemClasses[cls], reinterpret_cast<void *>(static_cast<intptr_t>(id)),
					nullptr, ELM_GENLIST_ITEM_NONE, itemSelectCb, nullptr);
	}
	return true;
}

char *TnSettingList::__onTextGetCb(void *data, Evas_Object *obj, const char *part)
{
	TnSettingList *self = static_cast<TnSettingList *>(Contents::List::getInstance(obj));
	if (!self) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	int id = rowOf(data);
	bool main = !strcmp(part, "elm.text");
	bool sub = !strcmp(part, "elm.text.1");
	if (!main && !sub)
		return nullptr;
	switch (self->page) {
	case 0:
		if (id < 0 || id > 6)
			return nullptr;
		if (main)
			return strdup(Contents::Utils::getString(kMainRows[id]));
		// The second line of a main row. Rows 2, 3 and 5 have none.
		switch (id) {
		case 0: {
			int mode = tn_client_get_mode();
			TN_LOGI("mode %d", mode);
			return matched(Contents::Utils::getString(mode != 0 ? "IDS_TN_STANDALONE" : "IDS_TN_REMOTE_MODE"));
		}
		case 1:
			return matched(Contents::Utils::getString(tn_client_get_offline_setting() ? "IDS_TN_ON" : "IDS_TN_OFF"));
		case 4:
			TN_LOGI("btActive = %d", self->m_btConnected);
			return matched(
				Contents::Utils::getString(self->m_btConnected ? "IDS_TN_CONNECTED" : "IDS_TN_NOT_CONNECTED"));
		case 6: {
			char *name = nullptr;
			tn_client_get_user_display_name(&name);
			// Falls back to the user id when the display name is missing or empty; the first
			// string is freed before its pointer is used again.
			if (!name || !*name) {
				free(name);
				name = nullptr;
				tn_client_get_user_id(&name);
			}
			char *out = matched(name);
			free(name);
			return out;
		}
		default:
			return nullptr;
		}
	case 1: {
		if (id < 0 || id > 1 || !main)
			return nullptr;
		int mode = tn_client_get_mode();
		const char *text = Contents::Utils::getString(kModeRows[id]);
		// The match markup shows which mode is on. A mode that is neither 0 nor 0x100 marks no
		// row.
		bool current = (id == 0 && mode == kStandalone) || (id == 1 && mode == 0);
		return current ? matched(text) : strdup(text);
	}
	case 2:
		if (id < 0 || id > 4)
			return nullptr;
		if (main)
			return strdup(Contents::Utils::getString(kOfflineRows[id]));
		// Both sizes are measured whenever the text is asked for, so the redraw after
		// TN_EVENT_OFFLINE_MUSIC_DELETED shows the new values. Without a directory the size is 0.
		if (id == 3) {
			char *dir = tn_lib_path_get_xeng_offline_cache();
			uint64_t size = dir ? tqc_common_get_total_directory_size(dir) : 0;
			free(dir);
			return sizeText(size);
		}
		if (id == 4)
			return sizeText(tqc_common_get_cached_size());
		return nullptr;
	default:
		return nullptr;
	}
}

Evas_Object *TnSettingList::__onContentGetCb(void *data, Evas_Object *obj, const char *part)
{
	TnSettingList *self = static_cast<TnSettingList *>(Contents::List::getInstance(obj));
	if (!self) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (strcmp(part, "elm.icon") != 0)
		return nullptr;
	int id = rowOf(data);
	int state;
	if (self->page == 0) {
		if (id != 2)
			return nullptr;
		state = tn_client_is_cellular_playing_allowed();
	} else {
		switch (id) {
		case 0:
			state = tn_client_get_offline_setting();
			break;
		case 1:
			state = tn_client_get_download_over_cellular_enabled();
			break;
		case 2:
			state = tn_client_get_auto_sync_enabled();
			break;
		default:
			return nullptr;
		}
	}
	Evas_Object *check = elm_check_add(obj);
	elm_object_style_set(check, "tunelox/toggle");
	// The check shows the setting as read just now. It keeps no state of its own, so a redraw of
	// the row brings it up to date.
	elm_check_state_set(check, state ? EINA_TRUE : EINA_FALSE);
	int s = Contents::Utils::scaledSize(66);
	evas_object_size_hint_min_set(check, s, s);
	evas_object_size_hint_max_set(check, s, s);
	/* Only the row's selection changes a setting. */
	evas_object_repeat_events_set(check, EINA_TRUE);
	evas_object_freeze_events_set(check, EINA_TRUE);
	evas_object_show(check);
	return check;
}

Elm_Object_Item *TnSettingList::__findRow(int rowId) const
{
	for (Elm_Object_Item *it = elm_genlist_first_item_get(genlist); it; it = elm_genlist_item_next_get(it)) {
		// An item without data reads as row 0, so items that are not rows have to be skipped
		// before ids are compared. Returns null for a row that is hidden.
		if (it == titleItem || it == bottomMarginItem)
			continue;
		if (elm_genlist_item_select_mode_get(it) == ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY)
			continue;
		if (rowOf(elm_object_item_data_get(it)) == rowId)
			return it;
	}
	return nullptr;
}

void TnSettingList::toggleSettingOfflineItem(int rowId)
{
	if (page != 2 || !genlist) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	Elm_Object_Item *item = __findRow(rowId);
	// A row that is not shown cannot be toggled.
	if (!item)
		return;
	switch (rowId) {
	case 0: {
		int now = tn_client_get_offline_setting();
		TN_LOGI("change state [%d -> %d]", now, !now);
		tn_client_set_offline_setting(!now);
		// The other settings pages learn of the change by this event, and the main page then
		// switches the class of its offline row. The two settings below concern no other row, so
		// they send nothing.
		EventDispatcher::getInstance()->dispatch(EventMessage(TN_EVENT_SETTINGS_CHANGED, nullptr));
		break;
	}
	case 1: {
		int now = tn_client_get_download_over_cellular_enabled();
		TN_LOGI("download over cellular [%d -> %d]", now, !now);
		tn_client_set_download_over_cellular_enabled(!now);
		break;
	}
	case 2: {
		int now = tn_client_get_auto_sync_enabled();
		TN_LOGI("auto sync statue [%d -> %d]", now, !now);
		tn_client_set_auto_sync_enabled(!now);
		break;
	}
	default:
		break;
	}
	// The redraw asks the client for the setting again, so the toggle shows the value that was
	// really stored.
	elm_genlist_item_update(item);
}

void TnSettingList::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case TN_EVENT_SETTINGS_CHANGED:
		if (page == 0 && genlist) {
			// A redraw alone cannot change a row's style, so the offline row moves to the class
			// that fits the new setting. It may be hidden, in which case there is nothing to
			// switch.
			Elm_Object_Item *offline = __findRow(1);
			int cls = __rowClass(1);
			if (offline && cls < (int)itemClasses.size())
				switchItemClass(offline, itemClasses[cls]);
		}
		updateRealizedItems(nullptr, ELM_GENLIST_ITEM_FIELD_ALL);
		break;
	case TN_EVENT_OFFLINE_STATUS_CHANGED:
	case TN_EVENT_OFFLINE_MUSIC_DELETED:
		updateRealizedItems(nullptr, ELM_GENLIST_ITEM_FIELD_ALL);
		break;
	case 42:
	case TN_EVENT_BT_AUDIO_CONNECTION:
		if (page == 0) {
			// The value travels in the data pointer itself and is not an address: 1 means
			// connected, anything else not connected.
			m_btConnected = static_cast<int>(reinterpret_cast<intptr_t>(msg.getData())) == 1;
			updateRealizedItems("elm.text.1", ELM_GENLIST_ITEM_FIELD_TEXT);
		}
		break;
	default:
		break;
	}
}

void TnSettingList::onDestroy()
{
	// Detached before the base tears the list down, so that no event reaches a list without its
	// genlist.
	EventDispatcher::getInstance()->detach(this);
	List::onDestroy();
}
