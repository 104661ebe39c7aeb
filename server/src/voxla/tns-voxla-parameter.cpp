// Keeps the state of the voice requests in static records behind one mutex: a play record that
// owns copies of its texts, four simple records of one shared shape, and a separate play-pending
// flag. Setting a record wipes the previous request, status included, so status, mode and timer
// have to be filled in after the set call. A getter holds the lock for a single read and returns a
// value or a fresh copy, so two getter calls in a row may see different requests. Timer ids are
// taken out of a record under the lock, but their sources are removed after it is released.
#define TN_LOG_TAG "TUNELOX_VOXLA_PARAM"
#include "tns-voxla-parameter.h"

#include "../tn-server-log.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// The three texts belong to the record: duplicated on set, freed on clear, NULL when not given.
typedef struct {
	voxla_handler_h handler;
	char *user_id;
	char *access_token;
	char *action_uri;
	time_t time;
	int status;
} tns_voxla_play_param_s;

// All zero is the cleared state, which is why memset can reset it: no handler, no timer, status 0.
// Only shuffle and repeat ever write mode.
typedef struct {
	voxla_handler_h handler;
	time_t time;
	int mode;
	guint timer;
	int status;
} tns_voxla_simple_param_s;

// Static, so it needs no g_mutex_init. A GMutex is not recursive: code that holds it must not call
// a getter, a setter or a print function of these records.
static GMutex param_lock;
static tns_voxla_play_param_s play_param;
static tns_voxla_simple_param_s meta_param, shuffle_param, repeat_param, pending_play_param;
static int play_pending;

// Indexed by tns_voxla_play_request_e, so order and length have to follow the enum. The three
// tables below follow their own enums in the same way.
static const char *play_names[] = {"TNS_VOXLA_PLAY_REQUEST_NONE", "TNS_VOXLA_PLAY_REQUEST_START",
				   "TNS_VOXLA_PLAY_REQUEST_LOGIN", "TNS_VOXLA_PLAY_REQUEST_PLAY",
				   "TNS_VOXLA_PLAY_REQUEST_META", "TNS_VOXLA_PLAY_REQUEST_DONE"};
static const char *meta_names[] = {"TNS_VOXLA_META_REQUEST_NONE", "TNS_VOXLA_META_REQUEST_START",
				   "TNS_VOXLA_META_REQUEST_UPDATE_TRACK", "TNS_VOXLA_META_REQUEST_DONE"};
static const char *shuffle_names[] = {"TNS_VOXLA_SHUFFLE_REQUEST_NONE", "TNS_VOXLA_SHUFFLE_REQUEST_START",
				      "TNS_VOXLA_SHUFFLE_REQUEST_UPDATE_CONTEXT", "TNS_VOXLA_SHUFFLE_REQUEST_DONE"};
static const char *repeat_names[] = {"TNS_VOXLA_REPEAT_REQUEST_NONE", "TNS_VOXLA_REPEAT_REQUEST_START",
				     "TNS_VOXLA_REPEAT_REQUEST_UPDATE_CONTEXT", "TNS_VOXLA_REPEAT_REQUEST_DONE"};

// A macro because G_N_ELEMENTS needs the array itself, not a pointer to it. With the four meta
// names, status 3 gives the DONE name, while 4 and -1 give "".
#define TNS_VOXLA_NAME(table, status) \
	((status) >= 0 && (size_t)(status) < G_N_ELEMENTS(table) ? (table)[status] : "")

const char *tns_voxla_get_play_status_string(int status)
{
	return TNS_VOXLA_NAME(play_names, status);
}

const char *tns_voxla_get_meta_status_string(int status)
{
	return TNS_VOXLA_NAME(meta_names, status);
}

const char *tns_voxla_get_shuffle_status_string(int status)
{
	return TNS_VOXLA_NAME(shuffle_names, status);
}

const char *tns_voxla_get_repeat_status_string(int status)
{
	return TNS_VOXLA_NAME(repeat_names, status);
}

// Reads the number the handler points to, so a handler other than NULL must still be valid here.
static int _tns_voxla_handler_id(voxla_handler_h handler)
{
	return handler ? *handler : -1;
}

/* ---- Play ------------------------------------------------------------------------ */

static void _tns_voxla_clear_play_locked(void)
{
	// The caller holds param_lock.
	play_param.handler = NULL;
	free(play_param.user_id);
	free(play_param.access_token);
	free(play_param.action_uri);
	// Without this reset the next clear or set would free the same texts again.
	play_param.user_id = play_param.access_token = play_param.action_uri = NULL;
	play_param.time = 0;
	play_param.status = TNS_VOXLA_PLAY_REQUEST_NONE;
}

// Clears and refills the record under one hold of the lock, so no reader sees the texts of two
// requests mixed. The status is back at NONE afterwards; the caller sets the new one with
// tns_voxla_set_play_status.
void tns_voxla_set_play_param(voxla_handler_h handler, const char *user_id, const char *access_token,
			      const char *action_uri)
{
	g_mutex_lock(&param_lock);
	_tns_voxla_clear_play_locked();
	play_param.handler = handler;
	play_param.user_id = user_id ? strdup(user_id) : NULL;
	play_param.access_token = access_token ? strdup(access_token) : NULL;
	play_param.action_uri = action_uri ? strdup(action_uri) : NULL;
	play_param.time = time(NULL);
	g_mutex_unlock(&param_lock);
	// Comes after the unlock because the print function takes param_lock itself.
	tns_voxla_print_play_param();
}

void tns_voxla_clear_play_param(void)
{
	g_mutex_lock(&param_lock);
	_tns_voxla_clear_play_locked();
	g_mutex_unlock(&param_lock);
}

void tns_voxla_set_play_status(int status)
{
	g_mutex_lock(&param_lock);
	play_param.status = status;
	g_mutex_unlock(&param_lock);
	TNS_LOGI("play status [%d] %s", status, tns_voxla_get_play_status_string(status));
}

// Evaluates expr under the lock and returns from the enclosing function. For the texts the strdup
// is part of expr, so the copy is finished before another thread can free the original.
#define TNS_VOXLA_GET(type, expr)               \
	do {                                    \
		g_mutex_lock(&param_lock);      \
		type _v = (expr);               \
		g_mutex_unlock(&param_lock);    \
		return _v;                      \
	} while (0)

int tns_voxla_get_play_status(void)
{
	TNS_VOXLA_GET(int, play_param.status);
}

voxla_handler_h tns_voxla_get_play_param_handler(void)
{
	TNS_VOXLA_GET(voxla_handler_h, play_param.handler);
}

char *tns_voxla_get_play_param_user_id(void)
{
	TNS_VOXLA_GET(char *, play_param.user_id ? strdup(play_param.user_id) : NULL);
}

char *tns_voxla_get_play_param_uri(void)
{
	TNS_VOXLA_GET(char *, play_param.action_uri ? strdup(play_param.action_uri) : NULL);
}

/* ---- the simple records ----------------------------------------------------------- */

static void _tns_voxla_simple_set(tns_voxla_simple_param_s *p, voxla_handler_h handler)
{
	g_mutex_lock(&param_lock);
	// Picked up before memset wipes it; otherwise the old request's source would stay on the main
	// loop with its id lost.
	guint timer = p->timer;
	memset(p, 0, sizeof(*p));
	p->handler = handler;
	p->time = time(NULL);
	g_mutex_unlock(&param_lock);
	// Done outside the lock, since removing a source may run its destroy notify, which must be
	// free to use these records. 0 means no timer, as GLib source ids are greater than zero.
	if (timer)
		g_source_remove(timer);
}

// The id is read and zeroed under one lock, so if two clears meet, only the first gets it and the
// source is removed once.
static void _tns_voxla_simple_clear(tns_voxla_simple_param_s *p)
{
	g_mutex_lock(&param_lock);
	guint timer = p->timer;
	memset(p, 0, sizeof(*p));
	g_mutex_unlock(&param_lock);
	if (timer)
		g_source_remove(timer);
}

// Serves the int fields of the simple records and play_pending; field must be something that
// param_lock guards.
static void _tns_voxla_simple_put(int *field, int value)
{
	g_mutex_lock(&param_lock);
	*field = value;
	g_mutex_unlock(&param_lock);
}

// Stores the id and nothing more: an earlier id is overwritten while its source stays. Call it
// after the record is set, because setting the record removes whatever timer it finds there.
static void _tns_voxla_simple_timer(tns_voxla_simple_param_s *p, guint id)
{
	g_mutex_lock(&param_lock);
	p->timer = id;
	g_mutex_unlock(&param_lock);
}

void tns_voxla_set_meta_param(voxla_handler_h handler)
{
	_tns_voxla_simple_set(&meta_param, handler);
}

void tns_voxla_clear_meta_param(void)
{
	_tns_voxla_simple_clear(&meta_param);
}

voxla_handler_h tns_voxla_get_meta_param_handler(void)
{
	TNS_VOXLA_GET(voxla_handler_h, meta_param.handler);
}

void tns_voxla_set_meta_param_timer(guint id)
{
	_tns_voxla_simple_timer(&meta_param, id);
}

void tns_voxla_set_meta_param_status(int status)
{
	_tns_voxla_simple_put(&meta_param.status, status);
	TNS_LOGI("meta status [%d] %s", status, tns_voxla_get_meta_status_string(status));
}

int tns_voxla_get_meta_param_status(void)
{
	TNS_VOXLA_GET(int, meta_param.status);
}

void tns_voxla_set_shuffle_param(voxla_handler_h handler)
{
	_tns_voxla_simple_set(&shuffle_param, handler);
}

void tns_voxla_clear_shuffle_param(void)
{
	_tns_voxla_simple_clear(&shuffle_param);
}

voxla_handler_h tns_voxla_get_shuffle_param_handler(void)
{
	TNS_VOXLA_GET(voxla_handler_h, shuffle_param.handler);
}

// Any nonzero value is stored as 1, so 4 reads back as 1. The repeat mode further down is kept as
// given.
void tns_voxla_set_shuffle_param_mode(int on)
{
	_tns_voxla_simple_put(&shuffle_param.mode, on ? 1 : 0);
}

int tns_voxla_get_shuffle_param_mode(void)
{
	TNS_VOXLA_GET(int, shuffle_param.mode);
}

void tns_voxla_set_shuffle_param_timer(guint id)
{
	_tns_voxla_simple_timer(&shuffle_param, id);
}

void tns_voxla_set_shuffle_param_status(int status)
{
	_tns_voxla_simple_put(&shuffle_param.status, status);
	TNS_LOGI("shuffle status [%d] %s", status, tns_voxla_get_shuffle_status_string(status));
}

int tns_voxla_get_shuffle_param_status(void)
{
	TNS_VOXLA_GET(int, shuffle_param.status);
}

void tns_voxla_set_repeat_param(voxla_handler_h handler)
{
	_tns_voxla_simple_set(&repeat_param, handler);
}

void tns_voxla_clear_repeat_param(void)
{
	_tns_voxla_simple_clear(&repeat_param);
}

voxla_handler_h tns_voxla_get_repeat_param_handler(void)
{
	TNS_VOXLA_GET(voxla_handler_h, repeat_param.handler);
}

void tns_voxla_set_repeat_param_mode(int mode)
{
	_tns_voxla_simple_put(&repeat_param.mode, mode);
}

int tns_voxla_get_repeat_param_mode(void)
{
	TNS_VOXLA_GET(int, repeat_param.mode);
}

void tns_voxla_set_repeat_param_timer(guint id)
{
	_tns_voxla_simple_timer(&repeat_param, id);
}

void tns_voxla_set_repeat_param_status(int status)
{
	_tns_voxla_simple_put(&repeat_param.status, status);
	TNS_LOGI("repeat status [%d] %s", status, tns_voxla_get_repeat_status_string(status));
}

int tns_voxla_get_repeat_param_status(void)
{
	TNS_VOXLA_GET(int, repeat_param.status);
}

// Uses the simple record for its handler, time and timer; mode and status stay 0 for this kind.
void tns_voxla_set_pending_play_param(voxla_handler_h handler)
{
	_tns_voxla_simple_set(&pending_play_param, handler);
}

void tns_voxla_clear_pending_play_param(void)
{
	_tns_voxla_simple_clear(&pending_play_param);
}

voxla_handler_h tns_voxla_get_pending_play_param_handler(void)
{
	TNS_VOXLA_GET(voxla_handler_h, pending_play_param.handler);
}

void tns_voxla_set_pending_play_param_timer(guint id)
{
	_tns_voxla_simple_timer(&pending_play_param, id);
}

// Returns 0 when no timer is stored.
guint tns_voxla_get_pending_play_param_timer(void)
{
	TNS_VOXLA_GET(guint, pending_play_param.timer);
}

// Stands apart from the records: setting or clearing the play or the pending play record leaves
// this flag as it is.
void tns_voxla_set_play_pending(int flag)
{
	_tns_voxla_simple_put(&play_pending, flag);
	TNS_LOGI("play pending [%d]", flag);
}

void tns_voxla_clear_play_pending(void)
{
	_tns_voxla_simple_put(&play_pending, 0);
}

int tns_voxla_get_play_pending(void)
{
	TNS_VOXLA_GET(int, play_pending);
}

/* ---- printing (no secret and no user id in the log) --------------------------------- */

void tns_voxla_print_play_param(void)
{
	g_mutex_lock(&param_lock);
	// A shallow copy whose text pointers still belong to play_param, so the lock is held until the
	// last log call. The status name lookup takes no lock and can be called in between.
	tns_voxla_play_param_s p = play_param;
	if (!p.handler)
		TNS_LOGI("voxla play actionHandler = NULL");
	else
		TNS_LOGI("voxla play actionHandler = 0x%x, %d", (unsigned)(uintptr_t)p.handler,
			 _tns_voxla_handler_id(p.handler));
	TNS_LOGI("voxla play userId %s, accessToken %s, uri [%s], time [%ld], status %s",
		 p.user_id ? "set" : "none", p.access_token ? "set" : "none", p.action_uri ? p.action_uri : "",
		 (long)p.time, tns_voxla_get_play_status_string(p.status));
	g_mutex_unlock(&param_lock);
}

// The status text is passed in because looking it up needs a getter, and the getter would lock
// param_lock a second time.
static void _tns_voxla_print_simple(const char *what, const tns_voxla_simple_param_s *p, const char *status)
{
	g_mutex_lock(&param_lock);
	TNS_LOGI("voxla %s actionHandler = %d, time [%ld], mode [%d], timer [%u], status %s", what,
		 _tns_voxla_handler_id(p->handler), (long)p->time, p->mode, p->timer, status);
	g_mutex_unlock(&param_lock);
}

void tns_voxla_print_meta_param(void)
{
	_tns_voxla_print_simple("meta", &meta_param, tns_voxla_get_meta_status_string(tns_voxla_get_meta_param_status()));
}

void tns_voxla_print_shuffle_param(void)
{
	_tns_voxla_print_simple("shuffle", &shuffle_param,
				tns_voxla_get_shuffle_status_string(tns_voxla_get_shuffle_param_status()));
}

void tns_voxla_print_repeat_param(void)
{
	_tns_voxla_print_simple("repeat", &repeat_param,
				tns_voxla_get_repeat_status_string(tns_voxla_get_repeat_param_status()));
}

void tns_voxla_print_pending_play_param(void)
{
	// There are no status names for this kind, so the text is left empty.
	_tns_voxla_print_simple("pending play", &pending_play_param, "");
}
