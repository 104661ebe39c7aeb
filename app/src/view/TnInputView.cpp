/* The text input page. The text it holds may be a password: it is never
 * logged. */
#include "TnInputView.h"

#include "TnEntry.h"
#include "TnLog.h"
#include "TnPopup.h"
#include "TnSecret.h"

#include <EventDispatcher.h>
#include <EventMessage.h>
#include <ViewMgr.h>

#include <stdlib.h>
#include <string.h>

// The text is copied because onCreateView() reads it later, when the caller's string may be gone;
// null stays null.
TnInputView::TnInputView(const char *initialText, int isPassword)
	: m_initialText(initialText ? strdup(initialText) : nullptr), m_isPassword(isPassword)
{
}

TnInputView::~TnInputView()
{
	// The copy may hold a password, so it goes back through TnSecret rather than a plain free().
	TnSecret::release(m_initialText);
}

void TnInputView::setDoneCallback(DoneCallback callback, void *userData)
{
	m_doneCallback = callback;
	m_userData = userData;
}

void TnInputView::onEvent(EventMessage msg)
{
	TN_LOGI("event %d", msg.getId());
}

Evas_Object *TnInputView::__createLayout(Evas_Object *parent)
{
	Evas_Object *layout = elm_layout_add(parent);
	// The style must be in the theme that onCreateView() loads first; otherwise the new layout is
	// deleted and the caller gets null.
	if (!layout || !elm_layout_theme_set(layout, "layout", "center/intput", "default")) {
		TN_LOGE("INVALID PARM RETURN NULL");
		evas_object_del(layout);
		return nullptr;
	}
	evas_object_show(layout);
	return layout;
}

Evas_Object *TnInputView::onCreateView(Evas_Object *parent, void *)
{
	/* The buttons', layouts' and labels' styles are in the program's theme. */
	TnPopup::useTheme();
	if (!parent) {
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	m_layout = __createLayout(parent);
	if (!m_layout)
		return nullptr;
	m_entry = new TnEntry("tunelox/editfield/password");
	// On failure both members return to null, since the callbacks test m_entry before they use it.
	if (!m_entry->create(m_layout, this)) {
		m_entry->destroy();
		m_entry = nullptr;
		evas_object_del(m_layout);
		m_layout = nullptr;
		TN_LOGE("INVALID PARM RETURN NULL");
		return nullptr;
	}
	// The last argument comes back as data in the three static callbacks, which is how they find
	// the view.
	m_entry->setCallback(nullptr, __activatedCb, __textChangedCb, nullptr, __inputClickCb, this);
	/* A password stays hidden on this page too. */
	m_entry->setPasswordMode(m_isPassword == 1);
	TN_LOGI("set the initial text");
	// Password mode is already set when the text goes in, and the cursor moves only afterwards, so
	// typing continues behind the text.
	m_entry->setEntryData(m_initialText);
	m_entry->setCursorEnd();
	elm_object_part_content_set(m_layout, "elm.swallow.content", m_entry->getEvasObj());
	m_entry->showInputPanel();

	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	// An item left from an earlier creation is removed first, so that addItem() starts from a null
	// pointer.
	if (m_rotaryItem) {
		rotary->delItem(m_rotaryItem);
		m_rotaryItem = nullptr;
	}
	if (rotary->addItem(&m_rotaryItem, false) == 0)
		rotary->setItemObject(m_rotaryItem, m_layout, 0);
	// Attached only after the last failure return, so a page that could not be built is never left
	// listening. onDestroy() is the counterpart.
	EventDispatcher::getInstance()->attach(this);
	return m_layout;
}

void TnInputView::onDestroy()
{
	EventDispatcher::getInstance()->detach(this);
	m_entry = nullptr;
	m_layout = nullptr;
	m_rotaryItem = nullptr;
}

void TnInputView::onPushed(Elm_Object_Item *) {}

void TnInputView::onBecomeTop()
{
	TN_LOGW("onBecomeTop");
}

void TnInputView::__activatedCb(void *data, Evas_Object *, void *)
{
	TN_LOGI("");
	TnInputView *self = static_cast<TnInputView *>(data);
	if (!self) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// The callback runs before the pop, while the entry still exists. Its text is never null and
	// is valid only during the call: it is released right after, so a receiver must copy what it
	// keeps.
	if (self->m_doneCallback && self->m_entry) {
		char *text = self->m_entry->getEntryData();
		self->m_doneCallback(self->m_userData, text ? text : "");
		TnSecret::release(text);
	}
	// The cast selects the overload that takes an item. The page is popped even when no callback
	// is set.
	Contents::ViewMgr::getInstance()->pop(static_cast<Elm_Object_Item *>(nullptr));
}

void TnInputView::__textChangedCb(void *data, Evas_Object *, void *)
{
	TnInputView *self = static_cast<TnInputView *>(data);
	if (!self || !self->m_entry) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	TnSecret::release(self->m_entry->getEntryData());
}

void TnInputView::__inputClickCb(void *data, Evas_Object *, void *)
{
	TnInputView *self = static_cast<TnInputView *>(data);
	if (!self || !self->m_entry) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	self->m_entry->showInputPanel();
}
