/* The licence pages of the settings' information row. */
#include "TnAboutView.h"

#include "TnAppData.h"
#include "TnLog.h"
#include "TnPopup.h"
#include "TnMainLayoutControl.h"

#include <Button.h>
#include <EventDispatcher.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <efl_extension.h>
#include <ui_extension_public.h>

#include <glib.h>

namespace {

/* The page's fixed spaces (TnSettingAbout): above the title, between
 * title and text, the button's area and the space below. */
const int kPageTop = 60;
const int kTextGap = 12;
const int kButtonArea = 76;
const int kPageBottom = 80;

// Takes font, size, colour as RRGGBBAA and text, in that order. The text goes in as markup, so
// tags in it take effect and a literal < or & has to be written as an entity.
const char *const kLineForm = "<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>";

Evas_Object *pageLabel(Evas_Object *parent, int size, const char *text)
{
	Evas_Object *label = elm_label_add(parent);
	elm_object_style_set(label, "popup/default");
	elm_label_line_wrap_set(label, ELM_WRAP_MIXED);
	// The label keeps its own copy of the markup, so the string can be freed straight after it is
	// set.
	char *markup = g_strdup_printf(kLineForm, "Montserrat:style=Regular", size, "FFFFFFFF", text);
	elm_object_text_set(label, markup);
	g_free(markup);
	evas_object_size_hint_weight_set(label, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(label, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(label);
	return label;
}

/* The height a page label needs at the width of its part in
 * TnSettingAbout, measured on a scratch label. */
Evas_Coord pageLabelHeight(Evas_Object *parent, int size, const char *text, int width)
{
	Evas_Object *probe = pageLabel(parent, size, text);
	// The wrap width must be set before the calculation, because the number of lines, and with it
	// the height, depends on it.
	elm_label_wrap_width_set(probe, Contents::Utils::scaledSize(width));
	// Forces the layout now; otherwise the minimum size hint would not be up to date until a later
	// pass of the main loop.
	evas_object_smart_calculate(probe);
	Evas_Coord h = 0;
	evas_object_size_hint_min_get(probe, nullptr, &h);
	evas_object_del(probe);
	return h;
}

} // namespace

TnAboutView::TnAboutView(int page) : m_page(page)
{
	TN_LOGI("TnAboutView");
}

TnAboutView::~TnAboutView() {}

void TnAboutView::onEvent(EventMessage) {}

void TnAboutView::onPushed(Elm_Object_Item *) {}

Evas_Object *TnAboutView::onCreateView(Evas_Object *parent, void *)
{
	/* The buttons', layouts' and labels' styles are in the program's theme. */
	TnPopup::useTheme();
	TN_LOGI("onCreateView");
	m_layout = elm_layout_add(parent);
	elm_layout_theme_set(m_layout, "layout", "application", "default");
	evas_object_size_hint_weight_set(m_layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_show(m_layout);
	TN_LOGI("onCreateView = %p", m_layout);
	evas_object_name_set(m_layout, "about_layout");
	// Paired with the detach in onDestroy.
	EventDispatcher::getInstance()->attach(this);
	__appendList();
	TnMainLayoutControl::getInstance()->setMiniPlayerState(false);
	return m_layout;
}

void TnAboutView::__appendList()
{
	// The pieces nest as layout, frame, scroller, page. If the frame or the page fails to load,
	// the method stops there and onCreateView still returns the layout, just with less in it.
	Evas_Object *frame = Contents::Utils::loadEdj(m_layout, "edje/tunelox.edj", "TnSettingAboutFrame");
	if (!frame) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	elm_object_part_content_set(m_layout, "elm.swallow.content", frame);
	Evas_Object *scroller = elm_scroller_add(frame);
	elm_object_style_set(scroller, "effect");
	evas_object_size_hint_weight_set(scroller, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	elm_object_part_content_set(frame, "elm.swallow.content", scroller);
	Evas_Object *circle = eext_circle_object_scroller_add(scroller, TnAppData::getInstance()->circleSurface);
	// No horizontal bar, and a vertical one only when the text is taller than the screen.
	eext_circle_object_scroller_policy_set(circle, ELM_SCROLLER_POLICY_OFF, ELM_SCROLLER_POLICY_AUTO);
	// Lets the bezel scroll this page.
	eext_rotary_object_event_activated_set(circle, EINA_TRUE);

	// The first four numbers are the red, green, blue and alpha of the class; the outline and
	// shadow groups stay 0. The two names are then put in place of B071 and B018E for this
	// scroller.
	edje_color_class_set("C_GREEN", 30, 215, 96, 255, 0, 0, 0, 0, 0, 0, 0, 0);
	edje_color_class_set("E_GREEN", 29, 167, 77, 96, 0, 0, 0, 0, 0, 0, 0, 0);
	uxt_theme_object_replace_color(scroller, "B071", "C_GREEN");
	uxt_theme_object_replace_color(scroller, "B018E", "E_GREEN");

	Evas_Object *page = Contents::Utils::loadEdj(scroller, "edje/tunelox.edj", "TnSettingAbout");
	if (!page) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	evas_object_size_hint_weight_set(page, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	elm_object_content_set(scroller, page);
	// Page 0 takes the Boost pair; any other number takes the OFL pair.
	const char *titleText = m_page == 0 ? kBoostTitle : kOflTitle;
	const char *bodyText = m_page == 0 ? kBoostText : kOflText;
	elm_object_part_content_set(page, "elm.swl.title", pageLabel(page, 22, titleText));
	elm_object_part_content_set(page, "elm.swl.text", pageLabel(page, 18, bodyText));
	// Only page 0 has the button, and it opens page 1, so the chain ends there.
	if (m_page == 0) {
		Contents::Button *next = new Contents::Button("tunelox/about", "WDS_PXLD_BUTTON_NEXT_ABB2", __btnClickedCb,
							      nullptr, nullptr, "w-tunelox");
		// Once created, the button's object is swallowed by the page; if creation fails, the
		// button is released here because nothing else holds it.
		if (next->create(page, this))
			elm_object_part_content_set(page, "elm.swl.button", next->getEvasObj());
		else
			next->destroy();
	}
	/* The page's parts stack below each other; its height is theirs, so
	 * the scroller scrolls the whole text. */
	Evas_Coord titleH = pageLabelHeight(page, 22, titleText, 252);
	Evas_Coord textH = pageLabelHeight(page, 18, bodyText, 302);
	// Page 0 adds 60 + 12 + 76 + 80 = 228 to the two label heights, page 1 only 152. Labels of 30
	// and 600 thus make page 0 858 high. The width of 0 leaves the width to the scroller.
	evas_object_size_hint_min_set(page, 0, kPageTop + titleH + kTextGap + textH + (m_page == 0 ? kButtonArea : 0) + kPageBottom);
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	// addItem returns 0 on success and fills in item, which is used only in that case.
	if (rotary->addItem(&item, false) == 0)
		rotary->setItemObject(item, scroller, 1);
	else
		TN_LOGE("INVALID PARAM RETURN");
}

bool TnAboutView::onPop()
{
	// Returns the opposite of hidePanel: when that reports true, this pop answers false.
	return !TnMainLayoutControl::getInstance()->hidePanel();
}

void TnAboutView::onDestroy()
{
	TN_LOGI("onDestroyView");
	EventDispatcher::getInstance()->detach(this);
	// Page 1 is pushed on top of page 0, so destroying it must leave the mini player hidden for
	// the page underneath. Only page 0 brings it back, and not while the app is terminating.
	if (m_page == 0 && !TnAppData::getInstance()->terminating)
		TnMainLayoutControl::getInstance()->setMiniPlayerState(true);
	m_layout = nullptr;
	View::onDestroy();
}

void TnAboutView::__btnClickedCb(void *data, Evas_Object *, void *)
{
	if (!data) {
		TN_LOGE("INVALID PARAM RETURN");
		return;
	}
	// data serves only as a null check; the new view depends on nothing but the page number.
	TnAboutView *next = new TnAboutView(1);
	// A view that could not be pushed has no other holder, so it is destroyed here.
	if (!Contents::ViewMgr::getInstance()->push(next, "tunelox_about_view", nullptr))
		next->destroy();
}
