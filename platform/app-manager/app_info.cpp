#include "app_info.h"

#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

struct app_info_s {
	tnhost_app_info_s info;
};

int app_info_create(const char *app_id, app_info_h *app_info)
{
	if (!app_id || !*app_id || !app_info)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	app_info_h h = (app_info_h)calloc(1, sizeof(struct app_info_s));
	if (!h)
		return APP_MANAGER_ERROR_OUT_OF_MEMORY;
	if (tnhost_registry_lookup(app_id, &h->info) != 0) {
		free(h);
		return APP_MANAGER_ERROR_NO_SUCH_APP;
	}
	*app_info = h;
	return APP_MANAGER_ERROR_NONE;
}

int app_info_destroy(app_info_h app_info)
{
	if (!app_info)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	tnhost_app_info_clear(&app_info->info);
	free(app_info);
	return APP_MANAGER_ERROR_NONE;
}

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
	if (!app_info->info.icon || !*app_info->info.icon) {
		*path = NULL;
		return APP_MANAGER_ERROR_IO_ERROR;
	}
	return _app_info_copy(app_info->info.icon, path);
}
