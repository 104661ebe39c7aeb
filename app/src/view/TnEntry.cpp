/*
 * Builds a single-line text entry and makes the back key drop a text selection before it does
 * anything else. Creation hooks the two selection signals; a starting selection registers a back
 * handler on the entry, and either the back key or the cleared selection removes it again. The
 * handlers are free functions that keep their state in a data key on the Evas object, so they need
 * no pointer to the view.
 */
#include "TnEntry.h"

#include "TnLog.h"

#include <efl_extension.h>

#include <stdlib.h>
#include <string.h>

namespace {

const char *const kBackKey = "eext_entry";

// Declared ahead because dropBackHandler and onBack refer to each other.
void onBack(void *, Evas_Object *entry, void *);

void dropBackHandler(Evas_Object *entry)
{
	eext_object_event_callback_del(entry, EEXT_CALLBACK_BACK, onBack);
	evas_object_data_set(entry, kBackKey, (void *)0);
}

/* The back key while text is selected only clears the selection. */
void onBack(void *, Evas_Object *entry, void *)
{
	const char *selection = elm_entry_selection_get(entry);
	if (selection && *selection)
		elm_entry_select_none(entry);
	// Clearing the selection may already have run onSelectionCleared and removed the handler;
	// removing it a second time finds nothing to do.
	dropBackHandler(entry);
}

void onSelectionStart(void *, Evas_Object *entry, void *)
{
	// A non-null mark means the handler is registered, so a repeated start signal does not add it
	// twice.
	if (evas_object_data_get(entry, kBackKey))
		return;
	evas_object_data_set(entry, kBackKey, (void *)1);
	eext_object_event_callback_add(entry, EEXT_CALLBACK_BACK, onBack, nullptr);
}

void onSelectionCleared(void *, Evas_Object *entry, void *)
{
	if (evas_object_data_get(entry, kBackKey))
		dropBackHandler(entry);
}

} // namespace

TnEntry::TnEntry(const char *style)
	: Contents::Entry(nullptr, 50, nullptr, nullptr, nullptr, nullptr), m_style(style ? strdup(style) : nullptr)
{
	TN_LOGI("");
}

TnEntry::~TnEntry()
{
	TN_LOGI("");
	free(m_style);
}

Evas_Object *TnEntry::onCreateView(Evas_Object *parent, void *)
{
	TN_LOGI("");
	if (!parent) {
		TN_LOGE("parent is nullptr");
		return nullptr;
	}
	Evas_Object *entry = elm_entry_add(parent);
	if (!entry)
		return nullptr;
	elm_entry_editable_set(entry, EINA_TRUE);
	if (m_style)
		elm_object_style_set(entry, m_style);
	evas_object_smart_callback_add(entry, "selection,start", onSelectionStart, nullptr);
	evas_object_smart_callback_add(entry, "selection,cleared", onSelectionCleared, nullptr);
	elm_entry_scrollable_set(entry, EINA_TRUE);
	elm_entry_single_line_set(entry, EINA_TRUE);
	elm_entry_prediction_allow_set(entry, EINA_FALSE);
	elm_entry_input_hint_set(entry, ELM_INPUT_HINT_NONE);
	elm_entry_autocapital_type_set(entry, ELM_AUTOCAPITAL_TYPE_NONE);
	elm_entry_input_panel_layout_set(entry, ELM_INPUT_PANEL_LAYOUT_PASSWORD);
	elm_entry_input_panel_return_key_type_set(entry, ELM_INPUT_PANEL_RETURN_KEY_TYPE_DONE);
	elm_entry_input_panel_language_set(entry, ELM_INPUT_PANEL_LANG_ALPHABET);
	evas_object_size_hint_weight_set(entry, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(entry, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(entry);
	return entry;
}
