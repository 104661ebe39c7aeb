/* The account-linking question and its exchange with the phone. */
#include "TnEffortlessLoginLinkAccountView.h"

#include "TnAppEvent.h"
#include "TnEffortlessLoginView.h"
#include "TnErrorCore.h"
#include "TnLinkAccountMessage.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPopup.h"
#include "TnViewRoute.h"

#include <Button.h>
#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Utils.h>
#include <WPopupController.h>
#include <tqc-client-request.h>
#include <tqc-common-utils.h>
#include <vconf.h>

#include <Elementary.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// onCreated gives the view this name, and the popBelow calls find the view by it, so both must use
// the same constant.
const char *const kViewName = "tunelox_efl_link_account_view";
const char *const kEffortlessLoginView = "tunelox_effortless_login_view";
const char *const kThemeFile = "edje/tunelox.edj";
const char *const kVersionKey = "db/kdr/host_status/vm_version";
const char *const kServiceName = "Tunelox";
const char *const kQuestion = "Link Tunelox account with Norvale account?";
const char *const kVersionUnavailable = "Vrel manager version is unavailable for account linking.";
const double kPressTime = 0.3;

} // namespace

TnEffortlessLoginLinkAccountView::TnEffortlessLoginLinkAccountView()
{
	EventDispatcher::getInstance()->attach(this);
}

TnEffortlessLoginLinkAccountView::~TnEffortlessLoginLinkAccountView()
{
	// The constructor attaches, so a view that is deleted without having gone through onDestroy
	// must still be taken off the dispatcher here.
	EventDispatcher::getInstance()->detach(this);
}

Evas_Object *TnEffortlessLoginLinkAccountView::onCreateView(Evas_Object *parent, void *)
{
	/* The buttons' and layouts' styles are in the program's theme. */
	TnPopup::useTheme();
	m_layout = parent ? Contents::Utils::loadEdj(parent, kThemeFile, "TnEFLLinkAccountLayout") : nullptr;
	if (!m_layout) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	// The view passed to create comes back as the click callback's data. If creation fails the
	// button is destroyed and null is returned, so users of the two button members check them
	// first.
	auto makeButton = [this](const char *style, const char *icon, const char *part) -> Contents::Button * {
		Contents::Button *button =
			new Contents::Button(style, nullptr, __btnClickedCb, nullptr, nullptr, "w-tunelox");
		if (!button->create(m_layout, this)) {
			button->destroy();
			return nullptr;
		}
		button->createIcon(kThemeFile, icon, nullptr, nullptr, nullptr, nullptr);
		elm_object_part_content_set(m_layout, part, button->getEvasObj());
		return button;
	};
	m_cancelButton = makeButton("popup/login2/left", "login/ic_cancel.png", "swallow,button,left");
	m_confirmButton = makeButton("popup/login2/right", "login/ic_check.png", "swallow,button,right");
	elm_object_part_text_set(m_layout, "elm.text", kQuestion);

	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	// A result of 0 means that the item was added; only then is it valid to use.
	if (rotary->addItem(&item, false) == 0) {
		rotary->setItemObject(item, m_layout, 1);
		rotary->setItemCallback(item, __RotaryCb, this);
	}
	/* An item of type 1 makes the layout itself the active rotary object,
	 * and the manager's handler on the base object no longer hears the
	 * bezel: the layout hands its turns to the same callback. */
	eext_rotary_object_event_callback_add(
		m_layout,
		[](void *data, Evas_Object *obj, Eext_Rotary_Event_Info *info) -> Eina_Bool {
			return __RotaryCb(data, obj, info) ? EINA_TRUE : EINA_FALSE;
		},
		this);
	// Only an iPhone needs the accessory service, and it is registered before the user can
	// confirm. For other phones sendMessage creates its request handle when it is first needed.
	if (tqc_common_is_ios_connected())
		__msgBAPInit();
	return m_layout;
}

void TnEffortlessLoginLinkAccountView::onCreated()
{
	setName(kViewName);
}

void TnEffortlessLoginLinkAccountView::onPushed(Elm_Object_Item *)
{
	// The mini player is put away while the question is up; onDestroy brings it back.
	TnMainLayoutControl::getInstance()->setMiniPlayerState(false);
}

bool TnEffortlessLoginLinkAccountView::onPop()
{
	return true;
}

void TnEffortlessLoginLinkAccountView::onDestroy()
{
	// The pop-up goes first, while the view it is attached to is still whole.
	destroyPopup();
	EventDispatcher::getInstance()->detach(this);
	TnMainLayoutControl::getInstance()->setMiniPlayerState(true);
	app_assist::WUiTimer::destroy(m_pressTimer);
	// Both handles were given callbacks that carry a raw pointer to this view, so neither may
	// outlive it.
	if (m_companionRequest) {
		companion_request_destroy(m_companionRequest);
		m_companionRequest = nullptr;
	}
	if (m_accessoryService) {
		TN_LOGI("bap_service de-initialize");
		bap_service_remove(m_accessoryService);
		m_accessoryService = nullptr;
	}
	/* The buttons go with the layout. */
	m_layout = nullptr;
	m_cancelButton = nullptr;
	m_confirmButton = nullptr;
}

// The handle stays local until all three callbacks are registered, so m_accessoryService is either
// null or fully set up. A failure leaves it null, which __bapSendData checks before sending.
bool TnEffortlessLoginLinkAccountView::__msgBAPInit()
{
	bap_service_h service = nullptr;
	int ret = bap_service_add(kServiceName, &service);
	if (ret != BAP_ERROR_NONE) {
		TN_LOGE("bap_service_add() Fail(%d)", ret);
		return false;
	}
	// The chain stops at the first call that fails: failed then names that call and ret still
	// holds its code. If all succeed, failed stays null.
	const char *failed = nullptr;
	if ((ret = bap_service_set_data_received_cb(service, __onServiceDataReceived, this)) != BAP_ERROR_NONE)
		failed = "bap_service_set_data_received_cb";
	else if ((ret = bap_device_set_connection_status_changed_cb(service, __onDeviceStatusChangedIndication, this)) !=
		 BAP_ERROR_NONE)
		failed = "bap_device_set_connection_status_changed_cb";
	else if ((ret = bap_service_set_connection_status_changed_cb(service, __onServiceStatusChangedIndication,
								     this)) != BAP_ERROR_NONE)
		failed = "bap_service_set_connection_status_changed_cb";
	if (failed) {
		TN_LOGE("%s() Fail(%d)", failed, ret);
		bap_service_remove(service);
		return false;
	}
	m_accessoryService = service;
	return true;
}

char *TnEffortlessLoginLinkAccountView::createMessage()
{
	return TnLinkAccountMessage::create();
}

bool TnEffortlessLoginLinkAccountView::isVMVersionAvailableOrNot()
{
	// vconf_get_str returns a heap string, or null when the key cannot be read, and the check gets
	// either as it is. Freeing null is allowed, so one path serves both.
	char *version = vconf_get_str(kVersionKey);
	bool available = TnLinkAccountMessage::isVersionAvailable(version);
	free(version);
	return available;
}

// The handle is created on the first call and reused by later ones. When creation fails it is set
// back to null, so the next call tries again.
bool TnEffortlessLoginLinkAccountView::sendMessage()
{
	if (!m_companionRequest) {
		int ret = companion_request_create(&m_companionRequest);
		if (ret != COMPANION_REQUEST_ERROR_NONE) {
			TN_LOGE("companion_request_create failed [%d]", ret);
			m_companionRequest = nullptr;
			return false;
		}
	}
	char *message = createMessage();
	TN_LOGI("Send message: (%s)", message);
	// The code returned here tells only whether the request was taken. The phone's answer comes
	// later through __messageSentCb, which gets this view as its data.
	int ret = companion_request_send_message(m_companionRequest, TnLinkAccountMessage::kAnswerId, message,
						 __messageSentCb, this);
	// Freed before the code is looked at, so both outcomes release the text.
	g_free(message);
	if (ret != COMPANION_REQUEST_ERROR_NONE) {
		TN_LOGE("companion_request_send_message failed [%d]", ret);
		return false;
	}
	return true;
}

bool TnEffortlessLoginLinkAccountView::__bapSendData()
{
	char *message = createMessage();
	TN_LOGI("bap message: (%s)", message);
	if (!m_accessoryService) {
		TN_LOGE("invalid bap service handle");
		g_free(message);
		return false;
	}
	// From here on incoming accessory data is parsed as an answer instead of only being logged.
	// The flag is set before the send so that a quick reply is not missed.
	m_awaitingAccessoryAnswer = true;
	// The length leaves out the closing zero, so the phone gets the text alone. An empty text is
	// not sent and counts as a failure.
	size_t length = strlen(message);
	bool sent = false;
	if (length > 0) {
		int ret = bap_service_send_data(m_accessoryService, (unsigned int)length, message);
		if (ret == BAP_ERROR_NONE) {
			TN_LOGI("Completed to send data %d byte", (int)length);
			sent = true;
		} else if (ret == BAP_ERROR_RETRY_LATER) {
			TN_LOGE("Failed to send data retry later, error %d", ret);
		} else {
			TN_LOGE("err: %d", ret);
		}
	}
	g_free(message);
	return sent;
}

void TnEffortlessLoginLinkAccountView::__showWaitingPopup(const char *textId)
{
	// The back handler holds the view weakly, because it may run when the view has already gone; a
	// plain pointer would then dangle.
	std::weak_ptr<app_assist::WViewController> weak = getWeakPtr();
	app_assist::WPopupController *popup = new app_assist::WPopupController();
	popup->setOnPopupCreated([](Evas_Object *obj) { elm_object_style_set(obj, "circle"); });
	// Only the pointer to textId is captured and it is read when the content is built, so it must
	// still be valid then. The callers here pass string literals.
	popup->setContent([textId](Evas_Object *parent) -> Evas_Object * {
		Evas_Object *label = elm_label_add(parent);
		elm_label_line_wrap_set(label, ELM_WRAP_MIXED);
		// The translated text is escaped first, so that a character such as an ampersand is shown
		// as written, and only then put into the centring markup. The two buffers come from
		// different allocators and are freed to match.
		char *markup = elm_entry_utf8_to_markup(Contents::Utils::getString(textId));
		char *text = g_strdup_printf("<align=center>%s</align>", markup ? markup : "");
		elm_object_text_set(label, text);
		g_free(text);
		free(markup);
		evas_object_show(label);
		return label;
	});
	// Back cancels the login request in every case, and closes the view only if it still exists.
	popup->setOnBack([weak](bool *) {
		tn_client_request_efforless_login_cancel();
		if (auto alive = weak.lock())
			alive->destroy();
	});
	attachPopup(popup);
}

void TnEffortlessLoginLinkAccountView::__btnClickedCb(void *data, Evas_Object *obj, void *)
{
	TnEffortlessLoginLinkAccountView *self = static_cast<TnEffortlessLoginLinkAccountView *>(data);
	if (!self)
		return;
	// Both buttons share this callback and are told apart by their objects. Either member may be
	// null if its creation failed, hence the check before each comparison.
	if (self->m_cancelButton && obj == self->m_cancelButton->getEvasObj()) {
		self->destroy();
		return;
	}
	if (!self->m_confirmButton || obj != self->m_confirmButton->getEvasObj()) {
		TN_LOGE("unknow button is clicked.");
		return;
	}
	// The phone's kind is asked for at the moment of the click and picks the channel. Only the
	// companion channel depends on the manager's version, so the accessory path skips that check.
	if (!tqc_common_is_ios_connected()) {
		if (!self->isVMVersionAvailableOrNot()) {
			// The view closes before the error is shown. After destroy, self is not used again:
			// the error call takes only constants and the return skips the rest.
			self->destroy();
			TnErrorCore::getInstance()->show(16, kVersionUnavailable, true);
			return;
		}
		self->sendMessage();
	} else {
		self->__bapSendData();
	}
	/* Sent or not, the user is asked to look at the phone; back leaves. */
	self->__showWaitingPopup("IDS_TN_CHECK_YOUR_PHONE");
}

void TnEffortlessLoginLinkAccountView::__messageSentCb(const char *answerId, const char *answer, bool sent, void *data)
{
	TN_LOGI("answer [%s] sent [%d]", answerId ? answerId : "", sent);
	TnEffortlessLoginLinkAccountView *self = static_cast<TnEffortlessLoginLinkAccountView *>(data);
	// The sent flag is only logged; what counts is whether there is an answer to parse.
	if (!self || !answer) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->__handleAnswer(answer, strlen(answer), false);
}

void TnEffortlessLoginLinkAccountView::__onServiceDataReceived(bap_service_h, unsigned int length, const char *data,
							       void *userData)
{
	TnEffortlessLoginLinkAccountView *self = static_cast<TnEffortlessLoginLinkAccountView *>(userData);
	if (!self || !data) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	/* The data is not zero-terminated: only its length is read. */
	if (!self->m_awaitingAccessoryAnswer) {
		TN_LOGI("MSG from BAP: [%.*s]", (int)length, data);
		return;
	}
	self->__handleAnswer(data, length, true);
}

void TnEffortlessLoginLinkAccountView::__onDeviceStatusChangedIndication(bap_service_h, bool connected, void *)
{
	TN_LOGI("device connected [%d]", connected);
}

void TnEffortlessLoginLinkAccountView::__onServiceStatusChangedIndication(bap_service_h, bool connected, void *)
{
	TN_LOGI("service connected [%d]", connected);
}

void TnEffortlessLoginLinkAccountView::__handleAnswer(const char *data, size_t length, bool fromAccessory)
{
	// The length is passed along because accessory data has no closing zero. The result is a local
	// value, so it stays usable after the view has been closed below.
	TnLinkAccountMessage::Answer answer = TnLinkAccountMessage::parse(data, length);
	switch (answer.outcome) {
	case TnLinkAccountMessage::OUTCOME_SUCCESS:
		/* This view leaves first: popping down below it afterwards would
		 * also take the effortless-login view that has just started the
		 * login. */
		destroy();
		// The factory captures nothing, so it does not depend on this view, which has just been
		// told to go.
		TnViewRoute::bringUp(kEffortlessLoginView,
				     []() -> app_assist::WContentViewController * { return new TnEffortlessLoginView(2); });
		break;
	case TnLinkAccountMessage::OUTCOME_FAIL: {
		const char *text = TnLinkAccountMessage::reasonText(answer.reason);
		// Over the accessory channel the view is removed by name together with whatever lies above
		// it; over the companion channel it closes itself alone. Either way this happens before
		// the error is shown.
		if (fromAccessory)
			TnViewRoute::popBelow(kViewName);
		else
			destroy();
		TnErrorCore::getInstance()->show(16, text, true);
		break;
	}
	// An answer that is neither success nor failure changes nothing: the view and its waiting
	// pop-up stay, and a later answer can still decide.
	case TnLinkAccountMessage::OUTCOME_IGNORED:
		break;
	}
}

void TnEffortlessLoginLinkAccountView::__flashButton(Contents::Button *button, bool close)
{
	if (!button || !m_layout)
		return;
	Evas_Object *obj = button->getEvasObj();
	// The release comes first to end a press left over from an earlier flash, whose timer is
	// destroyed just below before it could do so.
	elm_object_signal_emit(obj, "mouse,up,1", "event");
	elm_object_signal_emit(obj, "mouse,down,1*", "event");
	// Both buttons share one timer, so the latest turn counts. Two clockwise turns 0.2 s apart
	// close the view 0.3 s after the second, which is 0.5 s after the first.
	app_assist::WUiTimer::destroy(m_pressTimer);
	std::weak_ptr<app_assist::WViewController> weak = getWeakPtr();
	m_pressTimer = app_assist::WUiTimer::addTimer(
		kPressTime,
		[weak, obj, close](void *) -> Eina_Bool {
			// The button's object is a raw pointer that goes with the layout, so it is touched
			// only while the view can still be locked.
			if (auto alive = weak.lock()) {
				TnEffortlessLoginLinkAccountView *self =
					static_cast<TnEffortlessLoginLinkAccountView *>(alive.get());
				elm_object_signal_emit(obj, "mouse,up,1", "event");
				// The running timer is forgotten before the view may close, because onDestroy
				// would otherwise destroy it from inside its own callback.
				self->m_pressTimer.reset();
				if (close)
					self->destroy();
			}
			return ECORE_CALLBACK_CANCEL;
		},
		nullptr, m_layout);
}

// Reached both from the rotary manager's item and from the layout's own handler. It answers true
// on every path, even when the view or the event info is missing.
bool TnEffortlessLoginLinkAccountView::__RotaryCb(void *data, Evas_Object *, Eext_Rotary_Event_Info *info)
{
	TnEffortlessLoginLinkAccountView *self = static_cast<TnEffortlessLoginLinkAccountView *>(data);
	if (!self || !info)
		return true;
	TN_LOGI("rotary direction %d", (int)info->direction);
	/* Clockwise flashes cancel and leaves; counter-clockwise only flashes
	 * confirm. */
	if (info->direction == EEXT_ROTARY_DIRECTION_CLOCKWISE)
		self->__flashButton(self->m_cancelButton, true);
	else
		self->__flashButton(self->m_confirmButton, false);
	return true;
}

void TnEffortlessLoginLinkAccountView::onEvent(EventMessage msg)
{
	switch (msg.getId()) {
	case TN_EVENT_EFFORTLESS_AUTH_CODE:
		__showWaitingPopup("IDS_TN_EFL_LOGIN_LOGGING");
		break;
	case TN_EVENT_EFFORTLESS_LOGIN_SUCCESS:
		// Removes this view along with anything on top of it, since the login is complete and the
		// question no longer applies.
		TnViewRoute::popBelow(kViewName);
		break;
	case TN_EVENT_EFFORTLESS_NO_ACCOUNT_LINKED:
		// Only the waiting pop-up goes, so the question underneath is visible again and the user
		// can confirm or cancel.
		destroyPopup();
		break;
	default:
		break;
	}
}
