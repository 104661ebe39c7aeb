/* Package information: whether a package is installed and which apps it
 * holds, from the app registry (apps/registry.ini: a package is installed
 * while at least one app names it as its package). */
#ifndef PACKAGE_MANAGER_H
#define PACKAGE_MANAGER_H

#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_PACKAGE_MANAGER (-0x01150000)

typedef enum {
	PACKAGE_MANAGER_ERROR_NONE = TIZEN_ERROR_NONE,
	PACKAGE_MANAGER_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	PACKAGE_MANAGER_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	PACKAGE_MANAGER_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	PACKAGE_MANAGER_ERROR_NO_SUCH_PACKAGE = TIZEN_ERROR_PACKAGE_MANAGER | 0x71,
	PACKAGE_MANAGER_ERROR_PERMISSION_DENIED = TIZEN_ERROR_PERMISSION_DENIED,
} package_manager_error_e;

typedef enum {
	PACKAGE_INFO_APP_COMPONENT_TYPE_ALL,
	PACKAGE_INFO_APP_COMPONENT_TYPE_UI,
	PACKAGE_INFO_APP_COMPONENT_TYPE_SERVICE,
	PACKAGE_INFO_APP_COMPONENT_TYPE_WIDGET,
} package_info_app_component_type_e;

typedef struct package_info_s *package_info_h;

/* Called for each app of the package, in registry order; return false to
 * stop. app_id belongs to the layer. */
typedef bool (*package_info_app_cb)(package_info_app_component_type_e comp_type, const char *app_id,
				    void *user_data);

/* NO_SUCH_PACKAGE when no registered app belongs to package. The apps are
 * read now; free with package_info_destroy. */
int package_info_create(const char *package, package_info_h *package_info);
int package_info_destroy(package_info_h package_info);
int package_info_get_package(package_info_h package_info, char **package);
/* The apps of the given component type (ALL: every app). */
int package_info_foreach_app_from_package(package_info_h package_info, package_info_app_component_type_e comp_type,
					  package_info_app_cb callback, void *user_data);

#ifdef __cplusplus
}
#endif

#endif
