/* The service program's own facts for the other modules. */
#ifndef TUNELOX_CONNECT_SERVER_H
#define TUNELOX_CONNECT_SERVER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The application version read at start, "" when the platform gave none;
 * never NULL. Owned by the program. Main loop. */
const char *tcs_app_get_version(void);

#ifdef __cplusplus
}
#endif

#endif
