/* Bundle: a typed string-keyed map of strings, byte values, string arrays
 * and byte arrays. Not thread-safe: one bundle belongs to one thread at a
 * time. Pointers returned by the getters are owned by the bundle and valid
 * until the key is changed or deleted or the bundle is freed. */
#ifndef BUNDLE_H
#define BUNDLE_H

#include <stdbool.h>
#include <stddef.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _bundle_t bundle;
typedef unsigned char bundle_raw;
typedef struct keyval_t bundle_keyval_t;

typedef enum {
	BUNDLE_ERROR_NONE = TIZEN_ERROR_NONE,
	BUNDLE_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	BUNDLE_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	BUNDLE_ERROR_KEY_NOT_AVAILABLE = TIZEN_ERROR_KEY_NOT_AVAILABLE,
	BUNDLE_ERROR_KEY_EXISTS = TIZEN_ERROR_FILE_EXISTS,
	BUNDLE_ERROR_INDEX_OUT_OF_BOUNDS = TIZEN_ERROR_BUNDLE | 0x01,
} bundle_error_e;

#define BUNDLE_TYPE_PRIMITIVE 0x0100
#define BUNDLE_TYPE_ARRAY 0x0200
#define BUNDLE_TYPE_MEASURABLE 0x0400

typedef enum {
	BUNDLE_TYPE_NONE = -1,
	BUNDLE_TYPE_ANY = 0,
	BUNDLE_TYPE_STR = 1 | BUNDLE_TYPE_MEASURABLE,
	BUNDLE_TYPE_STR_ARRAY = 2 | BUNDLE_TYPE_ARRAY | BUNDLE_TYPE_MEASURABLE,
	BUNDLE_TYPE_BYTE = 3,
	BUNDLE_TYPE_BYTE_ARRAY = 4 | BUNDLE_TYPE_ARRAY,
} bundle_type;

/* NULL when out of memory. Free with bundle_free. */
bundle *bundle_create(void);
int bundle_free(bundle *b);
/* A deep copy, or NULL. */
bundle *bundle_dup(bundle *b);
/* Number of keys; 0 for NULL. */
int bundle_get_count(bundle *b);
int bundle_del(bundle *b, const char *key);
/* The key's bundle_type, or BUNDLE_TYPE_NONE (with get_last_result set). */
int bundle_get_type(bundle *b, const char *key);

/* Adders fail with BUNDLE_ERROR_KEY_EXISTS when the key is present. */
int bundle_add_str(bundle *b, const char *key, const char *str);
int bundle_add_byte(bundle *b, const char *key, const void *bytes, const size_t size);
int bundle_add_str_array(bundle *b, const char *key, const char **str_array, const int len);
/* Adds a byte array of len empty elements; fill them with the setter. */
int bundle_add_byte_array(bundle *b, const char *key, const unsigned int len);
int bundle_set_byte_array_element(bundle *b, const char *key, const unsigned int idx,
				  const void *bytes, const size_t size);

/* *str points into the bundle. KEY_NOT_AVAILABLE when missing,
 * INVALID_PARAMETER when the key holds another type. */
int bundle_get_str(bundle *b, const char *key, char **str);
int bundle_get_byte(bundle *b, const char *key, void **bytes, size_t *size);
/* The array, owned by the bundle; NULL on failure (see get_last_result). */
const char **bundle_get_str_array(bundle *b, const char *key, int *len);
int bundle_get_byte_array(bundle *b, const char *key, void ***byte_array, unsigned int *len,
			  unsigned int **array_element_size);

/* Walks the keys in insertion order. kv is valid during the call only. */
typedef void (*bundle_iterator_t)(const char *key, const int type, const bundle_keyval_t *kv, void *user_data);
void bundle_foreach(bundle *b, bundle_iterator_t iter, void *user_data);
int bundle_keyval_get_type(bundle_keyval_t *kv);
int bundle_keyval_type_is_array(bundle_keyval_t *kv);
/* For str and byte: the value and its size (a str's size counts its NUL). */
int bundle_keyval_get_basic_val(bundle_keyval_t *kv, void **val, size_t *size);
int bundle_keyval_get_array_val(bundle_keyval_t *kv, void ***array_val, unsigned int *array_len,
				size_t **array_item_size);

/* Encodes as a MessagePack map: str as str, byte as bin, string array as an
 * array of str, byte array as an array of bin. *raw is freed by the caller
 * with free(). */
int bundle_encode(bundle *b, bundle_raw **raw, int *len);
/* NULL (logged, get_last_result INVALID_PARAMETER) for anything but such a
 * map: wrong types, duplicate keys, truncated or trailing bytes. */
bundle *bundle_decode(const bundle_raw *raw, const int len);

/* The result of the last bundle call that returns no code, per thread. */
int get_last_result(void);

#ifdef __cplusplus
}
#endif

#endif
