/*
 * Queues heap copies of received bytes in a mutex-guarded deque and passes outgoing frames
 * straight to the RFCOMM layer. Appending wakes nobody, so the receiving side appends first and
 * then calls iap_streaming_noti_data_recieved; the reader takes one chunk per
 * iap_streaming_read_data call until that gives -1.
 */
#include "iap-message-streaming.h"

#include "iap-log.h"
#include "iap-spp-rfcomm.h"

#include <stdlib.h>
#include <string.h>

#include <deque>
#include <mutex>
#include <utility>

static std::mutex streaming_lock;
static std::deque<std::pair<uint8_t *, size_t>> streaming_chunks;
static iap_streaming_noti_cb streaming_noti;
static void *streaming_noti_data;

void iap_streaming_set_noti_cb(iap_streaming_noti_cb callback, void *user_data)
{
	std::lock_guard<std::mutex> lock(streaming_lock);
	streaming_noti = callback;
	streaming_noti_data = user_data;
}

int iap_streaming_append_data(const uint8_t *bytes, size_t size)
{
	if (!bytes || size == 0) {
		IAP_LOGE("INVALID PARM RETURN FALSE");
		return -1;
	}
	// Allocated and copied before the lock is taken, which keeps the locked part short.
	uint8_t *copy = static_cast<uint8_t *>(malloc(size));
	if (!copy)
		return -1;
	memcpy(copy, bytes, size);
	std::lock_guard<std::mutex> lock(streaming_lock);
	streaming_chunks.emplace_back(copy, size);
	return 0;
}

void iap_streaming_noti_data_recieved(void)
{
	iap_streaming_noti_cb cb;
	void *data;
	{
		// The callback is copied under the lock but called after its release: the mutex is not
		// recursive, so a callback that reads a chunk at once would otherwise deadlock.
		std::lock_guard<std::mutex> lock(streaming_lock);
		cb = streaming_noti;
		data = streaming_noti_data;
	}
	if (!cb) {
		IAP_LOGE("data recieved noti call back is not set");
		return;
	}
	cb(data);
}

int iap_streaming_read_data(uint8_t **bytes, size_t *size)
{
	if (!bytes || !size) {
		IAP_LOGE("get data is null");
		return -1;
	}
	std::lock_guard<std::mutex> lock(streaming_lock);
	if (streaming_chunks.empty())
		return -1;
	*bytes = streaming_chunks.front().first;
	*size = streaming_chunks.front().second;
	streaming_chunks.pop_front();
	return 0;
}

void iap_streaming_clear_list(void)
{
	std::lock_guard<std::mutex> lock(streaming_lock);
	for (auto &c : streaming_chunks)
		free(c.first);
	streaming_chunks.clear();
}

int iap_streaming_write_data(const uint8_t *frame, size_t len)
{
	if (!frame || len == 0) {
		IAP_LOGE("INVALID PARM RETURN FALSE");
		return 0;
	}
	iap_spp_send_data(frame, (int)len);
	return 1;
}
