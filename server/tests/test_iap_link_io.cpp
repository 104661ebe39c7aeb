/* The link layer (frame writer, reader, ACKs, MessagePack) against the
 * simulated phone over its RFCOMM socket. The RFCOMM module is replaced by
 * the plain socket here: it is the only part between the two, and its own
 * tests need the companion build. */
#include <iap-message-streaming.h>
#include <iap-msg-pack.h>
#include <iap-msg-unpack.h>
#include <iap-smf-protocol-io.h>
#include <iap-smf-writer.h>

#include <Ecore.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "iap_phone_peer.h"
#include "test_root.h"

using iaptest::PhonePeer;
using iaptest::Record;

static int link_fd = -1;

/* What the RFCOMM module does with a frame: write it whole. */
extern "C" int iap_spp_send_data(const unsigned char *frame, int length)
{
	if (link_fd < 0)
		return 1;
	int done = 0;
	while (done < length) {
		ssize_t n = send(link_fd, frame + done, (size_t)(length - done), MSG_NOSIGNAL);
		if (n <= 0)
			break;
		done += (int)n;
	}
	return 1;
}

namespace {

std::vector<std::string> received;

void on_message(int, const char *hex, int len)
{
	iap_msg_unpacker *u = NULL;
	std::string json = "(unpack failed)";
	if (iap_unpack_data(hex, len, &u) == 0) {
		const char *text = NULL;
		int n = 0;
		if (iap_msg_unpack_get_buffer(u, &text, &n) == 0)
			json.assign(text, (size_t)n);
	}
	iap_msg_unpack_destroy(u);
	received.push_back(json);
}

Eina_Bool on_readable(void *, Ecore_Fd_Handler *)
{
	uint8_t buf[4096];
	ssize_t n = recv(link_fd, buf, sizeof(buf), MSG_DONTWAIT);
	if (n > 0) {
		iap_streaming_append_data(buf, (size_t)n);
		iap_streaming_noti_data_recieved();
	}
	return n == 0 ? ECORE_CALLBACK_CANCEL : ECORE_CALLBACK_RENEW;
}

class LinkIo : public ::testing::Test {
protected:
	void start(const std::string &script)
	{
		phone_.reset(new PhonePeer(root_, script));
		std::string path = root_.file("run/bt/AABBCCDDEE01-7fbe865e-518b-462a-b31b-90acf6a472fc.sock");
		link_fd = socket(AF_UNIX, SOCK_STREAM, 0);
		struct sockaddr_un sa;
		memset(&sa, 0, sizeof(sa));
		sa.sun_family = AF_UNIX;
		strncpy(sa.sun_path, path.c_str(), sizeof(sa.sun_path) - 1);
		ASSERT_EQ(0, connect(link_fd, (struct sockaddr *)&sa, sizeof(sa)));
		handler_ = ecore_main_fd_handler_add(link_fd, ECORE_FD_READ, on_readable, NULL, NULL, NULL);
		received.clear();
		iap_smf_protocol_set_data_cb(on_message);
		iap_smf_protocol_init();
		ASSERT_TRUE(phone_->wait([&] { return !phone_->find("connected").empty(); }));
	}

	void TearDown() override
	{
		iap_smf_protocol_deinit();
		if (handler_)
			ecore_main_fd_handler_del(handler_);
		if (link_fd >= 0)
			close(link_fd);
		link_fd = -1;
		phone_.reset();
	}

	bool wait_received(size_t n, int ms = 5000)
	{
		return tntest::run_until([&] { return received.size() >= n; }, ms);
	}

	void send_json(const char *json)
	{
		char *hex = NULL;
		int count = 0;
		ASSERT_EQ(1, iap_msg_json_to_hex(json, &hex, &count));
		iap_smf_protocol_write_bytes(count, hex);
		free(hex);
	}

	tntest::TestRoot root_{"com.tunelox.w-tunelox.server"};
	std::unique_ptr<PhonePeer> phone_;
	Ecore_Fd_Handler *handler_ = nullptr;
};

} // namespace

/* The phone's frames, whole, split, doubled, damaged or preceded by noise:
 * each good one is acknowledged and delivered once, bad ones are dropped
 * unacknowledged, and a frame sharing a read with the one before is not
 * lost. */
TEST_F(LinkIo, ReceivedFramesInEveryShape)
{
	start("{}");
	/* Data frame with sequence 0: ACKed with 7E 01 01 00 00 00 00 E1 E1 7C. */
	ASSERT_TRUE(phone_->command(R"({"send": [36, 1, 2, {}, [], {"repeat": 1}]})"));
	ASSERT_TRUE(wait_received(1));
	EXPECT_EQ(R"([36,1,2,{},[],{"repeat":1}])", received[0]);
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("ack").size() == 1; }));
	EXPECT_EQ(1, phone_->find("ack")[0].seq);
	EXPECT_EQ("7e010100000000e1e17c", phone_->find("ack")[0].hex);

	/* Split over three reads, then two frames in one read. */
	ASSERT_TRUE(phone_->command(R"({"send_split": [50, 7, {}, ["split"]], "parts": 3})"));
	ASSERT_TRUE(phone_->command(R"({"send_two": [[50, 8, {}, ["first"]], [50, 9, {}, ["second"]]]})"));
	ASSERT_TRUE(wait_received(4));
	EXPECT_EQ(R"([50,7,{},["split"]])", received[1]);
	EXPECT_EQ(R"([50,8,{},["first"]])", received[2]);
	EXPECT_EQ(R"([50,9,{},["second"]])", received[3]);

	/* Noise holding an end byte in front of a frame; a frame with a
	 * flipped checksum bit; an oversized frame. */
	ASSERT_TRUE(phone_->command(R"({"send_after_garbage": [50, 10, {}, ["after noise"]], "garbage": "01027c7d"})"));
	ASSERT_TRUE(wait_received(5));
	EXPECT_EQ(R"([50,10,{},["after noise"]])", received[4]);
	EXPECT_TRUE(root_.log_has("overflow.. no START byte"));
	ASSERT_TRUE(phone_->command(R"({"send_bad_checksum": [50, 11, {}, ["damaged"]]})"));
	ASSERT_TRUE(root_.wait_log("receivedChecksum != calculatedChecksum"));
	ASSERT_TRUE(phone_->command(R"({"send_oversized": 1100000})"));
	ASSERT_TRUE(root_.wait_log("frame longer than 1024016 bytes"));
	ASSERT_TRUE(phone_->command(R"({"send": [36, 1, 3, {}, [], {"alive": true}]})"));
	ASSERT_TRUE(wait_received(6));
	EXPECT_EQ(R"([36,1,3,{},[],{"alive":true}])", received[5]);
	/* Acknowledged: the six good frames, not the damaged ones. */
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("ack").size() == 6; }));
	tntest::run_for(100);
	EXPECT_EQ(6u, phone_->find("ack").size());
}

/* The watch's own messages: MessagePack as the phone's independent decoder
 * reads it, sequence bits alternating with each accepted ACK. */
TEST_F(LinkIo, SentMessagesDecodeOnThePhone)
{
	start("{}");
	const char *messages[] = {
		R"([48,65537,{},"com.tunelox.get_recommended_root_items"])",
		R"([48,131073,{},"com.tunelox.volume.set_volume",[],{"volume":0.57}])",
		R"([32,3,{},"com.tunelox.repeat"])",
		R"([127,128,300,70000,-1,-100,-1000,-70000,true,false,null,"a\\\"b"])",
	};
	for (const char *m : messages)
		send_json(m);
	ASSERT_TRUE(phone_->wait([&] { return phone_->frames().size() == 4; }));
	std::vector<Record> frames = phone_->frames();
	for (size_t i = 0; i < 4; i++) {
		SCOPED_TRACE(messages[i]);
		EXPECT_EQ(iaptest::normalise(messages[i]), frames[i].msg);
		EXPECT_EQ((int)(i % 2), frames[i].seq);
	}
	/* Byte forms the phone's reader relies on: str 16 for a 38-byte name,
	 * float 64 for the volume, shortest integers. */
	EXPECT_NE(std::string::npos, frames[0].hex.find("da0026636f6d2e74756e656c6f78"));
	EXPECT_NE(std::string::npos, frames[1].hex.find("cb3fe23d70a3d70a3d"));
	EXPECT_EQ("9c7fcc80cd012cce00011170ffd09cd1fc18d2fffeee90c3c2c0a4615c2262", frames[3].hex);
	ASSERT_TRUE(root_.wait_log("ACK Accepted"));
}

/* The phone's encoder (str 8, bin, floats, nested maps) read by ours. */
TEST_F(LinkIo, PhoneEncodingReadsBack)
{
	start("{}");
	std::string long_text(40, 'x');
	ASSERT_TRUE(phone_->command(R"({"send": [50, 1, {}, [], {"volume": 0.999, "speed": 2.5, "neg": -1.25, "name": ")" +
				    long_text + R"(", "nested": {"a": null, "b": [1, -70000, 4294967295]}}]})"));
	ASSERT_TRUE(phone_->command(R"({"send_msgpack_hex": "93a178c4030102039200cbbfe0000000000000"})"));
	ASSERT_TRUE(wait_received(2));
	EXPECT_EQ(R"([50,1,{},[],{"volume":0.999,"speed":2.50,"neg":-1.25,"name":")" + long_text +
			  R"(","nested":{"a":null,"b":[1,-70000,4294967295]}}])",
		  received[0]);
	EXPECT_EQ(R"(["x","AQID",[0,-0.50]])", received[1]);
}

/* A peer that never acknowledges: five sends 750 ms apart, the give-up
 * line, and the next message keeps the sequence bit. A full queue drops
 * the newest message. */
TEST_F(LinkIo, UnacknowledgedMessageIsSentFiveTimes)
{
	start(R"({"withhold_acks": 5})");
	send_json(R"([48,1,{},"com.tunelox.ping"])");
	ASSERT_TRUE(root_.wait_log("Message resent five times without being ACKed, giving up on this message", 6000));
	std::vector<Record> sends = phone_->frames("[48,1,");
	ASSERT_EQ(5u, sends.size());
	for (const Record &r : sends)
		EXPECT_EQ(0, r.seq);
	send_json(R"([48,2,{},"com.tunelox.ping"])");
	ASSERT_TRUE(phone_->wait([&] { return phone_->frames("[48,2,").size() == 1; }));
	EXPECT_EQ(0, phone_->frames("[48,2,")[0].seq);
	ASSERT_TRUE(root_.wait_log("ACK Accepted"));

	/* One message in flight and 100 waiting: the 102nd is dropped. */
	ASSERT_TRUE(phone_->command(R"({"withhold_acks": 1000})"));
	for (int i = 0; i < 102; i++)
		send_json(R"([48,3,{},"com.tunelox.fill"])");
	ASSERT_TRUE(root_.wait_log("Queue full"));
	iap_smf_protocol_clear();
}

TEST(LinkIoLimits, AckTimeAndOversizedMessages)
{
	tntest::TestRoot root;
	EXPECT_EQ(750, iap_smf_writer_ack_time_ms(5));
	EXPECT_EQ(750, iap_smf_writer_ack_time_ms(521013));
	EXPECT_EQ(1439, iap_smf_writer_ack_time_ms(1000000));
	EXPECT_EQ(5000, iap_smf_writer_ack_time_ms(10000000));
	/* A message whose frame might not fit the 200000-byte buffer is
	 * refused before it is queued. */
	std::vector<uint8_t> big(IAP_SMF_WRITER_MAX_MESSAGE + 1, 0x7e);
	iap_smf_writer_queue(big.data(), big.size());
	EXPECT_TRUE(root.log_has("is too long for a frame: dropped"));
}
