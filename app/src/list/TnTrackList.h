/* The track list of an album, playlist or collection: a title item, the
 * shuffle-play item, the offline download item with its toggle, then the
 * tracks with their offline states, paged 20 at a time. Main loop only. */
#ifndef TN_TRACK_LIST_H
#define TN_TRACK_LIST_H

#include <EventListener.h>
#include <List.h>
#include <WUiTimer.h>

namespace Contents {
class Button;
}

class TnTrackList : public Contents::List, public EventListener {
public:
	explicit TnTrackList(const char *title);

	/* Keeps a copy of item (null clears it). */
	void setItemInfo(Contents::ItemInfo *item);

	bool load(std::function<void()> loadedCallback) override;
	bool update() override;
	bool append() override;
	void onLoadFinished() override;
	void setUri(const char *uri) override;
	void onItemUnrealized(Elm_Object_Item *item) override;
	void onItemAppended(Elm_Object_Item *item) override;
	int getPageLimit() override;
	bool isItemNeedUpdateClass(Contents::ItemInfo *item) override;
	void onEvent(EventMessage msg) override;
	virtual void setItemClass();
	virtual void onImageDownloaded(const char *imageId);

	/* Set by the list view before the list loads. */
	bool downloadItemHidden = false;

protected:
	void onDestroy() override;
	~TnTrackList() override;

private:
	static char *__itemTextGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__onIconGetCb(void *data, Evas_Object *obj, const char *part);
	static char *__onTitleGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__onContentGetCb(void *data, Evas_Object *obj, const char *part);
	static void __onTitleDelCb(void *data, Evas_Object *obj);
	static void __listShuffleSelCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __btnClickedCb(void *data, Evas_Object *obj, void *eventInfo);
	static void __btReplyCb(app_control_h request, app_control_h reply, app_control_result_e result, void *data);
	void __appendTitleItem();
	void __appendShuffleItem();
	void __appendDownloadStatusItem();
	void __updateListItem(const char *trackUri, int state);
	void __updateOfflineItem();
	void __updateTitleByThumbnail(const char *imageId);
	void __askSyncNow();
	void __startThumbnailTimer();
	/* The title picture's image id (fresh text) or null. */
	char *__getTitleImgId();
	char *__getFirstItemImgId();
	/* The list's own URI for offline state and playback: the link, else
	 * the URI. */
	const char *__listUri() const { return getEffectiveUri(); }

	char *m_title = nullptr;
	Contents::ItemInfo *m_itemInfo = nullptr;
	app_assist::WUiTimerWeakPtr m_thumbnailTimer;
	Elm_Object_Item *m_shuffleItem = nullptr;
	Elm_Object_Item *m_downloadItem = nullptr;
	Contents::Button *m_toggleButton = nullptr;
	int m_offlineOn = 0;
	Elm_Genlist_Item_Class *m_iconClass = nullptr;
	Elm_Genlist_Item_Class *m_plainClass = nullptr;
	int m_groupState = 0;
};

#endif
