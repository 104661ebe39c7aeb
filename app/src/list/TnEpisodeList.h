/* The episode page of a show: a title item, the play item that plays this
 * episode, the offline download item, the episode's description, then the
 * page's entries. Everything else behaves as in the track list; offline
 * states are asked with the episode URI when one is set, else the list's
 * own URI. Main loop only. */
#ifndef TN_EPISODE_LIST_H
#define TN_EPISODE_LIST_H

#include "TnTrackList.h"

class TnEpisodeList : public TnTrackList {
public:
	explicit TnEpisodeList(const char *title);

	/* setItemInfo (inherited) keeps a copy of the show entry; this keeps
	 * a copy of the episode entry (null clears it). */
	void setEpisodeItemInfo(Contents::ItemInfo *item);
	/* The episode's URI; null keeps the old one. */
	void setTuneloxUri(const char *uri);

	void onEvent(EventMessage msg) override;

protected:
	void onDestroy() override;
	~TnEpisodeList() override;

	const char *stateUri() const override;
	const char *toggleUri() const override { return m_tuneloxUri; }
	void appendHeadItems() override;
	const char *playItemTextId() const override { return "IDS_TN_PLAY"; }
	bool showsDownloadProgress() const override { return false; }
	char *headText(uintptr_t kind, const char *part) override;
	void headItemDeleted(uintptr_t kind) override;

private:
	static void __listPlaySelCb(void *data, Evas_Object *obj, void *eventInfo);

	char *m_tuneloxUri = nullptr;
	Contents::ItemInfo *m_episodeItemInfo = nullptr;
	Elm_Object_Item *m_descriptionItem = nullptr;
};

#endif
