/* What the registry knows of an installed program. */
#ifndef APP_INFO_H
#define APP_INFO_H

#include <app_manager.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct app_info_s *app_info_h;

/* NO_SUCH_APP when app_id is not installed. Free with app_info_destroy. */
int app_info_create(const char *app_id, app_info_h *app_info);
int app_info_destroy(app_info_h app_info);
/* Fresh copies the caller frees. */
int app_info_get_app_id(app_info_h app_info, char **app_id);
int app_info_get_package(app_info_h app_info, char **package);
/* The icon file's path, a fresh copy the caller frees; IO_ERROR when the
 * app has no icon. */
int app_info_get_icon(app_info_h app_info, char **path);

/* Called for each metadata item of the app, in the registry's order;
 * return false to stop. Key and value belong to the layer. */
typedef bool (*app_info_metadata_cb)(const char *metadata_key, const char *metadata_value, void *user_data);
/* The app's metadata: the registry's "metadata.<key>" entries, read when
 * the app info was created. */
int app_info_foreach_metadata(app_info_h app_info, app_info_metadata_cb callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
