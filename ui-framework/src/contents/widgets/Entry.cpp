/*
 * Wraps a single-line elm_entry for plain text with a length limit. It deals with two texts:
 * m_entryStr, which onCreateView puts into the new widget, and the widget's live text, which
 * setEntryData and getEntryData work on; neither follows the other. Elementary holds the live text
 * as markup, so plain text is converted on the way in and out. Smart callbacks are stored so that
 * delCallback can remove them again by function, and both setCallback and onDestroy rely on it.
 */
#include "Entry.h"

#include <stdlib.h>

#define TNUI_LOG_FILE "Entry"
#include "TnUiLog.h"

namespace Contents {

namespace {

struct Signal {
	const char *name;
	Evas_Smart_Cb cb;
};

} // namespace

Entry::Entry(const char *style, int maxLength, Evas_Smart_Cb maxLengthCb, Evas_Smart_Cb activatedCb,
	     Evas_Smart_Cb changedCb, Evas_Smart_Cb preeditCb)
	: m_style(style ? style : ""), m_maxLength(maxLength), m_maxLengthCb(maxLengthCb), m_activatedCb(activatedCb),
	  m_changedCb(changedCb), m_preeditCb(preeditCb)
{
	TNUI_LOGI("");
}

Entry::~Entry() {}

Evas_Object *Entry::onCreateView(Evas_Object *parent, void *)
{
	TNUI_LOGI("");
	if (!parent) {
		TNUI_LOGE("parent is nullptr");
		return nullptr;
	}
	Evas_Object *entry = elm_entry_add(parent);
	if (!entry)
		return nullptr;
	elm_object_style_set(entry, m_style.empty() ? "default" : m_style.c_str());
	elm_entry_editable_set(entry, EINA_TRUE);
	elm_entry_scrollable_set(entry, EINA_TRUE);
	elm_entry_single_line_set(entry, EINA_TRUE);
	elm_entry_cnp_mode_set(entry, ELM_CNP_MODE_PLAINTEXT);
	elm_entry_autocapital_type_set(entry, ELM_AUTOCAPITAL_TYPE_NONE);
	elm_entry_prediction_allow_set(entry, EINA_FALSE);

	elm_entry_input_panel_show_on_demand_set(entry, EINA_TRUE);
	elm_entry_input_panel_layout_set(entry, ELM_INPUT_PANEL_LAYOUT_NORMAL);
	elm_entry_input_panel_layout_variation_set(entry, ELM_INPUT_PANEL_LAYOUT_NORMAL_VARIATION_FILENAME);
	elm_entry_input_panel_return_key_type_set(entry, ELM_INPUT_PANEL_RETURN_KEY_TYPE_DONE);
	static const char imdata[] = "action=disable_emoticons";
	// The size leaves out the closing zero byte: the array has 25 bytes, 24 are passed.
	elm_entry_input_panel_imdata_set(entry, imdata, sizeof(imdata) - 1);

	evas_object_size_hint_weight_set(entry, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(entry, EVAS_HINT_FILL, EVAS_HINT_FILL);

	/* Each entry keeps its own limit: a limit shared by all entries would
	 * take the value of the entry created last. */
	m_limit.max_char_count = m_maxLength;
	// Zero means no byte limit, so only characters count: with m_maxLength 20, twenty characters
	// of three bytes each still fit.
	m_limit.max_byte_count = 0;
	// The filter keeps the address of m_limit and reads it on later input, so the struct must live
	// as long as the widget; a local would not.
	elm_entry_markup_filter_append(entry, elm_entry_filter_limit_size, &m_limit);

	// Without the conversion an ampersand or angle bracket in the text would be read as markup.
	// The result is allocated and has to be freed here.
	char *markup = elm_entry_utf8_to_markup(m_entryStr.c_str());
	elm_object_text_set(entry, markup);
	free(markup);
	elm_entry_cursor_end_set(entry);
	evas_object_show(entry);
	return entry;
}

void Entry::onDestroy()
{
	TNUI_LOGI("");
	delCallback();
}

void Entry::setEntryStr(const char *text)
{
	m_entryStr = text ? text : "";
}

std::string Entry::getEntryStr() const
{
	// The text for the next creation, not what the user has typed; that comes from getEntryData.
	return m_entryStr;
}

char *Entry::getEntryData() const
{
	Evas_Object *entry = getEvasObj();
	if (!entry) {
		TNUI_LOGE("entry is nullptr");
		return nullptr;
	}
	// The caller gets an allocated string and has to free it.
	return elm_entry_markup_to_utf8(elm_object_text_get(entry));
}

void Entry::setEntryData(const char *text)
{
	Evas_Object *entry = getEvasObj();
	if (!entry) {
		TNUI_LOGE("entry is nullptr");
		return;
	}
	// Null empties the entry; m_entryStr keeps its value.
	char *markup = elm_entry_utf8_to_markup(text ? text : "");
	elm_object_text_set(entry, markup);
	free(markup);
}

void Entry::setCursorEnd()
{
	Evas_Object *entry = getEvasObj();
	if (!entry) {
		TNUI_LOGE("entry is nullptr");
		return;
	}
	elm_entry_cursor_end_set(entry);
}

void Entry::showInputPanel()
{
	TNUI_LOGI("");
	if (Evas_Object *entry = getEvasObj())
		elm_object_focus_set(entry, EINA_TRUE);
}

void Entry::setCallback(Evas_Smart_Cb maxLengthCb, Evas_Smart_Cb activatedCb, Evas_Smart_Cb changedCb,
			Evas_Smart_Cb preeditCb, Evas_Smart_Cb clickedCb, void *data)
{
	Evas_Object *entry = getEvasObj();
	if (!entry) {
		TNUI_LOGE("entry is nullptr");
		return;
	}
	// Must come before the members change: callbacks are removed by function pointer, so
	// overwriting the pointers first would leave the old functions connected.
	delCallback();
	m_maxLengthCb = maxLengthCb;
	m_activatedCb = activatedCb;
	m_changedCb = changedCb;
	m_preeditCb = preeditCb;
	m_clickedCb = clickedCb;
	const Signal signals[] = {
		{"maxlength,reached", m_maxLengthCb}, {"activated", m_activatedCb}, {"changed", m_changedCb},
		{"preedit,changed", m_preeditCb},     {"clicked", m_clickedCb},
	};
	// A null argument leaves its signal without a callback, since the old one is already gone.
	for (const Signal &s : signals)
		if (s.cb)
			evas_object_smart_callback_add(entry, s.name, s.cb, data);
}

void Entry::delCallback()
{
	TNUI_LOGI("");
	Evas_Object *entry = getEvasObj();
	if (!entry) {
		TNUI_LOGE("entry is nullptr");
		return;
	}
	const Signal signals[] = {
		{"maxlength,reached", m_maxLengthCb}, {"activated", m_activatedCb}, {"changed", m_changedCb},
		{"preedit,changed", m_preeditCb},     {"clicked", m_clickedCb},
	};
	for (const Signal &s : signals)
		if (s.cb)
			evas_object_smart_callback_del(entry, s.name, s.cb);
	/* The clicked callback stays stored. */
	m_maxLengthCb = nullptr;
	m_activatedCb = nullptr;
	m_changedCb = nullptr;
	m_preeditCb = nullptr;
}

void Entry::setPasswordMode(bool password)
{
	// Nothing is stored for a later creation, so the mode can be set only once the widget exists.
	Evas_Object *entry = getEvasObj();
	if (!entry) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	elm_entry_password_set(entry, password ? EINA_TRUE : EINA_FALSE);
	TNUI_LOGI("password_set [%d]", password ? 1 : 0);
}

} // namespace Contents
