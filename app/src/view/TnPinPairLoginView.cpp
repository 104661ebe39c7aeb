/* PIN-pairing login: the service asks the accounts service for a user
 * code; the screen shows it with the pairing page's address, or opens the
 * pre-filled page on the phone. */
#include "TnPinPairLoginView.h"

#include "TnAppEvent.h"
#include "TnErrorCore.h"
#include "TnLog.h"
#include "TnPopup.h"
#include "TnMainLayoutControl.h"
#include "TnPremiumLoginInfoView.h"
#include "TnViewRoute.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-common-utils.h>
#include <tunelox-feature.h>

#include <Elementary.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Chooses one of two paths when the screen is built and completes it when the pairing code arrives
// as an event. Without an iOS phone and with the service state not Bluetooth-disconnected, it
// shows a check-your-phone layout and the code opens the page on the phone; otherwise a progress
// bar waits until the code can be shown here. m_codeWanted holds the chosen path and
// m_codeReceived whether onEvent has had its answer, so a tap on the layout's button can switch
// paths before or after the code comes. The layouts take turns in one bottom part, and
// m_restoreMiniPlayer decides what onDestroy does with the mini player.
const char *const kViewName = "tunelox_pin_login_view";
const char *const kPremiumLoginInfoView = "tunelox_premium_login_info_view";
const char *const kThemeFile = "edje/tunelox.edj";
const char *const kPhonePictures[] = {"login/ic_phone_1.png", "login/ic_phone_2.png", "login/ic_phone_3.png"};
const char *const kButtonForm = "<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>";
const size_t kUrlTextMax = 255;

// Keeps a missing text null instead of passing null to strdup. The caller owns the copy; for the
// pairing texts __freePairingTexts releases it.
char *copyOrNull(const char *text)
{
	return text ? strdup(text) : nullptr;
}

/* "scheme://host[:port]" of an http(s) address; "" for anything else. */
std::string originOf(const char *url)
{
	if (!url)
		return "";
	std::string u = url;
	size_t scheme = u.find("://");
	if (scheme == std::string::npos)
		return "";
	std::string name = u.substr(0, scheme);
	if (name != "https" && name != "http")
		return "";
	// The search starts behind "://", whose two slashes would otherwise end the host at once. For
	// https the scheme ends at 5, so it starts at 8. When none of the three characters follows,
	// end is npos and the whole text is the origin.
	size_t end = u.find_first_of("/?#", scheme + 3);
	std::string origin = u.substr(0, end);
	// An address with nothing after "://" has no host and counts as no address.
	return origin.size() > scheme + 3 ? origin : "";
}

/* The longest prefix of text of at most max bytes that ends on a
 * character boundary. */
std::string utf8Prefix(const std::string &text, size_t max)
{
	if (text.size() <= max)
		return text;
	size_t n = max;
	// text[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
	// lies inside a character, so it moves back to that character's first byte. With "a" and a
	// two-byte letter and max 2, text[2] is a continuation byte, n becomes 1 and only "a" is kept.
	while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
		n--;
	return text.substr(0, n);
}

// Turns plain text into Elementary markup, so that "<" or "&" in it is displayed and not read as a
// tag or an entity. Null gives an empty string; the buffer from Elementary is freed here.
std::string escaped(const char *text)
{
	char *markup = elm_entry_utf8_to_markup(text ? text : "");
	std::string out = markup ? markup : "";
	free(markup);
	return out;
}

/* Whether a translation is a format with exactly one "%s" and no other
 * conversion. */
bool oneTextFormat(const char *format)
{
	// first is the earliest "%s"; the loop then rejects the format at a "%" in another place. "%s
	// and %s" fails at the second one, and "100%% %s" fails as well, since "%%" is not given an
	// exception.
	const char *first = strstr(format, "%s");
	if (!first)
		return false;
	for (const char *p = format; *p; p++)
		if (*p == '%' && p != first)
			return false;
	return true;
}

} // namespace

std::string TnPinPairLoginView::pairingPageOf(const char *pinUrl)
{
	std::string origin = originOf(pinUrl);
	return origin.empty() ? "" : origin + "/pair";
}

// Both addresses are compared as text, so scheme, host and port must agree letter for letter. The
// slash added to the origin ends the host name: a longer host that merely begins with the same
// letters does not match. An empty origin, from a null or non-http(s) pinUrl, fails the https
// test.
bool TnPinPairLoginView::isPrefilledPageAllowed(const char *pinUrl, const char *prefilled)
{
	std::string origin = originOf(pinUrl);
	if (origin.compare(0, 8, "https://") != 0 || !prefilled)
		return false;
	return strncmp(prefilled, (origin + "/").c_str(), origin.size() + 1) == 0;
}

std::string TnPinPairLoginView::urlText(const char *format, const std::string &page)
{
	const std::string open = "<color=#1ED760>";
	const std::string close = "</color>";
	std::string before, after;
	if (format && oneTextFormat(format)) {
		const char *at = strstr(format, "%s");
		before.assign(format, at - format);
		after = at + 2;
	} else {
		before = std::string(format ? format : "") + " ";
	}
	// Escaped before it is measured, because the limit counts the markup bytes: an "&" in the page
	// takes five bytes as "&amp;".
	std::string address = escaped(page.c_str());
	// The two tags take 15 + 8 = 23 bytes. With 6 bytes of text before the address and none after
	// it, fixed is 29 and 226 bytes are left for the address. When nothing is left, the address
	// and its tags are dropped and only the surrounding text is kept.
	size_t fixed = before.size() + open.size() + close.size() + after.size();
	if (fixed >= kUrlTextMax)
		return utf8Prefix(before + after, kUrlTextMax);
	/* The address gives way, never the closing tag; an entity is not
	 * split either. */
	std::string kept = utf8Prefix(address, kUrlTextMax - fixed);
	// In escaped text an "&" starts an entity. If no ";" follows the last one, the cut fell inside
	// that entity, so the text is shortened to just before it.
	size_t amp = kept.rfind('&');
	if (amp != std::string::npos && kept.find(';', amp) == std::string::npos)
		kept.resize(amp);
	return before + open + kept + close + after;
}

TnPinPairLoginView::TnPinPairLoginView()
{
	EventDispatcher::getInstance()->attach(this);
}

// Detaches first, so that no event reaches the view while its texts are being freed.
TnPinPairLoginView::~TnPinPairLoginView()
{
	EventDispatcher::getInstance()->detach(this);
	__freePairingTexts();
}

// The pointers are reset after freeing, so this can run again for the next code or from the
// destructor, and a reader finds null instead of a released text.
void TnPinPairLoginView::__freePairingTexts()
{
	free(m_pairingTexts.userCode);
	free(m_pairingTexts.pinUrl);
	free(m_pairingTexts.pinUrlPrefilled);
	m_pairingTexts = {nullptr, nullptr, nullptr};
}

Evas_Object *TnPinPairLoginView::onCreateView(Evas_Object *parent, void *)
{
	/* The buttons', layouts' and labels' styles are in the program's theme. */
	TnPopup::useTheme();
	// The answer comes back through onEvent as TN_EVENT_PIN_REQUEST_USER_CODE, so m_codeReceived
	// starts out false for this request.
	tn_client_request_pin_login();
	int state = tn_client_get_svc_state();
	m_codeReceived = false;
	if (!parent) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	m_layout = Contents::Utils::loadEdj(parent, kThemeFile, "TnPinPairLoginView");
	if (!m_layout) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	// The phone path needs a phone that can be told to open the page. In the other case
	// m_codeWanted is set at once, and the progress bar stays until onEvent replaces it with the
	// code.
	if (!tqc_common_is_ios_connected() && state != TN_SVC_STATE_BT_DISCONNECTED) {
		m_codeWanted = false;
		__createCheckPhoneLayout(m_layout);
	} else {
		m_codeWanted = true;
		__showProgress();
	}

	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	if (rotary->addItem(&item, false) == 0) {
		rotary->setItemObject(item, m_layout, 1);
		rotary->setItemCallback(item, __RotaryCb, this);
	}
	return m_layout;
}

void TnPinPairLoginView::onCreated()
{
	setName(kViewName);
}

void TnPinPairLoginView::onPushed(Elm_Object_Item *)
{
	TnMainLayoutControl::getInstance()->setMiniPlayerState(false);
}

// Leaving the screen withdraws the pending login and mode change. The mini player flag is settled
// here because onDestroy, which reads it, runs later.
bool TnPinPairLoginView::onPop()
{
	tn_client_request_pin_login_cancel();
	tn_client_change_mode_cancel();
	if (tqc_common_is_ios_connected() || tqc_common_is_only_standalone())
		m_restoreMiniPlayer = false;
	return true;
}

// The picture timer carries a pointer to this view, so it has to be deleted before the view goes.
// The widget pointers are only forgotten here; a null m_layout makes __showProgress and
// __createNotLoginLayout return without building anything.
void TnPinPairLoginView::onDestroy()
{
	if (m_imageTimer) {
		ecore_timer_del(m_imageTimer);
		m_imageTimer = nullptr;
	}
	m_phoneImage = nullptr;
	m_bottomContent = nullptr;
	m_layout = nullptr;
	if (m_restoreMiniPlayer)
		TnMainLayoutControl::getInstance()->setMiniPlayerState(true);
}

bool TnPinPairLoginView::__RotaryCb(void *, Evas_Object *, Eext_Rotary_Event_Info *info)
{
	TN_LOGI("rotary direction %d", info ? (int)info->direction : -1);
	return true;
}

void TnPinPairLoginView::__setBottom(Evas_Object *content)
{
	if (m_bottomContent && m_bottomContent != content) {
		elm_object_part_content_unset(m_layout, "elm.swallow.bottom");
		if (m_bottomContent == elm_object_part_content_get(m_layout, "elm.swallow.bottom"))
			m_bottomContent = nullptr;
		evas_object_del(m_bottomContent);
		// The picture belongs to the content being replaced, so its pointer and the timer that
		// changes it go together with that content.
		m_phoneImage = nullptr;
		if (m_imageTimer) {
			ecore_timer_del(m_imageTimer);
			m_imageTimer = nullptr;
		}
	}
	m_bottomContent = content;
	elm_object_part_content_set(m_layout, "elm.swallow.bottom", content);
}

void TnPinPairLoginView::__showProgress()
{
	if (!m_layout)
		return;
	Evas_Object *progress = Contents::Utils::createProgressbar(m_layout, "process/small", 0);
	if (progress)
		elm_progressbar_pulse(progress, EINA_FALSE);
	__setBottom(progress);
}

// Called from onCreateView while the bottom part is still empty. That matters because __setBottom,
// when it replaces older content, clears m_phoneImage and stops m_imageTimer, which are already
// set for the new layout at that point.
Evas_Object *TnPinPairLoginView::__createCheckPhoneLayout(Evas_Object *parent)
{
	Evas_Object *layout = Contents::Utils::loadEdj(parent, kThemeFile, "TnPinPairCheckPhoneLayout");
	if (!layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return nullptr;
	}
	elm_object_domain_translatable_part_text_set(layout, "elm.text.title", "w-tunelox", "IDS_TN_CHECK_YOUR_PHONE");

	int w = Contents::Utils::scaledSize(244);
	int h = Contents::Utils::scaledSize(100);
	m_phoneImage = elm_image_add(layout);
	elm_image_file_set(m_phoneImage, tqc_common_get_edj_file(kThemeFile), kPhonePictures[m_imageIndex]);
	evas_object_size_hint_min_set(m_phoneImage, w, h);
	evas_object_size_hint_max_set(m_phoneImage, w, h);
	evas_object_resize(m_phoneImage, w, h);
	evas_object_show(m_phoneImage);
	elm_object_part_content_set(layout, "center_image", m_phoneImage);

	if (m_imageTimer)
		ecore_timer_del(m_imageTimer);
	// Two pictures a second, so the three of them take 1.5 seconds to come round.
	m_imageTimer = ecore_timer_add(0.5, __ImageViTimerCb, this);

	Evas_Object *button = elm_button_add(layout);
	elm_object_style_set(button, "login_transparent");
	char *label = g_strdup_printf(kButtonForm, "Montserrat:style=Light", 22, "CACCCEA6",
				      Contents::Utils::getString("IDS_TN_BTN_NOT_LOGIN"));
	elm_object_text_set(button, label);
	g_free(label);
	evas_object_smart_callback_add(button, "clicked", __notLoginClickedCb, this);
	evas_object_show(button);
	elm_object_part_content_set(layout, "swallow_btn", button);

	__setBottom(layout);
	return layout;
}

Eina_Bool TnPinPairLoginView::__ImageViTimerCb(void *data)
{
	TnPinPairLoginView *self = static_cast<TnPinPairLoginView *>(data);
	if (!self->m_phoneImage) {
		TN_LOGE("no phone picture");
		// Returning CANCEL makes Ecore delete the timer, so the handle is cleared first; otherwise
		// onDestroy would delete it a second time.
		self->m_imageTimer = nullptr;
		return ECORE_CALLBACK_CANCEL;
	}
	// The index runs 0, 1, 2, 0; the 3 must stay equal to the number of entries in kPhonePictures.
	self->m_imageIndex = (self->m_imageIndex + 1) % 3;
	elm_image_file_set(self->m_phoneImage, tqc_common_get_edj_file(kThemeFile), kPhonePictures[self->m_imageIndex]);
	return ECORE_CALLBACK_RENEW;
}

void TnPinPairLoginView::__notLoginClickedCb(void *data, Evas_Object *, void *)
{
	TnPinPairLoginView *self = static_cast<TnPinPairLoginView *>(data);
	TN_LOGI("Not Login clicked");
	// From now on the code is shown here and not sent to the phone. If it has already arrived, the
	// stored texts fill the layout immediately; if not, the progress bar bridges the wait and
	// onEvent sees the flag.
	self->m_codeWanted = true;
	if (self->m_codeReceived)
		self->__createNotLoginLayout(self->m_layout);
	else
		self->__showProgress();
}

// Fills the layout from m_pairingTexts, so it runs only after a code event. If the layout cannot
// be loaded, the present bottom content stays as it is.
Evas_Object *TnPinPairLoginView::__createNotLoginLayout(Evas_Object *parent)
{
	Evas_Object *layout = parent ? Contents::Utils::loadEdj(parent, kThemeFile, "TnPairNotLoginView") : nullptr;
	if (!layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return nullptr;
	}
	std::string page = pairingPageOf(m_pairingTexts.pinUrl);
	std::string url = urlText(Contents::Utils::getString("IDS_TN_URL"), page);
	elm_object_part_text_set(layout, "elm.text.url", url.c_str());
	elm_object_part_text_set(layout, "elm.text.pin", escaped(m_pairingTexts.userCode).c_str());
	elm_object_part_text_set(layout, "bottom.text", Contents::Utils::getString("IDS_TN_PREMIUM_REQUIRED"));
	__setBottom(layout);
	TN_LOGI("pairing code shown, page %s", page.c_str());
	return layout;
}

void TnPinPairLoginView::onEvent(EventMessage msg)
{
	int id = msg.getId();
	switch (id) {
	case TN_EVENT_PIN_REQUEST_USER_CODE: {
		const tqc_pin_code_s *pin = static_cast<const tqc_pin_code_s *>(msg.getData());
		// The old texts are dropped even when the message carries no data, so a code from an
		// earlier event is never shown as the new one. The new ones are copied because a later tap
		// on the button may need them after the event is over.
		__freePairingTexts();
		if (pin) {
			m_pairingTexts.userCode = copyOrNull(pin->user_code);
			m_pairingTexts.pinUrl = copyOrNull(pin->pin_url);
			m_pairingTexts.pinUrlPrefilled = copyOrNull(pin->pin_url_prefilled);
		}
		m_codeReceived = true;
		if (m_codeWanted) {
			__createNotLoginLayout(m_layout);
		} else if (isPrefilledPageAllowed(m_pairingTexts.pinUrl, m_pairingTexts.pinUrlPrefilled)) {
			tn_client_request_launch_remote_pin_pair_page(m_pairingTexts.pinUrlPrefilled);
		} else {
			/* Only the pairing service's own page is opened on the phone. */
			TN_LOGE("pre-filled pairing page refused");
		}
		break;
	}
	case TN_EVENT_PIN_LOGIN_SUCCESS:
		m_restoreMiniPlayer = true;
		break;
	case TN_EVENT_LOGIN_FAILED:
	case TN_EVENT_PIN_LOGIN_CANCELED:
		// Set before __failurePath, which may delete the view and so run onDestroy, the reader of
		// this flag.
		if (tqc_common_is_ios_connected() || tqc_common_is_only_standalone())
			m_restoreMiniPlayer = false;
		/* This may delete this screen: it uses only the event's id and
		 * the view manager. */
		__failurePath(id);
		break;
	default:
		break;
	}
}

// Static, with the event id as its only input, so nothing here can reach into a view that has been
// deleted. In the iOS and standalone cases the view stack is rebuilt from the premium login page,
// unless that page is already open; the message is shown last, over whatever view remains.
void TnPinPairLoginView::__failurePath(int id)
{
	if (tqc_common_is_ios_connected() || tqc_common_is_only_standalone()) {
		if (!TnViewRoute::isOpen(kPremiumLoginInfoView)) {
			/* This deletes this screen too. */
			Contents::ViewMgr::getInstance()->deleteAllItems();
			TnMainLayoutControl::pushView(new TnPremiumLoginInfoView(true), kPremiumLoginInfoView);
		}
	}
	TnViewRoute::popBelow(kViewName);
	TnErrorCore::getInstance()->showMessage(
		id == TN_EVENT_LOGIN_FAILED ? "IDS_TN_PIN_PAIR_LOGIN_FAILED" : "IDS_TN_PIN_PAIR_LOGIN_CANCELED", nullptr, 2.0);
}
