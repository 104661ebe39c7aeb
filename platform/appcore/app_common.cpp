/*
 * Gives a program its own id, version and package folders, all derived from the id that
 * tnhost_app_id reports. Without an id the getters return INVALID_CONTEXT and the path functions
 * NULL. The path functions share one helper that differs only in the subfolder asked for.
 */
#include "app_common.h"

#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

#include <string>

int app_get_id(char **id)
{
	if (!id)
		return APP_ERROR_INVALID_PARAMETER;
	const char *self = tnhost_app_id();
	if (!self)
		return APP_ERROR_INVALID_CONTEXT;
	*id = strdup(self);
	return *id ? APP_ERROR_NONE : APP_ERROR_OUT_OF_MEMORY;
}

int app_get_name(char **name)
{
	return app_get_id(name);
}

// The version comes from the registry entry of this app; an app without an entry reports "1.0.0".
int app_get_version(char **version)
{
	if (!version)
		return APP_ERROR_INVALID_PARAMETER;
	const char *self = tnhost_app_id();
	if (!self)
		return APP_ERROR_INVALID_CONTEXT;
	tnhost_app_info_s info;
	*version = strdup(tnhost_registry_lookup(self, &info) == 0 ? info.version : "1.0.0");
	tnhost_app_info_clear(&info);
	return *version ? APP_ERROR_NONE : APP_ERROR_OUT_OF_MEMORY;
}

/* <root>/pkg/<package>/<sub>/, created on first use. */
static char *_app_package_path(const char *sub)
{
	const char *self = tnhost_app_id();
	if (!self)
		return NULL;
	char *pkg = tnhost_package_of(self);
	// For package "p" and sub "shared/res" this is "pkg/p/shared/res", which tnhost_path then
	// places under the root.
	std::string rel = std::string("pkg/") + pkg + "/" + sub;
	free(pkg);
	char *path = tnhost_path(rel.c_str());
	tnhost_mkdirs(path, 0755);
	std::string withslash = std::string(path) + "/";
	free(path);
	return strdup(withslash.c_str());
}

char *app_get_data_path(void) { return _app_package_path("data"); }
char *app_get_cache_path(void) { return _app_package_path("cache"); }
char *app_get_resource_path(void) { return _app_package_path("res"); }
char *app_get_shared_resource_path(void) { return _app_package_path("shared/res"); }
char *app_get_shared_data_path(void) { return _app_package_path("shared/data"); }
