/* The welcome screen and its button's login paths. */
#include "TnWelcomeController.h"

#include "TnEffortlessLoginData.h"
#include "TnEffortlessLoginView.h"
#include "TnErrorCore.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPinPairLoginView.h"

#include <Button.h>
#include <PreferenceHandler.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <app_preference.h>
#include <tqc-client-request.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

namespace {

const char *const kEffortlessLoginView = "tunelox_effortless_login_view";
const char *const kPinLoginView = "tunelox_pin_login_view";

// Views are looked up by the name they were pushed under, and make runs only when that name is not
// found, so no second view is built for an open page. make is a plain function pointer, so the
// lambdas passed in cannot capture anything.
void showPage(const char *name, app_assist::WContentViewController *(*make)())
{
	Contents::ViewMgr *mgr = Contents::ViewMgr::getInstance();
	if (mgr->getView(name))
		mgr->pop(name);
	else
		TnMainLayoutControl::pushView(make(), name);
}

} // namespace

TnWelcomeController::TnWelcomeController() {}

TnWelcomeController::~TnWelcomeController() {}

Evas_Object *TnWelcomeController::onCreateView(Evas_Object *parent, void *)
{
	if (!parent) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	m_layout = Contents::Utils::loadEdj(parent, "edje/tunelox.edj", "TnWelcomeViewLayout");
	if (!m_layout) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	Contents::Button *button =
		new Contents::Button("popup/circle", "IDS_TN_LETS_GO", __btnClickedCb, nullptr, nullptr, "w-tunelox");
	// A button that cannot be created is destroyed, and the screen goes up with its text alone.
	if (button->create(m_layout, this))
		elm_object_part_content_set(m_layout, "swallow,bottom,button", button->getEvasObj());
	else
		button->destroy();
	refreshView();
	return m_layout;
}

void TnWelcomeController::onCreated()
{
	evas_object_name_set(m_layout, "TnWelcomeController");
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	// addItem fills in the item, so it is used only when that call returns 0.
	if (rotary->addItem(&item, false) == 0)
		rotary->setItemObject(item, m_layout, 4);
}

void TnWelcomeController::onDestroy()
{
	preference_set_int("not_yet_premium_checked", 1);
	// The null layout makes a later refreshView return early.
	m_layout = nullptr;
}

void TnWelcomeController::refreshView()
{
	if (!m_layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	const char *id = tqc_common_is_ios_connected() ? "IDS_TN_IOS_MESSAGE" : "IDS_TN_ANDROID_MESSAGE";
	elm_object_part_text_set(m_layout, "center,text", Contents::Utils::getString(id));
}

void TnWelcomeController::__btnClickedCb(void *data, Evas_Object *, void *)
{
	if (!data) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Status 1 or 2 opens the effortless page. Otherwise, with an iPhone or on a standalone-only
	// watch, any status but 3 leads to the PIN page, and with another phone to a switch to mode 0.
	// So status 0 with an iPhone opens the PIN page, while status 4 with an Android phone asks for
	// mode 0.
	int status = TnEffortlessLoginData::getInstance()->status;
	if (status == 1 || status == 2) {
		showPage(kEffortlessLoginView,
			 []() -> app_assist::WContentViewController * { return new TnEffortlessLoginView(0); });
	} else {
		// Code 15 has no error page, so it shows as a pop-up, and it posts no type event.
		if (status == 5)
			TnErrorCore::getInstance()->show(15, "IDS_TN_EFFORTLESS_LOGIN_FAILED", true);
		if (tqc_common_is_ios_connected() || tqc_common_is_only_standalone()) {
			if (status != 3)
				showPage(kPinLoginView,
					 []() -> app_assist::WContentViewController * { return new TnPinPairLoginView(); });
		} else if (status != 3 && tn_client_change_mode(0) != 0) {
			TN_LOGE("It is failed to change mode.");
		}
	}
	TnMainLayoutControl::getInstance()->hideWelcomeScreen();
}
