/*
 * Holds the behaviour the list screens have in common and keeps no state of its own: each view
 * passes in its layout, timers and naviframe item. The title label is found again through the
 * layout part that holds it. Scroll start and stop work as a pair, the first hiding things and
 * cancelling timers, the second arming one-second timers that show them again. Those timers
 * capture raw pointers, so a view must destroy them before its layout or item goes. When no sound
 * route is usable, playback pauses and the reply of the Bluetooth popup resumes it.
 */
#include "TnListScreen.h"

#include "TnAppData.h"
#include "TnLog.h"
#include "TnMainLayoutControl.h"
#include "TnPlayCore.h"

#include <ItemCore.h>
#include <Label.h>
#include <NoContentWidget.h>
#include <Utils.h>
#include <ui_extension_public.h>

#include <app_control.h>
#include <tqc-client-state.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>

using Contents::Utils;

namespace {

const char *const kTitlePart = "swallow.title";
// Filled in the order font, size, colour, text. The text lands inside markup, so it must be
// escaped beforehand.
const char *const kTitleForm = "<align=left><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>";

class ItemCopy : public Contents::ItemInfo {
public:
	explicit ItemCopy(const Contents::ItemInfo &other) : Contents::ItemInfo(other) {}
};

// Goes from the part's content to its controller. The result is null without a layout, with an
// empty part, or when the content is not a Label, and the callers rely on that.
Contents::Label *labelIn(Evas_Object *layout)
{
	Evas_Object *obj = layout ? elm_object_part_content_get(layout, kTitlePart) : nullptr;
	return obj ? dynamic_cast<Contents::Label *>(app_assist::WViewController::getInstanceFromEvasObj(obj)) : nullptr;
}

void btReplyCb(app_control_h, app_control_h, app_control_result_e result, void *)
{
	if (result == APP_CONTROL_RESULT_SUCCEEDED) {
		TN_LOGI("It is succeed to connect bluetooth headset.");
		// playpause() is a toggle: without this test it would pause a player that is already
		// playing.
		if (!TnPlayCore::getInstance()->isPlaying())
			TnPlayCore::getInstance()->playpause();
	} else {
		TN_LOGI("It is failed to connect bluetooth headset.");
	}
}

} // namespace

Contents::ItemInfo *TnListScreen::copyItem(const Contents::ItemInfo *item)
{
	return item ? new ItemCopy(*item) : nullptr;
}

void TnListScreen::setNaviTitle(Elm_Object_Item *item, const char *title)
{
	if (!item || !title)
		return;
	// Upper case has to come before escaping. "r&b" becomes "R&B" and then "R&amp;B"; the other
	// way round the entity itself would turn into "&AMP;".
	char *upper = g_utf8_strup(title, -1);
	/* A server entry's title or a spoken text: shown as written. */
	char *escaped = elm_entry_utf8_to_markup(upper);
	char *markup = g_strdup_printf(kTitleForm, "Montserrat:style=Regular", 25, "FFFFFFFF", escaped ? escaped : "");
	elm_object_item_part_text_set(item, "elm.text.title", markup);
	// The GLib strings need g_free(), the string from Elementary needs free().
	g_free(markup);
	free(escaped);
	g_free(upper);
	uxt_theme_object_set_color_class(elm_object_item_widget_get(item), "B012L4", "AO001");
}

void TnListScreen::showTitleLabel(Evas_Object *layout, const char *text)
{
	if (!layout)
		return;
	Contents::Label *label = labelIn(layout);
	// The label is made on the first call and reused later; once set as content it is found again
	// by labelIn().
	if (!label) {
		label = new Contents::Label("slide_roll");
		label->create(layout, nullptr);
		label->setFontStyle("Montserrat:style=Regular", 28, "FFFFFFFF");
		label->setAlign(0.5);
		elm_object_part_content_set(layout, kTitlePart, label->getEvasObj());
	}
	if (!text)
		text = "";
	// Leaving here on equal text also keeps a slide that is under way from starting over.
	if (strcmp(label->getText(), text) == 0) {
		TN_LOGI("same title");
		return;
	}
	TN_LOGI("title %s", text);
	label->setText(text);
	updateTitleSliding(layout);
}

void TnListScreen::updateTitleSliding(Evas_Object *layout)
{
	Contents::Label *label = labelIn(layout);
	if (!label)
		return;
	bool slide = !TnAppData::getInstance()->paused;
	TN_LOGI("[MINI_PLAYER] LABEL_SLIDING [%d]", slide);
	if (slide)
		label->startSliding(false);
	else
		label->stopSliding();
}

Contents::ListItemRecord *TnListScreen::tappedRecord(void *data, void *eventInfo)
{
	Elm_Object_Item *genItem = static_cast<Elm_Object_Item *>(eventInfo);
	if (!genItem) {
		TN_LOGE("INVALID PARAM RETURN");
		return nullptr;
	}
	// Done before the record is checked, so that a rejected tap clears the row too. In genlist's
	// default mode a row that stays selected does not report the next tap.
	elm_genlist_item_selected_set(genItem, EINA_FALSE);
	Contents::ListItemRecord *record = static_cast<Contents::ListItemRecord *>(data);
	if (!record || !record->item) {
		TN_LOGE("INVALID PARAM RETURN");
		return nullptr;
	}
	return record;
}

bool TnListScreen::isTop(Elm_Object_Item *item)
{
	// A null item counts as not on top. Any other item must still exist, because its widget is
	// read from it.
	return item && elm_naviframe_top_item_get(elm_object_item_widget_get(item)) == item;
}

void TnListScreen::scrollStarted(app_assist::WUiTimerWeakPtr *miniTimer, app_assist::WUiTimerWeakPtr *titleTimer,
		   Evas_Object *titleLayout)
{
	// A timer left from the previous stop would otherwise show the mini player or title in the
	// middle of this scroll.
	app_assist::WUiTimer::destroy(*miniTimer);
	if (titleTimer)
		app_assist::WUiTimer::destroy(*titleTimer);
	TnMainLayoutControl::getInstance()->hideMiniPlayer();
	if (titleLayout)
		elm_object_signal_emit(titleLayout, "hide.title", "*");
}

void TnListScreen::scrollStopped(app_assist::WUiTimerWeakPtr *miniTimer, app_assist::WUiTimerWeakPtr *titleTimer,
		   Elm_Object_Item *item, Evas_Object *titleLayout)
{
	// Each stop replaces the pending timer, so the second is counted from the last stop.
	app_assist::WUiTimer::destroy(*miniTimer);
	if (titleTimer) {
		app_assist::WUiTimer::destroy(*titleTimer);
		if (titleLayout)
			*titleTimer = app_assist::WUiTimer::addTimer(
				1.0,
				[item, titleLayout](void *) -> Eina_Bool {
					if (isTop(item))
						elm_object_signal_emit(titleLayout, "show.title", "*");
					// EINA_FALSE ends the timer after one shot.
					return EINA_FALSE;
				},
				nullptr);
	}
	// Decides which timer restores the title: with a title timer this is null and that timer does
	// it, without one the mini player's timer takes the layout too.
	Evas_Object *alsoTitle = titleTimer ? nullptr : titleLayout;
	*miniTimer = app_assist::WUiTimer::addTimer(
		1.0,
		[item, alsoTitle](void *) -> Eina_Bool {
			// Another screen is on top by now, so this one must not change the shared mini player.
			if (!isTop(item))
				return EINA_FALSE;
			if (!TnAppData::getInstance()->terminating)
				TnMainLayoutControl::getInstance()->showMiniPlayer();
			if (alsoTitle)
				elm_object_signal_emit(alsoTitle, "show.title", "*");
			return EINA_FALSE;
		},
		nullptr);
}

void TnListScreen::checkSoundRoute()
{
	bool bluetooth = false;
	if (Utils::isSpeakerAvailable(&bluetooth))
		return;
	TN_LOGI("Any sound route is not available. It will be shown bt popup.");
	// Paused before the popup opens; btReplyCb() starts playback again only on a successful reply,
	// so a failed one leaves it paused.
	TnPlayCore::getInstance()->pause();
	Utils::showBtHeadsetConnectionPopup(btReplyCb, nullptr);
}

bool TnListScreen::loadFailedOnline(const char *uri)
{
	return ItemCore::getInstance()->isLoadFailed(uri) && !tn_client_get_offline_status();
}

Contents::NoContentWidget *TnListScreen::newLoadFailedWidget()
{
	return new Contents::NoContentWidget(nullptr, "IDS_TN_ERROR_UNABLE_TO_CONNECT", "IDS_TN_PLEASE_TRY_AGAIN", "w-tunelox",
					     nullptr);
}

Evas_Object *TnListScreen::addLoadingIndicator(Evas_Object *layout, const char *part)
{
	Evas_Object *bar = Utils::createProgressbar(layout, "process/small", 0);
	if (!bar)
		return nullptr;
	elm_progressbar_pulse(bar, EINA_FALSE);
	elm_object_part_content_set(layout, part, bar);
	return bar;
}

Evas_Object *TnListScreen::addLayout(Evas_Object *parent, const char *group)
{
	char *path = Utils::appResourceManagerGetPath("edje/tunelox.edj");
	Evas_Object *layout = elm_layout_add(parent);
	// A missing group deletes the new layout, so no empty object stays behind in the parent. The
	// path is freed on both ways out.
	if (!elm_layout_file_set(layout, path, group)) {
		TN_LOGE("elm_layout_file_set failed = %s", path ? path : "");
		evas_object_del(layout);
		free(path);
		return nullptr;
	}
	free(path);
	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(layout, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(layout);
	return layout;
}

