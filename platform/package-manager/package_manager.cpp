/*
 * Tells which apps a package holds, working from a snapshot of the app registry.
 * package_info_create copies the ids and component types into the handle, and the other calls read
 * only that copy. Later registry changes therefore show up only in a new handle.
 */
#include "package_manager.h"

#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

struct package_info_s {
	std::string package;
	std::vector<std::pair<std::string, package_info_app_component_type_e>> apps;
};

static package_info_app_component_type_e _package_info_type_of(const char *type)
{
	if (type && strcmp(type, "ui") == 0)
		return PACKAGE_INFO_APP_COMPONENT_TYPE_UI;
	if (type && strcmp(type, "widget") == 0)
		return PACKAGE_INFO_APP_COMPONENT_TYPE_WIDGET;
	// Any other type, NULL included, counts as a service.
	return PACKAGE_INFO_APP_COMPONENT_TYPE_SERVICE;
}

int package_info_create(const char *package, package_info_h *package_info)
{
	if (!package || !*package || !package_info)
		return PACKAGE_MANAGER_ERROR_INVALID_PARAMETER;
	char **ids = tnhost_registry_apps_of(package);
	if (!ids)
		return PACKAGE_MANAGER_ERROR_NO_SUCH_PACKAGE;
	package_info_s *h = new (std::nothrow) package_info_s();
	if (!h) {
		tnhost_strv_free(ids);
		return PACKAGE_MANAGER_ERROR_OUT_OF_MEMORY;
	}
	h->package = package;
	// The list ends with a NULL. An id whose lookup fails is left out, so the handle may hold
	// fewer apps than were listed, or none.
	for (int i = 0; ids[i]; i++) {
		tnhost_app_info_s info;
		if (tnhost_registry_lookup(ids[i], &info) != 0)
			continue;
		h->apps.emplace_back(ids[i], _package_info_type_of(info.type));
		tnhost_app_info_clear(&info);
	}
	tnhost_strv_free(ids);
	*package_info = h;
	return PACKAGE_MANAGER_ERROR_NONE;
}

int package_info_destroy(package_info_h package_info)
{
	if (!package_info)
		return PACKAGE_MANAGER_ERROR_INVALID_PARAMETER;
	delete package_info;
	return PACKAGE_MANAGER_ERROR_NONE;
}

// The name is a copy for the caller to free(), and it outlives the handle.
int package_info_get_package(package_info_h package_info, char **package)
{
	if (!package_info || !package)
		return PACKAGE_MANAGER_ERROR_INVALID_PARAMETER;
	*package = strdup(package_info->package.c_str());
	return *package ? PACKAGE_MANAGER_ERROR_NONE : PACKAGE_MANAGER_ERROR_OUT_OF_MEMORY;
}

int package_info_foreach_app_from_package(package_info_h package_info, package_info_app_component_type_e comp_type,
					  package_info_app_cb callback, void *user_data)
{
	if (!package_info || !callback)
		return PACKAGE_MANAGER_ERROR_INVALID_PARAMETER;
	for (const auto &app : package_info->apps) {
		// ALL is only a filter; the callback gets the app's own type.
		if (comp_type != PACKAGE_INFO_APP_COMPONENT_TYPE_ALL && comp_type != app.second)
			continue;
		// Stopping early still returns success. The id points into the handle, so the callback
		// must not destroy it.
		if (!callback(app.second, app.first.c_str(), user_data))
			break;
	}
	return PACKAGE_MANAGER_ERROR_NONE;
}
