/*
 * Takes a snapshot of one program's registry entry and serves it through an opaque handle.
 * Creation does all the registry reading; the getters and the metadata walk then use only what the
 * handle holds, so they never query the registry again. Strings from getters belong to the caller,
 * while those passed to the metadata callback stay owned by the handle until it is destroyed.
 */
#include "app_info.h"

#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

struct app_info_s {
	tnhost_app_info_s info;
	char **meta_keys;   /* NULL-terminated, with meta_values beside */
	char **meta_values;
};

int app_info_create(const char *app_id, app_info_h *app_info)
{
	if (!app_id || !*app_id || !app_info)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	app_info_h h = (app_info_h)calloc(1, sizeof(struct app_info_s));
	if (!h)
		return APP_MANAGER_ERROR_OUT_OF_MEMORY;
	// Any nonzero lookup result is reported as NO_SUCH_APP, and *app_info is left untouched.
	if (tnhost_registry_lookup(app_id, &h->info) != 0) {
		free(h);
		return APP_MANAGER_ERROR_NO_SUCH_APP;
	}
	tnhost_registry_metadata(app_id, &h->meta_keys, &h->meta_values);
	*app_info = h;
	return APP_MANAGER_ERROR_NONE;
}

int app_info_destroy(app_info_h app_info)
{
	if (!app_info)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	tnhost_app_info_clear(&app_info->info);
	tnhost_strv_free(app_info->meta_keys);
	tnhost_strv_free(app_info->meta_values);
	free(app_info);
	return APP_MANAGER_ERROR_NONE;
}

// A NULL value is copied as "", so success always hands back a string to free.
static int _app_info_copy(const char *value, char **out)
{
	if (!out)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	*out = strdup(value ? value : "");
	return *out ? APP_MANAGER_ERROR_NONE : APP_MANAGER_ERROR_OUT_OF_MEMORY;
}

int app_info_get_app_id(app_info_h app_info, char **app_id)
{
	if (!app_info)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	return _app_info_copy(app_info->info.app_id, app_id);
}

int app_info_get_package(app_info_h app_info, char **package)
{
	if (!app_info)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	return _app_info_copy(app_info->info.package, package);
}

int app_info_get_icon(app_info_h app_info, char **path)
{
	if (!app_info || !path)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	// An empty icon path counts as no icon, so the "" fallback in _app_info_copy is never reached
	// here.
	if (!app_info->info.icon || !*app_info->info.icon) {
		*path = NULL;
		return APP_MANAGER_ERROR_IO_ERROR;
	}
	return _app_info_copy(app_info->info.icon, path);
}

int app_info_foreach_metadata(app_info_h app_info, app_info_metadata_cb callback, void *user_data)
{
	if (!app_info || !callback)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	// A NULL key array means no items; stopping early still returns NONE.
	for (int i = 0; app_info->meta_keys && app_info->meta_keys[i]; i++)
		if (!callback(app_info->meta_keys[i], app_info->meta_values[i], user_data))
			break;
	return APP_MANAGER_ERROR_NONE;
}
