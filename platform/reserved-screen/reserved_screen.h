/* The reserved-screen manager: a program asks to keep its screen as the
 * one the watch returns to (while it plays), and gives it back. Here the
 * holder is kept in state/reserved-screen.ini ([reserved] holder=<app id>)
 * and each call is appended to run/reserved-screen.jsonl as
 * {"from": <app id>, "call": "request"|"release"}. */
#ifndef TNHOST_RESERVED_SCREEN_H
#define TNHOST_RESERVED_SCREEN_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	RESERVED_SCREEN_ERROR_NONE = 0,
	RESERVED_SCREEN_ERROR_IO_ERROR = -5,
} reserved_screen_error_e;

int reserved_screen_request(void);
int reserved_screen_release(void);

#ifdef __cplusplus
}
#endif

#endif
