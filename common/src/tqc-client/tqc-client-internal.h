/* Shared between the client's source files; not exported. */
#ifndef TQC_CLIENT_INTERNAL_H
#define TQC_CLIENT_INTERNAL_H

#include <stdbool.h>
#include <stdint.h>

#include <bundle.h>

/* The one send path of every request. Takes the bundle in every case:
 * freed after sending or failing, or kept in the queue.
 * 0 sent; 5 queued; -1 no bundle; else the message-port error. */
int _tqc_client_send_message_to_server(const char *msg_id, bundle *b);

/* Launches the service when it does not run. */
void _tn_client_check_server_app(void);

/* The local port's message handler (tqc-client-event.cpp). */
void _tqc_client_server_event_message_port_cb(int local_port_id, const char *remote_app_id,
					      const char *remote_port, bool trusted, bundle *message,
					      void *user_data);

/* Publishes, in the place of a service that ended without its own stop (a
 * crash, a kill), what that stop leaves published: nothing playing, the
 * player inactive, the state none, the playing position held where it was,
 * no download going on (tqc-client-state.cpp). */
void _tqc_client_publish_service_end(void);

/* Hands this program's callbacks the server event id with value 0, as if
 * the service had sent it (tqc-client-event.cpp). */
void _tqc_client_deliver_event(int32_t event);

/* Preference helpers (tqc-client-state.cpp): 0, or the preference error
 * (logged). */
int _tqc_client_pref_get_int(const char *key, int *value);
int _tqc_client_pref_get_string(const char *key, char **value);

#endif
