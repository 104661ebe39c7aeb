/*
 * Answers questions about running apps by asking the tnhost layer and turning its answers into
 * APP_MANAGER error codes. A context is a snapshot of an app id and its pid, taken by
 * app_manager_get_app_context. Resuming compares that pid with the current one before it sends the
 * event, so an app restarted since then is not mistaken for the one seen earlier. The caller ends
 * a context with app_context_destroy.
 */
#include "app_manager.h"

#include <tnhost.h>

#include <dirent.h>
#include <errno.h>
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
		// The name must be longer than the suffix, so a bare ".pid" does not give an empty id;
		// "org.x.pid" gives "org.x".
		if (n.size() <= 4 || n.compare(n.size() - 4, 4, ".pid") != 0)
			continue;
		std::string id = n.substr(0, n.size() - 4);
		// A pid file by its name alone proves nothing, so the pid is checked against each
		// candidate id.
		if (tnhost_pid_is_app(pid, id.c_str())) {
			*app_id = strdup(id.c_str());
			ret = *app_id ? APP_MANAGER_ERROR_NONE : APP_MANAGER_ERROR_OUT_OF_MEMORY;
			break;
		}
	}
	closedir(d);
	return ret;
}

struct app_context_s {
	std::string app_id;
	pid_t pid;
};

int app_manager_get_app_context(const char *app_id, app_context_h *app_context)
{
	if (!app_id || !*app_id || !app_context)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	pid_t pid = tnhost_app_pid(app_id);
	if (pid <= 0)
		return APP_MANAGER_ERROR_NO_SUCH_APP;
	*app_context = new app_context_s{app_id, pid};
	return APP_MANAGER_ERROR_NONE;
}

int app_context_destroy(app_context_h app_context)
{
	if (!app_context)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	delete app_context;
	return APP_MANAGER_ERROR_NONE;
}

int app_manager_resume_app(app_context_h app_context)
{
	if (!app_context)
		return APP_MANAGER_ERROR_INVALID_PARAMETER;
	/* The same process must still run the app. */
	if (tnhost_app_pid(app_context->app_id.c_str()) != app_context->pid)
		return APP_MANAGER_ERROR_APP_NO_RUNNING;
	int ret = tnhost_app_send_event(app_context->app_id.c_str(), "resume");
	if (ret == -ESRCH)
		return APP_MANAGER_ERROR_APP_NO_RUNNING;
	return ret == 0 ? APP_MANAGER_ERROR_NONE : APP_MANAGER_ERROR_REQUEST_FAILED;
}
