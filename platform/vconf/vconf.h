/* vconf, read-only: the device's configuration keys, from state/system.ini
 * [vconf] by key name. A value's type follows its text: an integer, else a
 * number, else true/false, else a string. Change callbacks run on the main
 * loop. */
#ifndef VCONF_H
#define VCONF_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
	VCONF_OK = 0,
	VCONF_ERROR = -1,
	VCONF_ERROR_WRONG_TYPE = -2,   /* the value is not of the asked type */
	VCONF_ERROR_WRONG_VALUE = -3,  /* bad argument */
	VCONF_ERROR_NO_ENTRY = -4,    /* no such key */
};

enum {
	VCONF_TYPE_NONE = 0, /* the key was removed (in a change callback) */
	VCONF_TYPE_STRING = 1,
	VCONF_TYPE_INT = 2,
	VCONF_TYPE_DOUBLE = 3,
	VCONF_TYPE_BOOL = 4,
};

typedef struct _keynode_t keynode_t;
typedef void (*vconf_callback_fn)(keynode_t *node, void *user_data);

int vconf_get_int(const char *key, int *intval);
/* 0/1, from "0", "1", "false" or "true". */
int vconf_get_bool(const char *key, int *boolval);
/* An integer value reads as a double too. */
int vconf_get_dbl(const char *key, double *dblval);
/* The value's text whatever its type, fresh (free()); NULL on failure. */
char *vconf_get_str(const char *key);

/* Calls cb on the main loop when key's value changes or the key goes away.
 * Several callbacks per key; registering the same one again only updates
 * its user data. Main thread only. */
int vconf_notify_key_changed(const char *key, vconf_callback_fn cb, void *user_data);
int vconf_ignore_key_changed(const char *key, vconf_callback_fn cb);

/* Valid during the callback only. The getters return -1 (or NULL) when
 * the node's value is not of their type; get_str returns any value's text. */
const char *vconf_keynode_get_name(keynode_t *keynode);
int vconf_keynode_get_type(keynode_t *keynode);
int vconf_keynode_get_int(keynode_t *keynode);
int vconf_keynode_get_bool(keynode_t *keynode);
double vconf_keynode_get_dbl(keynode_t *keynode);
const char *vconf_keynode_get_str(keynode_t *keynode);

#ifdef __cplusplus
}
#endif

#endif
