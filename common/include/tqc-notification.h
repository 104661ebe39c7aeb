/* The system's two notifications, each known by a fixed tag: the normal one
 * (default sound and vibration) and the ongoing one (silent), used to show
 * offline download progress and results. Tapping either opens the main
 * program with the extra FROM = "notification".
 *
 * Handles are the platform's; the caller releases each with tqc_noti_free
 * (the notification stays posted) or tqc_noti_delete. A missing handle is
 * logged ("INVALID PARAM RETURN") and nothing happens; platform errors are
 * logged, not returned. Any thread. */
#ifndef TQC_NOTIFICATION_H
#define TQC_NOTIFICATION_H

#include <stdbool.h>

#include <app_control.h>
#include <notification.h>

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TQC_NOTI_TAG_NORMAL "TuneloxNotificationNomal"
#define TQC_NOTI_TAG_ONGOING "TuneloxNotificationOngoing"

/* The posted notification of the kind's tag when it can be updated ("use
 * previous noti"), else a new one, posted. NULL when none can be made. */
TN_EXPORT notification_h tqc_noti_normal_create(void);
TN_EXPORT notification_h tqc_noti_ongoing_create(void);

TN_EXPORT void tqc_noti_set_title_text(notification_h noti, const char *text);
/* The content is a JSON text holding the content text, the launch text
 * (when given, before the content) and always_wear; the texts are escaped,
 * so any text keeps it valid JSON. text_key: the translation key. */
TN_EXPORT void tqc_noti_set_content_text(notification_h noti, const char *content, const char *launch_text,
					 int always_wear, const char *text_key);
/* 0.0 to 1.0. */
TN_EXPORT void tqc_noti_set_progress(notification_h noti, double progress);
/* Pushes the handle's fields to the posted notification. */
TN_EXPORT void tqc_noti_update(notification_h noti);
/* Releases the handle; the notification stays posted. */
TN_EXPORT void tqc_noti_free(notification_h noti);
/* Deletes the posted notification, then releases the handle. */
TN_EXPORT void tqc_noti_delete(notification_h noti);
/* Delete the posted notification of that tag, if any. */
TN_EXPORT void tqc_noti_delete_all_normal(void);
TN_EXPORT void tqc_noti_delete_all_ongoing(void);

/* True when the launch request carries FROM = "notification". */
TN_EXPORT bool tqc_noti_check_from_noti(app_control_h app_control);
/* Logs "show noti debug : <text>". */
TN_EXPORT void tqc_noti_debug(const char *text);

#ifdef __cplusplus
}
#endif

#endif
