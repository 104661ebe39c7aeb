/* The track list of an album, playlist or collection: a title item, the
 * shuffle-play item, the offline download item with its toggle, then the
 * tracks with their offline states, paged 20 at a time. Main loop only. */
#ifndef TN_TRACK_LIST_H
#define TN_TRACK_LIST_H

#include "TnEventList.h"

#include <WUiTimer.h>

namespace Contents {
class Button;
}

class TnTrackList : public TnEventList {
public:
	explicit TnTrackList(const char *title);

	/* Keeps a copy of item (null clears it). */
	void setItemInfo(Contents::ItemInfo *item);

	bool append() override;
	void setUri(const char *uri) override;
	void onItemUnrealized(Elm_Object_Item *item) override;
	void onItemAppended(Elm_Object_Item *item) override;
	int getPageLimit() override;
	bool isItemNeedUpdateClass(Contents::ItemInfo *item) override;
	void onEvent(EventMessage msg) override;
	void setItemClass() override;
	virtual void onImageDownloaded(const char *imageId);

	/* Set by the list view before the list loads. */
	bool downloadItemHidden = false;

protected:
	void onDestroy() override;
	~TnTrackList() override;

	/* Head item kinds, the genlist data of the fixed items above the
	 * entries; a subclass may add kinds up to HEAD_LAST. */
	enum HeadKind {
		HEAD_TITLE = 0,
		HEAD_PLAY = 1,
		HEAD_DOWNLOAD = 2,
		HEAD_DESCRIPTION = 3,
		HEAD_LAST = HEAD_DESCRIPTION,
	};

	/* The URI whose offline states the list shows: the list's own by
	 * default. */
	virtual const char *stateUri() const { return __listUri(); }
	/* The URI the offline toggle asks to keep offline. */
	virtual const char *toggleUri() const { return __listUri(); }
	/* Creates the missing head items, in their order. */
	virtual void appendHeadItems();
	/* The message id of the play item's text. */
	virtual const char *playItemTextId() const { return "IDS_TN_SHUFFLE_PLAY"; }
	/* The download item shows the group's progress bar and waiting mark. */
	virtual bool showsDownloadProgress() const { return true; }
	/* Text of a head item of a kind this class does not know. */
	virtual char *headText(uintptr_t, const char *) { return nullptr; }
	/* A head item of a kind this class does not know was deleted. */
	virtual void headItemDeleted(uintptr_t) {}

	void __appendTitleItem();
	void __appendDownloadStatusItem();
	/* Appends a head item of kind served by this class's callbacks;
	 * selected, when given, runs with data 1. */
	Elm_Object_Item *appendHeadItem(const char *style, uintptr_t kind, Evas_Smart_Cb selected = nullptr);
	void __updateOfflineItem();
	void __askSyncNow();

	Contents::ItemInfo *m_itemInfo = nullptr;
	Elm_Object_Item *m_playItem = nullptr;
	Elm_Object_Item *m_downloadItem = nullptr;
	int m_offlineOn = 0;
	int m_groupState = 0;

private:
	static char *__itemTextGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__onIconGetCb(void *data, Evas_Object *obj, const char *part);
	static char *__onTitleGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__onContentGetCb(void *data, Evas_Object *obj, const char *part);
	static void __onTitleDelCb(void *data, Evas_Object *obj);
	static void __listShuffleSelCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	void __updateListItem(const char *trackUri, int state);
	void __updateTitleByThumbnail(const char *imageId);
	void __startThumbnailTimer();
	/* The title picture's image id (fresh text) or null. */
	char *__getTitleImgId();
	char *__getFirstItemImgId();
	/* The list's own URI for offline state and playback: the link, else
	 * the URI. */
	const char *__listUri() const { return getEffectiveUri(); }

	char *m_title = nullptr;
	app_assist::WUiTimerWeakPtr m_thumbnailTimer;
	Contents::Button *m_toggleButton = nullptr;
	Elm_Genlist_Item_Class *m_iconClass = nullptr;
	Elm_Genlist_Item_Class *m_plainClass = nullptr;
};

#endif
