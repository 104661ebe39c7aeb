/*
 * Keeps numbered signals in a hash table, each with its own list of listeners, and calls those
 * listeners when the signal is emitted. The table is made with the first signal and destroyed with
 * the last, so the other functions look the id up first and treat a missing table like an unknown
 * id. An emit walks a copy of the list but checks the live table before each call, which lets a
 * listener detach others, or delete the signal, while the emit is still running.
 */
#include "tn-signal.h"

#include "tn-server-log.h"

#include <glib.h>

typedef struct {
	tn_signal_cb callback;
	void *user_data;
} tn_signal_listener_s;

typedef struct {
	unsigned int id;
	GList *listeners; /* tn_signal_listener_s, in the order of addition */
} tn_signal_s;

static GHashTable *signal_table;
/* Only grows, so an id once deleted never names a later signal. */
static unsigned int signal_last_id;

static void _tn_signal_free(gpointer data)
{
	// The table calls this for a removed entry, so removing an id also frees its listeners. Their
	// user_data stays with whoever added them.
	tn_signal_s *signal = (tn_signal_s *)data;
	g_list_free_full(signal->listeners, g_free);
	g_free(signal);
}

static tn_signal_s *_tn_signal_lookup(unsigned int id)
{
	if (id == 0 || !signal_table) {
		TNS_LOGE("no signal [%u] (table %p)", id, (void *)signal_table);
		return NULL;
	}
	tn_signal_s *signal = (tn_signal_s *)g_hash_table_lookup(signal_table, GUINT_TO_POINTER(id));
	if (!signal)
		TNS_LOGE("no signal [%u]", id);
	return signal;
}

unsigned int tn_signal_new(void)
{
	if (!signal_table)
		signal_table = g_hash_table_new_full(g_direct_hash, g_direct_equal, NULL, _tn_signal_free);
	tn_signal_s *signal = g_new0(tn_signal_s, 1);
	signal->id = ++signal_last_id;
	g_hash_table_insert(signal_table, GUINT_TO_POINTER(signal->id), signal);
	return signal->id;
}

void tn_signal_del(unsigned int id)
{
	if (!_tn_signal_lookup(id))
		return;
	g_hash_table_remove(signal_table, GUINT_TO_POINTER(id));
	// Only the table goes; the id counter stays. After signal 3, the last one, is deleted, the
	// next signal gets a new table and id 4.
	if (g_hash_table_size(signal_table) == 0) {
		g_hash_table_destroy(signal_table);
		signal_table = NULL;
	}
}

int tn_signal_add_listener(unsigned int id, tn_signal_cb callback, void *user_data)
{
	tn_signal_s *signal = _tn_signal_lookup(id);
	if (!signal || !callback)
		return -1;
	// Only the callback is compared, so the same function with other user_data is refused too.
	for (GList *l = signal->listeners; l; l = l->next) {
		if (((tn_signal_listener_s *)l->data)->callback == callback) {
			TNS_LOGE("alread appended [%u]", id);
			return -1;
		}
	}
	tn_signal_listener_s *listener = g_new0(tn_signal_listener_s, 1);
	listener->callback = callback;
	listener->user_data = user_data;
	signal->listeners = g_list_append(signal->listeners, listener);
	return 0;
}

int tn_signal_remove_listener(unsigned int id, tn_signal_cb callback)
{
	/* A signal its owner deleted took its listeners with it: a listener
	 * whose module stops after that owner has nothing left to remove. */
	if (id != 0 && id <= signal_last_id &&
	    !(signal_table && g_hash_table_contains(signal_table, GUINT_TO_POINTER(id))))
		return -1;
	// Reached for id 0, a live id or an id not yet given out. With a last id of 3, a deleted 2 has
	// already returned -1 without a log line, while 7 is logged here.
	tn_signal_s *signal = _tn_signal_lookup(id);
	if (!signal)
		return -1;
	for (GList *l = signal->listeners; l; l = l->next) {
		if (((tn_signal_listener_s *)l->data)->callback == callback) {
			g_free(l->data);
			signal->listeners = g_list_delete_link(signal->listeners, l);
			break;
		}
	}
	return 0;
}

int tn_signal_remove_all_listener(unsigned int id)
{
	tn_signal_s *signal = _tn_signal_lookup(id);
	if (!signal)
		return -1;
	g_list_free_full(signal->listeners, g_free);
	signal->listeners = NULL;
	return 0;
}

int tn_signal_emit(unsigned int id, void *value)
{
	tn_signal_s *signal = _tn_signal_lookup(id);
	if (!signal)
		return -1;
	/* A listener may remove listeners or delete the signal: walk a copy
	 * and call only the listeners that are still attached. */
	GList *copy = g_list_copy(signal->listeners);
	for (GList *l = copy; l; l = l->next) {
		// Looked up again on each turn, since the previous callback may have deleted the signal or
		// the whole table. The copied pointer may be freed by then, so it is only compared until
		// the live list confirms it.
		tn_signal_s *now = signal_table ? (tn_signal_s *)g_hash_table_lookup(signal_table, GUINT_TO_POINTER(id)) : NULL;
		if (!now || !g_list_find(now->listeners, l->data))
			continue;
		tn_signal_listener_s *listener = (tn_signal_listener_s *)l->data;
		listener->callback(listener->user_data, value);
	}
	g_list_free(copy);
	return 0;
}
