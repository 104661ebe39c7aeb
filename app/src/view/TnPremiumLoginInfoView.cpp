/* The login-needed screen: one tap leads to effortless login when the
 * account may be read, otherwise to PIN pairing. */
#include "TnPremiumLoginInfoView.h"

#include "TnEffortlessLoginData.h"
#include "TnEffortlessLoginView.h"
#include "TnLog.h"
#include "TnPopup.h"
#include "TnMainLayoutControl.h"
#include "TnPinPairLoginView.h"
#include "TnViewRoute.h"

#include <Utils.h>
#include <WPopupController.h>
#include <tqc-client-request.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

#include <Elementary.h>
#include <glib.h>
#include <stdlib.h>

namespace {

// The view's own name first, then the names under which bringUp looks for the two login screens.
const char *const kViewName = "tunelox_premium_login_info_view";
const char *const kEffortlessLoginView = "tunelox_effortless_login_view";
const char *const kPinLoginView = "tunelox_pin_login_view";
// Takes eight values in order: colour, style, size and text for the first line, then the same four
// for the second, with a spacer of size 20 between them. Count and types must match the
// g_strdup_printf call, which passes the two sizes as int.
const char *const kTextForm =
	"<color=#%s><font=Montserrat:style=%s><font_size=%d>%s</font_size></font></color><br><font_size=20> "
	"</font_size><br><color=#%s><font=Montserrat:style=%s><font_size=%d>%s</font_size></font></color>";
const char *const kButtonForm = "<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>";

} // namespace

TnPremiumLoginInfoView::TnPremiumLoginInfoView(bool stacked) : m_stacked(stacked) {}

TnPremiumLoginInfoView::~TnPremiumLoginInfoView() {}

// Builds the screen in layers: the logo in the title slot, the text, a transparent button over the
// content that serves as the tap target, and in some cases a bottom button. Without a parent or a
// layout it returns null; a missing logo is only logged and the screen is still built.
Evas_Object *TnPremiumLoginInfoView::onCreateView(Evas_Object *parent, void *)
{
	/* The buttons', layouts' and labels' styles are in the program's theme. */
	TnPopup::useTheme();
	if (!parent) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	m_layout = Contents::Utils::loadEdj(parent, "edje/tunelox.edj", "TnPremiumLoginInfoLayout");
	if (!m_layout) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	char *theme = Contents::Utils::appResourceManagerGetPath("edje/tunelox.edj");
	Evas_Object *logo = elm_image_add(m_layout);
	if (theme && elm_image_file_set(logo, theme, "list/Tunelox_Logo_RGB_White.png")) {
		evas_object_size_hint_min_set(logo, 149, 44);
		evas_object_size_hint_max_set(logo, 149, 44);
		evas_object_show(logo);
		elm_object_part_content_set(m_layout, "elm.swallow.title", logo);
	} else {
		TN_LOGE("logo not loaded");
		// The logo has not been placed in the layout at this point, so it is deleted here instead
		// of staying behind as a stray child.
		evas_object_del(logo);
	}
	free(theme);

	m_mainText = "IDS_TN_LOGIN_TO_STREAM_MUSIC";
	m_secondText = "IDS_TN_PREMIUM_FEATURE";
	// The id is translated first and the parentheses are added afterwards, because the lookup
	// needs the bare id. The translations go into the text as they are, so any markup in them
	// takes effect.
	char *second = g_strdup_printf("(%s)", Contents::Utils::getString(m_secondText.c_str()));
	char *text = g_strdup_printf(kTextForm, "FFFFFFFF", "Regular", 28, Contents::Utils::getString(m_mainText.c_str()),
				     "FFFFFFFF", "Light", 24, second);
	elm_object_part_text_set(m_layout, "elm.text", text);
	g_free(text);
	g_free(second);

	Evas_Object *button = elm_button_add(m_layout);
	elm_object_style_set(button, "transparent");
	evas_object_smart_callback_add(button, "clicked", __btnClickedCb, this);
	evas_object_show(button);
	elm_object_part_content_set(m_layout, "elm.swallow.content", button);

	// The bottom button is offered only when both checks return zero; otherwise the slot stays
	// empty and the tap area is the one way on from this screen.
	if (!tqc_common_is_ios_connected() && !tqc_common_is_only_standalone()) {
		Evas_Object *notYet = elm_button_add(m_layout);
		elm_object_style_set(notYet, "login_transparent");
		// The last two digits of the colour are its opacity: A6 is 166 of 255, about 65 percent,
		// so this label looks dimmer than the main text.
		char *label = g_strdup_printf(kButtonForm, "Montserrat:style=Light", 28, "CACCCEA6",
					      Contents::Utils::getString("IDS_TN_BTN_NOT_YET"));
		elm_object_text_set(notYet, label);
		g_free(label);
		evas_object_smart_callback_add(notYet, "clicked", __notYetClickedCb, this);
		evas_object_show(notYet);
		elm_object_part_content_set(m_layout, "swallow.bottom.btn", notYet);
	}
	return m_layout;
}

void TnPremiumLoginInfoView::onCreated()
{
	setName(kViewName);
}

void TnPremiumLoginInfoView::onPushed(Elm_Object_Item *)
{
	// Turned off when the view is pushed and on again in onDestroy; the two calls belong together,
	// or the mini player would stay off after the screen is gone.
	TnMainLayoutControl::getInstance()->setMiniPlayerState(false);
}

bool TnPremiumLoginInfoView::onPop()
{
	return true;
}

void TnPremiumLoginInfoView::onDestroy()
{
	// Only the pointer is dropped; the layout object is not deleted here.
	m_layout = nullptr;
	TnMainLayoutControl::getInstance()->setMiniPlayerState(true);
}

void TnPremiumLoginInfoView::__btnClickedCb(void *data, Evas_Object *, void *)
{
	TN_LOGI("login to stream music content clicked");
	// The lambda captures nothing and gets the view back as owner. The cast down holds because the
	// view passed in is a TnPremiumLoginInfoView.
	TnViewRoute::checkAccountPrivilege(static_cast<TnPremiumLoginInfoView *>(data),
					   [](app_assist::WViewController *owner, bool granted) {
						   static_cast<TnPremiumLoginInfoView *>(owner)->handleAccountPrevilegeResult(granted);
					   });
}

void TnPremiumLoginInfoView::handleAccountPrevilegeResult(bool granted)
{
	TN_LOGI("handleAccountPrevilegeResult %d", granted);
	if (granted) {
		// The login is requested before its screen is brought up. The factory creates a view only
		// when one is needed, as bringUp goes back to a screen that is already open.
		TnEffortlessLoginData::getInstance()->requestLogin(1);
		TnViewRoute::bringUp(kEffortlessLoginView,
				     []() -> app_assist::WContentViewController * { return new TnEffortlessLoginView(1); });
	} else {
		TnViewRoute::bringUp(kPinLoginView,
				     []() -> app_assist::WContentViewController * { return new TnPinPairLoginView(); });
	}
}

void TnPremiumLoginInfoView::__notYetClickedCb(void *data, Evas_Object *, void *)
{
	TnPremiumLoginInfoView *self = static_cast<TnPremiumLoginInfoView *>(data);
	// A login under way is cancelled before the mode request, so the two do not run side by side.
	// A failed mode request is logged and the steps below still run.
	TnEffortlessLoginData::getInstance()->cancelLogin();
	if (tn_client_change_mode(0) != 0)
		TN_LOGE("It is failed to change mode.");
	// A stacked view lies on top of another screen and just removes itself. It returns at once
	// because self may be gone after destroy(). An unstacked view stays and shows a progress
	// pop-up.
	if (self->m_stacked) {
		self->destroy();
		return;
	}
	app_assist::WPopupController *popup = TnViewRoute::progressPopup(0, nullptr);
	self->attachPopup(popup);
}
