/* The user profile as the library models it: the profile item (one entry
 * of one of fourteen categories) and the profile list (entries of every
 * category with a privacy per category). Items are built to be uploaded
 * (append them to a list, hand the list to an update request); a profile
 * answer is read by copying one category of the result handle into a list
 * and walking it.
 *
 * Every function returns a norvale_account_error_e and first checks that
 * the account agent is installed (NOT_SUPPORTED otherwise). NULL handles
 * and out-parameters give INVALID_PARAMETER. NO_DATA marks a value that is
 * not set, never a failure of the call.
 *
 * Capacities bound every list: names and birthdays hold 2 entries, the
 * single-valued categories 1, messenger, phone, e-mail, web and event 50.
 *
 * No locks: items and lists are used from the caller's main loop, where
 * the walk's callback also runs. */
#ifndef NORVALE_ACCOUNT_PROFILE_H
#define NORVALE_ACCOUNT_PROFILE_H

#include <stdbool.h>
#include <norvale_account/account.h>
#include <norvale_account/error.h>
#include <norvale_account/request.h>

#ifdef __cplusplus
extern "C" {
#endif


typedef struct norvale_account_profile_s *norvale_account_profile_h;
typedef struct norvale_account_profile_list_s *norvale_account_profile_list_h;

typedef enum {
	NORVALE_ACCOUNT_PROFILE_CATEGORY_NAME = 0,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_BIRTHDAY = 1,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_NICKNAME = 2,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_PHOTO = 3,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_ORGANIZATION = 4,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_GENDER = 5,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_STATUS = 6,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_NOTE = 7,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_MESSENGER = 8,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_PHONE = 9,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_EMAIL = 10,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_WEB = 11,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_EVENT = 12,
	NORVALE_ACCOUNT_PROFILE_CATEGORY_HEALTH = 13,
} norvale_account_profile_category_e;

/* Item ids: category base + field number; the id after the last field is
 * the category's source id. The bases jump from 0x190 to 0x200. */
typedef enum {
	NORVALE_ACCOUNT_PROFILE_NAME_PREFIX = 0x100,
	NORVALE_ACCOUNT_PROFILE_NAME_GIVEN,
	NORVALE_ACCOUNT_PROFILE_NAME_MIDDLE,
	NORVALE_ACCOUNT_PROFILE_NAME_FAMILY,
	NORVALE_ACCOUNT_PROFILE_NAME_SUFFIX,
	NORVALE_ACCOUNT_PROFILE_NAME_PHONETIC_GIVEN,
	NORVALE_ACCOUNT_PROFILE_NAME_PHONETIC_MIDDLE,
	NORVALE_ACCOUNT_PROFILE_NAME_PHONETIC_FAMILY,
	NORVALE_ACCOUNT_PROFILE_NAME_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_NAME_SOURCE,

	NORVALE_ACCOUNT_PROFILE_BIRTHDAY_YEAR = 0x110,
	NORVALE_ACCOUNT_PROFILE_BIRTHDAY_MONTH,
	NORVALE_ACCOUNT_PROFILE_BIRTHDAY_DAY,
	NORVALE_ACCOUNT_PROFILE_BIRTHDAY_DATE,
	NORVALE_ACCOUNT_PROFILE_BIRTHDAY_TYPE,
	NORVALE_ACCOUNT_PROFILE_BIRTHDAY_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_BIRTHDAY_SOURCE,

	NORVALE_ACCOUNT_PROFILE_NICKNAME_VALUE = 0x120,
	NORVALE_ACCOUNT_PROFILE_NICKNAME_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_NICKNAME_SOURCE,

	NORVALE_ACCOUNT_PROFILE_PHOTO_URL = 0x130,
	NORVALE_ACCOUNT_PROFILE_PHOTO_CREATE_INDEX,
	NORVALE_ACCOUNT_PROFILE_PHOTO_CREATE_TIME,
	NORVALE_ACCOUNT_PROFILE_PHOTO_HASH,
	NORVALE_ACCOUNT_PROFILE_PHOTO_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_PHOTO_SOURCE,

	NORVALE_ACCOUNT_PROFILE_ORGANIZATION_COMPANY = 0x140,
	NORVALE_ACCOUNT_PROFILE_ORGANIZATION_DEPARTMENT,
	NORVALE_ACCOUNT_PROFILE_ORGANIZATION_TITLE,
	NORVALE_ACCOUNT_PROFILE_ORGANIZATION_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_ORGANIZATION_SOURCE,

	NORVALE_ACCOUNT_PROFILE_GENDER_VALUE = 0x150,
	NORVALE_ACCOUNT_PROFILE_GENDER_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_GENDER_SOURCE,

	NORVALE_ACCOUNT_PROFILE_STATUS_VALUE = 0x160,
	NORVALE_ACCOUNT_PROFILE_STATUS_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_STATUS_SOURCE,

	NORVALE_ACCOUNT_PROFILE_NOTE_VALUE = 0x170,
	NORVALE_ACCOUNT_PROFILE_NOTE_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_NOTE_SOURCE,

	NORVALE_ACCOUNT_PROFILE_MESSENGER_VALUE = 0x180,
	NORVALE_ACCOUNT_PROFILE_MESSENGER_TYPE,
	NORVALE_ACCOUNT_PROFILE_MESSENGER_LABEL,
	NORVALE_ACCOUNT_PROFILE_MESSENGER_KEY,
	NORVALE_ACCOUNT_PROFILE_MESSENGER_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_MESSENGER_SOURCE,

	NORVALE_ACCOUNT_PROFILE_PHONE_VALUE = 0x190,
	NORVALE_ACCOUNT_PROFILE_PHONE_TYPE,
	NORVALE_ACCOUNT_PROFILE_PHONE_LABEL,
	NORVALE_ACCOUNT_PROFILE_PHONE_KEY,
	NORVALE_ACCOUNT_PROFILE_PHONE_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_PHONE_SOURCE,

	NORVALE_ACCOUNT_PROFILE_EMAIL_VALUE = 0x200,
	NORVALE_ACCOUNT_PROFILE_EMAIL_TYPE,
	NORVALE_ACCOUNT_PROFILE_EMAIL_LABEL,
	NORVALE_ACCOUNT_PROFILE_EMAIL_KEY,
	NORVALE_ACCOUNT_PROFILE_EMAIL_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_EMAIL_SOURCE,

	NORVALE_ACCOUNT_PROFILE_WEB_VALUE = 0x210,
	NORVALE_ACCOUNT_PROFILE_WEB_KEY,
	NORVALE_ACCOUNT_PROFILE_WEB_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_WEB_SOURCE,

	NORVALE_ACCOUNT_PROFILE_EVENT_VALUE = 0x220,
	NORVALE_ACCOUNT_PROFILE_EVENT_TYPE,
	NORVALE_ACCOUNT_PROFILE_EVENT_LABEL,
	NORVALE_ACCOUNT_PROFILE_EVENT_KEY,
	NORVALE_ACCOUNT_PROFILE_EVENT_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_EVENT_SOURCE,

	NORVALE_ACCOUNT_PROFILE_HEALTH_HEIGHT = 0x230,
	NORVALE_ACCOUNT_PROFILE_HEALTH_WEIGHT,
	NORVALE_ACCOUNT_PROFILE_HEALTH_ACTIVITY_LEVEL,
	NORVALE_ACCOUNT_PROFILE_HEALTH_VERIFIED,
	NORVALE_ACCOUNT_PROFILE_HEALTH_SOURCE,
} norvale_account_profile_item_e;

/* Where an entry comes from; 2 is "not set" and reads as NO_DATA. */
typedef enum {
	NORVALE_ACCOUNT_PROFILE_SOURCE_ACCOUNT = 0,
	NORVALE_ACCOUNT_PROFILE_SOURCE_PROFILE = 1,
} norvale_account_profile_source_e;

/* Privacy levels, carried as numbers between the program and the agent;
 * 3 is "not set" and reads as NO_DATA. */
typedef enum {
	NORVALE_ACCOUNT_PROFILE_PRIVACY_LEVEL_0 = 0,
	NORVALE_ACCOUNT_PROFILE_PRIVACY_LEVEL_1 = 1,
	NORVALE_ACCOUNT_PROFILE_PRIVACY_GROUP = 2,
} norvale_account_profile_privacy_e;

/* Walk callback: result (always NONE), the iteration item (the list's,
 * valid during the call only: never destroy or keep it), its category.
 * Return false to stop the walk. */
typedef bool (*norvale_account_profile_cb)(int result, norvale_account_profile_h profile,
					   int category, void *user_data);

/* A new item of category 0..13 with every field unset, source and privacy
 * not set. INVALID_PARAMETER for another category (handle untouched).
 * The caller destroys it. */
int norvale_account_profile_create(int category, norvale_account_profile_h *handle);
int norvale_account_profile_destroy(norvale_account_profile_h data);

/* A new empty list; the caller destroys it with its entries. */
int norvale_account_profile_list_create(norvale_account_profile_list_h *handle);
int norvale_account_profile_list_destroy(norvale_account_profile_list_h data);

/* Copies the item's set fields into a new entry of its category (the
 * caller keeps the item); its privacy, when set, becomes the list's for
 * the category. INVALID_PARAMETER when the category is full. */
int norvale_account_profile_list_append(norvale_account_profile_list_h list, norvale_account_profile_h profile);

/* A fresh copy of a field (the caller frees it); VERIFIED ids are read
 * too. NO_DATA when unset or when the id belongs to another category;
 * INVALID_PARAMETER for an id that names no field. */
int norvale_account_profile_get_item_str(norvale_account_profile_h profile, int item, char **value);
/* Stores a copy; VERIFIED ids and ids of another category are refused
 * with INVALID_PARAMETER. */
int norvale_account_profile_set_item_str(norvale_account_profile_h profile, int item, const char *value);

/* Source ids: name and birthday entries store theirs; every other source
 * id answers its category's fixed source. */
int norvale_account_profile_get_item_source(norvale_account_profile_h profile, int item, int *value);
int norvale_account_profile_set_item_source(norvale_account_profile_h profile, int item, int value);

/* The item's own privacy; category is only range-checked (0..13).
 * get writes the value always and returns NO_DATA when it is not set. */
int norvale_account_profile_get_privacy(norvale_account_profile_h profile, int category, int *value);
int norvale_account_profile_set_privacy(norvale_account_profile_h profile, int category, int value);

/* Copies one category of a result handle's profile answer into ll, a
 * list the caller created. NO_DATA when the handle holds no answer or the
 * answer has nothing for the category. */
int norvale_account_profile_get_profile_list(norvale_account_h handle, int category,
					     norvale_account_profile_list_h ll);

/* Calls callback for every entry, categories 0 to 13 in order; a category
 * without entries but with a privacy gets one call with an empty item. */
int norvale_account_profile_list_foreach(norvale_account_profile_list_h list,
					 norvale_account_profile_cb callback, void *user_data);

/* ---- profile requests ----------------------------------------------------------
 * Each checks its arguments, sends one request and returns; on 0 its
 * callback runs once later on the caller's main loop, on an error never
 * (request.h). login_id must be set, and client_id for all but the
 * subscriptions (INVALID_PARAMETER, nothing sent). A connected handle
 * asks over rpc-port, any other by app-control; the subscriptions exist
 * only by app-control (NOT_SUPPORTED on a connected handle). Agent levels:
 * 2 for the subscriptions, 3 for one category and the privacy values
 * (LOWER_VERSION below). */

/* The answer of the category and privacy requests: a new list the
 * receiver destroys (NULL with OUT_OF_MEMORY when none could be made). */
typedef void (*norvale_account_profile_response_cb)(int error, norvale_account_profile_list_h list,
						    void *user_data);

int norvale_account_profile_subscribe(norvale_account_h handle, norvale_account_response_cb callback,
				      void *user_data);
int norvale_account_profile_unsubscribe(norvale_account_h handle, norvale_account_response_cb callback,
					void *user_data);
/* The whole profile: the result handle's profile link holds the answer
 * (read it with norvale_account_profile_get_profile_list). With the bool
 * property REQUEST_TO_SERVER true the agent is asked to refresh it. */
int norvale_account_profile_request_info(norvale_account_h handle, norvale_account_response_cb callback,
					 void *user_data);
/* One category, 0..13 (INVALID_PARAMETER otherwise). */
int norvale_account_profile_request_profile(norvale_account_h handle, int category,
					    norvale_account_profile_response_cb callback, void *user_data);
/* The privacy values of every category. */
int norvale_account_profile_request_privacy(norvale_account_h handle, norvale_account_profile_response_cb callback,
					    void *user_data);
/* Uploads the entries of list's first category holding one, in the order
 * nickname, photo, organization, gender, status, note, health, name,
 * birthday, messenger, phone, e-mail, web, event. */
int norvale_account_profile_update_info(norvale_account_h handle, norvale_account_profile_list_h list,
					norvale_account_response_cb callback, void *user_data);
/* Uploads list's privacy values. */
int norvale_account_profile_update_privacy(norvale_account_h handle, norvale_account_profile_list_h list,
					   norvale_account_response_cb callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
