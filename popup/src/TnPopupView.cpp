/* The pop-up program's screen. */
#include "TnPopupView.h"

#include "TnpLog.h"

#include <EventDispatcher.h>
#include <Utils.h>

#include <Elementary.h>
#include <tnhost_ui.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tunelox-sound-manager.h>

#include <stdlib.h>

#include <string>

namespace {

/* Settings of the premium page: the phone's companion manager opens the
 * address in the phone's browser. */
const char *const kCompanionManagerAppId = "com.norvale.companion-manager";
const char *const kUpgradePageUrl = "https://www.tunelox.com/premium/?referrer=tunelox-watch-popup";
const char *const kThemeFile = "edje/tunelox.edj";
const double kSoundPolicyTimeout = 2.0;
const double kExitDelay = 0.3;

/* A translated text made safe to show as markup; "" for null. */
std::string translated(const char *msgId)
{
	if (!msgId)
		return "";
	const char *text = Contents::Utils::getString(msgId);
	if (!text || !*text)
		return "";
	// The texts end up inside markup tags, so characters such as & and < must be escaped or they
	// would be parsed as markup; an apostrophe becomes &apos;. The returned buffer belongs to the
	// caller, hence the free below once it has been copied.
	char *markup = elm_entry_utf8_to_markup(text);
	std::string out = markup ? markup : "";
	free(markup);
	return out;
}

// Returns a button whose content is an image from the theme file; the caller still has to attach
// the click handler and place the button in a part of the pop-up. When no path is found the button
// is made all the same, with an empty image.
Evas_Object *iconButton(Evas_Object *parent, const char *style, const char *group)
{
	Evas_Object *button = elm_button_add(parent);
	elm_object_style_set(button, style);
	char *path = Contents::Utils::appResourceManagerGetPath(kThemeFile);
	Evas_Object *icon = elm_image_add(button);
	if (path)
		elm_image_file_set(icon, path, group);
	free(path);
	elm_object_part_content_set(button, "elm.swallow.content", icon);
	evas_object_show(icon);
	return button;
}

} // namespace

TnPopupView::TnPopupView(int kind, int errorNumber) : m_kind(kind), m_errorNumber(errorNumber) {}

TnPopupView::~TnPopupView() {}

Elm_Object_Item *TnPopupView::onPushToNaviframe(Evas_Object *naviframe)
{
	Elm_Object_Item *item = elm_naviframe_item_push(naviframe, nullptr, nullptr, nullptr, getEvasObj(), "empty");
	tnhost_ui_naviframe_item_view_set(item, "TnPopupView");
	return item;
}

void TnPopupView::onPushed(Elm_Object_Item *) {}

void TnPopupView::onBecomeTop()
{
	TNP_LOGI("onBecomeTop");
}

void TnPopupView::onEvent(EventMessage msg)
{
	TNP_LOGI("event %d", msg.getId());
}

Evas_Object *TnPopupView::onCreateView(Evas_Object *parent, void *)
{
	if (!parent) {
		TNP_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	m_popup = elm_popup_add(parent);
	elm_object_style_set(m_popup, "circle");
	evas_object_size_hint_weight_set(m_popup, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_show(m_popup);
	// The builders parent their widgets to m_popup and set its content, so it must exist before
	// this switch. A kind outside the four would leave the pop-up empty, but TnpRules::kindOf
	// gives no such value.
	switch (m_kind) {
	case TN_POPUP_UPGRADE:
		TNP_LOGI("TN_POPUP_UPGRADE.");
		__createUpgradeContent();
		break;
	case TN_POPUP_BT_CONNECT_POPUP:
		TNP_LOGI("TN_POPUP_BT_CONNECT_POPUP.");
		__createBtConnectContent();
		break;
	case TN_POPUP_SOUND_POLICY_ERROR_POPUP:
		TNP_LOGI("TN_POPUP_SOUND_POLICY_ERROR_POPUP.");
		__createSoundPolicyContent();
		break;
	case TN_POPUP_PLAY_FAILED_ERROR_POPUP:
		TNP_LOGI("TN_POPUP_PLAY_FAILED_ERROR_POPUP.");
		__createErrorContent();
		break;
	default:
		break;
	}
	// Paired with the detach in onDestroy, so the dispatcher does not keep a pointer to a view
	// that is gone. The events received are only logged by onEvent.
	EventDispatcher::getInstance()->attach(this);
	TNP_LOGI("that's END");
	return m_popup;
}

void TnPopupView::onDestroy()
{
	EventDispatcher::getInstance()->detach(this);
	// A pending timer holds this view as its data, so it must not outlive the view. __exitTimerCb
	// clears the member when it fires, which means a handle found here is still live and may be
	// deleted.
	if (m_exitTimer) {
		ecore_timer_del(m_exitTimer);
		m_exitTimer = nullptr;
	}
}

// The title is a text part of the layout, while the longer notice is a label swallowed into it so
// that it can wrap over several lines. The button goes into a part of the pop-up itself, not of
// the layout.
void TnPopupView::__createUpgradeContent()
{
	Evas_Object *layout = elm_layout_add(m_popup);
	elm_layout_theme_set(layout, "layout", "popup", "content/circle/buttons1");
	elm_object_part_text_set(
		layout, "elm.text.title",
		TnpRules::centredMarkup("Montserrat:style=Semi-Bold", 28, translated("IDS_TN_GET_PREMIUM")).c_str());
	Evas_Object *label = elm_label_add(layout);
	elm_object_style_set(label, "popup/default");
	evas_object_size_hint_weight_set(label, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(label, EVAS_HINT_FILL, EVAS_HINT_FILL);
	// Mixed wrapping breaks between words where it can and inside a word only when that word alone
	// is too wide, which matters for long words in some translations.
	elm_label_line_wrap_set(label, ELM_WRAP_MIXED);
	elm_object_text_set(label, TnpRules::centredMarkup("Montserrat:style=Light", 28,
							  translated("IDS_TN_UPGRADE_TO_TUNELOX_PREMIUM_ON_YOUR_PHONE_TO_UNLOCK_FEATURE"))
					   .c_str());
	TNP_LOGI("text of upgrade>>>>>>>>>>>");
	elm_object_part_content_set(layout, "elm.swallow.content", label);
	evas_object_show(label);
	elm_object_content_set(m_popup, layout);

	Evas_Object *button = elm_button_add(m_popup);
	elm_object_style_set(button, "login");
	elm_object_text_set(button, translated("IDS_TN_UPGRADE").c_str());
	evas_object_smart_callback_add(button, "clicked", __upgradeClickedCb, this);
	elm_object_part_content_set(m_popup, "button1", button);
}

void TnPopupView::__createBtConnectContent()
{
	Evas_Object *layout = elm_layout_add(m_popup);
	elm_layout_theme_set(layout, "layout", "popup", "content/buttons2_logo");
	elm_object_part_text_set(
		layout, "elm.text",
		TnpRules::centredMarkup("Montserrat:style=Regular", 28, translated("IDS_TN_CONNECT_USING_BLUETOOTH")).c_str());
	elm_object_content_set(m_popup, layout);

	Evas_Object *dismiss = iconButton(m_popup, "popup/circle/left", "popup/R6_Dismiss_Icon.png");
	evas_object_smart_callback_add(dismiss, "clicked", __dismissClickedCb, this);
	elm_object_part_content_set(m_popup, "button1", dismiss);
	Evas_Object *accept = iconButton(m_popup, "popup/circle/right", "popup/R6_Accept_Icon.png");
	// The view passed here travels on as data: __acceptClickedCb hands it to the Bluetooth reply
	// callback, which needs it to start the exit timer. The dismiss handler ignores its data.
	evas_object_smart_callback_add(accept, "clicked", __acceptClickedCb, this);
	elm_object_part_content_set(m_popup, "button2", accept);
}

// Shared by the two error pop-ups. It hides the layout's title part, since errorMarkup puts title
// and body together into "elm.text", and it already sets the layout as the pop-up's content, so
// callers only fill in that text.
Evas_Object *TnPopupView::__messageLayout()
{
	Evas_Object *layout = elm_layout_add(m_popup);
	elm_layout_theme_set(layout, "layout", "popup", "content/tunelox_circle");
	elm_object_signal_emit(layout, "hide,title", "");
	elm_object_content_set(m_popup, layout);
	return layout;
}

void TnPopupView::__createSoundPolicyContent()
{
	// The time is in seconds. When it runs out the pop-up emits "timeout", and __timeoutCb then
	// ends the whole program, not just the pop-up.
	elm_popup_timeout_set(m_popup, kSoundPolicyTimeout);
	evas_object_smart_callback_add(m_popup, "timeout", __timeoutCb, this);
	Evas_Object *layout = __messageLayout();
	// The cause is asked for once, while the pop-up is built; a call that starts or ends
	// afterwards does not change the text shown.
	const char *id = tunelox_sound_manager_is_call_policy_error() ? "IDS_TN_ERROR_UNABLE_TO_PLAY_DURING_CALL"
								       : "IDS_TN_ERROR_UNABLE_TO_PLAY";
	elm_object_part_text_set(layout, "elm.text", TnpRules::lineMarkup("Regular", 28, translated(id)).c_str());
}

void TnPopupView::__createErrorContent()
{
	Evas_Object *layout = __messageLayout();
	// Error 3 has no entry in errorTexts, so this log line is its only trace and the pop-up
	// appears without text.
	if (m_errorNumber == 3)
		TNP_LOGI("Unable to log in, Please enter username & password");
	TnpRules::ErrorTexts ids = TnpRules::errorTexts(m_errorNumber, tn_client_get_offline_setting() != 0);
	// An id that is null comes back as "", which errorMarkup treats as missing. Title and body are
	// kept in named strings so that the pointers passed on stay valid during the call.
	std::string title = translated(ids.title);
	std::string body = translated(ids.body);
	std::string text = TnpRules::errorMarkup(title.c_str(), body.c_str());
	// Nothing is set when the error has no texts: "abc" is read as 0, 0 has neither title nor
	// body, and the markup is empty.
	if (!text.empty())
		elm_object_part_text_set(layout, "elm.text", text.c_str());
}

void TnPopupView::__launchRemoteUpgradePage()
{
	app_control_h request = nullptr;
	int ret = app_control_create(&request);
	if (ret != APP_CONTROL_ERROR_NONE) {
		TNP_LOGE("* Critical * app_control_create() .. [0x%x]", (unsigned)ret);
		return;
	}
	app_control_set_app_id(request, kCompanionManagerAppId);
	app_control_set_uri(request, kUpgradePageUrl);
	app_control_add_extra_data(request, "type", "launch-remote-browser");
	// No reply callback is given, so only a failure to send is noticed, and it is merely logged.
	// The request handle is destroyed on either outcome.
	ret = app_control_send_launch_request(request, nullptr, nullptr);
	if (ret != APP_CONTROL_ERROR_NONE)
		TNP_LOGE("* Critical * app_control_send_launch_request() .. [0x%x]", (unsigned)ret);
	app_control_destroy(request);
}

void TnPopupView::__upgradeClickedCb(void *, Evas_Object *, void *)
{
	TNP_LOGI("upgrade clicked");
	__launchRemoteUpgradePage();
	// The window is lowered even when the launch request failed, because __launchRemoteUpgradePage
	// returns no result. The program is not ended here; it stays running behind the other windows.
	Evas_Object *win = Contents::Utils::getMainWindow();
	if (win)
		elm_win_lower(win);
}

void TnPopupView::__dismissClickedCb(void *, Evas_Object *, void *)
{
	TNP_LOGI("dismiss clicked");
	elm_exit();
}

void TnPopupView::__acceptClickedCb(void *data, Evas_Object *, void *)
{
	TNP_LOGI("accept clicked");
	// The program must stay alive until the reply comes, so nothing is closed here; lowering the
	// window and ending the program are left to __bluetoothPopupReplyCb.
	Contents::Utils::showBtHeadsetConnectionPopup(__bluetoothPopupReplyCb, data);
}

void TnPopupView::__timeoutCb(void *, Evas_Object *, void *)
{
	TNP_LOGI("timeout");
	elm_exit();
}

void TnPopupView::__bluetoothPopupReplyCb(app_control_h, app_control_h, app_control_result_e result, void *data)
{
	TNP_LOGI("Send result : %d", result);
	TnPopupView *self = static_cast<TnPopupView *>(data);
	if (!self) {
		TNP_LOGE("INVALID PARAM RETURN");
		return;
	}
	Evas_Object *win = Contents::Utils::getMainWindow();
	if (win)
		elm_win_lower(win);
	// Only a succeeded result sends play/pause. It is a toggle, so it must go out once per reply.
	// Any other result skips the request, yet the window is lowered and the exit timer started all
	// the same.
	if (result == APP_CONTROL_RESULT_SUCCEEDED) {
		TNP_LOGI("It is succeed to connect bluetooth headset.");
		int ret = tqc_client_request_playback_playpause();
		TNP_LOGI("tqc_client_request_playback_playpause[%d]", ret);
	} else {
		TNP_LOGI("It is failed to connect bluetooth headset.");
	}
	// A further reply restarts the delay. Without the delete, the older timer would keep running
	// with its handle lost, and onDestroy could no longer cancel it.
	if (self->m_exitTimer)
		ecore_timer_del(self->m_exitTimer);
	self->m_exitTimer = ecore_timer_add(kExitDelay, __exitTimerCb, self);
}

Eina_Bool TnPopupView::__exitTimerCb(void *data)
{
	TnPopupView *self = static_cast<TnPopupView *>(data);
	if (!self) {
		TNP_LOGE("INVALID PARM RETURN FALSE");
		return ECORE_CALLBACK_CANCEL;
	}
	// Returning ECORE_CALLBACK_CANCEL makes Ecore delete the timer itself. The member is cleared
	// before elm_exit so that onDestroy does not delete the same timer a second time.
	self->m_exitTimer = nullptr;
	TNP_LOGI("exit");
	elm_exit();
	return ECORE_CALLBACK_CANCEL;
}
