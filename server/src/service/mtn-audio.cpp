/* The PCM sink: a short queue and one thread that plays it. */
#include "mtn-audio.h"

#include "../tn-server-log.h"

#include <stdlib.h>
#include <string.h>

/* After a device error the thread waits this long (or for a signal) before
 * the next attempt, so a failing device never makes it spin. */
#define MTN_AUDIO_RETRY_US (200 * 1000)

// Header and samples share one allocation, so one free releases both. prev is NULL at the head of
// the queue and next is NULL at its end.
struct mtn_audio_chunk_s {
	mtn_audio_chunk_s *next;
	mtn_audio_chunk_s *prev;
	int32_t channels;
	int32_t rate;
	int32_t frames;
	int16_t samples[];
};

// Runs on the sink thread only, so it needs no lock. The handle is forgotten even when the destroy
// call reports an error; the next open then creates a new one.
static void _mtn_audio_destroy_handle(mtn_audio_s *s)
{
	if (!s->output)
		return;
	int r = audio_out_destroy(s->output);
	if (r != AUDIO_IO_ERROR_NONE)
		TNS_LOGE("audio_out_destroy() .. [0x%x]", (unsigned)r);
	s->output = NULL;
	s->prepared = 0;
}

/* Sink thread, under the lock. */
static void _mtn_audio_release(mtn_audio_s *s)
{
	// The request is cleared before the checks, so it is spent even when nothing is prepared. The
	// handle stays, and an open in the same format only has to prepare it again.
	s->release = 0;
	if (!s->output || !s->prepared)
		return;
	int r = audio_out_unprepare(s->output);
	if (r == AUDIO_IO_ERROR_NONE)
		s->prepared = 0;
	else
		TNS_LOGE("audio_out_unprepare() .. [0x%x]", (unsigned)r);
}

/* Called with the lock held: puts a chunk back at the head. */
static void _mtn_audio_requeue(mtn_audio_s *s, mtn_audio_chunk_s *c)
{
	// The chunk was the oldest, so putting it at the head keeps the playing order. If the queue is
	// empty by now, tail has to move to this chunk's link, or the next push would overwrite head
	// and lose it.
	c->next = s->head;
	c->prev = NULL;
	if (s->head)
		s->head->prev = c;
	else
		s->tail = &c->next;
	s->head = c;
	s->buffered += c->frames;
}

static void _mtn_audio_free_queue(mtn_audio_s *s)
{
	mtn_audio_chunk_s *c = s->head;
	while (c) {
		mtn_audio_chunk_s *next = c->next;
		free(c);
		c = next;
	}
	s->head = NULL;
	s->tail = &s->head;
	s->buffered = 0;
}

/* Opens and prepares the output for the chunk's format: 0, or the error. */
static int _mtn_audio_open(mtn_audio_s *s, const mtn_audio_chunk_s *c)
{
	// An output has its format fixed when it is created, so a new rate or channel count needs a
	// new handle.
	if (!s->output || c->rate != s->rate || c->channels != s->channels) {
		_mtn_audio_destroy_handle(s);
		s->rate = c->rate;
		s->channels = c->channels;
		int r = audio_out_create(c->rate, c->channels == 2 ? AUDIO_CHANNEL_STEREO : AUDIO_CHANNEL_MONO,
					 AUDIO_SAMPLE_TYPE_S16_LE, SOUND_TYPE_MEDIA, &s->output);
		if (r != AUDIO_IO_ERROR_NONE) {
			s->output = NULL;
			return r;
		}
	}
	if (!s->prepared) {
		int r = audio_out_prepare(s->output);
		if (r != AUDIO_IO_ERROR_NONE)
			return r;
		s->prepared = 1;
	}
	return 0;
}

static gpointer mtn_audio_thread(gpointer data)
{
	mtn_audio_s *s = (mtn_audio_s *)data;
	bool backoff = false;
	for (;;) {
		g_mutex_lock(&s->lock);
		if (backoff && !s->quit) {
			g_cond_wait_until(&s->cond, &s->lock, g_get_monotonic_time() + MTN_AUDIO_RETRY_US);
			backoff = false;
		}
		if (s->release)
			_mtn_audio_release(s);
		if (s->paused && !s->quit) {
			_mtn_audio_release(s);
			g_cond_wait(&s->cond, &s->lock);
		}
		// Loops because a wake-up may come with nothing to play: from a release request, a pause
		// or a spurious wake.
		while ((!s->head || s->paused) && !s->quit) {
			if (s->paused || s->release)
				_mtn_audio_release(s);
			g_cond_wait(&s->cond, &s->lock);
		}
		if (s->quit) {
			g_mutex_unlock(&s->lock);
			break;
		}
		mtn_audio_chunk_s *c = s->head;
		s->head = c->next;
		if (s->head)
			s->head->prev = NULL;
		else
			s->tail = &s->head;
		s->buffered -= c->frames;
		// The device calls below may block, so they run without the lock; push and pause can go on
		// meanwhile.
		g_mutex_unlock(&s->lock);

		int r = _mtn_audio_open(s, c);
		if (r != 0) {
			TNS_LOGE("audio out open failed ch[%d] rate[%d] [0x%x]", c->channels, c->rate, (unsigned)r);
			g_mutex_lock(&s->lock);
			_mtn_audio_requeue(s, c);
			g_mutex_unlock(&s->lock);
			backoff = true;
			continue;
		}
		/* The whole chunk: frames x channels x 2 bytes, as delivered. */
		unsigned len = (unsigned)c->frames * (unsigned)c->channels * 2u;
		r = audio_out_write(s->output, c->samples, len);
		if (r < 0) {
			TNS_LOGE("audio_out_write() .. [0x%x]", (unsigned)r);
			// The next pass opens a new handle and writes the whole chunk again from its first
			// sample.
			_mtn_audio_destroy_handle(s);
			g_mutex_lock(&s->lock);
			_mtn_audio_requeue(s, c);
			g_mutex_unlock(&s->lock);
			backoff = true;
			continue;
		}
		free(c);
	}
	_mtn_audio_destroy_handle(s);
	return NULL;
}

int mtn_audio_init(mtn_audio_s *s)
{
	if (!s)
		return -1;
	memset(s, 0, sizeof(*s));
	// tail points into the record itself, so the record must not be moved or copied while it is in
	// use.
	s->tail = &s->head;
	g_mutex_init(&s->lock);
	g_cond_init(&s->cond);
	s->thread = g_thread_try_new("MTN_AUDIO", mtn_audio_thread, s, NULL);
	if (!s->thread) {
		TNS_LOGE("audio thread not started");
		g_cond_clear(&s->cond);
		g_mutex_clear(&s->lock);
		return -1;
	}
	return 0;
}

// A write in progress finishes first, since the join waits for the thread. With thread set to
// NULL, calls made afterwards return early.
void mtn_audio_deinit(mtn_audio_s *s)
{
	if (!s || !s->thread)
		return;
	g_mutex_lock(&s->lock);
	s->quit = 1;
	g_cond_signal(&s->cond);
	g_mutex_unlock(&s->lock);
	g_thread_join(s->thread);
	s->thread = NULL;
	_mtn_audio_free_queue(s);
	g_cond_clear(&s->cond);
	g_mutex_clear(&s->lock);
}

int32_t mtn_audio_push_sample(mtn_audio_s *s, int rate, int channels, const int16_t *samples, int32_t frames)
{
	if (!s || !s->thread || !samples || rate <= 0 || channels <= 0 || frames < 0) {
		TNS_LOGE("INVALID PARAM RETURN");
		return 0;
	}
	if (frames == 0)
		return 0;
	g_mutex_lock(&s->lock);
	// The limit is tested before the new chunk is added, and a chunk is taken whole or not at all.
	// At 48000 Hz it is 4800 frames: with 4800 queued a push of 1024 is still taken, giving 5824,
	// and the next one returns 0.
	if (s->buffered > rate / 10) {
		g_mutex_unlock(&s->lock);
		return 0;
	}
	size_t bytes = (size_t)frames * (size_t)channels * 2;
	mtn_audio_chunk_s *c = (mtn_audio_chunk_s *)malloc(sizeof(*c) + bytes);
	if (!c) {
		g_mutex_unlock(&s->lock);
		TNS_LOGE("no memory for [%d] frames", frames);
		return 0;
	}
	c->next = NULL;
	// tail points at the last chunk's next member, so stepping back by that member's offset gives
	// the chunk itself.
	c->prev = s->tail == &s->head ? NULL : (mtn_audio_chunk_s *)((char *)s->tail - offsetof(mtn_audio_chunk_s, next));
	c->channels = channels;
	c->rate = rate;
	c->frames = frames;
	memcpy(c->samples, samples, bytes);
	*s->tail = c;
	s->tail = &c->next;
	s->buffered += frames;
	if (!s->paused)
		g_cond_signal(&s->cond);
	g_mutex_unlock(&s->lock);
	return frames;
}

int32_t mtn_audio_get_buffered_samples(mtn_audio_s *s)
{
	if (!s || !s->thread) {
		TNS_LOGE("INVALID PARAM RETURN");
		return 0;
	}
	g_mutex_lock(&s->lock);
	int32_t n = s->buffered;
	g_mutex_unlock(&s->lock);
	return n;
}

void mtn_audio_pause(mtn_audio_s *s, int paused)
{
	if (!s || !s->thread) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	g_mutex_lock(&s->lock);
	if (s->paused == (paused ? 1 : 0)) {
		g_mutex_unlock(&s->lock);
		TNS_LOGI("already paused [%d]", paused);
		return;
	}
	s->paused = paused ? 1 : 0;
	g_cond_signal(&s->cond);
	g_mutex_unlock(&s->lock);
}

void mtn_audio_unprepare(mtn_audio_s *s)
{
	if (!s || !s->thread) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	TNS_LOGI("release audio output");
	g_mutex_lock(&s->lock);
	s->paused = 1;
	s->release = 1;
	/* The wake-up only lets the thread release the device; paused keeps it
	 * from playing. */
	g_cond_signal(&s->cond);
	g_mutex_unlock(&s->lock);
}

// A chunk that the thread has already taken is no longer in the queue, so it is not dropped here.
void mtn_audio_flush(mtn_audio_s *s)
{
	if (!s || !s->thread) {
		TNS_LOGE("INVALID PARAM RETURN");
		return;
	}
	g_mutex_lock(&s->lock);
	_mtn_audio_free_queue(s);
	g_mutex_unlock(&s->lock);
}
