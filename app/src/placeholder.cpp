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
#include <TnWorkOutList.h>

#define PLACEHOLDER(name) dlog_print(DLOG_WARN, TN_LOG_TAG, "placeholder: %s", name)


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

// TnEffortlessLoginLinkAccountView
TnEffortlessLoginLinkAccountView::TnEffortlessLoginLinkAccountView() {}
void TnEffortlessLoginLinkAccountView::onEvent(EventMessage) {}
Evas_Object *TnEffortlessLoginLinkAccountView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onCreateView"); return nullptr; }
void TnEffortlessLoginLinkAccountView::onCreated() { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onCreated"); }
void TnEffortlessLoginLinkAccountView::onDestroy() { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onDestroy"); }
TnEffortlessLoginLinkAccountView::~TnEffortlessLoginLinkAccountView() {}
void TnEffortlessLoginLinkAccountView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onPushed"); }
bool TnEffortlessLoginLinkAccountView::onPop() { PLACEHOLDER("TnEffortlessLoginLinkAccountView::onPop"); return true; }
