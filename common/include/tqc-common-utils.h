/* Small shared services: the split of tunelox: URIs, text replacement,
 * device and model names, storage and cache sizes, the phone's platform
 * and vendor, the theme-file path and the phone-link status flag.
 * Any thread, except tqc_common_get_edj_file (main loop). */
#ifndef TQC_COMMON_UTILS_H
#define TQC_COMMON_UTILS_H

#include <stdbool.h>
#include <stdint.h>

#include "tunelox-common-export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Custom system-information key of the model's brand name. */
#define TQC_COMMON_KEY_MODEL_BRAND_NAME "com.norvale/system/model_brand_name"

/* Splits a tunelox: URI (each out may be NULL; outputs are new texts the
 * caller frees with free(), NULL when not set):
 *   tunelox:<type>:<id>                 type, id
 *   tunelox:user:<user>:playlist:<id>   "playlist", id, user
 *   tunelox:user:<user>:folder:<id>     "folder", id, user
 *   2, 4 or 5 parts of another shape    type = the whole URI
 * 0; -1 for a NULL URI, fewer than 2 or more than 5 parts, or a first part
 * other than "tunelox". */
TN_EXPORT int tqc_common_parse_uri(const char *uri, char **type, char **id, char **user);

/* A new text (free()) with every occurrence of pattern replaced, left to
 * right without overlaps; replacement NULL counts as "". NULL when text or
 * pattern is NULL, pattern is empty, or memory runs out. */
TN_EXPORT char *tqc_common_str_replace(const char *text, const char *pattern, const char *replacement);

/* Whether path names a file inside folder (an absolute folder; a final
 * "/" is optional): path must be absolute, not end in "/" and hold no "."
 * or ".." component. Texts only: links are not followed. */
TN_EXPORT bool tqc_common_path_in_folder(const char *path, const char *folder);

/* 0 and *out a new text (free()); -1 when out is NULL; -2 when the
 * platform cannot be read. */
TN_EXPORT int tqc_common_get_device_name(char **out);
TN_EXPORT int tqc_common_get_model_brand_name(char **out);
TN_EXPORT int tqc_common_get_model_name(char **out);

/* Free internal storage in bytes; 0 when the query fails (logged). */
TN_EXPORT uint64_t tqc_common_get_avaialbe_storage_size(void);
/* Bytes of everything below dir (symbolic links count their own size);
 * 0 for a NULL or empty path or a folder that cannot be opened. */
TN_EXPORT uint64_t tqc_common_get_total_directory_size(const char *dir);
/* Bytes of the engine's storage files in the offline folder that no
 * enabled download owns: what deleting the cached music can free. */
TN_EXPORT uint64_t tqc_common_get_cached_size(void);

/* The phone's platform version (vconf db/kdr/host_platform_version); 0
 * when it cannot be read. */
TN_EXPORT int tqc_common_host_platform_version(void);
/* Whether the phone is an iPhone (vconf db/kdr/host_status/vendor "LO"). */
TN_EXPORT bool tqc_common_is_ios_connected(void);

/* The resource folder + "/" + name, made at the first call and kept: every
 * later call returns that same text, whatever name it is given. Owned by
 * the library; NULL for a NULL name before the first call. */
TN_EXPORT const char *tqc_common_get_edj_file(const char *name);

/* The phone-link status flag of this process (0 at start). */
TN_EXPORT void tqc_common_set_available_status(unsigned char status);
TN_EXPORT unsigned char tqc_common_get_available_status(void);

#ifdef __cplusplus
}
#endif

#endif
