/* The effortless-login progress screen. */
#include "TnEffortlessLoginView.h"

#include "TnAppEvent.h"
#include "TnEffortlessLoginData.h"
#include "TnErrorCore.h"
#include "TnLog.h"
#include "TnPopup.h"
#include "TnMainLayoutControl.h"
#include "TnPinPairLoginView.h"
#include "TnViewRoute.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Utils.h>
#include <tqc-client-request.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

namespace {

const char *const kViewName = "tunelox_effortless_login_view";
const char *const kPinLoginView = "tunelox_pin_login_view";

void bringUpPinView()
{
	TnViewRoute::bringUp(kPinLoginView, []() -> app_assist::WContentViewController * { return new TnPinPairLoginView(); });
}

} // namespace

TnEffortlessLoginView::TnEffortlessLoginView(int origin) : m_origin(origin)
{
	EventDispatcher::getInstance()->attach(this);
}

TnEffortlessLoginView::~TnEffortlessLoginView()
{
	TN_LOGI("~TnEffortlessLoginView");
	EventDispatcher::getInstance()->detach(this);
}

/* The phone cannot take over (kind 2, an iOS phone, a standalone-only
 * watch): a failed effortless login leads to PIN pairing. */
bool TnEffortlessLoginView::__pinBranch() const
{
	return m_origin == 2 || tqc_common_is_ios_connected() || tqc_common_is_only_standalone();
}

Evas_Object *TnEffortlessLoginView::onCreateView(Evas_Object *parent, void *)
{
	/* The buttons', layouts' and labels' styles are in the program's theme. */
	TnPopup::useTheme();
	if (!parent) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	int status = TnEffortlessLoginData::getInstance()->status;
	m_layout = Contents::Utils::loadEdj(parent, "edje/tunelox.edj", "TnEffortlessLoginView");
	if (!m_layout) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	if (status == 0 || status == 1 || m_origin == 2)
		elm_object_part_text_set(m_layout, "center,text", Contents::Utils::getString("IDS_TN_EFL_LOGIN_CHECKING"));
	else if (status == 2)
		elm_object_part_text_set(m_layout, "center,text", Contents::Utils::getString("IDS_TN_EFL_LOGIN_LOGGING"));

	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	if (rotary->addItem(&item, false) == 0) {
		rotary->setItemObject(item, m_layout, 1);
		rotary->setItemCallback(item, __RotaryCb, this);
	}
	return m_layout;
}

void TnEffortlessLoginView::onCreated()
{
	setName(kViewName);
}

void TnEffortlessLoginView::onPushed(Elm_Object_Item *)
{
	TnMainLayoutControl::getInstance()->setMiniPlayerState(false);
	if (m_origin == 2)
		TnEffortlessLoginData::getInstance()->requestLogin(2);
}

bool TnEffortlessLoginView::onPop()
{
	TnEffortlessLoginData::getInstance()->cancelLogin();
	if (!__pinBranch()) {
		if (tn_client_change_mode(0) != 0)
			TN_LOGE("It is failed to change mode.");
		TnMainLayoutControl::getInstance()->hideEffortlessLoginScreen();
	}
	return true;
}

void TnEffortlessLoginView::onDestroy()
{
	m_layout = nullptr;
	if (m_restoreMiniPlayer)
		TnMainLayoutControl::getInstance()->setMiniPlayerState(true);
}

bool TnEffortlessLoginView::__RotaryCb(void *, Evas_Object *, Eext_Rotary_Event_Info *info)
{
	TN_LOGI("rotary direction %d", info ? (int)info->direction : -1);
	return true;
}

void TnEffortlessLoginView::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case TN_EVENT_EFFORTLESS_AUTH_CODE:
		if (m_layout)
			elm_object_part_text_set(m_layout, "center,text",
						 Contents::Utils::getString("IDS_TN_EFL_LOGIN_LOGGING"));
		break;
	case TN_EVENT_EFFORTLESS_LOGIN_SUCCESS:
		m_restoreMiniPlayer = true;
		destroy();
		break;
	case TN_EVENT_EFFORTLESS_NO_ACCOUNT_LINKED: {
		std::weak_ptr<app_assist::WViewController> self = getWeakPtr();
		/* Popping back to an open PIN screen may take this one. */
		__handOver();
		if (auto alive = self.lock()) {
			onPop();
			destroy();
		} else {
			TnEffortlessLoginData::getInstance()->cancelLogin();
		}
		/* The cancel above must not hide the outcome from later screens,
		 * whichever listener heard the event first. */
		TnEffortlessLoginData::getInstance()->status = 4;
		break;
	}
	case TN_EVENT_EFFORTLESS_LOGIN_FAILED:
	case TN_EVENT_EFFORTLESS_LOGIN_CANCELED:
		__fail(msg.getId() == TN_EVENT_EFFORTLESS_LOGIN_FAILED);
		break;
	default:
		break;
	}
}

/* PIN branch: the PIN-pairing screen takes over, the mini player with
 * it; otherwise this screen gives the mini player back when it goes. */
void TnEffortlessLoginView::__handOver()
{
	if (__pinBranch()) {
		m_restoreMiniPlayer = false;
		bringUpPinView();
	} else {
		m_restoreMiniPlayer = true;
	}
}

void TnEffortlessLoginView::__fail(bool withMessage)
{
	if (withMessage)
		TnErrorCore::getInstance()->show(15, "IDS_TN_EFFORTLESS_LOGIN_FAILED", true);
	std::weak_ptr<app_assist::WViewController> self = getWeakPtr();
	__handOver();
	/* Only this screen's own item leaves: popping down to the item below
	 * it would also take the PIN-pairing screen just brought up, and
	 * cancel its pairing. Popping back to an open PIN screen may have
	 * taken this one already. */
	if (auto alive = self.lock())
		destroy();
}
