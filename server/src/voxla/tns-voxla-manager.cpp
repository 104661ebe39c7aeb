// Starts and stops libvoxla with the voice actions, and holds two pieces of state: the current
// action id and the requests that have to wait. The id has its own mutex, set up by
// tns_voxla_init, and goes in and out only as a copy. The waiting list relies on the voice action
// lock instead. The first append creates it and a replay throws it away whole, so NULL and empty
// both mean that nothing waits.
#define TN_LOG_TAG "TUNELOX_VOXLA_MANAGER"
#include "tns-voxla-manager.h"

#include "../tn-server-log.h"
#include "../service/tncs-util.h"
#include "tns-voxla-action.h"

#include <voxla.h>

#include <glib.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
	voxla_handler_h handler;
	bundle *request;
} tns_voxla_pending_s;

static GMutex voxla_mgr_lock;
static char *voxla_action_id;
static GPtrArray *voxla_pending; /* under the voice action lock */

int tns_voxla_init(void)
{
	TNS_LOGI("tns_voxla_init S");
	g_mutex_init(&voxla_mgr_lock);
	int r = voxla_initialize();
	tns_voxla_action_init();
	TNS_LOGI("tns_voxla_init E : %d", r);
	return r;
}

static void _tns_voxla_pending_free(gpointer data)
{
	tns_voxla_pending_s *p = static_cast<tns_voxla_pending_s *>(data);
	bundle_free(p->request);
	free(p);
}

void tns_voxla_deinit(void)
{
	// The actions are taken down while libvoxla is still initialized.
	tns_voxla_action_deinit();
	voxla_deinitialize();
	g_mutex_lock(&voxla_mgr_lock);
	free(voxla_action_id);
	voxla_action_id = NULL;
	g_mutex_unlock(&voxla_mgr_lock);
	if (voxla_pending) {
		g_ptr_array_free(voxla_pending, TRUE);
		voxla_pending = NULL;
	}
	g_mutex_clear(&voxla_mgr_lock);
}

void tns_voxla_set_action_id(const char *action_id)
{
	g_mutex_lock(&voxla_mgr_lock);
	free(voxla_action_id);
	voxla_action_id = action_id ? strdup(action_id) : NULL;
	g_mutex_unlock(&voxla_mgr_lock);
}

char *tns_voxla_get_action_id(void)
{
	g_mutex_lock(&voxla_mgr_lock);
	char *id = voxla_action_id ? strdup(voxla_action_id) : NULL;
	g_mutex_unlock(&voxla_mgr_lock);
	return id;
}

void tns_voxla_pending_req_list_append(voxla_handler_h handler, bundle *request)
{
	if (!voxla_pending)
		voxla_pending = g_ptr_array_new_with_free_func(_tns_voxla_pending_free);
	tns_voxla_pending_s *p = (tns_voxla_pending_s *)calloc(1, sizeof(*p));
	if (!p)
		return;
	p->handler = handler;
	p->request = tncs_bundle_dup(request);
	g_ptr_array_add(voxla_pending, p);
	TNS_LOGI("tns_voxla_pending_req_list_append count[%d]", (int)voxla_pending->len);
}

void tns_voxla_pending_req_list_process(void)
{
	TNS_LOGI("tns_voxla_pending_req_list_process");
	TNS_LOGI("_tns_voxla_pending_req_get");
	tns_voxla_action_lock();
	if (!voxla_pending || voxla_pending->len == 0) {
		tns_voxla_action_unlock();
		TNS_LOGI("tns_voxla_pending_req_list_process is empty");
		return;
	}
	// The newest entry wins: with A, B and C waiting, C is replayed and A and B are freed with the
	// array.
	tns_voxla_pending_s *last = static_cast<tns_voxla_pending_s *>(voxla_pending->pdata[voxla_pending->len - 1]);
	voxla_handler_h handler = last->handler;
	// Freeing the array also frees last and its bundle, so the request is copied first.
	bundle *request = tncs_bundle_dup(last->request);
	TNS_LOGI("_tns_voxla_pending_req_list_release list count[%d]", (int)voxla_pending->len);
	g_ptr_array_free(voxla_pending, TRUE);
	voxla_pending = NULL;
	// Released before the replay, because the dispatcher may queue the request again, and
	// appending needs this same lock.
	tns_voxla_action_unlock();
	if (request) {
		tns_voxla_send_pending_req(handler, request);
		bundle_free(request);
	}
}
