/* The two tagged notifications over the platform's notification service. */
#define LOG_TAG "TUNELOX_COMMON"

#include "tqc-notification.h"

#include <app_info.h>
#include <stdlib.h>
#include <string.h>

#include <glib.h>
#include <json-glib/json-glib.h>

#include "tunelox-common/tqc-log.h"

// Creates, changes and removes two kinds of notification, each found again by its tag. Creating
// one reuses the notification already posted under the tag when it can still be updated, and
// otherwise sets up and posts a new one. The title, content and progress setters work on the
// handle, and tqc_noti_update then sends the changes to the platform. The caller ends with
// tqc_noti_free to drop just the handle, or tqc_noti_delete to remove the notification as well.
// Platform errors are logged, and most are not reported to the caller.
#define TQC_NOTI_MAIN_APP_ID "com.tunelox.w-tunelox"
#define TQC_NOTI_EXTRA_FROM "FROM"
#define TQC_NOTI_FROM_VALUE "notification"

enum { TQC_NOTI_NORMAL = 0, TQC_NOTI_ONGOING = 1 };

// Indexed by the enum above, so the rows must stay in its order.
static const struct {
	const char *tag;
	notification_ly_type_e layout;
	int sound; /* sound and vibration */
} tqc_noti_kinds[] = {
	{TQC_NOTI_TAG_NORMAL, NOTIFICATION_LY_NOTI_EVENT_SINGLE, 0},
	{TQC_NOTI_TAG_ONGOING, NOTIFICATION_LY_ONGOING_EVENT, -1},
};

/* The text as the inside of a JSON string. */
static gchar *_tqc_noti_json_escape(const char *text)
{
	JsonNode *node = json_node_init_string(json_node_alloc(), text ? text : "");
	gchar *quoted = json_to_string(node, FALSE);
	json_node_unref(node);
	size_t len = strlen(quoted);
	gchar *inner = g_strndup(quoted + 1, len >= 2 ? len - 2 : 0);
	g_free(quoted);
	return inner;
}

// Makes a tap open the main program with an extra that tqc_noti_check_from_noti looks for, so the
// key and value must stay the same in both places. If the request can't be created, the
// notification is posted without it.
static void _tqc_noti_set_launch(notification_h noti)
{
	app_control_h ac = NULL;
	int ret = app_control_create(&ac);
	if (ret != APP_CONTROL_ERROR_NONE) {
		TQC_LOGE("app_control_create error 0x%x", (unsigned)ret);
		return;
	}
	app_control_set_app_id(ac, TQC_NOTI_MAIN_APP_ID);
	app_control_add_extra_data(ac, TQC_NOTI_EXTRA_FROM, TQC_NOTI_FROM_VALUE);
	ret = notification_set_launch_option(noti, NOTIFICATION_LAUNCH_OPTION_APP_CONTROL, ac);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_launch_option error 0x%x", (unsigned)ret);
	app_control_destroy(ac);
}

/* The main program's icon, when the platform can tell where it is. */
static void _tqc_noti_set_icon(notification_h noti)
{
	app_info_h info = NULL;
	int ret = app_info_create(TQC_NOTI_MAIN_APP_ID, &info);
	if (ret != APP_MANAGER_ERROR_NONE) {
		TQC_LOGE("app_info_create error 0x%x", (unsigned)ret);
		return;
	}
	char *icon = NULL;
	ret = app_info_get_icon(info, &icon);
	// The icon path is a separate string, still valid after the info handle is gone, and is
	// released below.
	app_info_destroy(info);
	if (ret != APP_MANAGER_ERROR_NONE || !icon) {
		TQC_LOGE("app_info_get_icon error 0x%x", (unsigned)ret);
		free(icon);
		return;
	}
	ret = notification_set_image(noti, NOTIFICATION_IMAGE_TYPE_ICON, icon);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_image error 0x%x", (unsigned)ret);
	free(icon);
}

// The kind must be a valid index into the table. Returns a handle that the caller must release, or
// NULL when none could be created. A reused notification skips the whole setup below and keeps the
// texts, icon and launch request it had.
static notification_h _tqc_noti_create_by_type(int kind)
{
	const char *tag = tqc_noti_kinds[kind].tag;
	notification_h found = notification_load_by_tag(tag);
	if (found) {
		// The update doubles as a test that the loaded notification still exists. If it fails, the
		// old one is deleted and its handle freed first, so that the new one can take over the
		// tag.
		int ret = notification_update(found);
		if (ret == NOTIFICATION_ERROR_NONE) {
			TQC_LOGI("use previous noti");
			return found;
		}
		TQC_LOGE("update error. create new noti");
		notification_delete(found);
		notification_free(found);
	} else {
		TQC_LOGI("create new noti");
	}

	notification_h noti = notification_create(NOTIFICATION_TYPE_NOTI);
	if (!noti) {
		TQC_LOGE("notification_create error");
		return NULL;
	}
	// From here on a failed step is only logged, so the notification is still posted with what
	// could be set.
	int ret = notification_set_tag(noti, tag);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_tag error 0x%x", (unsigned)ret);
	ret = notification_set_layout(noti, tqc_noti_kinds[kind].layout);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_layout error 0x%x", (unsigned)ret);
	_tqc_noti_set_icon(noti);
	// One table value is cast to both the vibration and the sound type, so a new value must suit
	// both enums.
	ret = notification_set_vibration(noti, (notification_vibration_type_e)tqc_noti_kinds[kind].sound, NULL);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_vibration error 0x%x", (unsigned)ret);
	ret = notification_set_sound(noti, (notification_sound_type_e)tqc_noti_kinds[kind].sound, NULL);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_sound error 0x%x", (unsigned)ret);
	ret = notification_set_display_applist(noti, NOTIFICATION_DISPLAY_APP_NOTIFICATION_TRAY |
							     NOTIFICATION_DISPLAY_APP_TICKER |
							     NOTIFICATION_DISPLAY_APP_LOCK |
							     NOTIFICATION_DISPLAY_APP_INDICATOR);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_display_applist error 0x%x", (unsigned)ret);
	_tqc_noti_set_launch(noti);
	// Posted before the caller sets any text; texts set afterwards need tqc_noti_update. The
	// handle is returned even when posting failed.
	ret = notification_post(noti);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_post error 0x%x", (unsigned)ret);
	return noti;
}

notification_h tqc_noti_normal_create(void)
{
	return _tqc_noti_create_by_type(TQC_NOTI_NORMAL);
}

notification_h tqc_noti_ongoing_create(void)
{
	return _tqc_noti_create_by_type(TQC_NOTI_ONGOING);
}

void tqc_noti_set_title_text(notification_h noti, const char *text)
{
	TQC_RET_IF(!noti);
	int ret = notification_set_text(noti, NOTIFICATION_TEXT_TYPE_TITLE, text, NULL, NOTIFICATION_VARIABLE_TYPE_NONE);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_text error %d", ret);
}

// Packs the content into a small JSON text and stores that as the notification's content. For the
// content "Hi", no launch text and always_wear 0, it ends in
// "text_content":{"plain_text":"Hi"},"always_wear":0}. The launch_option member appears only when
// launch_text is not NULL; an empty launch_text still writes it.
void tqc_noti_set_content_text(notification_h noti, const char *content, const char *launch_text, int always_wear,
			       const char *text_key)
{
	TQC_RET_IF(!noti);
	// Both texts are escaped before they go into the format, since a quote or line break in a
	// title would otherwise break the JSON.
	gchar *body = _tqc_noti_json_escape(content);
	gchar *json;
	if (launch_text) {
		gchar *launch = _tqc_noti_json_escape(launch_text);
		json = g_strdup_printf("{\"model_info\":\"tizen_public\",\"manifest_version\":1,\"category\":1,"
				       "\"launch_option\":{\"plain_text\":\"%s\"},\"text_content\":{\"plain_text\":\"%s\"},"
				       "\"always_wear\":%d}",
				       launch, body, always_wear);
		g_free(launch);
	} else {
		json = g_strdup_printf("{\"model_info\":\"tizen_public\",\"manifest_version\":1,\"category\":1,"
				       "\"text_content\":{\"plain_text\":\"%s\"},\"always_wear\":%d}",
				       body, always_wear);
	}
	int ret = notification_set_text(noti, NOTIFICATION_TEXT_TYPE_CONTENT, json, text_key,
					NOTIFICATION_VARIABLE_TYPE_NONE);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_text error %d", ret);
	g_free(json);
	g_free(body);
}

// The value goes to the platform as given, without a range check here.
void tqc_noti_set_progress(notification_h noti, double progress)
{
	TQC_RET_IF(!noti);
	int ret = notification_set_progress(noti, progress);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_set_progress error 0x%x", (unsigned)ret);
}

void tqc_noti_update(notification_h noti)
{
	TQC_RET_IF(!noti);
	int ret = notification_update(noti);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_update error 0x%x", (unsigned)ret);
}

void tqc_noti_free(notification_h noti)
{
	TQC_RET_IF(!noti);
	int ret = notification_free(noti);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_free error 0x%x", (unsigned)ret);
}

// Also frees the handle, even when the removal failed, so the caller must not use it or free it
// again.
void tqc_noti_delete(notification_h noti)
{
	TQC_RET_IF(!noti);
	int ret = notification_delete(noti);
	if (ret != NOTIFICATION_ERROR_NONE)
		TQC_LOGE("notification_delete error 0x%x", (unsigned)ret);
	tqc_noti_free(noti);
}

// Loads a fresh handle for the tag and lets tqc_noti_delete release it; when nothing is posted
// under the tag, nothing happens. Handles that callers still hold are not freed by this.
static void _tqc_noti_delete_tag(const char *tag)
{
	notification_h noti = notification_load_by_tag(tag);
	if (noti)
		tqc_noti_delete(noti);
}

void tqc_noti_delete_all_normal(void)
{
	_tqc_noti_delete_tag(TQC_NOTI_TAG_NORMAL);
}

void tqc_noti_delete_all_ongoing(void)
{
	_tqc_noti_delete_tag(TQC_NOTI_TAG_ONGOING);
}

bool tqc_noti_check_from_noti(app_control_h app_control)
{
	TQC_RETV_IF(!app_control, false);
	char *from = NULL;
	// The value is compared only after the lookup succeeded and gave a string. Without the extra,
	// from stays NULL, which free accepts.
	bool yes = app_control_get_extra_data(app_control, TQC_NOTI_EXTRA_FROM, &from) == APP_CONTROL_ERROR_NONE &&
		   from && strcmp(from, TQC_NOTI_FROM_VALUE) == 0;
	free(from);
	return yes;
}

// Writes the text to the log only; no notification is shown.
void tqc_noti_debug(const char *text)
{
	TQC_LOGI("show noti debug : %s", text ? text : "");
}
