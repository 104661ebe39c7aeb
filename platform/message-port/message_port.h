/* Message port: one-way bundle messages between programs. A local port is
 * registered by name and receives on the main loop, in arrival order; a
 * sender names the remote program's app id and port. The receiver learns
 * the sender's app id from the layer (peer credentials), never from the
 * message. A trusted port takes messages only from the same package. */
#ifndef MESSAGE_PORT_H
#define MESSAGE_PORT_H

#include <bundle.h>
#include <stdbool.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	MESSAGE_PORT_ERROR_NONE = TIZEN_ERROR_NONE,
	MESSAGE_PORT_ERROR_IO_ERROR = TIZEN_ERROR_IO_ERROR,
	MESSAGE_PORT_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	MESSAGE_PORT_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	MESSAGE_PORT_ERROR_PORT_NOT_FOUND = TIZEN_ERROR_MESSAGE_PORT | 0x01,
	MESSAGE_PORT_ERROR_CERTIFICATE_NOT_MATCH = TIZEN_ERROR_MESSAGE_PORT | 0x02,
	MESSAGE_PORT_ERROR_MAX_EXCEEDED = TIZEN_ERROR_MESSAGE_PORT | 0x03,
	MESSAGE_PORT_ERROR_RESOURCE_UNAVAILABLE = TIZEN_ERROR_MESSAGE_PORT | 0x04,
} message_port_error_e;

/* Called on the main loop. remote_port is NULL unless the sender named its
 * local port. The message is freed by the layer after the call. */
typedef void (*message_port_message_cb)(int local_port_id, const char *remote_app_id,
					const char *remote_port, bool trusted_remote_port,
					bundle *message, void *user_data);

/* The port id (> 0) or a negative error. Registering a name again gives the
 * same id with the new callback. Main thread only. */
int message_port_register_local_port(const char *local_port, message_port_message_cb callback, void *user_data);
int message_port_register_trusted_local_port(const char *trusted_local_port, message_port_message_cb callback,
					     void *user_data);
/* PORT_NOT_FOUND for an unknown id. Main thread only. */
int message_port_unregister_local_port(int local_port_id);
int message_port_unregister_trusted_local_port(int trusted_local_port_id);

/* *exist is true when the remote port accepts a connection. For a trusted
 * port of another package: CERTIFICATE_NOT_MATCH. */
int message_port_check_remote_port(const char *remote_app_id, const char *remote_port, bool *exist);
int message_port_check_trusted_remote_port(const char *remote_app_id, const char *remote_port, bool *exist);

/* Sends a copy of message; the caller keeps and frees it. Never waits for
 * the receiver: a message its socket has no room for waits in this
 * process, in order, until the receiver reads, and so do messages to a
 * receiver whose queue of connections is full, while the connection is
 * tried again for up to 5 s. PORT_NOT_FOUND when nobody listens;
 * MAX_EXCEEDED for a message over the size limit; RESOURCE_UNAVAILABLE
 * (the message dropped; the first of a run logged, then counts) while
 * 1 MiB already waits for a receiver that does not read. Any thread. */
int message_port_send_message(const char *remote_app_id, const char *remote_port, bundle *message);
int message_port_send_trusted_message(const char *remote_app_id, const char *remote_port, bundle *message);
/* As above, naming one of this program's local ports as the reply port. */
int message_port_send_message_with_local_port(const char *remote_app_id, const char *remote_port,
					      bundle *message, int local_port_id);
int message_port_send_trusted_message_with_local_port(const char *remote_app_id, const char *remote_port,
						      bundle *message, int local_port_id);

/* Called on the main loop when a watched remote port has gone away: its
 * program unregistered it or ended (a crash or a kill included). */
typedef void (*message_port_registration_event_cb)(const char *remote_app_id, const char *remote_port,
						    bool trusted_remote_port, void *user_data);

/* Watches remote_port of remote_app_id until the watch is removed: the
 * callback runs each time the port goes away, by its program's unregister
 * or end (a crash or a kill included), after the port was up: found at
 * this call, at a later send to it or check of it from the main thread, or
 * registered while the watch exists. A port registered again before the
 * watch saw it go has not gone away for the watch. The watch's id (> 0) in
 * *watcher_id. INVALID_PARAMETER for a missing argument;
 * CERTIFICATE_NOT_MATCH for a trusted port of another package. Main thread
 * only. */
int message_port_add_unregistered_cb(const char *remote_app_id, const char *remote_port, bool trusted_remote_port,
				     message_port_registration_event_cb registration_event_cb, void *user_data,
				     int *watcher_id);
/* Ends a watch; INVALID_PARAMETER for an unknown id. Safe inside the
 * watch's own callback. Main thread only. */
int message_port_remove_registration_event_cb(int watcher_id);

#ifdef __cplusplus
}
#endif

#endif
