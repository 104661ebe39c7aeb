/*
 * Returns to open screens or pushes new ones, asks for platform privileges and builds the waiting
 * pop-up. Screens are looked up by name in the view manager. checkPrivilege runs the handler
 * either inside the call or later from onPrivilegeAnswer, so callers must cope with both; a
 * heap-allocated PrivilegeQuestion carries the handler across the wait.
 */
#include "TnViewRoute.h"

#include "TnMainLayoutControl.h"

#include "TnLog.h"

#include <Utils.h>
#include <ViewMgr.h>
#include <WUiTimer.h>
#include <privacy_privilege_manager.h>

#include <memory>

namespace {

const char *const kAccountRead = "http://tizen.org/privilege/account.read";

typedef std::function<void(app_assist::WViewController *, bool)> PrivilegeHandler;

/* What a privilege question waits with: the asking screen, weakly. */
struct PrivilegeQuestion {
	// A weak reference, so that a pending question does not keep a closed screen alive.
	std::weak_ptr<app_assist::WViewController> owner;
	PrivilegeHandler handle;
};

void onPrivilegeAnswer(ppm_call_cause_e cause, ppm_request_result_e result, const char *, void *data)
{
	TN_LOGI("cause[%d], result[%d]", cause, result);
	// Ownership is taken first, so the question is freed on each way out, also when the screen has
	// gone.
	std::unique_ptr<PrivilegeQuestion> question(static_cast<PrivilegeQuestion *>(data));
	// The locked pointer keeps the screen alive while the handler runs.
	std::shared_ptr<app_assist::WViewController> owner = question ? question->owner.lock() : nullptr;
	if (!owner) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// Only a lasting permission counts as granted; any other answer reaches the handler as false.
	question->handle(owner.get(), result == PRIVACY_PRIVILEGE_MANAGER_REQUEST_RESULT_ALLOW_FOREVER);
}

} // namespace

void TnViewRoute::checkAccountPrivilege(app_assist::WViewController *owner, const PrivilegeHandler &handle)
{
	checkPrivilege(kAccountRead, owner, handle);
}

void TnViewRoute::checkPrivilege(const char *privilege, app_assist::WViewController *owner,
				 const PrivilegeHandler &handle)
{
	ppm_check_result_e result;
	int ret = ppm_check_permission(privilege, &result);
	if (ret != PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE) {
		TN_LOGE("Error to check permission[0x%x]", ret);
		return;
	}
	switch (result) {
	case PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ALLOW:
		handle(owner, true);
		break;
	case PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY:
		TN_LOGI("PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_DENY");
		handle(owner, false);
		break;
	case PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ASK: {
		TN_LOGI("PRIVACY_PRIVILEGE_MANAGER_CHECK_RESULT_ASK");
		PrivilegeQuestion *question = new PrivilegeQuestion{owner->getWeakPtr(), handle};
		ret = ppm_request_permission(privilege, onPrivilegeAnswer, question);
		// A started request leaves the question to onPrivilegeAnswer. When the request fails it is
		// freed here, and the handler is not run.
		if (ret != PRIVACY_PRIVILEGE_MANAGER_ERROR_NONE) {
			TN_LOGE("Error to request permission[0x%x]", ret);
			delete question;
		}
		break;
	}
	}
}

bool TnViewRoute::isOpen(const char *name)
{
	return Contents::ViewMgr::getInstance()->getView(name) != nullptr;
}

void TnViewRoute::bringUp(const char *name, const std::function<app_assist::WContentViewController *()> &make)
{
	Contents::ViewMgr *mgr = Contents::ViewMgr::getInstance();
	// make is called only on the push branch, so no screen is built just to be thrown away.
	if (mgr->getView(name))
		mgr->pop(name);
	else
		TnMainLayoutControl::pushView(make(), name);
}

void TnViewRoute::popBelow(const char *name)
{
	Contents::ViewMgr *mgr = Contents::ViewMgr::getInstance();
	if (!mgr->getView(name))
		return;
	Elm_Object_Item *below = mgr->getPrevItem(name);
	if (below)
		mgr->pop(below);
}

app_assist::WPopupController *TnViewRoute::progressPopup(double timeout, const std::function<void()> &onBack)
{
	app_assist::WPopupController *popup = new app_assist::WPopupController();
	popup->setOnPopupCreated([timeout](Evas_Object *obj) {
		elm_object_style_set(obj, "circle");
		// With 0 or less no timer is made. The timer runs once and deletes the widget itself,
		// without calling onBack.
		if (timeout > 0) {
			app_assist::WUiTimer::addTimer(
				timeout,
				[obj](void *) -> Eina_Bool {
					TN_LOGI("Lamda function for timeout callback.");
					evas_object_del(obj);
					return EINA_FALSE;
				},
				nullptr, obj);
		}
	});
	popup->setContent([](Evas_Object *parent) -> Evas_Object * {
		Evas_Object *bar = Contents::Utils::createProgressbar(parent, "process/small", 0);
		if (bar)
			elm_progressbar_pulse(bar, EINA_FALSE);
		return bar;
	});
	// onBack is captured by value because the key comes after this function has returned. Calling
	// an empty std::function would throw, hence the test.
	popup->setOnBack([onBack](bool *) {
		if (onBack)
			onBack();
	});
	return popup;
}
