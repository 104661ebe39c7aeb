/*
 * Composes the text, the widgets and the launch request of the upgrade pop-up. The content
 * callback set in onCreate takes the label's markup from __composeText, which, with an iOS phone
 * connected, passes the catalogue text through formatIosText to fill in a brand name. The button
 * callback calls __openUpgradePage, which sends the page address to the companion manager in an
 * app_control request. These helpers are static and keep nothing between calls.
 */
#include "TnUpgradePopup.h"

#include "TnLog.h"
#include "TnPopup.h"

#include <Utils.h>
#include <tqc-common-utils.h>

#include <Elementary.h>
#include <app_control.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>

using Contents::Utils;

namespace {

/* Settings of the upgrade page: the phone's companion manager opens the
 * address in the phone's browser. */
const char *const kCompanionManagerAppId = "com.norvale.companion-manager";
const char *const kUpgradePageUrl = "https://www.tunelox.com/premium/";
const char *const kDefaultBrand = "Oberin Watch";
const size_t kTextMax = 256;

/* Cuts text to at most max bytes without splitting a UTF-8 sequence. */
void cutUtf8(std::string &text, size_t max)
{
	if (text.size() <= max)
		return;
	// Here text is longer than max, so text[max] exists; it is the first byte to go. While it is a
	// continuation byte the cut lies inside a character and moves back. With max 255 and a
	// three-byte character at 254 to 256, end goes from 255 to 254 and the whole character is
	// dropped.
	size_t end = max;
	while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
		end--;
	text.resize(end);
}

void onLaunchReply(app_control_h, app_control_h, app_control_result_e result, void *)
{
	TN_LOGW("result : %d", result);
}

} // namespace

TnUpgradePopup::TnUpgradePopup() {}

TnUpgradePopup::~TnUpgradePopup() {}

void TnUpgradePopup::attachTo(app_assist::WViewController *view)
{
	if (!view) {
		TN_LOGE("INVALID PARAM RETURN");
		/* Nobody else would ever own it. */
		destroy();
		return;
	}
	view->attachPopup(this);
}

std::string TnUpgradePopup::formatIosText(const char *format, const char *brand)
{
	std::string out = format ? format : "";
	/* The format comes from the catalogue: only its first "%s" is filled,
	 * any other conversion stays as text. */
	size_t at = out.find("%s");
	// The brand goes in by string replacement, not printf, so percent signs in either text stay
	// literal.
	if (at != std::string::npos)
		out.replace(at, 2, brand ? brand : "");
	// Cutting comes after filling, so the brand counts towards the 255 bytes.
	cutUtf8(out, kTextMax - 1);
	return out;
}

std::string TnUpgradePopup::__composeText()
{
	std::string text;
	if (tqc_common_is_ios_connected()) {
		char *brand = nullptr;
		// A failed call, a null and an empty name all lead to the default. It is duplicated with
		// strdup so that the one free below fits both cases.
		if (tqc_common_get_model_brand_name(&brand) != 0 || !brand || !*brand) {
			free(brand);
			brand = strdup(kDefaultBrand);
		}
		// The label parses markup, so a character such as & in the brand has to be escaped first.
		char *brandMarkup = elm_entry_utf8_to_markup(brand);
		text = formatIosText(
			Utils::getString("IDS_TN_UPGRADE_TO_TUNELOX_PREMIUM_ON_YOUR_PHONE_TO_UNLOCK_FEATURE_IOS"),
			brandMarkup ? brandMarkup : "");
		free(brandMarkup);
		free(brand);
	} else {
		const char *t = Utils::getString("IDS_TN_UPGRADE_TO_TUNELOX_PREMIUM_ON_YOUR_PHONE_TO_UNLOCK_FEATURE");
		text = t ? t : "";
	}
	char *markup = g_strdup_printf("<align=center><font=%s><font_size=%d><color=#%s>%s</color></font_size></font></align>",
				       "Montserrat:style=Light", 28, "FFFFFFFF", text.c_str());
	std::string out = markup;
	g_free(markup);
	return out;
}

void TnUpgradePopup::__openUpgradePage()
{
	app_control_h request = nullptr;
	int ret = app_control_create(&request);
	if (ret != APP_CONTROL_ERROR_NONE) {
		TN_LOGE("app_control_create() .. [0x%x]", (unsigned)ret);
		return;
	}
	app_control_set_app_id(request, kCompanionManagerAppId);
	app_control_set_uri(request, kUpgradePageUrl);
	app_control_add_extra_data(request, "type", "launch-remote-browser");
	ret = app_control_send_launch_request(request, onLaunchReply, nullptr);
	if (ret != APP_CONTROL_ERROR_NONE)
		TN_LOGE("app_control_send_launch_request() .. [0x%x]", (unsigned)ret);
	// The request belongs to this method and is released whether or not sending succeeded.
	app_control_destroy(request);
}

bool TnUpgradePopup::onCreate(void *)
{
	TnPopup::useTheme();
	setOnPopupCreated([](Evas_Object *popup) { elm_object_style_set(popup, "circle"); });
	setContent([](Evas_Object *parent) {
		Evas_Object *layout = elm_layout_add(parent);
		elm_layout_theme_set(layout, "layout", "popup", "content/bottom_button");
		evas_object_size_hint_weight_set(layout, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		Evas_Object *label = elm_label_add(layout);
		elm_object_style_set(label, "popup/default");
		elm_label_line_wrap_set(label, ELM_WRAP_MIXED);
		evas_object_size_hint_weight_set(label, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
		evas_object_size_hint_align_set(label, EVAS_HINT_FILL, EVAS_HINT_FILL);
		elm_object_text_set(label, __composeText().c_str());
		elm_object_part_content_set(layout, "elm.swallow.content", label);
		evas_object_show(label);
		evas_object_show(layout);
		return layout;
	});
	setTextDomain("w-tunelox");
	addButton(
		"IDS_TN_UPGRADE",
		[](bool *) {
			/* The pop-up closes; the page opens on the phone. */
			__openUpgradePage();
		},
		[](Evas_Object *button) { elm_object_style_set(button, "popup/circle"); });
	return true;
}
