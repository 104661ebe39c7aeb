/* Audio output: 16-bit PCM played through a handle that is created for one
 * format, prepared (the device is held), written to and unprepared (the
 * device is released).
 *
 * On the host the output is run/audio/<app id>.wav (a process without app
 * id writes run/audio/host.wav): each create starts the file anew with a
 * WAV header for its format, and every write appends its bytes and brings
 * the header's sizes up to date. A write blocks as a device buffer would:
 * a prepared output takes bytes no faster than real time plus about 50 ms
 * of buffer. With TN_HOST_AUDIO=null the bytes are discarded (the pace is
 * kept). state/audio.ini `fail.<call>=<code>` makes a call return the code
 * (read at each call) so device errors can be simulated.
 *
 * A handle is used by one thread at a time; nothing calls back. Results are
 * the audio_io_error_e codes; audio_out_write returns the bytes written. */
#ifndef AUDIO_IO_H
#define AUDIO_IO_H

#include <sound_manager.h>
#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TIZEN_ERROR_AUDIO_IO (-0x01900000)

typedef enum {
	AUDIO_IO_ERROR_NONE = TIZEN_ERROR_NONE,
	AUDIO_IO_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	AUDIO_IO_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	AUDIO_IO_ERROR_INVALID_OPERATION = TIZEN_ERROR_NOT_PERMITTED,
	AUDIO_IO_ERROR_DEVICE_NOT_OPENED = TIZEN_ERROR_AUDIO_IO | 0x01,
	AUDIO_IO_ERROR_DEVICE_NOT_CLOSED = TIZEN_ERROR_AUDIO_IO | 0x02,
	AUDIO_IO_ERROR_INVALID_BUFFER = TIZEN_ERROR_AUDIO_IO | 0x03,
	AUDIO_IO_ERROR_INVALID_STATE = TIZEN_ERROR_AUDIO_IO | 0x07,
} audio_io_error_e;

typedef enum {
	AUDIO_CHANNEL_MONO = 0x80,
	AUDIO_CHANNEL_STEREO = 0x81,
} audio_channel_e;

typedef enum {
	AUDIO_SAMPLE_TYPE_U8 = 0x70,
	AUDIO_SAMPLE_TYPE_S16_LE = 0x71,
} audio_sample_type_e;

typedef struct audio_out_s *audio_out_h;

/* Rates 8000-192000 Hz; only S16_LE is supported on the host. The file is
 * created (truncated) here. *output is freed by audio_out_destroy. */
int audio_out_create(int sample_rate, audio_channel_e channel, audio_sample_type_e type,
		     sound_type_e sound_type, audio_out_h *output);
/* Holds the device; the real-time pace starts here. */
int audio_out_prepare(audio_out_h output);
/* Releases the device; writes are refused (INVALID_STATE) until prepared. */
int audio_out_unprepare(audio_out_h output);
/* Bytes written (length, a whole number of frames), or an error. Blocks
 * until the device buffer has room. */
int audio_out_write(audio_out_h output, void *buffer, unsigned int length);
/* Closes the file; NULL is INVALID_PARAMETER. */
int audio_out_destroy(audio_out_h output);

#ifdef __cplusplus
}
#endif

#endif
