/*
 * Adds a check row to a genlist and keeps its state in m_checked. append hands the object to the
 * item as its data, and the item class handlers cast it back. The state changes by a tap on the
 * row, by the check itself or by setCheckState; the first two also call the stored callback. The
 * check exists only while the row is realised, so m_checked, not the widget, is what counts.
 */
#include "SelectAllItem.h"

#include <libintl.h>
#include <stdlib.h>
#include <string.h>

#define TNUI_LOG_FILE "SelectAllItem"
#include "TnUiLog.h"

namespace Contents {

SelectAllItem::SelectAllItem()
{
	TNUI_LOGI("");
}

SelectAllItem::~SelectAllItem() {}

bool SelectAllItem::append(Evas_Object *genlist)
{
	if (!genlist) {
		TNUI_LOGE("pGenlist is NULL.");
		return false;
	}
	Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
	if (!itc)
		return false;
	itc->item_style = "select_all";
	itc->func.text_get = OnItemTextGetCb;
	itc->func.content_get = OnItemIconGetCb;
	itc->func.del = OnItemDelCb;
	/* First, whatever the list already holds. */
	m_item = elm_genlist_item_prepend(genlist, itc, this, nullptr, ELM_GENLIST_ITEM_NONE, OnItemSelectedCb, this);
	// Drops only the creator's reference; the item holds its own, so the class lives on with it.
	elm_genlist_item_class_free(itc);
	return m_item != nullptr;
}

Elm_Object_Item *SelectAllItem::getItem() const
{
	if (!m_item)
		TNUI_LOGE("INVALID PARM RETURN NULL");
	return m_item;
}

bool SelectAllItem::setCallback(Evas_Smart_Cb cb, void *data)
{
	if (!cb) {
		TNUI_LOGE("INVALID PARM RETURN FALSE");
		return false;
	}
	m_callback = cb;
	m_data = data;
	return true;
}

bool SelectAllItem::getCheckState() const
{
	return m_checked != 0;
}

void SelectAllItem::__showCheckState(Evas_Object *check)
{
	elm_object_signal_emit(check, m_checked ? "elm,activate,check,on" : "elm,activate,check,off", "elm");
	elm_check_state_set(check, m_checked ? EINA_TRUE : EINA_FALSE);
}

void SelectAllItem::setCheckState(bool checked)
{
	// Kept even when there is no check to update: OnItemIconGetCb reads it when the row is
	// realised. The stored callback is not called from here.
	m_checked = checked;
	/* Only a realised row has its check. */
	Evas_Object *check = m_item ? elm_object_item_part_content_get(m_item, "elm.icon") : nullptr;
	if (!check) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	__showCheckState(check);
}

char *SelectAllItem::OnItemTextGetCb(void *, Evas_Object *, const char *part)
{
	// The genlist frees the returned text, hence the copy.
	if (part && strcmp(part, "elm.text.main") == 0)
		return strdup(dgettext("media-deck-lite", "IDS_MUSIC_BODY_SELECT_ALL"));
	return nullptr;
}

Evas_Object *SelectAllItem::OnItemIconGetCb(void *data, Evas_Object *obj, const char *part)
{
	SelectAllItem *self = static_cast<SelectAllItem *>(data);
	if (!self || !part || strcmp(part, "elm.icon") != 0)
		return nullptr;
	Evas_Object *check = elm_check_add(obj);
	elm_check_state_set(check, self->m_checked ? EINA_TRUE : EINA_FALSE);
	evas_object_smart_callback_add(check, "changed", OnCheckBoxChangeCb, self);
	/* A tap on the check must not select the row as well. */
	evas_object_propagate_events_set(check, EINA_FALSE);
	TNUI_LOGI("mChecked=%d", self->m_checked);
	return check;
}

void SelectAllItem::OnItemSelectedCb(void *data, Evas_Object *, void *eventInfo)
{
	SelectAllItem *self = static_cast<SelectAllItem *>(data);
	Elm_Object_Item *item = static_cast<Elm_Object_Item *>(eventInfo);
	if (!item || !self) {
		TNUI_LOGE("pItem is NULL.");
		return;
	}
	// Deselected at once, because a row that stayed selected would not report the next tap.
	elm_genlist_item_selected_set(item, EINA_FALSE);
	Evas_Object *check = elm_object_item_part_content_get(item, "elm.icon");
	if (!check) {
		TNUI_LOGE("INVALID PARAM RETURN");
		return;
	}
	// The state flips only when the check is found. The callback's event info is the item here,
	// but the check's own event info in OnCheckBoxChangeCb.
	self->m_checked = !self->m_checked;
	self->__showCheckState(check);
	if (self->m_callback)
		self->m_callback(self->m_data, check, item);
	TNUI_LOGI("mChecked=%d", self->m_checked);
}

void SelectAllItem::OnCheckBoxChangeCb(void *data, Evas_Object *obj, void *eventInfo)
{
	SelectAllItem *self = static_cast<SelectAllItem *>(data);
	if (!obj || !self) {
		TNUI_LOGE("pObject is NULL.");
		return;
	}
	self->m_checked = elm_check_state_get(obj) ? 1 : 0;
	if (self->m_callback)
		self->m_callback(self->m_data, obj, eventInfo);
}

void SelectAllItem::OnItemDelCb(void *data, Evas_Object *)
{
	// Runs when the genlist drops the item, so the object must have been made with new and must
	// not be used afterwards.
	delete static_cast<SelectAllItem *>(data);
}

} // namespace Contents
