/* Audio output on the host: a WAV file per app, written at real-time pace. */
#include "audio_io.h"

#include "tnhost.h"

#include <dlog.h>

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

// Writes PCM to a WAV file and makes the caller wait as a sound device would. audio_out_create
// opens the file with an empty header, audio_out_prepare starts the clock, and each
// audio_out_write waits in _audio_out_pace, adds its bytes and rewrites the header. Two byte
// counts are kept apart: one for the file, one for the pace since the last prepare.
#define TAG "AUDIO_IO"
/* How far a write may run ahead of real time: the simulated device buffer. */
#define AUDIO_OUT_BUFFER_MS 50

struct audio_out_s {
	int fd;               /* -1 with TN_HOST_AUDIO=null */
	int rate;
	int channels;
	bool prepared;
	uint64_t data_bytes;  /* written to the file so far */
	uint64_t paced_bytes; /* written since prepare */
	struct timespec since;
};

// Asked after the arguments are checked but before the state is, so a scripted code wins over
// INVALID_STATE.
static int _audio_out_scripted(const char *call)
{
	int code = _tnhost_scripted_failure("audio", call);
	if (code != 0)
		dlog_print(DLOG_WARN, TAG, "%s: scripted failure %d", call, code);
	return code;
}

// Byte by byte, which gives WAV's little-endian order on any machine.
static void _audio_out_put32(uint8_t *p, uint32_t v)
{
	p[0] = v & 0xff;
	p[1] = (v >> 8) & 0xff;
	p[2] = (v >> 16) & 0xff;
	p[3] = (v >> 24) & 0xff;
}

static int _audio_out_write_header(audio_out_s *o)
{
	uint8_t h[44];
	// Capped so that 36 + data still fits 32 bits; 36 is the 44-byte header less its first 8
	// bytes.
	uint32_t data = o->data_bytes > 0xffffffffu - 36 ? 0xffffffffu - 36 : (uint32_t)o->data_bytes;
	memcpy(h, "RIFF", 4);
	_audio_out_put32(h + 4, 36 + data);
	memcpy(h + 8, "WAVEfmt ", 8);
	_audio_out_put32(h + 16, 16);
	h[20] = 1; /* PCM */
	h[21] = 0;
	h[22] = (uint8_t)o->channels;
	h[23] = 0;
	_audio_out_put32(h + 24, (uint32_t)o->rate);
	// Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
	_audio_out_put32(h + 28, (uint32_t)(o->rate * o->channels * 2));
	h[32] = (uint8_t)(o->channels * 2);
	h[33] = 0;
	h[34] = 16;
	h[35] = 0;
	memcpy(h + 36, "data", 4);
	_audio_out_put32(h + 40, data);
	return pwrite(o->fd, h, sizeof(h), 0) == (ssize_t)sizeof(h) ? 0 : -errno;
}

int audio_out_create(int sample_rate, audio_channel_e channel, audio_sample_type_e type,
		     sound_type_e sound_type, audio_out_h *output)
{
	(void)sound_type;
	if (!output || sample_rate < 8000 || sample_rate > 192000 ||
	    (channel != AUDIO_CHANNEL_MONO && channel != AUDIO_CHANNEL_STEREO))
		return AUDIO_IO_ERROR_INVALID_PARAMETER;
	if (type != AUDIO_SAMPLE_TYPE_S16_LE)
		return AUDIO_IO_ERROR_INVALID_PARAMETER;
	int f = _audio_out_scripted("audio_out_create");
	if (f)
		return f;
	audio_out_s *o = (audio_out_s *)calloc(1, sizeof(*o));
	if (!o)
		return AUDIO_IO_ERROR_OUT_OF_MEMORY;
	// calloc left 0, which is a valid descriptor; -1 marks that there is no file.
	o->fd = -1;
	o->rate = sample_rate;
	o->channels = channel == AUDIO_CHANNEL_STEREO ? 2 : 1;
	const char *mode = getenv("TN_HOST_AUDIO");
	if (!mode || strcmp(mode, "null") != 0) {
		const char *id = tnhost_app_id();
		char *dir = tnhost_path("run/audio");
		tnhost_mkdirs(dir, 0755);
		std::string path = std::string(dir) + "/" + (id ? id : "host") + ".wav";
		free(dir);
		o->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		if (o->fd < 0 || _audio_out_write_header(o) != 0) {
			dlog_print(DLOG_ERROR, TAG, "audio_out_create: %s: %s", path.c_str(), strerror(errno));
			if (o->fd >= 0)
				close(o->fd);
			free(o);
			return AUDIO_IO_ERROR_DEVICE_NOT_OPENED;
		}
	}
	*output = o;
	return AUDIO_IO_ERROR_NONE;
}

int audio_out_prepare(audio_out_h o)
{
	if (!o)
		return AUDIO_IO_ERROR_INVALID_PARAMETER;
	int f = _audio_out_scripted("audio_out_prepare");
	if (f)
		return f;
	if (o->prepared)
		return AUDIO_IO_ERROR_INVALID_STATE;
	o->prepared = true;
	// Only the pace starts again. data_bytes goes on, so a second prepare appends to the same
	// file.
	o->paced_bytes = 0;
	clock_gettime(CLOCK_MONOTONIC, &o->since);
	return AUDIO_IO_ERROR_NONE;
}

int audio_out_unprepare(audio_out_h o)
{
	if (!o)
		return AUDIO_IO_ERROR_INVALID_PARAMETER;
	int f = _audio_out_scripted("audio_out_unprepare");
	if (f)
		return f;
	if (!o->prepared)
		return AUDIO_IO_ERROR_INVALID_STATE;
	o->prepared = false;
	return AUDIO_IO_ERROR_NONE;
}

/* Sleeps until the bytes written since prepare are at most real time plus
 * the device buffer ahead. */
static void _audio_out_pace(audio_out_s *o)
{
	// Bytes per second, despite the name: 8000 Hz mono gives 16000. After 3200 bytes played_us is
	// 200000, so a write straight after sleeps about 150 ms.
	uint64_t per_ms = (uint64_t)o->rate * o->channels * 2;
	for (;;) {
		struct timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		// The nanosecond part may be negative: from 1.9 s to 2.1 s is 1000000 - 800000 = 200000.
		int64_t elapsed_us = (int64_t)(now.tv_sec - o->since.tv_sec) * 1000000 +
				     (now.tv_nsec - o->since.tv_nsec) / 1000;
		int64_t played_us = (int64_t)(o->paced_bytes * 1000000 / per_ms);
		int64_t ahead_us = played_us - elapsed_us;
		if (ahead_us <= AUDIO_OUT_BUFFER_MS * 1000)
			return;
		usleep((useconds_t)(ahead_us - AUDIO_OUT_BUFFER_MS * 1000));
	}
}

int audio_out_write(audio_out_h o, void *buffer, unsigned int length)
{
	// Whole frames only: 6 bytes suit mono, but not stereo with its 4-byte frames.
	if (!o || !buffer || length == 0 || length % (unsigned)(o->channels * 2) != 0)
		return AUDIO_IO_ERROR_INVALID_PARAMETER;
	int f = _audio_out_scripted("audio_out_write");
	if (f)
		return f;
	if (!o->prepared)
		return AUDIO_IO_ERROR_INVALID_STATE;
	// Waits for the lead of earlier writes; this buffer is counted at the end and delays the next
	// call.
	_audio_out_pace(o);
	if (o->fd >= 0) {
		const uint8_t *p = (const uint8_t *)buffer;
		size_t left = length;
		off_t at = (off_t)(44 + o->data_bytes);
		while (left > 0) {
			ssize_t n = pwrite(o->fd, p, left, at);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) {
				dlog_print(DLOG_ERROR, TAG, "audio_out_write: %s", strerror(errno));
				return AUDIO_IO_ERROR_INVALID_OPERATION;
			}
			p += n;
			at += n;
			left -= (size_t)n;
		}
		// Counted once the whole buffer is in, so after a failed write the next one starts at the
		// same offset.
		o->data_bytes += length;
		_audio_out_write_header(o);
	}
	o->paced_bytes += length;
	return (int)length;
}

// Also takes an output that is still prepared.
int audio_out_destroy(audio_out_h o)
{
	if (!o)
		return AUDIO_IO_ERROR_INVALID_PARAMETER;
	if (o->fd >= 0)
		close(o->fd);
	free(o);
	return AUDIO_IO_ERROR_NONE;
}
