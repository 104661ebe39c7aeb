/*
 * Builds a full-screen message page from a numeric kind and an information string. The constructor
 * keeps both; __createMainLayout turns them into a layout group, a main text and a sub text, then
 * translates the texts and joins them as one piece of markup. That markup goes into a wrapping
 * label inside a scroller, or straight into the layout's own text part for the two special pages.
 * The kind is read once more in onDestroy, where it decides whether the service is asked to exit.
 */
#include "TnErrorView.h"

#include "TnLog.h"
#include "TnMainLayoutControl.h"

#include <Button.h>
#include <RotaryManager.h>
#include <Utils.h>
#include <ViewMgr.h>
#include <tqc-client.h>
#include <tunelox-feature.h>

#include <Elementary.h>
#include <glib.h>
#include <stdlib.h>

using Contents::Utils;

namespace {

const char *const kBtInfo = "IDS_TN_BT_DISCONNECTED";
// Matched by content against the information text, so the caller must pass exactly this English
// sentence; any other wording gets the general kind-0 page.
const char *const kLogOutInfo = "Please log in to use Tunelox.";

// Filled in the order font, size, colour, text. The text lands inside markup unchanged, so it must
// be escaped beforehand, which translated() does.
const char *const kLineForm = "<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>";

std::string lineOf(const char *font, int size, const std::string &text)
{
	char *markup = g_strdup_printf(kLineForm, font, size, "FFFFFFFF", text.c_str());
	std::string out = markup;
	g_free(markup);
	return out;
}

/* A message id's translation; an outside text (the phone's alert) is
 * escaped first so that it shows as written. */
std::string translated(const std::string &text)
{
	if (text.empty())
		return text;
	// Message ids hold only letters, digits and underscores, so escaping leaves them intact as
	// lookup keys, while an outside text such as "A<B" becomes "A&lt;B" and is not read as a tag.
	char *markup = elm_entry_utf8_to_markup(text.c_str());
	const char *t = Utils::getString(markup ? markup : text.c_str());
	// Copied before markup is freed, so it does not matter whether the lookup returned a pointer
	// into it.
	std::string out = t ? t : "";
	free(markup);
	return out;
}

/* The page's OK button: the look of a pop-up button, no action of its own
 * (a tap on it is a tap on the page). */
Evas_Object *createOkButton(Evas_Object *parent)
{
	// The button lives as long as its object, which the layout's part owns.
	Contents::Button *button = new Contents::Button("popup/circle", "IDS_TN_LOGIN_FAILED_OK", nullptr, nullptr,
							nullptr, "w-tunelox");
	if (!button->create(parent, nullptr)) {
		button->destroy();
		return nullptr;
	}
	return button->getEvasObj();
}

} // namespace

TnErrorView::TnErrorView(const char *errorInfo, int viewType) : __errorInfo(errorInfo ? errorInfo : ""), __viewType(viewType)
{
	TN_LOGI("TnErrorView");
}

TnErrorView::~TnErrorView() {}

void TnErrorView::onCreated()
{
	setName(TN_ERROR_VIEW_NAME);
}

Evas_Object *TnErrorView::onCreateView(Evas_Object *parent, void *)
{
	Evas_Object *layout = __createMainLayout(parent);
	TN_LOGI("onCreateView = %p", layout);
	return layout;
}

void TnErrorView::onPushed(Elm_Object_Item *)
{
	Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
	Contents::RotaryItem *item = nullptr;
	if (rotary->addItem(&item, false) == 0)
		rotary->setItemObject(item, getEvasObj(), 0);
}

bool TnErrorView::onPop()
{
	TnMainLayoutControl *main = TnMainLayoutControl::getInstance();
	// When a panel was open, this back press is used up by closing it and the page stays; the mini
	// player comes back only when the page really goes.
	if (main->hidePanel())
		return false;
	main->setMiniPlayerState(true);
	return true;
}

void TnErrorView::onDestroy()
{
	if (__viewType == 4 && tqc_common_is_only_standalone()) {
		TN_LOGW("exit service due to only standalone support");
		tn_clinet_request_exit();
	}
	View::onDestroy();
}

void TnErrorView::__onBgClicked(void *data, Evas_Object *, const char *, const char *)
{
	TnErrorView *self = static_cast<TnErrorView *>(data);
	Contents::ViewMgr *mgr = Contents::ViewMgr::getInstance();
	/* Only the page on top can be popped; a page with nothing below stays. */
	if (!mgr->isTopContent(self) || !mgr->getPrevItem(self->getNaviItem()))
		return;
	self->popOut();
}

// Works in three steps: choose group and texts by kind, build the holder for the text, then fill
// it. The path is a heap string used for both layout files, so it is freed on the failure return
// and again only after the last use at the end.
Evas_Object *TnErrorView::__createMainLayout(Evas_Object *parent)
{
	TN_LOGI("==========%p", parent);
	Evas_Object *layout = elm_layout_add(parent);
	char *path = Utils::appResourceManagerGetPath("edje/tunelox.edj");
	TN_LOGI("edj path = %s", path ? path : "(null)");
	TN_LOGI("__viewType = %d, __errorInfo : %s", __viewType, __errorInfo.c_str());

	const char *group = "TnErrorLayoutLogin";
	std::string main;
	std::string sub;
	// Set only for the two kind-0 texts with a layout of their own. The same text under kind 1
	// still gets the scroller and label.
	bool special = false;
	switch (__viewType) {
	case 0:
		if (__errorInfo == kBtInfo) {
			group = "TnErrorLayoutLoginofBT";
			sub = __errorInfo;
			special = true;
		} else if (__errorInfo == kLogOutInfo) {
			group = "TnErrorLayoutLoginofLogOut";
			main = "IDS_TN_LOG_IN_TO_TUNELOX_ON_YOUR_PHONE";
			special = true;
		} else {
			main = "IDS_TN_UNABLE_TO_START_TUNELOX";
			sub = __errorInfo;
		}
		break;
	case 1:
		main = "IDS_TN_UNABLE_TO_START_TUNELOX";
		sub = __errorInfo;
		break;
	case 2:
	// These kinds show the information text alone, as the main text.
	case 3:
		main = __errorInfo;
		break;
	case 4:
		main = "IDS_TN_CAN_NOT_CONNECT_TO_TUNELOX_ON_PHONE";
		sub = __errorInfo;
		break;
	// An unknown kind leaves both texts empty, so the page appears with an empty label.
	default:
		break;
	}

	if (!path || !elm_layout_file_set(layout, path, group)) {
		TN_LOGE("elm_layout_file_set failed = %s", path ? path : "(null)");
		free(path);
		/* The page is still pushed, without content. */
		return layout;
	}

	Evas_Object *label = nullptr;
	// The general page nests scroller, inner layout and label, so that a long text can scroll
	// vertically. A non-null label later tells the text step where to write.
	if (!special) {
		Evas_Object *scroller = elm_scroller_add(layout);
		elm_object_style_set(scroller, "effect");
		elm_scroller_policy_set(scroller, ELM_SCROLLER_POLICY_OFF, ELM_SCROLLER_POLICY_AUTO);
		/* The label wraps at the scroller's width. */
		elm_scroller_content_min_limit(scroller, EINA_TRUE, EINA_FALSE);
		evas_object_size_hint_weight_set(scroller, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		elm_object_part_content_set(layout, "bg_container", scroller);

		Evas_Object *inner = elm_layout_add(scroller);
		elm_layout_file_set(inner, path, "TnErrorLayoutLoginContent");
		evas_object_size_hint_weight_set(inner, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		evas_object_size_hint_align_set(inner, EVAS_HINT_FILL, EVAS_HINT_FILL);
		elm_object_content_set(scroller, inner);

		label = elm_label_add(inner);
		elm_label_line_wrap_set(label, ELM_WRAP_MIXED);
		evas_object_size_hint_weight_set(label, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		evas_object_size_hint_align_set(label, EVAS_HINT_FILL, 0.5);
		elm_object_part_content_set(inner, "elm.text.center", label);
		evas_object_show(label);
	} else if (__errorInfo == kLogOutInfo) {
		// If the button could not be created this passes null and the part stays empty.
		elm_object_part_content_set(layout, "swallow,bottom,button", createOkButton(layout));
	}

	std::string mainText = translated(main);
	std::string subText = translated(sub);
	std::string markup;
	// With kind 1 and the information "No service", the main text is a 28 Regular line, then comes
	// a size-20 blank line as a gap, then "No service" in 24 Light. A sub text on its own, as on
	// the Bluetooth page, is raised to 28.
	if (!mainText.empty() && !subText.empty())
		markup = lineOf("Montserrat:style=Regular", 28, mainText) + "<br><font_size=20> </font_size><br>" +
			 lineOf("Montserrat:style=Light", 24, subText);
	else if (!mainText.empty())
		markup = lineOf("Montserrat:style=Regular", 28, mainText);
	else if (!subText.empty())
		markup = lineOf("Montserrat:style=Light", 28, subText);

	if (!markup.empty()) {
		if (label)
			elm_object_text_set(label, markup.c_str());
		else
			elm_object_part_text_set(layout, "elm.text.center", markup.c_str());
	}

	evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(layout, EVAS_HINT_FILL, EVAS_HINT_FILL);
	evas_object_show(layout);
	free(path);
	elm_layout_signal_callback_add(layout, "bg,clicked", "*", __onBgClicked, this);
	return layout;
}
