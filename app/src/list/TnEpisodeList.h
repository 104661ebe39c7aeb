/* The episode list of a show: a title item, the play item, the offline
 * download item, the description, then the episodes. States are asked with
 * the episode URI when one is set, else the list's URI. Main loop only. */
#ifndef TN_EPISODE_LIST_H
#define TN_EPISODE_LIST_H

#include <EventListener.h>
#include <List.h>
#include <WUiTimer.h>

namespace Contents {
class Button;
}

class TnEpisodeList : public Contents::List, public EventListener {
public:
	explicit TnEpisodeList(const char *title);

	void setItemInfo(Contents::ItemInfo *item);
	void setEpisodeItemInfo(Contents::ItemInfo *item);
	void setTuneloxUri(const char *uri);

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

protected:
	void onDestroy() override;
	~TnEpisodeList() override;

private:
	static char *__onTitleGetCb(void *data, Evas_Object *obj, const char *part);
	static Evas_Object *__onContentGetCb(void *data, Evas_Object *obj, const char *part);
	static void __onTitleDelCb(void *data, Evas_Object *obj);
	static void __listPlaySelCb(void *data, Evas_Object *obj, void *eventInfo);

	char *m_title = nullptr;
	char *m_tuneloxUri = nullptr;
	Contents::ItemInfo *m_itemInfo = nullptr;
	Contents::ItemInfo *m_episodeItemInfo = nullptr;
	app_assist::WUiTimerWeakPtr m_thumbnailTimer;
	Elm_Object_Item *m_playItem = nullptr;
	Elm_Object_Item *m_downloadItem = nullptr;
	Elm_Object_Item *m_descriptionItem = nullptr;
	Contents::Button *m_toggleButton = nullptr;
	int m_offlineOn = 0;
	Elm_Genlist_Item_Class *m_iconClass = nullptr;
	Elm_Genlist_Item_Class *m_plainClass = nullptr;
	int m_groupState = 0;
};

#endif
