/*
 * Answers account queries from a key file. A query loads the file, copies each group of the wanted
 * package into a record, frees the parser and only then hands the records one by one to the
 * callback, which can use the getters on them. The records live in a local vector of the query,
 * which is why a handle dies with it. Nothing is kept between queries, so a changed file counts
 * from the next one on.
 */
#include "account.h"

#include <dlog.h>
#include <tnhost.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#define TAG "TNHOST"

// The flag keeps an empty user name apart from a missing one, which the getter returns as NULL.
struct account_s {
	std::string user_name;
	bool has_user_name = false;
	std::map<std::string, std::string> custom;
};

int account_query_account_by_package_name(account_cb callback, const char *package_name, void *user_data)
{
	if (!callback || !package_name || !*package_name)
		return ACCOUNT_ERROR_INVALID_PARAMETER;
	char *path = tnhost_path("state/account.ini");
	GKeyFile *kf = g_key_file_new();
	GError *err = NULL;
	bool loaded = g_key_file_load_from_file(kf, path, G_KEY_FILE_NONE, &err);
	// A missing file is normal and not logged; either way the query ends with no accounts found.
	if (!loaded && !g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOENT))
		dlog_print(DLOG_ERROR, TAG, "state/account.ini does not load: %s", err->message);
	g_clear_error(&err);
	free(path);

	std::vector<account_s> accounts;
	int scripted = 0;
	if (loaded) {
		gchar *e = g_key_file_get_string(kf, "account", "error", NULL);
		scripted = e ? atoi(e) : 0;
		g_free(e);
		gchar **groups = g_key_file_get_groups(kf, NULL);
		for (int i = 0; groups && groups[i]; i++) {
			// The space in the prefix leaves out the plain "account" group, which holds the
			// scripted error.
			if (strncmp(groups[i], "account ", 8) != 0)
				continue;
			gchar *pkg = g_key_file_get_string(kf, groups[i], "package", NULL);
			bool ours = pkg && strcmp(pkg, package_name) == 0;
			g_free(pkg);
			if (!ours)
				continue;
			account_s a;
			gchar **keys = g_key_file_get_keys(kf, groups[i], NULL, NULL);
			for (int k = 0; keys && keys[k]; k++) {
				gchar *v = g_key_file_get_string(kf, groups[i], keys[k], NULL);
				if (!v)
					continue;
				if (strcmp(keys[k], "user_name") == 0) {
					a.user_name = v;
					a.has_user_name = true;
				} else if (strncmp(keys[k], "custom.", 7) == 0) {
					// "custom.id" is stored as "id".
					a.custom[keys[k] + 7] = v;
				}
				g_free(v);
			}
			g_strfreev(keys);
			accounts.push_back(a);
		}
		g_strfreev(groups);
	}
	g_key_file_free(kf);
	if (scripted)
		return scripted;
	if (accounts.empty())
		return ACCOUNT_ERROR_RECORD_NOT_FOUND;
	for (account_s &a : accounts)
		if (!callback(&a, user_data))
			break;
	return ACCOUNT_ERROR_NONE;
}

int account_get_user_name(account_h account, char **user_name)
{
	if (!account || !user_name)
		return ACCOUNT_ERROR_INVALID_PARAMETER;
	*user_name = account->has_user_name ? strdup(account->user_name.c_str()) : NULL;
	return ACCOUNT_ERROR_NONE;
}

int account_get_custom(account_h account, const char *key, char **value)
{
	if (!account || !key || !value)
		return ACCOUNT_ERROR_INVALID_PARAMETER;
	auto it = account->custom.find(key);
	if (it == account->custom.end())
		return ACCOUNT_ERROR_RECORD_NOT_FOUND;
	*value = strdup(it->second.c_str());
	return *value ? ACCOUNT_ERROR_NONE : ACCOUNT_ERROR_OUT_OF_MEMORY;
}
