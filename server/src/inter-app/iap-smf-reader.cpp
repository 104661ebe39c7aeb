/*
 * Cuts the incoming byte stream into frames on its own thread and delivers them on the main loop.
 * The thread pulls chunks from the streaming layer, splits off a frame at an end byte, posts a
 * call to the main loop and waits until that call has unpacked the frame and run a callback. One
 * lock guards the buffers and flags, and a generation number ties each posted call to the start it
 * belongs to.
 */
#include "iap-smf-reader.h"

#include "iap-log.h"
#include "iap-message-streaming.h"
#include "iap-smf-packer.h"

#include <Ecore.h>

#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

/* The gathered bytes, the frame handed to the main loop, and the
 * hand-over flags, under reader_lock. */
static std::mutex reader_lock;
static std::condition_variable reader_cond;
static std::vector<uint8_t> reader_gathered;
/* Bytes of reader_gathered already searched for an end byte. */
static size_t reader_scanned;
static std::vector<uint8_t> reader_frame;
// True from the hand-over until the main loop has finished with the frame; the thread gathers
// nothing meanwhile, so reader_frame is not overwritten.
static bool reader_frame_pending;
static bool reader_wake;
static bool reader_stop;
/* Tells a hand-over posted before a stop from the ones of a later start. */
static unsigned reader_generation;
static std::thread reader_thread;

/* Main loop only. */
static iap_smf_reader_data_cb reader_on_data;
static iap_smf_reader_ack_cb reader_on_ack;

void iap_smf_reader_set_callbacks(iap_smf_reader_data_cb on_data, iap_smf_reader_ack_cb on_ack)
{
	reader_on_data = on_data;
	reader_on_ack = on_ack;
}

// The flag outlives the notification: a wake that comes while the thread waits for a delivery is
// still seen at its next wait for data.
static void _iap_smf_reader_wake(void *)
{
	std::lock_guard<std::mutex> lock(reader_lock);
	reader_wake = true;
	reader_cond.notify_all();
}

/* Under reader_lock: moves queued chunks into the gathered bytes until a
 * frame is complete. True with the frame in reader_frame. */
static bool _iap_smf_reader_gather(void)
{
	for (;;) {
		// Resumes where the last search ended, so a long frame arriving in many chunks is not
		// searched from the start each time. The packer escapes 0x7C in the payload, so a raw one
		// marks the frame's end.
		size_t end = reader_scanned;
		while (end < reader_gathered.size() && reader_gathered[end] != IAP_SMF_END)
			end++;
		if (end < reader_gathered.size()) {
			// With ten bytes gathered and the end byte at index 6, seven bytes become the frame
			// and three stay as the start of the next.
			reader_frame.assign(reader_gathered.begin(), reader_gathered.begin() + (long)end + 1);
			reader_gathered.erase(reader_gathered.begin(), reader_gathered.begin() + (long)end + 1);
			reader_scanned = 0;
			return true;
		}
		reader_scanned = reader_gathered.size();
		// Checked before each further chunk is read, so the buffer exceeds the limit by one chunk
		// at most.
		if (reader_gathered.size() > IAP_SMF_READER_MAX_FRAME) {
			IAP_LOGE("frame longer than %d bytes: %zu bytes dropped", IAP_SMF_READER_MAX_FRAME,
				 reader_gathered.size());
			reader_gathered.clear();
			reader_gathered.shrink_to_fit();
			reader_scanned = 0;
		}
		uint8_t *chunk = NULL;
		size_t size = 0;
		if (iap_streaming_read_data(&chunk, &size) != 0)
			return false;
		reader_gathered.insert(reader_gathered.end(), chunk, chunk + size);
		free(chunk);
	}
}

static void __iap_smf_reader_read_and_notify(void *data)
{
	unsigned generation = (unsigned)(uintptr_t)data;
	std::vector<uint8_t> frame;
	{
		std::lock_guard<std::mutex> lock(reader_lock);
		// Swapping the frame out lets the callbacks run without reader_lock, so they may stop or
		// clear the reader. After a stop the generation differs and the frame stays empty.
		if (generation == reader_generation && reader_frame_pending)
			frame.swap(reader_frame);
	}
	if (frame.empty()) {
		IAP_LOGE("buf_size is 0, read_buffer = %p", (void *)frame.data());
	} else {
		// Unescaping never lengthens the data, so the frame's own size is enough room.
		uint8_t *out = static_cast<uint8_t *>(malloc(frame.size()));
		size_t len = 0;
		uint8_t type = 0, seq = 0;
		if (!out) {
			IAP_LOGE("INVALID PARM RETURN VAL: 0x%x", -1);
		} else if (iap_smf_packer_unpack_to_buffer(frame.data(), frame.size(), out, &len, &type, &seq) != 0) {
			IAP_LOGE("fail to unpack");
			IAP_LOGE("ERR detected");
		} else if (type == IAP_SMF_TYPE_DATA) {
			if (reader_on_data)
				reader_on_data(seq, out, len);
		} else if (type == IAP_SMF_TYPE_ACK) {
			if (reader_on_ack)
				reader_on_ack(seq);
		} else {
			IAP_LOGE("Unexpected type");
		}
		free(out);
	}
	std::lock_guard<std::mutex> lock(reader_lock);
	// Done for a bad frame too, or the thread would wait forever. The generation check keeps a
	// call from an earlier start from releasing a newer frame.
	if (generation == reader_generation) {
		reader_frame_pending = false;
		reader_cond.notify_all();
	}
}

static void _iap_smf_reader_thread(unsigned generation)
{
	std::unique_lock<std::mutex> lock(reader_lock);
	while (!reader_stop) {
		if (!_iap_smf_reader_gather()) {
			reader_cond.wait(lock, [] { return reader_stop || reader_wake; });
			reader_wake = false;
			continue;
		}
		/* Delivery runs on the main loop, one frame at a time, so the
		 * layers above need no locks of their own. */
		reader_frame_pending = true;
		// Posted without waiting for the result, because iap_smf_reader_stop joins this thread
		// from the main loop and a blocking call would deadlock there.
		ecore_main_loop_thread_safe_call_async(__iap_smf_reader_read_and_notify,
						      (void *)(uintptr_t)generation);
		reader_cond.wait(lock, [] { return reader_stop || !reader_frame_pending; });
	}
}

int iap_smf_reader_start(void)
{
	if (reader_thread.joinable())
		return -1;
	unsigned generation;
	{
		std::lock_guard<std::mutex> lock(reader_lock);
		reader_stop = false;
		reader_wake = false;
		reader_frame_pending = false;
		// The first start makes this 1, a stop 2 and the next start 3, so a call posted with 1
		// matches nothing later.
		generation = ++reader_generation;
	}
	iap_streaming_set_noti_cb(_iap_smf_reader_wake, NULL);
	try {
		reader_thread = std::thread(_iap_smf_reader_thread, generation);
	} catch (...) {
		iap_streaming_set_noti_cb(NULL, NULL);
		IAP_LOGE("reader thread not started");
		return -1;
	}
	return 0;
}

void iap_smf_reader_stop(void)
{
	iap_streaming_set_noti_cb(NULL, NULL);
	{
		std::lock_guard<std::mutex> lock(reader_lock);
		reader_stop = true;
		/* A hand-over still queued on the main loop finds nothing. */
		reader_generation++;
		reader_cond.notify_all();
	}
	// Joined without reader_lock, which the thread must take again to leave its wait.
	if (reader_thread.joinable())
		reader_thread.join();
	std::lock_guard<std::mutex> lock(reader_lock);
	reader_gathered.clear();
	reader_gathered.shrink_to_fit();
	reader_frame.clear();
	reader_frame.shrink_to_fit();
	reader_scanned = 0;
	reader_frame_pending = false;
}

void iap_smf_reader_clear(void)
{
	std::lock_guard<std::mutex> lock(reader_lock);
	reader_gathered.clear();
	// Must be reset together with the buffer, or the next search would begin past its end. A frame
	// already handed over is still delivered.
	reader_scanned = 0;
}
