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
#include <TnInitcontroler.h>
#include <TnMainLayoutControl.h>
#include <TnMiniPlayer.h>
#include <TnPinPairLoginView.h>
#include <TnPlayCore.h>
#include <TnPlayView.h>
#include <TnPopup.h>
#include <TnPrefetchCore.h>
#include <TnPremiumLoginInfoView.h>
#include <TnSettingView.h>
#include <TnUpgradePopup.h>
#include <TnWelcomeController.h>

#define PLACEHOLDER(name) dlog_print(DLOG_WARN, TN_LOG_TAG, "placeholder: %s", name)

// TnMainLayoutControl
InnerNavifrme::InnerNavifrme() {}
InnerNavifrme::~InnerNavifrme() {}
bool InnerNavifrme::onPush(app_assist::WContentViewController *vc, void *param) { PLACEHOLDER("InnerNavifrme::onPush"); return WNaviframeController::onPush(vc, param); }
bool InnerNavifrme::onItemPop(app_assist::WContentViewController *vc, Elm_Object_Item *item) { PLACEHOLDER("InnerNavifrme::onItemPop"); return WNaviframeController::onItemPop(vc, item); }
TnMainLayoutControl::TnMainLayoutControl() {}
TnMainLayoutControl::~TnMainLayoutControl() {}
bool TnMainLayoutControl::attachBaseViewController(app_assist::WViewController *, void *) { PLACEHOLDER("TnMainLayoutControl::attachBaseViewController"); return false; }
bool TnMainLayoutControl::showMiniPlayer() { PLACEHOLDER("TnMainLayoutControl::showMiniPlayer"); return false; }
bool TnMainLayoutControl::hideMiniPlayer() { PLACEHOLDER("TnMainLayoutControl::hideMiniPlayer"); return false; }
void TnMainLayoutControl::setMiniPlayerState(bool) { PLACEHOLDER("TnMainLayoutControl::setMiniPlayerState"); }
bool TnMainLayoutControl::showBottomHover() { PLACEHOLDER("TnMainLayoutControl::showBottomHover"); return false; }
bool TnMainLayoutControl::hideBottomHover() { PLACEHOLDER("TnMainLayoutControl::hideBottomHover"); return false; }
bool TnMainLayoutControl::showPanel(bool) { PLACEHOLDER("TnMainLayoutControl::showPanel"); return false; }
bool TnMainLayoutControl::hidePanel() { PLACEHOLDER("TnMainLayoutControl::hidePanel"); return false; }
void TnMainLayoutControl::setPanelFreezing(bool) { PLACEHOLDER("TnMainLayoutControl::setPanelFreezing"); }
bool TnMainLayoutControl::isBottomHoverVisible() { PLACEHOLDER("TnMainLayoutControl::isBottomHoverVisible"); return false; }
bool TnMainLayoutControl::isPlayerViewLandingPage() { PLACEHOLDER("TnMainLayoutControl::isPlayerViewLandingPage"); return false; }
bool TnMainLayoutControl::onBackBtn(bool *) { PLACEHOLDER("TnMainLayoutControl::onBackBtn"); return false; }
void TnMainLayoutControl::hideLoadingScreen() { PLACEHOLDER("TnMainLayoutControl::hideLoadingScreen"); }
void TnMainLayoutControl::showWelcomeScreen() { PLACEHOLDER("TnMainLayoutControl::showWelcomeScreen"); }
void TnMainLayoutControl::hideWelcomeScreen() { PLACEHOLDER("TnMainLayoutControl::hideWelcomeScreen"); }
void TnMainLayoutControl::hideEffortlessLoginScreen() { PLACEHOLDER("TnMainLayoutControl::hideEffortlessLoginScreen"); }
void TnMainLayoutControl::handleAccountPrevilegeResult(bool) { PLACEHOLDER("TnMainLayoutControl::handleAccountPrevilegeResult"); }
void TnMainLayoutControl::onEvent(EventMessage) {}
Evas_Object *TnMainLayoutControl::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnMainLayoutControl::onCreateView"); return nullptr; }
void TnMainLayoutControl::onCreated() { PLACEHOLDER("TnMainLayoutControl::onCreated"); }
void TnMainLayoutControl::onDestroy() { PLACEHOLDER("TnMainLayoutControl::onDestroy"); }

// TnMiniPlayer
TnMiniPlayer::TnMiniPlayer() {}
TnMiniPlayer::~TnMiniPlayer() {}
void TnMiniPlayer::setClickedCb(std::function<void()>) { PLACEHOLDER("TnMiniPlayer::setClickedCb"); }
void TnMiniPlayer::onEvent(EventMessage) {}
Evas_Object *TnMiniPlayer::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnMiniPlayer::onCreateView"); return nullptr; }
void TnMiniPlayer::onDestroy() { PLACEHOLDER("TnMiniPlayer::onDestroy"); }

// TnInitcontroler
TnInitcontroler::TnInitcontroler() {}
TnInitcontroler::~TnInitcontroler() {}
void TnInitcontroler::createLayout(Evas_Object *) { PLACEHOLDER("TnInitcontroler::createLayout"); }
Evas_Object *TnInitcontroler::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnInitcontroler::onCreateView"); return nullptr; }
void TnInitcontroler::onCreated() { PLACEHOLDER("TnInitcontroler::onCreated"); }
void TnInitcontroler::onDestroy() { PLACEHOLDER("TnInitcontroler::onDestroy"); }

// TnWelcomeController
TnWelcomeController::TnWelcomeController() {}
TnWelcomeController::~TnWelcomeController() {}
void TnWelcomeController::refreshView() { PLACEHOLDER("TnWelcomeController::refreshView"); }
Evas_Object *TnWelcomeController::onCreateView(Evas_Object *, void *) { PLACEHOLDER("TnWelcomeController::onCreateView"); return nullptr; }
void TnWelcomeController::onCreated() { PLACEHOLDER("TnWelcomeController::onCreated"); }
void TnWelcomeController::onDestroy() { PLACEHOLDER("TnWelcomeController::onDestroy"); }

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
