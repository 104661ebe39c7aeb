/*
 * Turns an error code into a page or a pop-up and tells the rest of the program by event. show
 * limits the code, posts the event, then lets viewTypeOf choose between __showView and
 * __showPopUp. __shown links a shown error to a later show(0), which removes the page and the top
 * view's pop-up and posts the cleared event. showMessage stands apart: it leaves __shown and the
 * stored error alone.
 */
#include "TnErrorCore.h"

#include "TnAppEvent.h"
#include "TnErrorView.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPopup.h"

#include <EventDispatcher.h>
#include <ViewMgr.h>

#include <stdlib.h>
#include <string.h>

using app_assist::WViewController;
using Contents::ViewMgr;

namespace {

const int kMaxType = 17;
const double kPopupTimeout = 5.0;

void post(int id)
{
	EventDispatcher::getInstance()->dispatch(EventMessage(id, nullptr));
}

} // namespace

TnErrorCore::TnErrorCore()
	: __navi(nullptr), __errorType(0), __presentation(PRESENTATION_POPUP), __info(nullptr), __shown(false)
{
}

TnErrorCore::~TnErrorCore()
{
	free(__info);
}

void TnErrorCore::init(Evas_Object *navi)
{
	__navi = navi ? navi : ViewMgr::getInstance()->getEvasObj();
	TN_LOGI("__navi = %p", __navi);
}

int TnErrorCore::viewTypeOf(int type)
{
	switch (type) {
	case 1:
	case 12:
		return 0;
	case 2:
		return 1;
	case 3:
		return 2;
	case 4:
		return 3;
	case 13:
		return 4;
	default:
		return -1;
	}
}

int TnErrorCore::__convertType(int type)
{
	if (type > kMaxType) {
		TN_LOGI("type = %d", type);
		return kMaxType;
	}
	return type;
}

void TnErrorCore::__sendEventMessage(int type)
{
	TN_LOGI("event %d", type);
	// Types map onto consecutive ids, so type 3 posts 1099 + 3 = 1102. Without the upper limit
	// type 13 would post 1112, the service error event.
	if (type >= 1 && type <= 11)
		post(TN_EVENT_ERROR_CLEARED + type);
	else
		TN_LOGW("Not defined yet [%d]", type);
}

void TnErrorCore::show(int code, const char *info, bool stack)
{
	TN_LOGI("show code : %d, info : %s, stack: %d", code, info ? info : "(null)", stack);
	ViewMgr *mgr = ViewMgr::getInstance();
	if (code == 0) {
		TN_LOGI(" no error ");
		// With no earlier error there is nothing to clear, and no cleared event goes out.
		if (!__shown)
			return;
		if (WViewController *view = mgr->getView(TN_ERROR_VIEW_NAME)) {
			view->destroy();
			// Undoes the hideBottomHover of __showView, so it belongs to the page case only.
			TnMainLayoutControl::getInstance()->showBottomHover();
		}
		if (WViewController *top = mgr->getView(static_cast<Elm_Object_Item *>(nullptr)))
			top->destroyPopup();
		__shown = false;
		post(TN_EVENT_ERROR_CLEARED);
		return;
	}

	if (!__navi)
		__navi = mgr->getEvasObj();
	if (!__navi) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	free(__info);
	__info = info ? strdup(info) : nullptr;
	// A code of 20 is stored as 17, which has no page kind and so becomes a pop-up.
	__errorType = __convertType(code);
	TN_LOGI("__errorType = %d", __errorType);
	__sendEventMessage(__errorType);

	if (viewTypeOf(__errorType) >= 0) {
		__presentation = PRESENTATION_VIEW;
		__shown = true;
		if (!stack)
			TnMainLayoutControl::getInstance()->removeScreens([mgr] { mgr->deleteAllItems(); });
		__showView(__info);
	} else {
		__presentation = PRESENTATION_POPUP;
		__shown = true;
		__showPopUp(__info);
	}
}

void TnErrorCore::__showView(const char *info)
{
	TnMainLayoutControl::getInstance()->hideBottomHover();
	TnErrorView *view = new TnErrorView(info, viewTypeOf(__errorType));
	// A view that could not be pushed is not on the stack, so it is destroyed here.
	if (!ViewMgr::getInstance()->push(view))
		view->destroy();
	TN_LOGI("end");
}

void TnErrorCore::__showPopUp(const char *info)
{
	if (!__navi) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// A null item asks for the top view; the cast picks this overload over the lookup by name.
	WViewController *top = ViewMgr::getInstance()->getView(static_cast<Elm_Object_Item *>(nullptr));
	if (!top) {
		TN_LOGE("TOP VIEW IS NULL");
		return;
	}
	TnPopup *popup = new TnPopup();
	popup->hideTitle = true;
	popup->setText(info);
	popup->timeout = kPopupTimeout;
	// An earlier pop-up is removed first, so the new one replaces it.
	top->destroyPopup();
	top->attachPopup(popup);
}

void TnErrorCore::showMessage(const char *main, const char *sub, double timeout)
{
	if (!main && !sub) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TN_LOGI("showMessage main : %s, sub : %s, timeout: %f", main ? main : "(null)", sub ? sub : "(null)", timeout);
	WViewController *top = ViewMgr::getInstance()->getView(static_cast<Elm_Object_Item *>(nullptr));
	if (!top) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	top->destroyPopup();
	TnPopup *popup = new TnPopup();
	popup->hideTitle = true;
	popup->setText(main);
	popup->setSubText(sub, false);
	// For 0 or less the pop-up keeps the timeout it was constructed with.
	if (timeout > 0)
		popup->timeout = timeout;
	top->attachPopup(popup);
}
