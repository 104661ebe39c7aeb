/* The host side of the phone's message channels (companion request and
 * accessory protocol): what hostctl and tests use to answer, and what the
 * control socket hands to the layer. */
#ifndef TNHOST_PHONE_H
#define TNHOST_PHONE_H

#include <stddef.h>

#include <string>

/* Sends a companion-request answer (answer id and text) to the running
 * program app_id. 0; -ESRCH when it does not run; -EINVAL for an empty
 * argument; another -errno. */
int tnhost_companion_answer_send(const char *app_id, const char *answer_id, const char *text);

/* Sends len bytes to the accessory services named service of the running
 * program app_id. Same results. */
int tnhost_accessory_data_send(const char *app_id, const char *service, const void *data, size_t len);

/* The address of the first bonded, connected device of state/bt.ini, or
 * "" (the phone the channels reach). */
std::string _tnhost_connected_phone(void);

/* Control-socket deliveries (main loop). */
void _tnhost_companion_deliver(const std::string &answer_id, const std::string &text);
void _tnhost_accessory_deliver(const std::string &service, const std::string &data);

#endif
