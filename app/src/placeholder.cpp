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
#include <TnEffortlessLoginView.h>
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
