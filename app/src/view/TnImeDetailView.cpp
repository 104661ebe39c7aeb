/* The search text-entry view: one line of at most 50 characters with the
 * keyboard; leaving it hands the text back, confirmed when the keyboard's
 * done key left it. */
#include "TnImeDetailView.h"

#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPopup.h"

#include <Ecore_IMF.h>
#include <EventDispatcher.h>
#include <EventMessage.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <efl_extension.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char *const kViewName = "tunelox_ime_detail_view";
// Data key on the entry; a non-null value means the back handler is registered.
const char *const kBackFlag = "eext_entry";
const int kMaxChars = 50;

} // namespace

TnImeDetailView::TnImeDetailView(const char *initialText) : m_initialText(initialText ? strdup(initialText) : nullptr)
{
}

TnImeDetailView::~TnImeDetailView()
{
	free(m_initialText);
}

// Kept until onPop, which passes data back unchanged with the text.
void TnImeDetailView::setDoneCallback(DoneCallback callback, void *data)
{
	m_doneCallback = std::move(callback);
	m_callbackData = data;
}

Evas_Object *TnImeDetailView::onCreateView(Evas_Object *parent, void *)
{
	TnMainLayoutControl::getInstance()->setMiniPlayerState(false);
	TnPopup::useTheme();
	char *path = Contents::Utils::appResourceManagerGetPath("edje/tunelox.edj");
	TN_LOGI("edj path = %s", path ? path : "");
	Evas_Object *layout = elm_layout_add(parent);
	if (!path || !elm_layout_file_set(layout, path, "entry_focused_layout")) {
		TN_LOGE("elm_layout_file_set failed = %s", path ? path : "");
		evas_object_del(layout);
		layout = nullptr;
	} else {
		evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		evas_object_size_hint_align_set(layout, EVAS_HINT_FILL, EVAS_HINT_FILL);
		evas_object_show(layout);
	}
	free(path);
	m_layout = layout;
	__createTextEntry();
	EventDispatcher::getInstance()->attach(this);
	return m_layout;
}

// Builds the entry, hooks its signals and the keyboard's state events, and gives it focus. Without
// a layout it leaves m_entry alone and the view has no text field.
void TnImeDetailView::__createTextEntry()
{
	if (!m_layout) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	Evas_Object *entry = elm_entry_add(m_layout);
	evas_object_size_hint_weight_set(entry, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(entry, EVAS_HINT_FILL, EVAS_HINT_FILL);
	elm_entry_context_menu_disabled_set(entry, EINA_TRUE);
	elm_entry_single_line_set(entry, EINA_TRUE);
	elm_entry_scrollable_set(entry, EINA_TRUE);
	elm_entry_prediction_allow_set(entry, EINA_FALSE);
	elm_entry_input_panel_layout_set(entry, ELM_INPUT_PANEL_LAYOUT_NORMAL);
	elm_entry_input_panel_return_key_type_set(entry, ELM_INPUT_PANEL_RETURN_KEY_TYPE_DONE);
	/* Characters only: the filter keeps its limits for the entry's life. */
	m_limit.max_char_count = kMaxChars;
	// Zero leaves bytes unlimited, so 50 characters of three bytes each, 150 bytes in all, still
	// fit.
	m_limit.max_byte_count = 0;
	elm_entry_markup_filter_append(entry, elm_entry_filter_limit_size, &m_limit);
	evas_object_smart_callback_add(entry, "maxlength,reached", __maxLengthCb, this);
	evas_object_smart_callback_add(entry, "activated", __doneKeyCb, this);
	evas_object_smart_callback_add(entry, "selection,start", __selectionStartCb, this);
	evas_object_smart_callback_add(entry, "selection,cleared", __selectionClearedCb, this);
	// The style comes from the layout file's data item; when the file has none, the theme's text
	// style stays.
	const char *textStyle = elm_layout_data_get(m_layout, "entry.text.style");
	if (textStyle)
		elm_entry_text_style_user_push(entry, textStyle);
	elm_entry_entry_set(entry, m_initialText ? m_initialText : "");
	elm_entry_cursor_pos_set(entry, 0);
	elm_object_part_content_set(m_layout, "contents", entry);

	m_imf = static_cast<Ecore_IMF_Context *>(elm_entry_imf_context_get(entry));
	// An entry may have no input context. Then no keyboard events arrive, and hiding the keyboard
	// does not leave the view.
	if (m_imf)
		ecore_imf_context_input_panel_event_callback_add(m_imf, ECORE_IMF_INPUT_PANEL_STATE_EVENT,
								 __sttDetailedEntryInputPanelEventCb, this);
	// If the entry is deleted first, for instance together with its layout, this clears m_entry
	// and m_imf so that later code does not touch a dead object.
	evas_object_event_callback_add(entry, EVAS_CALLBACK_DEL, __sttDetailedEntryDelCb, this);
	m_entry = entry;
	// Focus comes last: it can bring up the keyboard, and by now the state callback is in place to
	// see it.
	elm_object_focus_set(entry, EINA_TRUE);
}

void TnImeDetailView::onCreated()
{
	setName(kViewName);
}

void TnImeDetailView::onPushed(Elm_Object_Item *) {}

// Reads the entry while it still exists and reports to the caller however the view is left; only
// the confirmed flag tells the done key from the other ways out.
bool TnImeDetailView::onPop()
{
	char *text = nullptr;
	if (m_entry)
		text = elm_entry_markup_to_utf8(elm_entry_entry_get(m_entry));
	// The text is null when the entry is already gone, and it is freed right after the call, so
	// the callback must handle null and copy what it wants to keep.
	if (m_doneCallback)
		m_doneCallback(text, m_confirmed, m_callbackData);
	free(text);
	return true;
}

void TnImeDetailView::onEvent(EventMessage msg)
{
	if (msg.getId() == EVENT_LANGUAGE_CHANGED)
		TN_LOGI("reload list");
}

void TnImeDetailView::onDestroy()
{
	TN_LOGI("onDestroyView");
	/* The entry may outlive the view by a moment: it forgets the view. */
	if (m_entry) {
		// Removed first, matched by function and data, so that Evas cannot call it later with a
		// pointer to this view. The clean-up it would have done is then run by hand.
		evas_object_event_callback_del_full(m_entry, EVAS_CALLBACK_DEL, __sttDetailedEntryDelCb, this);
		__sttDetailedEntryDelCb(this, nullptr, m_entry, nullptr);
	}
	EventDispatcher::getInstance()->detach(this);
}

void TnImeDetailView::__maxLengthCb(void *data, Evas_Object *, void *)
{
	TnImeDetailView *self = static_cast<TnImeDetailView *>(data);
	self->mShowErrorPop = true;
	TnPopup *popup = new TnPopup();
	popup->hideTitle = true;
	popup->timeout = 2.0;
	// The translated string is itself the printf format, so each translation must take one
	// integer, here 50.
	char *text = g_strdup_printf(Contents::Utils::getString("IDS_TN_SPEAK_MAX_LEN_INFO"), kMaxChars);
	popup->setText(text);
	g_free(text);
	popup->setDestroyCallback([self](int) { self->mShowErrorPop = false; }, 0);
	self->destroyPopup();
	self->attachPopup(popup);
}

void TnImeDetailView::__doneKeyCb(void *data, Evas_Object *, void *)
{
	TN_LOGI("done key");
	TnImeDetailView *self = static_cast<TnImeDetailView *>(data);
	// Set before the pop, because onPop reads it to report the text as confirmed.
	self->m_confirmed = true;
	Contents::ViewMgr::getInstance()->pop(static_cast<Elm_Object_Item *>(nullptr));
}

// Clearing the selection can itself signal "selection,cleared" and so remove this handler already;
// the second removal then stops at the missing flag.
void TnImeDetailView::__entryBackCb(void *data, Evas_Object *obj, void *)
{
	TN_LOGI("back clears the selection");
	elm_entry_select_none(obj);
	static_cast<TnImeDetailView *>(data)->__removeBackHandler();
}

void TnImeDetailView::__removeBackHandler()
{
	// The flag makes removal repeatable: it does nothing when no handler is registered or the
	// entry is gone.
	if (!m_entry || !evas_object_data_get(m_entry, kBackFlag))
		return;
	eext_object_event_callback_del(m_entry, EEXT_CALLBACK_BACK, __entryBackCb);
	evas_object_data_del(m_entry, kBackFlag);
}

void TnImeDetailView::__selectionStartCb(void *data, Evas_Object *obj, void *)
{
	// A selection can signal its start more than once; the flag keeps a second back handler from
	// being added.
	if (evas_object_data_get(obj, kBackFlag))
		return;
	eext_object_event_callback_add(obj, EEXT_CALLBACK_BACK, __entryBackCb, data);
	evas_object_data_set(obj, kBackFlag, obj);
}

void TnImeDetailView::__selectionClearedCb(void *data, Evas_Object *, void *)
{
	static_cast<TnImeDetailView *>(data)->__removeBackHandler();
}

void TnImeDetailView::__sttDetailedEntryInputPanelEventCb(void *data, Ecore_IMF_Context *, int value)
{
	TnImeDetailView *self = static_cast<TnImeDetailView *>(data);
	switch (value) {
	case ECORE_IMF_INPUT_PANEL_STATE_HIDE:
		TN_LOGI("mShowErrorPop = %d", self->mShowErrorPop);
		// Hiding the keyboard normally means leaving the view. While the flag marks the length
		// notice as showing, a hidden keyboard is ignored, so the user keeps the page and the
		// text.
		if (!self->mShowErrorPop)
			Contents::ViewMgr::getInstance()->pop(static_cast<Elm_Object_Item *>(nullptr));
		break;
	case ECORE_IMF_INPUT_PANEL_STATE_WILL_SHOW:
		TN_LOGI("keypad state will show.");
		break;
	case ECORE_IMF_INPUT_PANEL_STATE_SHOW:
		TN_LOGI("keypad state show.");
		break;
	default:
		break;
	}
}

// Runs either from Evas when the entry is deleted or directly from onDestroy, which passes null
// for the canvas and the event; it must therefore rely on data alone.
void TnImeDetailView::__sttDetailedEntryDelCb(void *data, Evas *, Evas_Object *, void *)
{
	TnImeDetailView *self = static_cast<TnImeDetailView *>(data);
	if (self->m_imf) {
		ecore_imf_context_input_panel_event_callback_del(self->m_imf, ECORE_IMF_INPUT_PANEL_STATE_EVENT,
								 __sttDetailedEntryInputPanelEventCb);
		TN_LOGI("input_panel_event_cb is deleted.");
	}
	// Both are cleared together, since the input context belongs to the entry. A null m_imf also
	// makes a second run skip the removal above.
	self->m_imf = nullptr;
	self->m_entry = nullptr;
}
