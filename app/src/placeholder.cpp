/* PLACEHOLDERS: classes of the main program that are not built yet.
 *
 * Every entry logs "placeholder: <Class::method>" and returns a neutral
 * value (false, null, 0), so that the program links and runs while its
 * classes are built one by one. Entries are grouped per class under a
 * "// <ClassName>" line; whoever builds a class deletes its group. When
 * the last class is built this file goes. Nothing here is a feature. */
#include <TnLog.h>

#include <HomeList.h>
#include <SearchList.h>
#include <SttFeedback.h>
#include <SttManager.h>
#include <SttMicEffector.h>
#include <TnAboutView.h>
#include <TnCtrlMenuView.h>
#include <TnDynamicListView.h>
#include <TnEffortlessLoginData.h>
#include <TnEffortlessLoginLinkAccountView.h>
#include <TnEffortlessLoginView.h>
#include <TnEpisodeList.h>
#include <TnErrorCore.h>
#include <TnErrorView.h>
#include <TnGroupList.h>
#include <TnHomeView.h>
#include <TnImeDetailView.h>
#include <TnEntry.h>
#include <TnInputView.h>
#include <TnLibraryView.h>
#include <TnListView.h>
#include <TnLoginView.h>
#include <TnOfflineView.h>
#include <TnPinPairLoginView.h>
#include <TnPlayCore.h>
#include <TnPlayView.h>
#include <TnPopup.h>
#include <TnPremiumLoginInfoView.h>
#include <TnProgressControl.h>
#include <TnSettingList.h>
#include <TnSettingView.h>
#include <TnTrackList.h>
#include <TnUpgradePopup.h>
#include <TnVoiceControlView.h>
#include <TnWorkOutList.h>

#define PLACEHOLDER(name) dlog_print(DLOG_WARN, TN_LOG_TAG, "placeholder: %s", name)

// TnPlayView
TnPlayView::TnPlayView() {}
TnPlayView::~TnPlayView() {}
void TnPlayView::onBecomeActive(bool) { PLACEHOLDER("TnPlayView::onBecomeActive"); }
void TnPlayView::setPlayIcon() { PLACEHOLDER("TnPlayView::setPlayIcon"); }
void TnPlayView::setPauseIcon() { PLACEHOLDER("TnPlayView::setPauseIcon"); }
void TnPlayView::onEvent(EventMessage) {}
Evas_Object *TnPlayView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnPlayView::onCreateView"); return nullptr; }
void TnPlayView::onDestroy() { PLACEHOLDER("TnPlayView::onDestroy"); }
Elm_Object_Item *TnPlayView::onPushToNaviframe(Evas_Object *) { PLACEHOLDER("TnPlayView::onPushToNaviframe"); return nullptr; }
void TnPlayView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnPlayView::onPushed"); }
void TnPlayView::onBecomeTop() { PLACEHOLDER("TnPlayView::onBecomeTop"); }

// TnHomeView
TnHomeView::TnHomeView() {}
TnHomeView::~TnHomeView() {}
void TnHomeView::setLoadingIcon(bool, Evas_Object *) { PLACEHOLDER("TnHomeView::setLoadingIcon"); }
void TnHomeView::onEvent(EventMessage) {}
Evas_Object *TnHomeView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnHomeView::onCreateView"); return nullptr; }
void TnHomeView::onCreated() { PLACEHOLDER("TnHomeView::onCreated"); }
void TnHomeView::onDestroy() { PLACEHOLDER("TnHomeView::onDestroy"); }
Elm_Object_Item *TnHomeView::onPushToNaviframe(Evas_Object *) { PLACEHOLDER("TnHomeView::onPushToNaviframe"); return nullptr; }
void TnHomeView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnHomeView::onPushed"); }
bool TnHomeView::onPop() { PLACEHOLDER("TnHomeView::onPop"); return true; }

// HomeList
HomeList::HomeList() {}
bool HomeList::load(std::function<void()>) { PLACEHOLDER("HomeList::load"); return false; }
bool HomeList::useCachedList(std::function<void()>) { PLACEHOLDER("HomeList::useCachedList"); return false; }
void HomeList::onLoadFinished() { PLACEHOLDER("HomeList::onLoadFinished"); }
bool HomeList::updatePage() { PLACEHOLDER("HomeList::updatePage"); return false; }
bool HomeList::append() { PLACEHOLDER("HomeList::append"); return false; }
void HomeList::onEvent(EventMessage) {}
void HomeList::setItemClass() { PLACEHOLDER("HomeList::setItemClass"); }
void HomeList::onCreated() { PLACEHOLDER("HomeList::onCreated"); }
void HomeList::onDestroy() { PLACEHOLDER("HomeList::onDestroy"); }
HomeList::~HomeList() {}

// SearchList
SearchList::SearchList(const char *) {}
bool SearchList::load(std::function<void()>) { PLACEHOLDER("SearchList::load"); return false; }
void SearchList::onLoadFinished() { PLACEHOLDER("SearchList::onLoadFinished"); }
bool SearchList::update() { PLACEHOLDER("SearchList::update"); return false; }
bool SearchList::append() { PLACEHOLDER("SearchList::append"); return false; }
void SearchList::onEvent(EventMessage) {}
void SearchList::setItemClass() { PLACEHOLDER("SearchList::setItemClass"); }
void SearchList::onDestroy() { PLACEHOLDER("SearchList::onDestroy"); }
SearchList::~SearchList() {}

// TnEpisodeList
TnEpisodeList::TnEpisodeList(const char *) {}
void TnEpisodeList::setItemInfo(Contents::ItemInfo *) { PLACEHOLDER("TnEpisodeList::setItemInfo"); }
void TnEpisodeList::setEpisodeItemInfo(Contents::ItemInfo *) { PLACEHOLDER("TnEpisodeList::setEpisodeItemInfo"); }
void TnEpisodeList::setTuneloxUri(const char *) { PLACEHOLDER("TnEpisodeList::setTuneloxUri"); }
bool TnEpisodeList::load(std::function<void()>) { PLACEHOLDER("TnEpisodeList::load"); return false; }
bool TnEpisodeList::update() { PLACEHOLDER("TnEpisodeList::update"); return false; }
bool TnEpisodeList::append() { PLACEHOLDER("TnEpisodeList::append"); return false; }
void TnEpisodeList::onLoadFinished() { PLACEHOLDER("TnEpisodeList::onLoadFinished"); }
void TnEpisodeList::setUri(const char *) { PLACEHOLDER("TnEpisodeList::setUri"); }
void TnEpisodeList::onItemUnrealized(Elm_Object_Item *) { PLACEHOLDER("TnEpisodeList::onItemUnrealized"); }
void TnEpisodeList::onItemAppended(Elm_Object_Item *) { PLACEHOLDER("TnEpisodeList::onItemAppended"); }
int TnEpisodeList::getPageLimit() { PLACEHOLDER("TnEpisodeList::getPageLimit"); return 0; }
bool TnEpisodeList::isItemNeedUpdateClass(Contents::ItemInfo *) { PLACEHOLDER("TnEpisodeList::isItemNeedUpdateClass"); return false; }
void TnEpisodeList::onEvent(EventMessage) {}
void TnEpisodeList::setItemClass() { PLACEHOLDER("TnEpisodeList::setItemClass"); }
void TnEpisodeList::onImageDownloaded(const char *) { PLACEHOLDER("TnEpisodeList::onImageDownloaded"); }
void TnEpisodeList::onDestroy() { PLACEHOLDER("TnEpisodeList::onDestroy"); }
TnEpisodeList::~TnEpisodeList() {}

// TnGroupList
TnGroupList::TnGroupList(const char *) {}
bool TnGroupList::load(std::function<void()>) { PLACEHOLDER("TnGroupList::load"); return false; }
bool TnGroupList::update() { PLACEHOLDER("TnGroupList::update"); return false; }
bool TnGroupList::append() { PLACEHOLDER("TnGroupList::append"); return false; }
void TnGroupList::onLoadFinished() { PLACEHOLDER("TnGroupList::onLoadFinished"); }
bool TnGroupList::isItemNeedUpdateClass(Contents::ItemInfo *) { PLACEHOLDER("TnGroupList::isItemNeedUpdateClass"); return false; }
void TnGroupList::onEvent(EventMessage) {}
void TnGroupList::setItemClass() { PLACEHOLDER("TnGroupList::setItemClass"); }
void TnGroupList::onImageDownloaded(const char *) { PLACEHOLDER("TnGroupList::onImageDownloaded"); }
void TnGroupList::onDestroy() { PLACEHOLDER("TnGroupList::onDestroy"); }
TnGroupList::~TnGroupList() {}

// TnNormalList
TnNormalList::TnNormalList(const char *title) : TnGroupList(title) {}
bool TnNormalList::append() { PLACEHOLDER("TnNormalList::append"); return false; }
void TnNormalList::onItemRealized(Elm_Object_Item *) { PLACEHOLDER("TnNormalList::onItemRealized"); }
void TnNormalList::setItemClass() { PLACEHOLDER("TnNormalList::setItemClass"); }
void TnNormalList::onImageDownloaded(const char *) { PLACEHOLDER("TnNormalList::onImageDownloaded"); }
TnNormalList::~TnNormalList() {}

// TnTrackList
TnTrackList::TnTrackList(const char *) {}
void TnTrackList::setItemInfo(Contents::ItemInfo *) { PLACEHOLDER("TnTrackList::setItemInfo"); }
bool TnTrackList::load(std::function<void()>) { PLACEHOLDER("TnTrackList::load"); return false; }
bool TnTrackList::update() { PLACEHOLDER("TnTrackList::update"); return false; }
bool TnTrackList::append() { PLACEHOLDER("TnTrackList::append"); return false; }
void TnTrackList::onLoadFinished() { PLACEHOLDER("TnTrackList::onLoadFinished"); }
void TnTrackList::setUri(const char *) { PLACEHOLDER("TnTrackList::setUri"); }
void TnTrackList::onItemUnrealized(Elm_Object_Item *) { PLACEHOLDER("TnTrackList::onItemUnrealized"); }
void TnTrackList::onItemAppended(Elm_Object_Item *) { PLACEHOLDER("TnTrackList::onItemAppended"); }
int TnTrackList::getPageLimit() { PLACEHOLDER("TnTrackList::getPageLimit"); return 0; }
bool TnTrackList::isItemNeedUpdateClass(Contents::ItemInfo *) { PLACEHOLDER("TnTrackList::isItemNeedUpdateClass"); return false; }
void TnTrackList::onEvent(EventMessage) {}
void TnTrackList::setItemClass() { PLACEHOLDER("TnTrackList::setItemClass"); }
void TnTrackList::onImageDownloaded(const char *) { PLACEHOLDER("TnTrackList::onImageDownloaded"); }
void TnTrackList::onDestroy() { PLACEHOLDER("TnTrackList::onDestroy"); }
TnTrackList::~TnTrackList() {}

// TnWorkOutList
TnWorkOutList::TnWorkOutList(int) {}
bool TnWorkOutList::load(std::function<void()>) { PLACEHOLDER("TnWorkOutList::load"); return false; }
bool TnWorkOutList::update() { PLACEHOLDER("TnWorkOutList::update"); return false; }
bool TnWorkOutList::append() { PLACEHOLDER("TnWorkOutList::append"); return false; }
void TnWorkOutList::onLoadFinished() { PLACEHOLDER("TnWorkOutList::onLoadFinished"); }
void TnWorkOutList::onItemUnrealized(Elm_Object_Item *) { PLACEHOLDER("TnWorkOutList::onItemUnrealized"); }
void TnWorkOutList::onEvent(EventMessage) {}
void TnWorkOutList::setItemClass() { PLACEHOLDER("TnWorkOutList::setItemClass"); }
void TnWorkOutList::onCreated() { PLACEHOLDER("TnWorkOutList::onCreated"); }
void TnWorkOutList::onDestroy() { PLACEHOLDER("TnWorkOutList::onDestroy"); }
TnWorkOutList::~TnWorkOutList() {}

// TnListView
TnListView::TnListView(int, const char *) {}
TnListView::TnListView(int, const char *, const char *) {}
void TnListView::setUri(const char *) { PLACEHOLDER("TnListView::setUri"); }
void TnListView::setItemInfo(Contents::ItemInfo *) { PLACEHOLDER("TnListView::setItemInfo"); }
void TnListView::setEpisodeItemInfo(Contents::ItemInfo *) { PLACEHOLDER("TnListView::setEpisodeItemInfo"); }
void TnListView::setSelectCallback(std::function<void(int, void *)>, void *) { PLACEHOLDER("TnListView::setSelectCallback"); }
TnListView *TnListView::__getInstanceFromEvasObj(Evas_Object *) { PLACEHOLDER("TnListView::__getInstanceFromEvasObj"); return nullptr; }
void TnListView::createList() { PLACEHOLDER("TnListView::createList"); }
void TnListView::setLoadingIcon(bool) { PLACEHOLDER("TnListView::setLoadingIcon"); }
void TnListView::destroyContent() { PLACEHOLDER("TnListView::destroyContent"); }
void TnListView::createNocontent() { PLACEHOLDER("TnListView::createNocontent"); }
void TnListView::onEvent(EventMessage) {}
Evas_Object *TnListView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnListView::onCreateView"); return nullptr; }
void TnListView::onDestroy() { PLACEHOLDER("TnListView::onDestroy"); }
TnListView::~TnListView() {}
Elm_Object_Item *TnListView::onPushToNaviframe(Evas_Object *) { PLACEHOLDER("TnListView::onPushToNaviframe"); return nullptr; }
void TnListView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnListView::onPushed"); }
bool TnListView::onPop() { PLACEHOLDER("TnListView::onPop"); return true; }

// TnDynamicListView
TnDynamicListView::TnDynamicListView() {}
void TnDynamicListView::setUri(const char *) { PLACEHOLDER("TnDynamicListView::setUri"); }
void TnDynamicListView::setTitle(const char *) { PLACEHOLDER("TnDynamicListView::setTitle"); }
void TnDynamicListView::setItemInfo(Contents::ItemInfo *) { PLACEHOLDER("TnDynamicListView::setItemInfo"); }
void TnDynamicListView::onEvent(EventMessage) {}
bool TnDynamicListView::onCreate(void *) { PLACEHOLDER("TnDynamicListView::onCreate"); return false; }
Evas_Object *TnDynamicListView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnDynamicListView::onCreateView"); return nullptr; }
void TnDynamicListView::onCreated() { PLACEHOLDER("TnDynamicListView::onCreated"); }
void TnDynamicListView::onDestroy() { PLACEHOLDER("TnDynamicListView::onDestroy"); }
TnDynamicListView::~TnDynamicListView() {}
Elm_Object_Item *TnDynamicListView::onPushToNaviframe(Evas_Object *) { PLACEHOLDER("TnDynamicListView::onPushToNaviframe"); return nullptr; }
void TnDynamicListView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnDynamicListView::onPushed"); }
bool TnDynamicListView::onPop() { PLACEHOLDER("TnDynamicListView::onPop"); return true; }

// TnLibraryView
TnLibraryView::TnLibraryView(int, const char *) {}
void TnLibraryView::setUri(const char *) { PLACEHOLDER("TnLibraryView::setUri"); }
void TnLibraryView::onEvent(EventMessage) {}
Evas_Object *TnLibraryView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnLibraryView::onCreateView"); return nullptr; }
void TnLibraryView::onDestroy() { PLACEHOLDER("TnLibraryView::onDestroy"); }
TnLibraryView::~TnLibraryView() {}
Elm_Object_Item *TnLibraryView::onPushToNaviframe(Evas_Object *) { PLACEHOLDER("TnLibraryView::onPushToNaviframe"); return nullptr; }
void TnLibraryView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnLibraryView::onPushed"); }
bool TnLibraryView::onPop() { PLACEHOLDER("TnLibraryView::onPop"); return true; }

// TnProgressControl
TnProgressControl::TnProgressControl(Eext_Circle_Surface *) {}
void TnProgressControl::update() { PLACEHOLDER("TnProgressControl::update"); }
void TnProgressControl::cancel() { PLACEHOLDER("TnProgressControl::cancel"); }
void TnProgressControl::onEvent(EventMessage) {}
Evas_Object *TnProgressControl::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnProgressControl::onCreateView"); return nullptr; }
void TnProgressControl::onDestroy() { PLACEHOLDER("TnProgressControl::onDestroy"); }
TnProgressControl::~TnProgressControl() {}

// TnCtrlMenuView
TnCtrlMenuView::TnCtrlMenuView() {}
void TnCtrlMenuView::onEvent(EventMessage) {}
Evas_Object *TnCtrlMenuView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnCtrlMenuView::onCreateView"); return nullptr; }
void TnCtrlMenuView::onDestroy() { PLACEHOLDER("TnCtrlMenuView::onDestroy"); }
TnCtrlMenuView::~TnCtrlMenuView() {}
void TnCtrlMenuView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnCtrlMenuView::onPushed"); }

// TnEffortlessLoginLinkAccountView
TnEffortlessLoginLinkAccountView::TnEffortlessLoginLinkAccountView() {}
void TnEffortlessLoginLinkAccountView::onEvent(EventMessage) {}
Evas_Object *TnEffortlessLoginLinkAccountView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onCreateView"); return nullptr; }
void TnEffortlessLoginLinkAccountView::onCreated() { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onCreated"); }
void TnEffortlessLoginLinkAccountView::onDestroy() { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onDestroy"); }
TnEffortlessLoginLinkAccountView::~TnEffortlessLoginLinkAccountView() {}
void TnEffortlessLoginLinkAccountView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onPushed"); }
bool TnEffortlessLoginLinkAccountView::onPop() { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onPop"); return true; }

// TnVoiceControlView
TnVoiceControlView::TnVoiceControlView(const char *) {}
void TnVoiceControlView::onEvent(EventMessage) {}
Evas_Object *TnVoiceControlView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnVoiceControlView::onCreateView"); return nullptr; }
void TnVoiceControlView::onCreated() { PLACEHOLDER("TnVoiceControlView::onCreated"); }
void TnVoiceControlView::onDestroy() { PLACEHOLDER("TnVoiceControlView::onDestroy"); }
TnVoiceControlView::~TnVoiceControlView() {}
void TnVoiceControlView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnVoiceControlView::onPushed"); }

// TnImeDetailView
TnImeDetailView::TnImeDetailView(const char *) {}
void TnImeDetailView::setDoneCallback(DoneCallback, void *) { PLACEHOLDER("TnImeDetailView::setDoneCallback"); }
void TnImeDetailView::onEvent(EventMessage) {}
Evas_Object *TnImeDetailView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnImeDetailView::onCreateView"); return nullptr; }
void TnImeDetailView::onCreated() { PLACEHOLDER("TnImeDetailView::onCreated"); }
void TnImeDetailView::onDestroy() { PLACEHOLDER("TnImeDetailView::onDestroy"); }
TnImeDetailView::~TnImeDetailView() {}
void TnImeDetailView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnImeDetailView::onPushed"); }
bool TnImeDetailView::onPop() { PLACEHOLDER("TnImeDetailView::onPop"); return true; }

// SttFeedback
namespace stt {
SttFeedback::SttFeedback() {}
SttFeedback::~SttFeedback() {}
void SttFeedback::setCallbacks(StateCallback, ResultCallback, void *) { PLACEHOLDER("SttFeedback::setCallbacks"); }
void SttFeedback::onResult(const std::string &, int, const std::list<std::string> &, const std::string &) { PLACEHOLDER("SttFeedback::onResult"); }
void SttFeedback::autoStart() { PLACEHOLDER("SttFeedback::autoStart"); }
void SttFeedback::sttIdle() { PLACEHOLDER("SttFeedback::sttIdle"); }
void SttFeedback::sttRecording() { PLACEHOLDER("SttFeedback::sttRecording"); }
void SttFeedback::sttProcessing() { PLACEHOLDER("SttFeedback::sttProcessing"); }
void SttFeedback::setState(int) { PLACEHOLDER("SttFeedback::setState"); }
void SttFeedback::onError(int) { PLACEHOLDER("SttFeedback::onError"); }
} // namespace stt

// SttManager
namespace stt {
SttManager::SttManager(ISttFeedback *) {}
SttManager::~SttManager() {}
void SttManager::prepare() { PLACEHOLDER("SttManager::prepare"); }
void SttManager::unPrepare() { PLACEHOLDER("SttManager::unPrepare"); }
void SttManager::setLanguage(const char *) { PLACEHOLDER("SttManager::setLanguage"); }
void SttManager::setPlayingStateBeforeStartRecording(bool) { PLACEHOLDER("SttManager::setPlayingStateBeforeStartRecording"); }
void SttManager::start() { PLACEHOLDER("SttManager::start"); }
void SttManager::stop() { PLACEHOLDER("SttManager::stop"); }
void SttManager::cancel() { PLACEHOLDER("SttManager::cancel"); }
void SttManager::enableFeedback(bool) { PLACEHOLDER("SttManager::enableFeedback"); }
void SttManager::enableSilenceDetection(int) { PLACEHOLDER("SttManager::enableSilenceDetection"); }
int SttManager::getRealState(int *) { PLACEHOLDER("SttManager::getRealState"); return 0; }
} // namespace stt

// SttLanguage
namespace stt {
SttLanguage::SttLanguage() {}
SttLanguage::~SttLanguage() {}
const char *SttLanguage::getLauguage() { PLACEHOLDER("SttLanguage::getLauguage"); return nullptr; }
} // namespace stt

// SttInputMicEffect
namespace stt {
SttInputMicEffect::SttInputMicEffect() {}
SttInputMicEffect::~SttInputMicEffect() {}
void SttInputMicEffect::setHandle(void *) { PLACEHOLDER("SttInputMicEffect::setHandle"); }
void SttInputMicEffect::setProgressbar(Evas_Object *) { PLACEHOLDER("SttInputMicEffect::setProgressbar"); }
std::list<int> SttInputMicEffect::getVolume() { PLACEHOLDER("SttInputMicEffect::getVolume"); return {}; }
void SttInputMicEffect::start() { PLACEHOLDER("SttInputMicEffect::start"); }
void SttInputMicEffect::stop() { PLACEHOLDER("SttInputMicEffect::stop"); }
} // namespace stt

// SttMicEffector
namespace stt {
SttMicEffector::SttMicEffector(Evas_Object *, Evas_Object *, IMicEffector *) {}
SttMicEffector::~SttMicEffector() {}
void SttMicEffector::start() { PLACEHOLDER("SttMicEffector::start"); }
void SttMicEffector::stop(bool) { PLACEHOLDER("SttMicEffector::stop"); }
} // namespace stt
