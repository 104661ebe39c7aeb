/* The PCM sink: queues the engine's 16-bit PCM and plays it on the audio
 * output from a thread of its own, so the engine thread never blocks on the
 * device. At most about 100 ms (a tenth of the sample rate in frames) is
 * queued; the device is released whenever the sink is paused.
 *
 * The record lives in the engine manager; its fields are the sink's own.
 * init and deinit run on the engine thread (or a test); push and the
 * buffered count on the engine thread; pause, flush and unprepare on any
 * thread. Only the sink thread touches the audio device. */
#ifndef MTN_AUDIO_H
#define MTN_AUDIO_H

#include <audio_io.h>
#include <glib.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mtn_audio_chunk_s mtn_audio_chunk_s;

typedef struct {
	mtn_audio_chunk_s *head;
	mtn_audio_chunk_s **tail;   /* the last chunk's next link, or &head */
	int32_t buffered;           /* frames queued */
	GMutex lock;                /* guards the queue, buffered and the flags */
	GCond cond;
	GThread *thread;
	char paused;
	char quit;
	char release;               /* unprepare asked: the thread releases the device */
	/* device state, sink thread only */
	audio_out_h output;
	char prepared;
	int rate;
	int channels;
} mtn_audio_s;

/* Zeroes the record and starts the sink thread. 0, or -1 when the thread
 * could not start. */
int mtn_audio_init(mtn_audio_s *sink);
/* Ends the thread without playing what is queued, frees the queue. */
void mtn_audio_deinit(mtn_audio_s *sink);
/* Copies frames (interleaved, channels per frame) into the queue: the
 * frames taken, 0 when more than rate/10 frames are queued already or for
 * bad arguments. */
int32_t mtn_audio_push_sample(mtn_audio_s *sink, int rate, int channels, const int16_t *samples, int32_t frames);
/* Frames queued; 0 without a sink. */
int32_t mtn_audio_get_buffered_samples(mtn_audio_s *sink);
/* 1 pauses (the device is released), 0 resumes. */
void mtn_audio_pause(mtn_audio_s *sink, int paused);
/* Pauses without waking the thread for playing, and has the device
 * released before the next write. */
void mtn_audio_unprepare(mtn_audio_s *sink);
/* Drops everything queued. */
void mtn_audio_flush(mtn_audio_s *sink);

#ifdef __cplusplus
}
#endif

#endif
