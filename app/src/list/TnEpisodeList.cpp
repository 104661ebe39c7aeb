/* The episode page: the track list's page with a play item for this
 * episode and its description, offline states followed by the episode's
 * URI, and no group progress in the download item. */
#include "TnEpisodeList.h"

#include "TnAppEvent.h"
#include "TnListScreen.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPlayCore.h"

#include <ItemInfo.h>
#include <tqc-client-event.h>
#include <tunelox-feature.h>

#include <stdlib.h>
#include <string.h>

TnEpisodeList::TnEpisodeList(const char *title) : TnTrackList(title) {}

TnEpisodeList::~TnEpisodeList()
{
	free(m_tuneloxUri);
}

void TnEpisodeList::setEpisodeItemInfo(Contents::ItemInfo *item)
{
	delete m_episodeItemInfo;
	m_episodeItemInfo = TnListScreen::copyItem(item);
}

void TnEpisodeList::setTuneloxUri(const char *text)
{
	if (!text) {
		TN_LOGI("input param NULL. not set uri");
		return;
	}
	free(m_tuneloxUri);
	m_tuneloxUri = strdup(text);
}

const char *TnEpisodeList::stateUri() const
{
	/* The list's own URI, never its link. */
	return m_tuneloxUri ? m_tuneloxUri : uri;
}

void TnEpisodeList::appendHeadItems()
{
	if (!titleItem)
		__appendTitleItem();
	if (!m_playItem)
		m_playItem = appendHeadItem("1text.shuffle", HEAD_PLAY, __listPlaySelCb);
	if (tn_feature_offline_enabled() && !m_downloadItem)
		__appendDownloadStatusItem();
	if (!m_descriptionItem)
		m_descriptionItem = appendHeadItem("multiline", HEAD_DESCRIPTION);
}

char *TnEpisodeList::headText(uintptr_t kind, const char *part)
{
	if (kind != HEAD_DESCRIPTION || !part || strcmp(part, "elm.text") != 0 || !m_episodeItemInfo)
		return nullptr;
	/* The Web API's own text, shown as written: "<" or "&" in it are
	 * text, not markup. */
	char *description = nullptr;
	m_episodeItemInfo->getDescription(&description);
	if (!description)
		return nullptr;
	char *markup = elm_entry_utf8_to_markup(description);
	free(description);
	return markup;
}

void TnEpisodeList::headItemDeleted(uintptr_t kind)
{
	if (kind == HEAD_DESCRIPTION)
		m_descriptionItem = nullptr;
}

void TnEpisodeList::__listPlaySelCb(void *data, Evas_Object *obj, void *eventInfo)
{
	TnEpisodeList *self = obj ? dynamic_cast<TnEpisodeList *>(Contents::List::getInstance(obj)) : nullptr;
	Elm_Object_Item *selected = static_cast<Elm_Object_Item *>(eventInfo);
	if (!data || !obj || !self || !selected) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	elm_genlist_item_selected_set(selected, EINA_FALSE);
	char *showUri = nullptr;
	const char *type = nullptr;
	if (self->m_itemInfo) {
		type = self->m_itemInfo->getSourceType();
		self->m_itemInfo->getUri(&showUri);
	}
	/* Without an episode entry the show plays from its start. */
	int index = self->m_episodeItemInfo ? self->m_episodeItemInfo->index : 0;
	TnPlayCore::getInstance()->localPlay(showUri, index, type, showUri, self->m_tuneloxUri);
	free(showUri);
	TnListScreen::checkSoundRoute();
	TnMainLayoutControl::getInstance()->showPanel(false);
}

void TnEpisodeList::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case EVENT_PREFETCH_STATUS_CHANGED: {
		tqc_prefetch_state_s *state = static_cast<tqc_prefetch_state_s *>(msg.getData());
		if (!state)
			return;
		TN_LOGI("EVENT_PREFETCH_STATUS_CHANGED state %d, prefetchState->uri %s, prefetchState->isTrack %d",
			state->state, state->uri ? state->uri : "(null)", state->isTrack);
		/* The episode is the whole group: its state is the download
		 * item's; the entries keep theirs until realized again. */
		if (!state->uri || !m_tuneloxUri || strcmp(state->uri, m_tuneloxUri) != 0)
			return;
		m_groupState = state->state;
		m_offlineOn = m_groupState != 0 && m_groupState != 3 && m_groupState != 4;
		__updateOfflineItem();
		break;
	}
	case TN_EVENT_PREFETCH_TRACK_STATUS_CHANGED:
		break;
	case TN_EVENT_LIST_UPDATED: {
		const char *listUri = static_cast<const char *>(msg.getData());
		if (listUri && m_tuneloxUri && strcmp(listUri, m_tuneloxUri) == 0) {
			TN_LOGI("# sync required (%s) #", listUri);
			__askSyncNow();
		}
		break;
	}
	default:
		TnTrackList::onEvent(msg);
		break;
	}
}

void TnEpisodeList::onDestroy()
{
	delete m_episodeItemInfo;
	m_episodeItemInfo = nullptr;
	TnTrackList::onDestroy();
}
