#include "app_manager.h"

#include <tnhost.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>

#include <string>

int app_manager_is_running(const char *app_id, bool *running)
{
	if (!app_id || !*app_id || !running)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	*running = tnhost_app_is_running(app_id);
	return APP_MANAGER_ERROR_NONE;
}

int app_manager_get_app_id(pid_t pid, char **app_id)
{
	if (pid <= 0 || !app_id)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	char *dir = tnhost_path("run/apps");
	DIR *d = opendir(dir);
	free(dir);
	if (!d)
		return APP_MANAGER_ERROR_NO_SUCH_APP;
	int ret = APP_MANAGER_ERROR_NO_SUCH_APP;
	while (struct dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n.size() <= 4 || n.compare(n.size() - 4, 4, ".pid") != 0)
			continue;
		std::string id = n.substr(0, n.size() - 4);
		if (tnhost_pid_is_app(pid, id.c_str())) {
			*app_id = strdup(id.c_str());
			ret = *app_id ? APP_MANAGER_ERROR_NONE : APP_MANAGER_ERROR_OUT_OF_MEMORY;
			break;
		}
	}
	closedir(d);
	return ret;
}
