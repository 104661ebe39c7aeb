/* The results of one search: up to four groups with a header, at most five
 * rows and a see-all row each. The whole result comes in one page. */
#include "SearchList.h"

#include "TnAppEvent.h"
#include "TnLog.h"

#include <EventDispatcher.h>
#include <ItemCore.h>
#include <ListItemInfo.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

// Upper limit of result rows per group, and the threshold for a see-all row.
const int kGroupRows = 5;

struct Group {
	int itemType;
	const char *header;
	const char *seeAll;
};
// The order here is the order on screen, and row.group is the position plus one. The page has to
// hold its items grouped in this same order, because layoutRows finds each group by adding up the
// sizes of those before it.
const Group kGroups[4] = {
	{Contents::ItemInfo::TYPE_TRACK, "IDS_TN_SONGS", "IDS_TN_SEE_ALL_TRACK"},
	{Contents::ItemInfo::TYPE_ARTIST, "IDS_TN_ARTISTS", "IDS_TN_SEE_ALL_ARTIST"},
	{Contents::ItemInfo::TYPE_ALBUM, "IDS_TN_ALBUMLISTS", "IDS_TN_SEE_ALL_ALBUMS"},
	{Contents::ItemInfo::TYPE_PLAYLIST, "IDS_TN_PLAYLISTS", "IDS_TN_SEE_ALL_PLAYLISTS"},
};

} // namespace

// Keeps its own copy of the keyword; a null keyword stays null.
SearchList::SearchList(const char *keyword)
{
	m_keyword = keyword ? strdup(keyword) : nullptr;
	disableLoadNextPage = true;
}

SearchList::~SearchList()
{
	TN_LOGI("destruction");
	free(m_keyword);
}

// Turns the counts into a flat list of rows. With totals 12, 3, 0, 0 and held 8, 3, 0, 0 it gives
// a header, items 0 to 4 and a see-all row, then a header and items 8 to 10. Groups without rows
// get no header. A null held means the page has just the rows shown.
std::vector<SearchList::Row> SearchList::layoutRows(const int totals[4], const int held[4])
{
	std::vector<Row> rows;
	int offset = 0;
	for (int g = 0; g < 4; g++) {
		int count = std::min(totals[g], kGroupRows);
		if (held)
			count = std::min(count, held[g]);
		TN_LOGI("j,count = %d,%d", g, count);
		// Moves on by what the page holds, not by what is shown: with 8 held and 5 shown, the next
		// group starts at 8, not 5. The max keeps a negative total from moving the offset back.
		int next = offset + (held ? held[g] : std::max(count, 0));
		if (count < 1) {
			offset = next;
			continue;
		}
		rows.push_back({Row::HEADER, g + 1, -1});
		for (int i = 0; i < count; i++)
			rows.push_back({Row::RESULT, g + 1, offset + i});
		// Needs five rows shown and a total above five. A total of exactly 5 gets no see-all row,
		// nor does a total of 12 when only 4 are held.
		if (count == kGroupRows && totals[g] > kGroupRows)
			rows.push_back({Row::SEE_ALL, g + 1, -1});
		offset = next;
	}
	return rows;
}

bool SearchList::load(std::function<void()> callback)
{
	bool ok = loadFirstPage(std::move(callback));
	EventDispatcher::getInstance()->attach(this);
	return ok;
}

void SearchList::onLoadFinished()
{
	Contents::List::update();
	setItemClass();
	append();
	if (loadedCallback)
		loadedCallback();
}

bool SearchList::update()
{
	Contents::List::update();
	setItemClass();
	append();
	return true;
}

// The order of the styles fixes the indexes append uses: 0 header, 1 result, 2 see-all. A header's
// data is a plain text and not a record, so it has its own delete callback that frees nothing,
// reset before the record styles are made.
void SearchList::setItemClass()
{
	setItemCallback(Contents::LIST_CB_ITEM_DEL, (void *)indexItemDelCb);
	setItemStyle("grey_groupindex", __groupIndexTextGetCb, nullptr, false);
	setItemCallback(Contents::LIST_CB_ITEM_DEL, nullptr);
	setItemStyle("tunelox/2text", itemTextGetCb, nullptr, false);
	setItemStyle("tunelox/1text", __itemTextAllGetCb, nullptr, false);
}

void SearchList::__appendTitle()
{
	appendFixedItem("tunelox_title_bottom_line", __titleTextGetCb, nullptr, __titleDelCb, nullptr);
}

// Lays out the held page. It needs all three item classes, so setItemClass has to run first.
bool SearchList::append()
{
	TN_LOGI("mVecGenlistItemC.size = %d", (int)itemClasses.size());
	if (!genlist || itemClasses.size() < 3) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	// The title row belongs to the first page only; a later page goes below it.
	if (curPageIndex == 0)
		__appendTitle();
	else
		TN_LOGI("don't need to create again");

	TN_LOGI("list append data...current uri=%s", uri ? uri : "(null)");
	std::shared_ptr<Contents::ListItemInfo> page = ItemCore::getInstance()->holdListItem(uri);
	if (!page) {
		TN_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	TN_LOGI("*listitem=%p, size=%d", (void *)page.get(), page->getItemCount());
	listSize = page->getItemCount();

	/* The counts are the search's totals; the page may hold fewer of a
	 * kind than they promise. */
	int totals[4];
	int held[4] = {0, 0, 0, 0};
	for (int i = 0; i < page->getItemCount(); i++) {
		Contents::ItemInfo *item = page->getItem(i);
		// Each comparison adds 0 or 1, and a null item is counted in no group.
		for (int g = 0; item && g < 4; g++)
			held[g] += item->type == kGroups[g].itemType;
	}
	itemCounts.clear();
	for (int g = 0; g < 4; g++) {
		totals[g] = page->getTypeCount(kGroups[g].itemType);
		// Records the result rows each group will show, zero included: a total of 12 with 4 held
		// gives 4.
		itemCounts.push_back(std::min(std::min(totals[g], kGroupRows), held[g]));
	}
	Elm_Object_Item *header = nullptr;
	for (const Row &row : layoutRows(totals, held)) {
		if (row.kind == Row::HEADER) {
			const char *text = Contents::Utils::getString(kGroups[row.group - 1].header);
			TN_LOGI("title = %s,%p", text, (void *)text);
			// The row's data is the text pointer itself, not a copy, so the text must outlive the
			// row. A header has no select callback.
			header = elm_genlist_item_append(genlist, itemClasses[0], text, nullptr, ELM_GENLIST_ITEM_GROUP,
							 nullptr, nullptr);
			if (header)
				elm_genlist_item_select_mode_set(header, ELM_OBJECT_SELECT_MODE_DISPLAY_ONLY);
			continue;
		}
		Contents::ItemInfo *item = row.kind == Row::RESULT ? page->getItem(row.pageIndex) : nullptr;
		if (row.kind == Row::RESULT && !item) {
			/* A row without its item would be taken for a see-all row
			 * when tapped. */
			TN_LOGW("no item at %d", row.pageIndex);
			continue;
		}
		Contents::ListItemRecord *record = new Contents::ListItemRecord();
		record->owner = genlist;
		Elm_Genlist_Item_Class *itc;
		Elm_Genlist_Item_Type type;
		if (row.kind == Row::RESULT) {
			record->item = item;
			record->page = page;
			record->index = row.pageIndex;
			itc = itemClasses[1];
			type = ELM_GENLIST_ITEM_NONE;
		} else {
			// A see-all row has no item; its index carries the group number, 1 to 4, which
			// __itemTextAllGetCb uses to pick the label.
			record->index = row.group;
			itc = itemClasses[2];
			type = ELM_GENLIST_ITEM_GROUP;
		}
		record->genlistItem = elm_genlist_item_append(genlist, itc, record, nullptr, type, itemSelectCb, record);
		if (!record->genlistItem)
			delete record;
	}
	appendBottomMaginItem();
	return true;
}

char *SearchList::__titleTextGetCb(void *, Evas_Object *, const char *part)
{
	if (!part || strcmp(part, "elm.text") != 0)
		return nullptr;
	return elm_entry_utf8_to_markup(Contents::Utils::getString("IDS_TN_SEARCH"));
}

void SearchList::__titleDelCb(void *, Evas_Object *)
{
	TN_LOGI("");
}

// The genlist frees the text a callback returns, so it is given a copy and not the row's own data.
char *SearchList::__groupIndexTextGetCb(void *data, Evas_Object *, const char *part)
{
	if (!data || !part || strcmp(part, "elm.text") != 0)
		return nullptr;
	return strdup(static_cast<const char *>(data));
}

void SearchList::indexItemDelCb(void *, Evas_Object *)
{
	TN_LOGI("");
}

// The title goes to elm.text and the subtitle to elm.text.1; for other parts the text stays null.
char *SearchList::itemTextGetCb(void *data, Evas_Object *, const char *part)
{
	Contents::ListItemRecord *record = itemRecordOf(data);
	if (!record)
		return nullptr;
	char *text = nullptr;
	if (part && strcmp(part, "elm.text") == 0)
		record->item->getTitle(&text);
	else if (part && strcmp(part, "elm.text.1") == 0)
		record->item->getSubTitle(&text);
	return markupOf(text);
}

char *SearchList::__itemTextAllGetCb(void *data, Evas_Object *, const char *part)
{
	if (!part || strcmp(part, "elm.text") != 0)
		return nullptr;
	Contents::ListItemRecord *record = static_cast<Contents::ListItemRecord *>(data);
	if (!record) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (record->item)
		return nullptr;
	// The index is checked before it is used in kGroups: 1 picks the track label and 4 the
	// playlist label.
	if (record->index < 1 || record->index > 4) {
		TN_LOGW("CHECK!-->");
		return nullptr;
	}
	return strdup(Contents::Utils::getString(kGroups[record->index - 1].seeAll));
}

void SearchList::__hideAllGroupItems(Elm_Object_Item *item)
{
	if (!item) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	elm_object_item_del(item);
}

void SearchList::__setCappedItemCount(int count)
{
	setItemCount(std::min(count, kGroupRows));
}

// Only the realized rows' main text is redrawn; the rows themselves stay as they are.
void SearchList::onEvent(EventMessage msg)
{
	if (msg.getId() == TN_EVENT_CONTEXT_CHANGED)
		updateRealizedItems("elm.text", ELM_GENLIST_ITEM_FIELD_TEXT);
}

// The keyword is set to null after the free because the destructor frees it too.
void SearchList::onDestroy()
{
	TN_LOGI("");
	free(m_keyword);
	m_keyword = nullptr;
	EventDispatcher::getInstance()->detach(this);
	Contents::List::onDestroy();
}
