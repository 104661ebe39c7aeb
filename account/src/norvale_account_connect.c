/* The agent tests and the rpc-port connection of a handle. */
#include "norvale_account_private.h"

#include <app_info.h>
#include <package_manager.h>
#include <system_info.h>

#include <stdlib.h>
#include <string.h>

/* Asks the platform whether the agent is installed, how its API level compares with a wanted one
   and which profile the device has, and uses the answers to guard connecting and disconnecting.
   Several answers are kept in the static variables below, so later calls can skip the lookup.
   Connecting allocates a handle, hangs a proxy on it and registers the handle as the event data,
   which is how connection events find the caller's callback. Disconnecting takes down the proxy
   first, then the pending records, then the handle. */
#define NA_API_LEVEL_KEY "norvale-velisto-service-api-level"
#define NA_PROFILE_KEY "http://tizen.org/feature/profile"
#define NA_LEVEL_CACHE 9

/* Process-wide answers: -1 none yet, else 0 or 1. Only a positive
 * installed answer is kept, so installing the agent later works. */
static int agent_installed = -1;
/* Indexed by level, with the same marks as above; 1 means the agent is older than that level. The
   nine initialisers must match NA_LEVEL_CACHE: a slot left out would start at 0 and pass for a
   known answer. */
static int lower_agent[NA_LEVEL_CACHE] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
static int tv_profile = -1;

bool is_agent_installed(void)
{
	if (agent_installed == 1)
		return true;
	package_info_h info = NULL;
	if (package_info_create(NORVALE_ACCOUNT_AGENT_APP_ID, &info) != PACKAGE_MANAGER_ERROR_NONE)
		return false;
	/* Being able to open the package record is the whole test, so it is released unread. */
	package_info_destroy(info);
	agent_installed = 1;
	return true;
}

struct na_level_walk {
	int level;
	bool found;
};

static bool _na_metadata_cb(const char *key, const char *value, void *user_data)
{
	struct na_level_walk *w = user_data;
	if (!key) {
		NA_LOGE("meta_key is NULL");
		return true;
	}
	if (strcmp(key, NA_API_LEVEL_KEY) != 0)
		return true;
	/* A missing value, or one that does not start with a number, counts as level 0. */
	w->level = value ? (int)strtol(value, NULL, 10) : 0;
	w->found = true;
	return false;
}

/* The first service app whose metadata can be read gives the level. */
static bool _na_service_app_cb(package_info_app_component_type_e type, const char *app_id, void *user_data)
{
	(void)type;
	struct na_level_walk *w = user_data;
	app_info_h info = NULL;
	int r = app_info_create(app_id, &info);
	if (r != APP_MANAGER_ERROR_NONE) {
		NA_LOGE("app_info_create() Fail(%d)", r);
		return true;
	}
	r = app_info_foreach_metadata(info, _na_metadata_cb, w);
	app_info_destroy(info);
	if (r != APP_MANAGER_ERROR_NONE) {
		NA_LOGE("app_info_foreach_metadata() Fail(%d)", r);
		return true;
	}
	/* Ends the walk even if this app had no level key; the level then stays 0. */
	return false;
}

/* Compares the wanted level with the one in the agent's metadata: for level 3 and an agent that
   states 2, 3 > 2 gives true and slot 3 keeps 1. Levels up to 1 need no lookup. */
bool is_lower_agent(int level)
{
	if (level <= 1)
		return false;
	/* Levels 2 to 8 have a slot; from 9 up the metadata is read again on each call. */
	bool cached = level < NA_LEVEL_CACHE;
	if (cached && lower_agent[level] != -1)
		return lower_agent[level] == 1;
	package_info_h pkg = NULL;
	int r = package_info_create(NORVALE_ACCOUNT_AGENT_APP_ID, &pkg);
	if (r != PACKAGE_MANAGER_ERROR_NONE) {
		NA_LOGE("-- package_info_create failed [%d]", r);
		/* Nothing is cached here, so the next call tries the lookup again. */
		return false;
	}
	struct na_level_walk w = {0, false};
	package_info_foreach_app_from_package(pkg, PACKAGE_INFO_APP_COMPONENT_TYPE_SERVICE, _na_service_app_cb, &w);
	package_info_destroy(pkg);
	bool lower = level > w.level;
	if (lower)
		NA_LOGI("LOWER_VERSION - agent version is lower than capi level [agent: %d, capi: %d]", w.level, level);
	else
		NA_LOGI("Sucess to api level check [agent: %d, capi: %d]", w.level, level);
	if (cached)
		lower_agent[level] = lower ? 1 : 0;
	return lower;
}

static bool _na_profile_is(const char *want, bool log_false)
{
	char *profile = NULL;
	if (system_info_get_platform_string(NA_PROFILE_KEY, &profile) != SYSTEM_INFO_ERROR_NONE || !profile) {
		free(profile);
		return false;
	}
	bool is = strcmp(profile, want) == 0;
	if (is)
		NA_LOGI("tizen_profile [%s] TRUE", profile);
	else if (log_false)
		NA_LOGI("tizen_profile [%s] FALSE", profile);
	free(profile);
	return is;
}

bool is_tv_profile(void)
{
	/* Read once per process; a failed read counts as not TV and is kept too. */
	if (tv_profile == -1)
		tv_profile = _na_profile_is("tv", true) ? 1 : 0;
	return tv_profile == 1;
}

bool is_wearable_profile(void)
{
	return _na_profile_is("wearable", false);
}

/* ---- connection ------------------------------------------------------------------ */

/* Passes a connection event to the handle's callback. */
static void _na_report(void *user_data, int error, int status)
{
	norvale_account_h h = user_data;
	if (!h) {
		NA_LOGE("user_data is NULL");
		return;
	}
	if (h->connect_cb)
		h->connect_cb(error, status, h->connect_data);
}

static void _na_on_connected(rpc_port_proxy_AccountSvc_h proxy, void *user_data)
{
	(void)proxy;
	_na_report(user_data, NORVALE_ACCOUNT_ERROR_NONE, NORVALE_ACCOUNT_CONNECTED);
}

/* The proxy dies with the handle (norvale_account_disconnect): freeing it
 * here, inside its own event, would pull it from under its caller. It is
 * no longer used: rpc-port requests check the connected port. */
static void _na_on_disconnected(rpc_port_proxy_AccountSvc_h proxy, void *user_data)
{
	(void)proxy;
	_na_report(user_data, NORVALE_ACCOUNT_ERROR_NONE, NORVALE_ACCOUNT_DISCONNECTED);
}

static void _na_on_rejected(rpc_port_proxy_AccountSvc_h proxy, void *user_data)
{
	(void)proxy;
	_na_report(user_data, NORVALE_ACCOUNT_ERROR_PERMISSION_DENIED, NORVALE_ACCOUNT_REJECTED);
}

/* Success means that the connect request was accepted; whether the agent took the connection is
   told by the callback's status. *account is written last, so a failed call leaves the caller's
   variable untouched. */
int norvale_account_connect(norvale_account_h *account, norvale_account_connect_cb callback, void *user_data)
{
	NA_LOGI("[norvale_account_connect] %s", _norvale_account_version);
	NA_CHECK_AGENT();
	NA_CHECK_LEVEL(3);
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(!callback, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "callback == NULL");
	NA_RETV_IF(is_tv_profile(), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED, "is_tv_profile()");
	norvale_account_h h = calloc(1, sizeof(*h));
	NA_RETV_IF(!h, NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY, "svc == NULL");
	h->connect_cb = callback;
	h->connect_data = user_data;

	/* Filled by position: connected, disconnected, rejected. */
	rpc_port_proxy_AccountSvc_callback_s cbs = {_na_on_connected, _na_on_disconnected, _na_on_rejected};
	int r = rpc_port_proxy_AccountSvc_create(NORVALE_ACCOUNT_AGENT_APP_ID, &cbs, h, &h->proxy);
	if (r != 0) {
		NA_LOGE("Failed to create rpc port. err = %d", r);
		_norvale_account_free(h);
		return NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
	}
	r = rpc_port_proxy_AccountSvc_connect(h->proxy);
	if (r != 0) {
		/* -13 is the one connect error reported as a refusal; other failures become OUT_OF_MEMORY. */
		int mapped = r == -13 ? NORVALE_ACCOUNT_ERROR_PERMISSION_DENIED : NORVALE_ACCOUNT_ERROR_OUT_OF_MEMORY;
		NA_LOGE("Failed to connect rpc port. err = %d", mapped);
		/* The proxy goes before the handle, because its events carry the handle as user data. */
		rpc_port_proxy_AccountSvc_destroy(h->proxy);
		_norvale_account_free(h);
		return mapped;
	}
	h->rpc_mode = true;
	/* Marks each bool as unset explicitly instead of relying on calloc's zeros. */
	for (int i = 0; i < NA_PROPERTY_BOOL_COUNT; i++)
		h->bools[i] = NA_BOOL_UNSET;
	*account = h;
	return NORVALE_ACCOUNT_ERROR_NONE;
}

int norvale_account_disconnect(norvale_account_h account)
{
	NA_LOGI("[%s]", __func__);
	NA_CHECK_AGENT();
	NA_CHECK_LEVEL(3);
	NA_RETV_IF(!account, NORVALE_ACCOUNT_ERROR_INVALID_PARAMETER, "handle == NULL");
	NA_RETV_IF(is_tv_profile(), NORVALE_ACCOUNT_ERROR_NOT_SUPPORTED, "is_tv_profile()");
	if (account->proxy) {
		int r = rpc_port_proxy_AccountSvc_destroy(account->proxy);
		/* A failed destroy is logged and the teardown goes on, so the handle is released either
		   way. */
		NA_LOGI("rpc_port_proxy_SvcMgrAppPort_destroy [%d]", r);
		account->proxy = NULL;
	}
	/* Records of requests still waiting for an answer are freed once the proxy is gone, but before
	   the handle that tracks them. */
	_norvale_account_free_pending(account);
	_norvale_account_free(account);
	return NORVALE_ACCOUNT_ERROR_NONE;
}
