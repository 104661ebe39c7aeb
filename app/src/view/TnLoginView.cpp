/* The password login screen. Its demo accounts log in with the demo
 * password, a provisioned setting: without it the demo accounts are off. */
#include "TnLoginView.h"

#include "TnAppEvent.h"
#include "TnErrorCore.h"
#include "TnInputView.h"
#include "TnLog.h"
#include "TnViewRoute.h"
#include "TnPopup.h"
#include "TnSecret.h"

#include <Button.h>
#include <Entry.h>
#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Label.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <WPopupController.h>
#include <tnhost.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client.h>
#include <tunelox-feature.h>

#include <ctype.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Joined either with a three-digit demo number or with the account name as typed; resolveLogin
// builds both forms.
const char *const kDemoPrefix = "tunelox.unpacked.demo.";

} // namespace

// Reads the key file afresh on each call, so __showControlMenu picks up a changed setting at the
// next tap. A missing path, file, group or key, or a value of the wrong form, leaves the result
// empty, which resolveLogin takes as demo accounts off.
std::string TnLoginView::demoPassword()
{
	std::string out;
	char *path = tnhost_path(kDemoPasswordFile);
	GKeyFile *file = g_key_file_new();
	if (path && g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, nullptr)) {
		gchar *value = g_key_file_get_string(file, "demo", "password", nullptr);
		if (value && isDemoPasswordForm(value))
			out = value;
		else if (value)
			TN_LOGE("the demo password setting is malformed: demo accounts are off");
		// GLib returns the string as a new allocation, so this copy is wiped before it goes back
		// to the heap. The caller has to wipe the returned string as well.
		TnSecret::wipe(value);
		g_free(value);
	}
	g_key_file_free(file);
	free(path);
	return out;
}

bool TnLoginView::isDemoPasswordForm(const char *text)
{
	// The length is checked first because both loops below read fixed positions: 0 to 5 for the
	// letters, 6 to 10 for the digits.
	if (!text || strlen(text) != 11)
		return false;
	for (int i = 0; i < 6; i++)
		if (text[i] < 'a' || text[i] > 'z')
			return false;
	for (int i = 6; i < 11; i++)
		if (!isdigit(static_cast<unsigned char>(text[i])))
			return false;
	return true;
}

// Accepts digits only, without trimming. "7" and "07" both give 7 and "20" gives 20, while "0",
// "21", "007" and "7a" give 0, which callers read as "not a demo number".
int TnLoginView::__convertDemoId(const char *text)
{
	if (!text)
		return 0;
	size_t n = strlen(text);
	if (n < 1 || n > 2)
		return 0;
	int value = 0;
	for (size_t i = 0; i < n; i++) {
		if (!isdigit(static_cast<unsigned char>(text[i])))
			return 0;
		value = value * 10 + (text[i] - '0');
	}
	return value >= 1 && value <= 20 ? value : 0;
}

// The first matching case wins. A typed password always sends account and password unchanged, even
// for account "7"; the demo password stands in only when the password is empty. On false, id and
// secret are left untouched.
bool TnLoginView::resolveLogin(const char *account, const char *password, bool showcase, const std::string &demo,
			       std::string *id, std::string *secret)
{
	std::string a = account ? account : "";
	std::string p = password ? password : "";
	int number = __convertDemoId(a.c_str());
	bool demoOn = !demo.empty();
	// A demo number needs no showcase mode, only a provisioned demo password. Account "7" with an
	// empty password becomes "tunelox.unpacked.demo.007".
	if (!a.empty() && number && p.empty() && demoOn) {
		char name[64];
		snprintf(name, sizeof(name), "%s%03d", kDemoPrefix, number);
		*id = name;
		*secret = demo;
		return true;
	}
	// Past this check an empty password implies that showcase mode and the demo accounts are both
	// on, so the next branch can use demo without testing it again.
	if (a.empty() || (p.empty() && (!showcase || !demoOn)))
		return false;
	// Showcase mode takes any other name too: "21" is out of the number range and is sent as
	// "tunelox.unpacked.demo.21", without padding.
	if (p.empty()) {
		*id = kDemoPrefix + a;
		*secret = demo;
		return true;
	}
	*id = a;
	*secret = p;
	return true;
}

TnLoginView::TnLoginView(int kind) : m_kind(kind) {}

TnLoginView::~TnLoginView() {}

// Only a missing parent or layout fails the screen. A widget that can't be created is destroyed
// and its member set back to null, so the rest still shows; this is why the other methods test
// these pointers before use.
Evas_Object *TnLoginView::onCreateView(Evas_Object *parent, void *)
{
	/* The buttons', layouts' and labels' styles are in the program's theme. */
	TnPopup::useTheme();
	if (!parent) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	m_layout = Contents::Utils::loadEdj(parent, "edje/tunelox.edj", "TnLoginViewLayout");
	if (!m_layout) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	Contents::Label *title = new Contents::Label("tunelox/login");
	if (title->create(m_layout, nullptr)) {
		title->setText(m_kind == 0 ? "TUNELOX" : "Facebook");
		elm_object_part_content_set(m_layout, "swallow,title", title->getEvasObj());
	} else {
		title->destroy();
	}

	m_accountEntry = new Contents::Entry("tunelox/editfield/password", 50, nullptr, nullptr, nullptr, nullptr);
	if (m_accountEntry->create(m_layout, this)) {
		m_accountEntry->setCallback(nullptr, nullptr, nullptr, nullptr, __inputClickCb, this);
		elm_object_part_text_set(m_accountEntry->getEvasObj(), "elm.guide", "Enter Username");
		elm_object_part_content_set(m_layout, "swallow,account", m_accountEntry->getEvasObj());
	} else {
		m_accountEntry->destroy();
		m_accountEntry = nullptr;
	}
	m_passwordEntry = new Contents::Entry("tunelox/editfield/password", 50, nullptr, nullptr, nullptr, nullptr);
	if (m_passwordEntry->create(m_layout, this)) {
		m_passwordEntry->setPasswordMode(true);
		m_passwordEntry->setCallback(nullptr, nullptr, nullptr, nullptr, __inputClickCb, this);
		elm_object_part_text_set(m_passwordEntry->getEvasObj(), "elm.guide", "Enter Password");
		elm_object_part_content_set(m_layout, "swallow,passwd", m_passwordEntry->getEvasObj());
	} else {
		m_passwordEntry->destroy();
		m_passwordEntry = nullptr;
	}

	m_eyeButton = new Contents::Button("eye", nullptr, __btnClickedCb, __btnPressedCb, __btnUnpressedCb);
	// The eye button is created on the password entry, or on the layout when that entry is
	// missing, but it is placed in the layout's own part either way.
	Evas_Object *eyeParent = m_passwordEntry ? m_passwordEntry->getEvasObj() : m_layout;
	if (m_eyeButton->create(eyeParent, this)) {
		elm_object_part_content_set(m_layout, "swallow,eye", m_eyeButton->getEvasObj());
	} else {
		m_eyeButton->destroy();
		m_eyeButton = nullptr;
	}
	m_loginButton = new Contents::Button(m_kind == 1 ? "login_blue" : "login", "LOGIN", __btnClickedCb,
					     __btnPressedCb, __btnUnpressedCb);
	if (m_loginButton->create(m_layout, this)) {
		elm_object_part_content_set(m_layout, "swallow,login", m_loginButton->getEvasObj());
	} else {
		m_loginButton->destroy();
		m_loginButton = nullptr;
	}

	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	if (rotary->addItem(&m_rotaryItem, false) == 0)
		rotary->setItemObject(m_rotaryItem, m_layout, 0);
	// Attached last, so the early returns above leave no listener behind; onDestroy detaches it.
	EventDispatcher::getInstance()->attach(this);
	return m_layout;
}

void TnLoginView::onCreated() {}

void TnLoginView::onPushed(Elm_Object_Item *) {}

// Leaving is never refused. Outside standalone mode it also cancels the mode change, with the same
// call the progress popup's cancel action makes.
bool TnLoginView::onPop()
{
	if (!tn_client_is_standalone_mode()) {
		TN_LOGI("No standalone mode, cancel login!!");
		tn_client_change_mode_cancel();
	}
	return true;
}

void TnLoginView::onBecomeTop()
{
	if (m_accountEntry)
		m_accountEntry->setCursorEnd();
	if (m_passwordEntry)
		m_passwordEntry->setCursorEnd();
}

void TnLoginView::onDestroy()
{
	destroyPopup();
	EventDispatcher::getInstance()->detach(this);
	m_layout = nullptr;
	m_accountEntry = nullptr;
	m_passwordEntry = nullptr;
	m_eyeButton = nullptr;
	m_loginButton = nullptr;
	m_rotaryItem = nullptr;
}

// Opens the input page filled with the entry's current text. The result comes back through
// __setPasswd or __setAccount.
void TnLoginView::__openInput(bool password)
{
	Contents::Entry *entry = password ? m_passwordEntry : m_accountEntry;
	if (!entry)
		return;
	char *text = entry->getEntryData();
	/* The password shows on the input page only when the eye revealed it. */
	TnInputView *input = new TnInputView(text, password && !m_passwordShown ? 1 : 0);
	// The entry's text is a copy owned here. It is released only after the input view's
	// constructor has read it.
	TnSecret::release(text);
	input->setDoneCallback(password ? __setPasswd : __setAccount, this);
	// A page that was not pushed has to be destroyed here.
	if (!Contents::ViewMgr::getInstance()->push(input, "tunelox_input_view", nullptr))
		input->destroy();
}

// Both entries share this callback, so the clicked object decides which one is edited.
void TnLoginView::__inputClickCb(void *data, Evas_Object *obj, void *)
{
	TnLoginView *self = static_cast<TnLoginView *>(data);
	if (self->m_accountEntry && obj == self->m_accountEntry->getEvasObj())
		self->__openInput(false);
	else if (self->m_passwordEntry && obj == self->m_passwordEntry->getEvasObj())
		self->__openInput(true);
	else
		TN_LOGE("unknow click");
}

void TnLoginView::__setAccount(void *data, const char *text)
{
	TnLoginView *self = static_cast<TnLoginView *>(data);
	if (!self || !text || !self->m_accountEntry) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->m_accountEntry->setEntryData(text);
	self->m_accountEntry->setCursorEnd();
}

void TnLoginView::__setPasswd(void *data, const char *text)
{
	TnLoginView *self = static_cast<TnLoginView *>(data);
	if (!self || !text || !self->m_passwordEntry) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->m_passwordEntry->setEntryData(text);
	self->m_passwordEntry->setCursorEnd();
}

void TnLoginView::__btnClickedCb(void *data, Evas_Object *obj, void *)
{
	TnLoginView *self = static_cast<TnLoginView *>(data);
	if (self->m_loginButton && obj == self->m_loginButton->getEvasObj()) {
		self->__showControlMenu();
	} else if (self->m_eyeButton && obj == self->m_eyeButton->getEvasObj()) {
		if (!self->m_passwordEntry)
			return;
		// The flag flips before the empty check, and __openInput reads it. With an empty password,
		// the first tap turns it from false to true, so the input page opens with mode 0 and shows
		// the text; a second tap opens it with mode 1.
		self->m_passwordShown = !self->m_passwordShown;
		self->m_passwordEntry->setPasswordMode(!self->m_passwordShown);
		char *text = self->m_passwordEntry->getEntryData();
		bool empty = !text || !*text;
		TnSecret::release(text);
		if (empty)
			self->__openInput(true);
	} else {
		TN_LOGE("unknow button is clicked.");
	}
}

void TnLoginView::__btnPressedCb(void *, Evas_Object *, void *) {}

void TnLoginView::__btnUnpressedCb(void *, Evas_Object *, void *) {}

void TnLoginView::__showControlMenu()
{
	char *a = m_accountEntry ? m_accountEntry->getEntryData() : nullptr;
	char *p = m_passwordEntry ? m_passwordEntry->getEntryData() : nullptr;
	std::string id, secret;
	std::string demo = demoPassword();
	bool ok = resolveLogin(a, p, tn_feature_showcase_enabled(), demo, &id, &secret);
	// The secret already holds its own copy if the demo password was chosen, so this one can go
	// before the result is examined.
	TnSecret::wipe(&demo);
	free(a);
	TnSecret::release(p);
	if (!ok) {
		TnErrorCore::getInstance()->showMessage("IDS_TN_UNABLE_TO_LOGIN", "IDS_TN_PLZ_ENTER_USER_NAME_PASSWORD", 0);
		return;
	}
	int ret = tn_client_request_login(id.c_str(), secret.c_str());
	// Wiped before the result is tested, so a refused request does not leave the password in
	// memory either.
	TnSecret::wipe(&secret);
	if (ret != 0)
		return;
	app_assist::WPopupController *popup = TnViewRoute::progressPopup(0, [] { tn_client_change_mode_cancel(); });
	attachPopup(popup);
	// The pending flag is set only when the popup has an object, because that object's deletion is
	// what clears it again.
	if (Evas_Object *obj = popup->getEvasObj()) {
		m_loginPending = true;
		evas_object_event_callback_add(
			obj, EVAS_CALLBACK_DEL,
			[](void *data, Evas *, Evas_Object *, void *) {
				// The popup's object may outlive this view, so the callback holds a heap-allocated
				// weak pointer and touches the view only if it still exists. Deletion is reported
				// once per object, and the pointer is freed there.
				auto *self = static_cast<std::weak_ptr<app_assist::WViewController> *>(data);
				if (auto alive = self->lock())
					static_cast<TnLoginView *>(alive.get())->m_loginPending = false;
				delete self;
			},
			new std::weak_ptr<app_assist::WViewController>(getWeakPtr()));
	}
}

void TnLoginView::onEvent(EventMessage msg)
{
	int id = msg.getId();
	// The flag limits this to a login started here whose progress popup is still up; otherwise a
	// failure event would close whatever popup the view has attached.
	if ((id == TN_EVENT_LOGIN_FAILED || id == TN_EVENT_PIN_LOGIN_CANCELED) && m_loginPending)
		destroyPopup();
}
