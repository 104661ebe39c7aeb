/* The message-port message as it travels: a MessagePack map
 * {"from_app": str, "from_port": str or nil, "trusted": bool, "bundle": map}. */
#ifndef MESSAGE_PORT_INTERNAL_H
#define MESSAGE_PORT_INTERNAL_H

#include <bundle.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

struct mp_message {
	std::string from_app;
	std::string from_port; /* empty when nil */
	bool has_from_port;
	bool trusted;
	bundle *message; /* owned by the caller after a successful decode */
};

/* The payload for a message (without the frame). */
std::string _mp_message_encode(const char *from_app, const char *from_port, bool trusted, bundle *message);

/* 0 with *out filled, or -EBADMSG with *why set. */
int _mp_message_decode(const uint8_t *payload, size_t len, mp_message *out, const char **why);

#endif
