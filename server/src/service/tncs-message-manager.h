/* The service's end of the message port: the request port, the registered
 * clients (kept in TQC/clientList across restarts), the dispatch of every
 * request by its msgId, and server events to one client or to all.
 *
 * Requests are dispatched on the main loop. The send functions may be
 * called from any thread; they never call back into the caller. */
#ifndef TNCS_MESSAGE_MANAGER_H
#define TNCS_MESSAGE_MANAGER_H

#include <bundle.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The argument of event 1012: an error code and its text. */
typedef struct {
	int code;
	const char *text;
} tncs_msg_mgr_error_s;

/* Loads the client list (keeping the clients whose port exists, at most
 * the bound of clients) and registers the request port. 0, or -1 when the
 * port cannot be registered. Main loop. */
int tncs_msg_mgr_init(void);

/* Unregisters the port, launches the main program with launch_view "Exit"
 * when clients are registered and it runs, saves a change the main loop has
 * not saved yet and frees the list (the saved list stays). Main loop. */
void tncs_msg_mgr_deinit(void);

/* Builds and sends one server event: app_id NULL sends to every registered
 * client whose port exists, else to that application's ports only. arg by
 * event: 1012 a tncs_msg_mgr_error_s *; 1010, 1011 the image id text; 1020
 * the uri text or NULL; 1018, 1025 a bundle * whose keys travel too; any
 * other the value word. The caller keeps what arg points to.
 * -1 when no client is registered or the event cannot be built; else the
 * result of the last port check or send (0 sent). */
int tncs_msg_mgr_send_event(const char *app_id, int event_id, intptr_t arg);
int tncs_msg_mgr_broadcast_event(int event_id, intptr_t arg);

/* Sends a bundle the caller built (list replies) to every client; the
 * caller keeps it. -1 for NULL or no client. */
int tncs_msg_mgr_broadcast_message(bundle *b);

/* Subscribed clients whose port exists now. */
int tncs_msg_mgr_get_client_count(void);

#ifdef __cplusplus
}
#endif

#endif
