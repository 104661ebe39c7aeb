/*
 * Sends queued messages one at a time, each held until it is acknowledged, given up or dropped.
 * Callers put copies in the queue; the writer thread takes one, frames it and sleeps between sends
 * until the main loop reports an ACK. The queue and the message in flight have separate locks, so
 * queueing does not wait for an ACK. Where both are held, the queue lock is taken first.
 */
#include "iap-smf-writer.h"

#include "iap-log.h"
#include "iap-message-streaming.h"
#include "iap-smf-packer.h"

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#define IAP_SMF_WRITER_SENDS 5
#define IAP_SMF_ACK_BUF 256

/* The queue and the stop flag. */
static std::mutex writer_queue_lock;
static std::condition_variable writer_queue_cond;
static std::deque<std::vector<uint8_t>> writer_queue;
static bool writer_stop;
static std::thread writer_thread;

/* The message in flight; held by the writer through the sends of one
 * message, released while it waits. */
static std::mutex writer_ack_lock;
static std::condition_variable writer_ack_cond;
static uint8_t writer_seq;
static bool writer_waiting;
static bool writer_received;
static bool writer_abandon;

/* Writer thread only. */
static uint8_t writer_frame[IAP_SMF_WRITER_FRAME_BUF];
/* Main loop only. */
static uint8_t writer_ack_frame[IAP_SMF_ACK_BUF];

// Scales with size, then clamps to 750..5000 ms: 1000000 bytes give 1439, while 99992, the longest
// message the queue takes, computes to 143 and is raised to 750.
int iap_smf_writer_ack_time_ms(size_t n)
{
	int t = (int)((double)n / 3473421.0 * 5000.0);
	if (t < 750)
		t = 750;
	if (t > 5000)
		t = 5000;
	return t;
}

static void _iap_smf_writer_send(const std::vector<uint8_t> &msg)
{
	std::unique_lock<std::mutex> lock(writer_ack_lock);
	// Framed once, so each resend carries the same sequence bit; writer_seq changes only when an
	// ACK is accepted or the writer stops.
	size_t len = iap_smf_packer_pack_to_buffer(msg.data(), (uint32_t)msg.size(), IAP_SMF_TYPE_DATA, writer_seq,
						   writer_frame);
	auto wait = std::chrono::milliseconds(iap_smf_writer_ack_time_ms(msg.size()));
	bool done = false, dropped = false;
	for (int send = 1; send <= IAP_SMF_WRITER_SENDS && !done && !dropped; send++) {
		writer_received = false;
		iap_streaming_write_data(writer_frame, len);
		// Set after the write but under the same lock: an ACK that arrives at once blocks in
		// iap_smf_writer_handle_ack until the wait below releases it.
		writer_waiting = true;
		auto deadline = std::chrono::steady_clock::now() + wait;
		writer_ack_cond.wait_until(lock, deadline, [] { return writer_received || writer_abandon || writer_stop; });
		// Tested first, so an ACK that arrives together with a clear or stop counts as success.
		if (writer_received)
			done = true;
		else if (writer_abandon || writer_stop)
			dropped = true;
	}
	if (!done && !dropped)
		IAP_LOGE("Message resent five times without being ACKed, giving up on this message");
	writer_waiting = false;
	writer_received = false;
	// Reset before the lock is released, so an abandon meant for this message cannot drop the next
	// one.
	writer_abandon = false;
}

static void _iap_smf_writer_thread(void)
{
	for (;;) {
		std::vector<uint8_t> msg;
		{
			std::unique_lock<std::mutex> lock(writer_queue_lock);
			writer_queue_cond.wait(lock, [] { return writer_stop || !writer_queue.empty(); });
			// Stop wins over messages still queued; they are not sent.
			if (writer_stop)
				return;
			msg.swap(writer_queue.front());
			writer_queue.pop_front();
		}
		_iap_smf_writer_send(msg);
	}
}

int iap_smf_writer_start(void)
{
	if (writer_thread.joinable())
		return -1;
	{
		std::lock_guard<std::mutex> lock(writer_queue_lock);
		writer_stop = false;
	}
	try {
		writer_thread = std::thread(_iap_smf_writer_thread);
	} catch (...) {
		IAP_LOGE("writer thread not started");
		return -1;
	}
	return 0;
}

void iap_smf_writer_stop(void)
{
	{
		std::lock_guard<std::mutex> qlock(writer_queue_lock);
		std::lock_guard<std::mutex> alock(writer_ack_lock);
		// Written under both locks because the queue wait reads it under one and the ACK wait
		// under the other; otherwise a wakeup could be missed.
		writer_stop = true;
	}
	writer_queue_cond.notify_all();
	writer_ack_cond.notify_all();
	// Both locks are free here, since the thread needs them to wake up and return.
	if (writer_thread.joinable())
		writer_thread.join();
	std::lock_guard<std::mutex> qlock(writer_queue_lock);
	writer_queue.clear();
	writer_stop = false;
	std::lock_guard<std::mutex> alock(writer_ack_lock);
	writer_seq = 0;
	writer_waiting = writer_received = writer_abandon = false;
}

void iap_smf_writer_queue(const uint8_t *bytes, size_t len)
{
	if (!bytes || len == 0) {
		IAP_LOGE("INVALID PARM RETURN NULL");
		return;
	}
	// The limit is (200000 - 16) / 2 = 99992 bytes; with every byte escaped, the frame needs at
	// most 2 * 99992 + 16 = 200000.
	if (len > IAP_SMF_WRITER_MAX_MESSAGE) {
		/* Its frame might not fit the data frame buffer. */
		IAP_LOGE("message of %zu bytes is too long for a frame: dropped", len);
		return;
	}
	{
		std::lock_guard<std::mutex> lock(writer_queue_lock);
		if (writer_queue.size() >= IAP_SMF_WRITER_QUEUE_MAX)
			IAP_LOGE("Queue full");
		else
			writer_queue.emplace_back(bytes, bytes + len);
	}
	writer_queue_cond.notify_one();
}

void iap_smf_writer_handle_ack(uint8_t seq)
{
	std::lock_guard<std::mutex> lock(writer_ack_lock);
	// With bit 0 in flight, an ACK carrying 1 is accepted and 1 becomes the next message's bit. A
	// repeat of that ACK then equals writer_seq and is ignored.
	if (writer_waiting && seq != writer_seq) {
		IAP_LOGI("ACK Accepted");
		writer_seq = seq;
		writer_received = true;
		writer_ack_cond.notify_all();
	} else {
		IAP_LOGW("ACK ignored. Invalid sequence #. Last sent data had %c got %c", '0' + writer_seq,
			 '0' + (seq & 0x7f));
	}
}

void iap_smf_writer_send_ack(uint8_t seq)
{
	uint8_t ack_seq = seq == 0 ? 1 : 0;
	size_t len = iap_smf_packer_pack_to_buffer(NULL, 0, IAP_SMF_TYPE_ACK, ack_seq, writer_ack_frame);
	iap_streaming_write_data(writer_ack_frame, len);
}

void iap_smf_writer_clear(void)
{
	{
		std::lock_guard<std::mutex> lock(writer_queue_lock);
		writer_queue.clear();
	}
	std::lock_guard<std::mutex> lock(writer_ack_lock);
	// Raised only while a message waits; a flag set when idle would linger and drop the next
	// message.
	if (writer_waiting) {
		writer_abandon = true;
		writer_ack_cond.notify_all();
	}
}
