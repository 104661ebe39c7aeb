/* The paged list base of every list model: a genlist (a circle genlist on
 * the creating view's surface) whose items are the pages the list cache
 * holds for the list's URI, asked for one page at a time from the bottom
 * edge, with item classes, a loading item, a bottom margin and the
 * selection modes.
 *
 * Each genlist item's data is a ListItemRecord, freed by the item delete
 * callback (never its item); a row of a page item holds that page, so the
 * cache replacing it under another screen's reply frees nothing the row
 * still shows. Models derive from it and add their own
 * onEvent, setItemClass and onImageDownloaded. Main loop only. */
#ifndef CONTENTS_LIST_H
#define CONTENTS_LIST_H

#include <ItemInfo.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <WViewController.h>

#include <Ecore.h>
#include <Elementary.h>
#include <efl_extension.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Contents {

class SelectAllItem;
class ListLoader;
class ListItemInfo;

/* The per-item record of a list model's genlist items. */
struct ListItemRecord {
	ItemInfo *item = nullptr; /* owned by the cached page; null for decoration items */
	std::shared_ptr<ListItemInfo> page; /* that page, held while the row lives */
	Elm_Object_Item *genlistItem = nullptr;
	int index = 0;
	bool checked = false;
	Evas_Object *owner = nullptr;
	bool loading = false;
	std::shared_ptr<void> handle;
};

/* Kinds of setItemCallback. */
enum ListCallbackKind {
	LIST_CB_TEXT_GET = 1,
	LIST_CB_CONTENT_GET = 2,
	LIST_CB_ITEM_DEL = 3,
	LIST_CB_ITEM_SELECT = 4,
	LIST_CB_REALIZED = 6,
	LIST_CB_CHECK_CHANGED = 7,
	LIST_CB_SELECT_ALL_CHANGED = 8,
};

/* Selection modes. */
enum ListMode {
	LIST_MODE_NORMAL = 1,
	LIST_MODE_RADIO = 2,
	LIST_MODE_CHECK = 3,
};

class List : public app_assist::WViewController {
public:
	List();

	virtual bool load(std::function<void()> loadedCallback);
	virtual bool update();
	virtual void getSelectedList(std::list<ItemInfo *> *out);
	virtual bool append();
	virtual void onLoadFinished();
	virtual void setUri(const char *uri);
	virtual bool updatePage();
	virtual bool clear();
	virtual void onItemRealized(Elm_Object_Item *item);
	virtual void onItemUnrealized(Elm_Object_Item *item);
	virtual void onItemAppended(Elm_Object_Item *item);
	virtual int getPageLimit();
	virtual bool useCachedList(std::function<void()> loadFunction);
	virtual bool isItemNeedUpdateClass(ItemInfo *item);

	void setFilter(ItemFilter *filter);
	void setLink(const char *link);
	/* The link when set, else the URI. */
	const char *getEffectiveUri() const;
	const char *getUri() const { return uri; }
	int getListSize();
	void setListSize(int size);
	static List *getInstance(Evas_Object *genlist);
	void setTransitionRunning(bool running) { transitionRunning = running; }
	bool isTransitionRunning() const { return transitionRunning; }
	void setLoadPending(bool pending) { loadPending = pending; }
	bool isLoadPending() const { return loadPending; }
	void setHomogeneous(bool homogeneous);

	void setItemCallback(int kind, void *callback);
	bool setItemStyle(const char *style, Elm_Gen_Item_Text_Get_Cb textGet, Elm_Gen_Item_Content_Get_Cb contentGet,
			  bool withLoading);
	Elm_Genlist_Item_Class *setItemUpdateStyle(const char *style, Elm_Gen_Item_Text_Get_Cb textGet,
						   Elm_Gen_Item_Content_Get_Cb contentGet);
	void setItemCount(int count);
	void setItemDisplayOnly(bool displayOnly);
	void clearGenItemClass();
	/* Gives item the class itc; the genlist moves the item's class
	 * reference from the old class to the new one. False when the genlist
	 * kept the old class. */
	static bool switchItemClass(Elm_Object_Item *item, Elm_Genlist_Item_Class *itc);
	static void unselectItem(void *data, Evas_Object *obj, void *eventInfo);
	void updateRealizedItems(const char *part, Elm_Genlist_Item_Field_Type fieldType);
	void setScrollCallback(Evas_Smart_Cb startCb, Evas_Smart_Cb stopCb, void *data);
	void addRealizedCb(Evas_Smart_Cb callback, void *data);
	void delRealizedCb();

	bool setMode(int mode);
	bool getMode(int *mode);
	SelectAllItem *getSelectAllItem();
	void setSelectAllState(bool selected);
	Elm_Object_Item *getFirstItem();
	Elm_Object_Item *getNextItem(Elm_Object_Item *item);
	void resetRotaryObject(Evas_Object *obj);
	void startTitleSlide(Elm_Object_Item *item);
	bool showFastScroll();

	/* The bottom edge's decision. total and limit are the cached page's;
	 * a limit below 1 gives pageLimit. The page to ask for next, or -1
	 * when every page is asked for (or the total is unknown). */
	static int nextPageIndex(int total, int limit, int pageLimit, int curPageIndex);
	/* Whether a further page may be asked for: not in standalone mode
	 * while offline unless its page file is on disk. */
	static bool mayLoadPage(int clientMode, int offline, bool pageCached);
	/* How long a screen waits for its list before it shows its empty
	 * state: 5 s in companion mode, 15 s standalone. */
	static double getListWaitTime(int clientMode);
	/* A row's texts as the rows show them. markupOf takes text and gives
	 * it as markup (free()), or null; titleMarkup is an item's title so;
	 * imageIdOf and uriOf copy an item's image id and URI ("" when it has
	 * none). */
	static char *markupOf(char *text);
	static char *titleMarkup(ItemInfo *item);
	static std::string imageIdOf(ItemInfo *item);
	static std::string uriOf(ItemInfo *item);
	/* The last page number asked for; 0 for the first page. */
	int getCurPageIndex() const { return curPageIndex; }

	/* Set by the creating view before create. */
	Eext_Circle_Surface *circleSurface = nullptr;
	bool useCache = false;
	bool disableLoadNextPage = false;
	int bottomMarginHeight = 0;

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	void onCreated() override;
	void onDestroy() override;
	~List() override;

	virtual Evas_Object *__createGenlist(Evas_Object *parent);

	/* The models' common load: keeps the loaded callback, normal mode,
	 * then createListLoader with a load function that shows the first
	 * page (onLoadFinished) unless a transition runs (load pending). */
	bool loadFirstPage(std::function<void()> loadedCallback);
	/* Shows the first page: the cached page file when useCachedList
	 * agrees and it reads, else a request to the service. */
	bool createListLoader(std::function<void()> loadFunction);
	bool __loadList(int offset, int limit);
	bool __loadNext(int pageIndex, int pageSize);
	static void __edgeTopCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __edgeBottomCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __itemRealizedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __itemUnrealizedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __scrollDragStartCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __scrollAnimStopCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __selectAllChangedCb(void *data, Evas_Object *obj, void *eventInfo);
	static Evas_Object *__loadingContentGetCb(void *data, Evas_Object *obj, const char *part);
	static void __marginDelCb(void *data, Evas_Object *obj);
	static Evas_Object *__marginContentGetCb(void *data, Evas_Object *obj, const char *part);
	/* The record a page row's item callback gets as its data, when it
	 * holds an entry; else null, logged ("itemData is null", "pMediaInfo
	 * is null"). */
	static ListItemRecord *itemRecordOf(void *data);
	/* The list model of type Model whose genlist obj is; else null,
	 * logged ("INVALID PARM RETURN NULL"). */
	template <class Model> static Model *modelOf(Evas_Object *obj)
	{
		Model *model = dynamic_cast<Model *>(getInstance(obj));
		if (!model)
			__logNoModel();
		return model;
	}
	static void __logNoModel();
	/* Walks the page rows below head down to the bottom margin: the
	 * loading row is passed over, a row without an entry ends the walk
	 * (logged "INVALID PARAM RETURN"); visit gets each row with its entry
	 * and gives false to end the walk. */
	void forEachEntryBelow(Elm_Object_Item *head, const std::function<bool(Elm_Object_Item *, ItemInfo *)> &visit);
	/* The check or radio box of a record in the selection modes, for the
	 * models' content callbacks. */
	Evas_Object *createSelectionContent(ListItemRecord *record);
	/* Appends a fixed row (title, head or decoration item) with a class
	 * of its own made for it and freed at once; display-only unless it
	 * has a select callback. */
	Elm_Object_Item *appendFixedItem(const char *style, Elm_Gen_Item_Text_Get_Cb textGet,
					 Elm_Gen_Item_Content_Get_Cb contentGet, Elm_Gen_Item_Del_Cb del, void *data,
					 Evas_Smart_Cb selected = nullptr, void *selectedData = nullptr);
	void __clearItemList();
	void __createSelectAll();
	void __createRadioGroup();
	/* The record of a page item or the loading item: an item of one of
	 * the list's own record classes; null for head items, whose data is
	 * the model's own. */
	ListItemRecord *pageRecordOf(Elm_Object_Item *item) const;
	void __appendProgress();
	void appendBottomMaginItem();
	void __updateRealizedItems();
	void __bringToIndex();
	bool __createFastScroll();
	static void __itemDelCb(void *data, Evas_Object *obj);

	SelectAllItem *selectAllItem = nullptr;
	int mode = LIST_MODE_NORMAL;
	int selectedRadio = -1;
	ListLoader *loader = nullptr;
	ItemFilter *filter = nullptr;
	std::function<void()> loadedCallback;
	Elm_Gen_Item_Text_Get_Cb textGetCb = nullptr;
	Elm_Gen_Item_Content_Get_Cb contentGetCb = nullptr;
	Elm_Gen_Item_Del_Cb itemDelCb = nullptr;
	Evas_Smart_Cb realizedCb = nullptr;
	Evas_Smart_Cb checkChangedCb = nullptr;
	Evas_Smart_Cb selectAllChangedCb = nullptr;
	int listSize = 0;
	bool transitionRunning = false;
	bool loadPending = false;
	int bringIndex = 0;
	Ecore_Timer *bringTimer = nullptr;
	bool dragging = false;
	int bringY = 0;
	int selectedCount = 0;
	bool homogeneous = false;
	RotaryItem *rotaryHandle = nullptr;
	Elm_Object_Item *bottomMarginItem = nullptr;
	Elm_Object_Item *loadingItem = nullptr;
	Evas_Object *genlist = nullptr;
	Elm_Object_Item *titleItem = nullptr;
	bool loaderEnabled = false;
	Evas_Smart_Cb itemSelectCb = nullptr;
	std::list<std::string> styles; /* stable: item classes point into it */
	std::vector<Elm_Genlist_Item_Class *> itemClasses;
	std::vector<bool> displayOnly;
	std::vector<int> itemCounts;
	std::list<ItemInfo *> ownedItems;
	char *uri = nullptr;
	std::string link;
	int curPageIndex = 0;
	Elm_Genlist_Item_Class *updateClass = nullptr;
	std::string updateStyle;
	void *realizedData = nullptr;
	/* What setScrollCallback registered. */
	Evas_Smart_Cb scrollStartCb = nullptr;
	Evas_Smart_Cb scrollStopCb = nullptr;
	void *scrollData = nullptr;
};

} // namespace Contents

#endif
