/* In-process signals: a module creates a signal, others attach listeners,
 * and an emit calls every listener at once, in the order they were added.
 *
 * Main loop only: the registry has no lock. Listeners run on the emitting
 * thread, inside tn_signal_emit. */
#ifndef TN_SIGNAL_H
#define TN_SIGNAL_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*tn_signal_cb)(void *user_data, void *value);

/* A new signal id (> 0); ids grow and are never reused. 0 when out of
 * memory. */
unsigned int tn_signal_new(void);

/* Removes the signal and its listeners. The last signal takes the table
 * with it. An unknown id is logged and ignored. */
void tn_signal_del(unsigned int id);

/* 0; -1 for id 0, an unknown id, a callback that already listens to this
 * signal, or no memory. */
int tn_signal_add_listener(unsigned int id, tn_signal_cb callback, void *user_data);

/* 0, also when the callback does not listen; -1 for id 0 or an unknown id. */
int tn_signal_remove_listener(unsigned int id, tn_signal_cb callback);

/* Drops every listener, keeps the signal. 0, or -1 as above. */
int tn_signal_remove_all_listener(unsigned int id);

/* Calls each listener with (its user data, value). 0, or -1 as above. */
int tn_signal_emit(unsigned int id, void *value);

#ifdef __cplusplus
}
#endif

#endif
