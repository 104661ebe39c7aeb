/* The result of a voice action: one JSON text that goes back to the
 * assistant through libvoxla. Any thread: the answer itself is sent from
 * the main loop. */
#ifndef TNS_VOXLA_RESULT_H
#define TNS_VOXLA_RESULT_H

#include <voxla_types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TNS_VOXLA_RESULT_SUCCESS 1000
#define TNS_VOXLA_TEXT_MAX 256

/* What a successful answer tells of the current track; texts zero-ended. */
typedef struct {
	char title[TNS_VOXLA_TEXT_MAX];
	char artist[TNS_VOXLA_TEXT_MAX];
	char album[TNS_VOXLA_TEXT_MAX];
	char image[TNS_VOXLA_TEXT_MAX]; /* the image id */
	int duration;                   /* ms */
} tns_voxla_track_s;

typedef void (*tns_voxla_clear_func)(void);

/* The engine's error as a result code: 0 -> 1000, 9 and 1004 -> 4, 10 -> 7,
 * 13 and 14 -> 2, any other -> -1. */
int tns_voxla_get_result_code(int engine_error);

/* The result JSON for code (a fresh text, g_free). track may be NULL;
 * image_url is the standalone album-art address or NULL (the image id is
 * used as it is). */
char *tns_voxla_build_result_json(int code, const tns_voxla_track_s *track, unsigned position_ms,
				  const char *image_url);

/* Answers handler (none: only logged) with the result, calls clear, ends
 * the current action and lets the next queued request start. */
void tns_voxla_send_result_json(voxla_handler_h handler, int code, const tns_voxla_track_s *track,
				unsigned position_ms, tns_voxla_clear_func clear);

#ifdef __cplusplus
}
#endif

#endif
