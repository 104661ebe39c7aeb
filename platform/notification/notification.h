/* Notifications: a program creates a notification handle, fills it, and
 * posts it; the posted notification can be loaded again by its tag, updated
 * and deleted. On the host a posted notification is the record
 * run/notifications/<tag>.json, written on post and update and removed on
 * delete, so every process and tool sees the same notifications.
 *
 * Handles belong to the caller: notification_free releases one (a posted
 * notification stays posted). Functions may be called from any thread.
 * Results are the notification_error_e codes below. */
#ifndef NOTIFICATION_H
#define NOTIFICATION_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct notification_s *notification_h;

typedef enum {
	NOTIFICATION_ERROR_NONE = TIZEN_ERROR_NONE,
	NOTIFICATION_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	NOTIFICATION_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	NOTIFICATION_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	NOTIFICATION_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
	NOTIFICATION_ERROR_FROM_DB = TIZEN_ERROR_MIN_PLATFORM_MODULE | 0x1001,
	NOTIFICATION_ERROR_ALREADY_EXIST_ID = TIZEN_ERROR_MIN_PLATFORM_MODULE | 0x1002,
	NOTIFICATION_ERROR_NOT_EXIST_ID = TIZEN_ERROR_MIN_PLATFORM_MODULE | 0x1004,
} notification_error_e;

typedef enum {
	NOTIFICATION_TYPE_NONE = -1,
	NOTIFICATION_TYPE_NOTI = 0,
	NOTIFICATION_TYPE_ONGOING = 1,
} notification_type_e;

typedef enum {
	NOTIFICATION_LY_NONE = 0,
	NOTIFICATION_LY_NOTI_EVENT_SINGLE = 1,
	NOTIFICATION_LY_NOTI_EVENT_MULTIPLE = 2,
	NOTIFICATION_LY_NOTI_THUMBNAIL = 3,
	NOTIFICATION_LY_ONGOING_EVENT = 4,
	NOTIFICATION_LY_ONGOING_PROGRESS = 5,
} notification_ly_type_e;

typedef enum {
	NOTIFICATION_TEXT_TYPE_TITLE = 0,
	NOTIFICATION_TEXT_TYPE_CONTENT = 1,
} notification_text_type_e;

typedef enum {
	NOTIFICATION_IMAGE_TYPE_ICON = 0,
} notification_image_type_e;

typedef enum {
	NOTIFICATION_SOUND_TYPE_NONE = -1,
	NOTIFICATION_SOUND_TYPE_DEFAULT = 0,
	NOTIFICATION_SOUND_TYPE_USER_DATA = 1,
} notification_sound_type_e;

typedef enum {
	NOTIFICATION_VIBRATION_TYPE_NONE = -1,
	NOTIFICATION_VIBRATION_TYPE_DEFAULT = 0,
	NOTIFICATION_VIBRATION_TYPE_USER_DATA = 1,
} notification_vibration_type_e;

/* Where a notification shows; OR-ed together. */
#define NOTIFICATION_DISPLAY_APP_NOTIFICATION_TRAY 0x01
#define NOTIFICATION_DISPLAY_APP_TICKER 0x02
#define NOTIFICATION_DISPLAY_APP_LOCK 0x04
#define NOTIFICATION_DISPLAY_APP_INDICATOR 0x08
#define NOTIFICATION_DISPLAY_APP_ALL 0x0f

typedef enum {
	NOTIFICATION_LAUNCH_OPTION_APP_CONTROL = 1,
} notification_launch_option_type;

/* Ends the variable arguments of notification_set_text. */
#define NOTIFICATION_VARIABLE_TYPE_NONE (-1)

/* A new, unposted notification; NULL on a bad type (logged). */
notification_h notification_create(notification_type_e type);
/* The posted notification with this tag as a new handle the caller frees;
 * NULL when none is posted, or when the record is unreadable (logged). */
notification_h notification_load_by_tag(const char *tag);
/* Releases the handle only. */
int notification_free(notification_h noti);

/* Tags name the record: empty, ".", "..", a leading "." or a "/" are
 * refused (INVALID_PARAMETER). Setters copy their texts. */
int notification_set_tag(notification_h noti, const char *tag);
/* *tag is owned by the handle. */
int notification_get_tag(notification_h noti, const char **tag);
int notification_set_layout(notification_h noti, notification_ly_type_e layout);
int notification_set_image(notification_h noti, notification_image_type_e type, const char *path);
int notification_set_sound(notification_h noti, notification_sound_type_e type, const char *path);
int notification_set_vibration(notification_h noti, notification_vibration_type_e type, const char *path);
int notification_set_display_applist(notification_h noti, int applist);
/* option is an app_control_h, copied. */
int notification_set_launch_option(notification_h noti, notification_launch_option_type type, void *option);
/* text and its translation key (either may be NULL). The host formats no
 * variable arguments: args_type must be NOTIFICATION_VARIABLE_TYPE_NONE. */
int notification_set_text(notification_h noti, notification_text_type_e type, const char *text,
			  const char *key, int args_type, ...);
/* *text is owned by the handle; NULL when unset. */
int notification_get_text(notification_h noti, notification_text_type_e type, const char **text);
/* 0.0 to 1.0. */
int notification_set_progress(notification_h noti, double percentage);

/* Writes the record run/notifications/<tag>.json (replacing one of the same
 * tag). A notification without a tag is refused (INVALID_PARAMETER). */
int notification_post(notification_h noti);
/* Rewrites the record of a posted notification; NOT_EXIST_ID when no
 * notification with the handle's tag is posted. */
int notification_update(notification_h noti);
/* Removes the record; NOT_EXIST_ID when none is posted. The handle stays
 * valid and is still freed by the caller. */
int notification_delete(notification_h noti);

/* A status (toast) message: appended to the record run/toasts.jsonl as
 * {"text": ..., "posted_by": ...}. INVALID_PARAMETER for a null text. */
int notification_status_message_post(const char *message);

#ifdef __cplusplus
}
#endif

#endif
