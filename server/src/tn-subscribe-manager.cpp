/* Media-controller subscriber list. */
#include "tn-subscribe-manager.h"

#include "tn-request-manager-internal.h"
#include "tn-request-manager.h"
#include "tn-server-log.h"
#include "tns-state-manager.h"

#include <tqc-client-state.h>

#include <Ecore.h>
#include <glib.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#define TN_SUBSCRIBE_MGR_CHECK_SEC 1.0
#define TN_SUBSCRIBE_PLAYER_STATE 6

// An entry owns its app_id; both come from malloc-style calls and are released together by
// _tn_subscribe_mgr_free. The time is that of the last add and is only logged.
typedef struct {
	char *app_id;
	time_t time;
} tn_subscriber_s;

static GList *subscribe_list;
// Guards the list and the timer handle. A GMutex is not recursive, so code that holds it must not
// call tn_subscribe_mgr_get_count or the other functions that lock.
static GMutex subscribe_lock;
static Ecore_Timer *subscribe_timer;

static const char *const subscribe_ignored[] = {"com.norvale.windicator", "com.norvale.w-home",
						"com.norvale.watchface"};

static bool _tn_subscribe_mgr_is_ignored(const char *app_id)
{
	for (const char *id : subscribe_ignored)
		if (strcmp(id, app_id) == 0)
			return true;
	return false;
}

static void _tn_subscribe_mgr_free(gpointer data)
{
	tn_subscriber_s *s = (tn_subscriber_s *)data;
	free(s->app_id);
	free(s);
}

/* Called with the lock held. */
static void _tn_subscribe_mgr_drop(const char *app_id)
{
	for (GList *l = subscribe_list; l; l = l->next) {
		tn_subscriber_s *s = (tn_subscriber_s *)l->data;
		if (strcmp(s->app_id, app_id) == 0) {
			// The entry can be freed before its link, because g_list_delete_link works on the link
			// alone and does not read the data.
			_tn_subscribe_mgr_free(s);
			subscribe_list = g_list_delete_link(subscribe_list, l);
			return;
		}
	}
}

static Eina_Bool _tn_subscribe_mgr_timer(void *)
{
	TNU_LOGI("_tn_subscribe_mgr_timer");
	g_mutex_lock(&subscribe_lock);
	// Returning ECORE_CALLBACK_CANCEL makes Ecore delete this timer, so the handle is forgotten
	// first. Otherwise a later add or remove would pass a dead timer to ecore_timer_del.
	subscribe_timer = NULL;
	g_mutex_unlock(&subscribe_lock);
	if (tn_client_is_standalone_mode()) {
		TNU_LOGI("standalone");
		return ECORE_CALLBACK_CANCEL;
	}
	tn_svc_state_e state = tns_state_mgr_get_iap_svc_state();
	if (state != TN_SVC_STATE_AVAILABLE) {
		TNU_LOGI("status is not available : %s", tn_get_svc_state_string(state));
		return ECORE_CALLBACK_CANCEL;
	}
	tn_subscribe_mgr_check_print();
	int count = tn_subscribe_mgr_get_count();
	if (count > 0) {
		// The topic's present state is asked before a request goes out, so a second or third
		// subscriber does not subscribe the phone's topic again. The same test below keeps an
		// unsubscription from going out for a topic that is not subscribed.
		if (!_tn_request_mgr_check_subscription(TN_SUBSCRIBE_PLAYER_STATE))
			tn_request_mgr_event_subscription_req(TN_SUBSCRIBE_PLAYER_STATE);
	} else if (tn_request_mgr_get_last_subscription_mode() == 1) {
		TNU_LOGI("g_last_subscription_mode : SIMPLE");
		if (_tn_request_mgr_check_subscription(TN_SUBSCRIBE_PLAYER_STATE))
			tn_request_mgr_event_unsubscription_req(TN_SUBSCRIBE_PLAYER_STATE);
	}
	return ECORE_CALLBACK_CANCEL;
}

/* Called with the lock held. */
static void _tn_subscribe_mgr_restart_timer(void)
{
	// Each change starts the second anew: adds at 0.0 s and 0.6 s lead to a single check at about
	// 1.6 s.
	if (subscribe_timer)
		ecore_timer_del(subscribe_timer);
	subscribe_timer = ecore_timer_add(TN_SUBSCRIBE_MGR_CHECK_SEC, _tn_subscribe_mgr_timer, NULL);
}

static void _tn_subscribe_mgr_clear(void)
{
	g_mutex_lock(&subscribe_lock);
	g_list_free_full(subscribe_list, _tn_subscribe_mgr_free);
	subscribe_list = NULL;
	if (subscribe_timer) {
		ecore_timer_del(subscribe_timer);
		subscribe_timer = NULL;
	}
	g_mutex_unlock(&subscribe_lock);
}

int tn_subscribe_mgr_add(const char *app_id)
{
	if (!app_id || !*app_id)
		return -1;
	if (_tn_subscribe_mgr_is_ignored(app_id)) {
		TNU_LOGI("No need to subscribe for indicator and home");
		return 0;
	}
	g_mutex_lock(&subscribe_lock);
	// The old entry goes before the bound is tested, so a listed app can refresh itself in a full
	// list: 32 entries become 31, then 32 again. The refreshed entry moves to the end with a new
	// time.
	_tn_subscribe_mgr_drop(app_id);
	/* Any media-controller client can subscribe: the list is bounded. */
	if (g_list_length(subscribe_list) >= TN_SUBSCRIBE_MGR_MAX) {
		g_mutex_unlock(&subscribe_lock);
		TNU_LOGE("subscriber list full [%d]: [%s] refused", TN_SUBSCRIBE_MGR_MAX, app_id);
		return -1;
	}
	tn_subscriber_s *s = (tn_subscriber_s *)calloc(1, sizeof(*s));
	if (s)
		s->app_id = strdup(app_id);
	if (!s || !s->app_id) {
		free(s);
		g_mutex_unlock(&subscribe_lock);
		TNU_LOGE("tn_subscribe_mgr_add failed");
		return -1;
	}
	s->time = time(NULL);
	subscribe_list = g_list_append(subscribe_list, s);
	_tn_subscribe_mgr_restart_timer();
	g_mutex_unlock(&subscribe_lock);
	return 0;
}

int tn_subscribe_mgr_remove(const char *app_id)
{
	if (!app_id || !*app_id)
		return -1;
	if (_tn_subscribe_mgr_is_ignored(app_id)) {
		TNU_LOGI("No need to unsubscribe for indicator and home");
		return 0;
	}
	g_mutex_lock(&subscribe_lock);
	_tn_subscribe_mgr_drop(app_id);
	// The check is restarted even when app_id was not listed; it then just compares the unchanged
	// count with the topic's state.
	_tn_subscribe_mgr_restart_timer();
	g_mutex_unlock(&subscribe_lock);
	return 0;
}

int tn_subscribe_mgr_get_count(void)
{
	g_mutex_lock(&subscribe_lock);
	int n = (int)g_list_length(subscribe_list);
	g_mutex_unlock(&subscribe_lock);
	return n;
}

int tn_subscribe_mgr_check_print(void)
{
	// The count is read before the lock is taken, because tn_subscribe_mgr_get_count takes the
	// same lock.
	TNU_LOGI("tn_subscribe_mgr_check_print[%d]", tn_subscribe_mgr_get_count());
	g_mutex_lock(&subscribe_lock);
	for (GList *l = subscribe_list; l; l = l->next) {
		tn_subscriber_s *s = (tn_subscriber_s *)l->data;
		TNU_LOGI("client[%s], time[%d]", s->app_id, (int)s->time);
	}
	g_mutex_unlock(&subscribe_lock);
	return 0;
}

int tn_subscribe_mgr_init(void)
{
	TNU_LOGI("tn_subscribe_mgr_init");
	g_mutex_init(&subscribe_lock);
	return 0;
}

int tn_subscribe_mgr_deinit(void)
{
	TNU_LOGI("tn_subscribe_mgr_deinit");
	// The timer must be gone before the mutex is cleared, since its callback locks that mutex.
	_tn_subscribe_mgr_clear();
	g_mutex_clear(&subscribe_lock);
	return 0;
}
