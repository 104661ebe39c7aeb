/* PLACEHOLDERS: classes of the main program that are not built yet.
 *
 * Every entry logs "placeholder: <Class::method>" and returns a neutral
 * value (false, null, 0), so that the program links and runs while its
 * classes are built one by one. Entries are grouped per class under a
 * "// <ClassName>" line; whoever builds a class deletes its group. When
 * the last class is built this file goes. Nothing here is a feature. */
#include <TnLog.h>

#include <SystemCore.h>
#include <TnEffortlessLoginData.h>
#include <TnEffortlessLoginView.h>
#include <TnErrorCore.h>
#include <TnErrorView.h>
#include <TnHomeView.h>
#include <TnIcuDataModel.h>
#include <TnPinPairLoginView.h>
#include <TnPlayCore.h>
#include <TnPlayView.h>
#include <TnPopup.h>
#include <TnPrefetchCore.h>
#include <TnPremiumLoginInfoView.h>
#include <TnSettingView.h>
#include <TnUpgradePopup.h>

#define PLACEHOLDER(name) dlog_print(DLOG_WARN, TN_LOG_TAG, "placeholder: %s", name)

// TnPlayCore
TnPlayCore::TnPlayCore() {}
TnPlayCore::~TnPlayCore() {}
void TnPlayCore::init() { PLACEHOLDER("TnPlayCore::init"); }
void TnPlayCore::deinit() { PLACEHOLDER("TnPlayCore::deinit"); }
bool TnPlayCore::play(const char *) { PLACEHOLDER("TnPlayCore::play"); return false; }
bool TnPlayCore::localPlay(const char *, int, const char *, const char *, const char *) { PLACEHOLDER("TnPlayCore::localPlay"); return false; }
bool TnPlayCore::pause() { PLACEHOLDER("TnPlayCore::pause"); return false; }
bool TnPlayCore::playpause() { PLACEHOLDER("TnPlayCore::playpause"); return false; }
bool TnPlayCore::next() { PLACEHOLDER("TnPlayCore::next"); return false; }
bool TnPlayCore::prev() { PLACEHOLDER("TnPlayCore::prev"); return false; }
bool TnPlayCore::shuffle(int) { PLACEHOLDER("TnPlayCore::shuffle"); return false; }
bool TnPlayCore::repeat(int) { PLACEHOLDER("TnPlayCore::repeat"); return false; }
bool TnPlayCore::setSaved(int) { PLACEHOLDER("TnPlayCore::setSaved"); return false; }
bool TnPlayCore::updateInfo() { PLACEHOLDER("TnPlayCore::updateInfo"); return false; }
bool TnPlayCore::getShuffle() { PLACEHOLDER("TnPlayCore::getShuffle"); return false; }
bool TnPlayCore::getRepeat() { PLACEHOLDER("TnPlayCore::getRepeat"); return false; }
bool TnPlayCore::getImage(const char *) { PLACEHOLDER("TnPlayCore::getImage"); return false; }
bool TnPlayCore::requestThumbnail(const char *, const char *) { PLACEHOLDER("TnPlayCore::requestThumbnail"); return false; }
void TnPlayCore::requestReserved() { PLACEHOLDER("TnPlayCore::requestReserved"); }
void TnPlayCore::releaseReserved() { PLACEHOLDER("TnPlayCore::releaseReserved"); }
int TnPlayCore::getPlayingPosition(int *) { PLACEHOLDER("TnPlayCore::getPlayingPosition"); return 0; }
bool TnPlayCore::canPrev() { PLACEHOLDER("TnPlayCore::canPrev"); return false; }
bool TnPlayCore::canNext() { PLACEHOLDER("TnPlayCore::canNext"); return false; }
bool TnPlayCore::getTrackInfo(char **, char **) { PLACEHOLDER("TnPlayCore::getTrackInfo"); return false; }
bool TnPlayCore::getTrackAlbumartPath(char **) { PLACEHOLDER("TnPlayCore::getTrackAlbumartPath"); return false; }
int TnPlayCore::getShuffleStatus() { PLACEHOLDER("TnPlayCore::getShuffleStatus"); return 0; }
int TnPlayCore::getRepeatStatus() { PLACEHOLDER("TnPlayCore::getRepeatStatus"); return 0; }
int TnPlayCore::getSavedStatus() { PLACEHOLDER("TnPlayCore::getSavedStatus"); return 0; }
bool TnPlayCore::isNoTrack() { PLACEHOLDER("TnPlayCore::isNoTrack"); return true; }
bool TnPlayCore::isPlaying() { PLACEHOLDER("TnPlayCore::isPlaying"); return false; }
bool TnPlayCore::isActivePlaying() { PLACEHOLDER("TnPlayCore::isActivePlaying"); return false; }
bool TnPlayCore::getContextInfo(char **, char **) { PLACEHOLDER("TnPlayCore::getContextInfo"); return false; }
bool TnPlayCore::contextCanShuffle() { PLACEHOLDER("TnPlayCore::contextCanShuffle"); return true; }
bool TnPlayCore::contextCanRepeat() { PLACEHOLDER("TnPlayCore::contextCanRepeat"); return true; }

// TnErrorCore
TnErrorCore::TnErrorCore() {}
TnErrorCore::~TnErrorCore() {}
void TnErrorCore::init(Evas_Object *) { PLACEHOLDER("TnErrorCore::init"); }
void TnErrorCore::show(int, const char *, bool) { PLACEHOLDER("TnErrorCore::show"); }
void TnErrorCore::showMessage(const char *, const char *, double) { PLACEHOLDER("TnErrorCore::showMessage"); }

// TnErrorView
TnErrorView::TnErrorView(const char *errorInfo, int viewType) : __errorInfo(errorInfo ? errorInfo : ""), __viewType(viewType) {}
TnErrorView::~TnErrorView() {}
Evas_Object *TnErrorView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnErrorView::onCreateView"); return nullptr; }
void TnErrorView::onCreated() { PLACEHOLDER("TnErrorView::onCreated"); }
void TnErrorView::onDestroy() { PLACEHOLDER("TnErrorView::onDestroy"); }
void TnErrorView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnErrorView::onPushed"); }
bool TnErrorView::onPop() { PLACEHOLDER("TnErrorView::onPop"); return true; }

// TnPopup
TnPopup::TnPopup() {}
TnPopup::~TnPopup() {}
void TnPopup::setText(const char *) { PLACEHOLDER("TnPopup::setText"); }
void TnPopup::setSubText(const char *, bool) { PLACEHOLDER("TnPopup::setSubText"); }
void TnPopup::setButton(const char *, const char *, std::function<void(bool *)>) { PLACEHOLDER("TnPopup::setButton"); }
void TnPopup::setTouchCallback(const char *, std::function<void(bool *)>) { PLACEHOLDER("TnPopup::setTouchCallback"); }
void TnPopup::setDestroyCallback(std::function<void(int)>, int) { PLACEHOLDER("TnPopup::setDestroyCallback"); }
bool TnPopup::onCreate(void *) { PLACEHOLDER("TnPopup::onCreate"); return false; }
void TnPopup::onCreated() { PLACEHOLDER("TnPopup::onCreated"); }
void TnPopup::onDestroy() { PLACEHOLDER("TnPopup::onDestroy"); WPopupController::onDestroy(); }

// TnUpgradePopup
TnUpgradePopup::TnUpgradePopup() {}
TnUpgradePopup::~TnUpgradePopup() {}
void TnUpgradePopup::attachTo(app_assist::WViewController *) { PLACEHOLDER("TnUpgradePopup::attachTo"); }
bool TnUpgradePopup::onCreate(void *) { PLACEHOLDER("TnUpgradePopup::onCreate"); return false; }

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

// TnPrefetchCore
TnPrefetchCore::TnPrefetchCore() {}
TnPrefetchCore::~TnPrefetchCore() {}
void TnPrefetchCore::load() { PLACEHOLDER("TnPrefetchCore::load"); }
void TnPrefetchCore::unload() { PLACEHOLDER("TnPrefetchCore::unload"); }
int TnPrefetchCore::getTrackState(const char *, const char *) { PLACEHOLDER("TnPrefetchCore::getTrackState"); return 0; }
int TnPrefetchCore::getGroupState(const char *) { PLACEHOLDER("TnPrefetchCore::getGroupState"); return 0; }
bool TnPrefetchCore::getPrefetchingProgress(const char *, int *total, int *index)
{
	PLACEHOLDER("TnPrefetchCore::getPrefetchingProgress");
	if (total)
		*total = -1;
	if (index)
		*index = -1;
	return false;
}
void TnPrefetchCore::getPrefetchingGroup(char **out) { PLACEHOLDER("TnPrefetchCore::getPrefetchingGroup"); if (out) *out = nullptr; }
void TnPrefetchCore::statusResume() { PLACEHOLDER("TnPrefetchCore::statusResume"); }

// SystemCore
void SystemCore::init() { PLACEHOLDER("SystemCore::init"); }
void SystemCore::setOn(int, bool, bool) { PLACEHOLDER("SystemCore::setOn"); }
bool SystemCore::isDisplayOn() { PLACEHOLDER("SystemCore::isDisplayOn"); return true; }
bool SystemCore::getDisplayState(display_state_e *) { PLACEHOLDER("SystemCore::getDisplayState"); return false; }
void SystemCore::flushCpuLock() { PLACEHOLDER("SystemCore::flushCpuLock"); }

// TnIcuDataModel
bool TnIcuDataModel::getFormattedDateString(time_t, char *, int, const char *, const char *, const char *) { PLACEHOLDER("TnIcuDataModel::getFormattedDateString"); return false; }
bool TnIcuDataModel::getFormattedAmpmString(time_t, const char *, char *, int, const char *) { PLACEHOLDER("TnIcuDataModel::getFormattedAmpmString"); return false; }
char *TnIcuDataModel::getCurrentTimeZone() { PLACEHOLDER("TnIcuDataModel::getCurrentTimeZone"); return nullptr; }
char *TnIcuDataModel::getCurrentRegionFormat() { PLACEHOLDER("TnIcuDataModel::getCurrentRegionFormat"); return nullptr; }
int TnIcuDataModel::getFirstDayOfWeek() { PLACEHOLDER("TnIcuDataModel::getFirstDayOfWeek"); return -1; }
bool TnIcuDataModel::isRtlRegionFormat() { PLACEHOLDER("TnIcuDataModel::isRtlRegionFormat"); return false; }

// TnEffortlessLoginData
TnEffortlessLoginData::TnEffortlessLoginData() {}
TnEffortlessLoginData::~TnEffortlessLoginData() {}
void TnEffortlessLoginData::requestLogin(int) { PLACEHOLDER("TnEffortlessLoginData::requestLogin"); }
void TnEffortlessLoginData::cancelLogin() { PLACEHOLDER("TnEffortlessLoginData::cancelLogin"); }
void TnEffortlessLoginData::onEvent(EventMessage) {}

// TnEffortlessLoginView
TnEffortlessLoginView::TnEffortlessLoginView(int origin) : m_origin(origin) {}
TnEffortlessLoginView::~TnEffortlessLoginView() {}
void TnEffortlessLoginView::onEvent(EventMessage) {}
Evas_Object *TnEffortlessLoginView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnEffortlessLoginView::onCreateView"); return nullptr; }
void TnEffortlessLoginView::onCreated() { PLACEHOLDER("TnEffortlessLoginView::onCreated"); }
void TnEffortlessLoginView::onDestroy() { PLACEHOLDER("TnEffortlessLoginView::onDestroy"); }
void TnEffortlessLoginView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnEffortlessLoginView::onPushed"); }
bool TnEffortlessLoginView::onPop() { PLACEHOLDER("TnEffortlessLoginView::onPop"); return true; }

// TnPinPairLoginView
TnPinPairLoginView::TnPinPairLoginView() {}
TnPinPairLoginView::~TnPinPairLoginView() {}
void TnPinPairLoginView::onEvent(EventMessage) {}
Evas_Object *TnPinPairLoginView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnPinPairLoginView::onCreateView"); return nullptr; }
void TnPinPairLoginView::onCreated() { PLACEHOLDER("TnPinPairLoginView::onCreated"); }
void TnPinPairLoginView::onDestroy() { PLACEHOLDER("TnPinPairLoginView::onDestroy"); }
void TnPinPairLoginView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnPinPairLoginView::onPushed"); }
bool TnPinPairLoginView::onPop() { PLACEHOLDER("TnPinPairLoginView::onPop"); return true; }

// TnPremiumLoginInfoView
TnPremiumLoginInfoView::TnPremiumLoginInfoView(bool stacked) : m_stacked(stacked) {}
TnPremiumLoginInfoView::~TnPremiumLoginInfoView() {}
Evas_Object *TnPremiumLoginInfoView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnPremiumLoginInfoView::onCreateView"); return nullptr; }
void TnPremiumLoginInfoView::onCreated() { PLACEHOLDER("TnPremiumLoginInfoView::onCreated"); }
void TnPremiumLoginInfoView::onDestroy() { PLACEHOLDER("TnPremiumLoginInfoView::onDestroy"); }
void TnPremiumLoginInfoView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnPremiumLoginInfoView::onPushed"); }
bool TnPremiumLoginInfoView::onPop() { PLACEHOLDER("TnPremiumLoginInfoView::onPop"); return true; }

// TnSettingView
TnSettingView::TnSettingView(int) {}
TnSettingView::~TnSettingView() {}
void TnSettingView::onEvent(EventMessage) {}
Evas_Object *TnSettingView::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnSettingView::onCreateView"); return nullptr; }
void TnSettingView::onCreated() { PLACEHOLDER("TnSettingView::onCreated"); }
void TnSettingView::onDestroy() { PLACEHOLDER("TnSettingView::onDestroy"); }
Elm_Object_Item *TnSettingView::onPushToNaviframe(Evas_Object *) { PLACEHOLDER("TnSettingView::onPushToNaviframe"); return nullptr; }
void TnSettingView::onPushed(Elm_Object_Item *) { PLACEHOLDER("TnSettingView::onPushed"); }
bool TnSettingView::onPop() { PLACEHOLDER("TnSettingView::onPop"); return true; }
