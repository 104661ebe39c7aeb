/* The companion link's frames and MessagePack transport, byte for byte. */
#include <iap-msg-pack.h>
#include <iap-msg-unpack.h>
#include <iap-smf-packer.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_root.h"

namespace {

typedef std::vector<uint8_t> bytes;

bytes hex_bytes(const std::string &spaced)
{
	bytes out;
	for (size_t i = 0; i + 1 < spaced.size(); i += 3)
		out.push_back((uint8_t)strtol(spaced.substr(i, 2).c_str(), NULL, 16));
	return out;
}

bytes pack(const bytes &payload, uint8_t type, uint8_t seq)
{
	bytes out(IAP_SMF_FRAME_MAX(payload.size()));
	size_t n = iap_smf_packer_pack_to_buffer(payload.data(), (uint32_t)payload.size(), type, seq, out.data());
	out.resize(n);
	return out;
}

struct Unpacked {
	int result;
	bytes payload;
	uint8_t type, seq;
};

Unpacked unpack(const bytes &frame)
{
	Unpacked u;
	bytes out(frame.size() + 1);
	size_t n = 0;
	u.type = u.seq = 0xff;
	u.result = iap_smf_packer_unpack_to_buffer(frame.data(), frame.size(), out.data(), &n, &u.type, &u.seq);
	if (u.result == 0)
		u.payload.assign(out.begin(), out.begin() + (long)n);
	return u;
}

std::string json_to_hex(const char *json, int *count)
{
	char *hex = NULL;
	EXPECT_EQ(1, iap_msg_json_to_hex(json, &hex, count));
	std::string s = hex ? hex : "";
	free(hex);
	return s;
}

std::string hex_to_json(const std::string &hex, int *result)
{
	iap_msg_unpacker *u = NULL;
	*result = iap_unpack_data(hex.c_str(), (int)hex.size(), &u);
	std::string json;
	const char *text = NULL;
	int len = 0;
	if (u && iap_msg_unpack_get_buffer(u, &text, &len) == 0)
		json.assign(text, (size_t)len);
	iap_msg_unpack_destroy(u);
	return json;
}

} // namespace

TEST(IapFrame, KnownFramesBothWays)
{
	struct Case {
		const char *payload, *frame;
		uint8_t type, seq;
	} cases[] = {
		{"", "7e 01 00 00 00 00 00 4b b0 7c", IAP_SMF_TYPE_ACK, 0},
		{"", "7e 01 01 00 00 00 00 e1 e1 7c", IAP_SMF_TYPE_ACK, 1},
		{"93 06 00", "7e 00 00 03 00 00 00 93 06 00 4b 3f 7c", IAP_SMF_TYPE_DATA, 0},
		{"7e 7d 7c", "7e 00 01 03 00 00 00 7d 5e 7d 5d 7d 5c 85 34 7c", IAP_SMF_TYPE_DATA, 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.frame);
		bytes payload = hex_bytes(c.payload);
		EXPECT_EQ(hex_bytes(c.frame), pack(payload, c.type, c.seq));
		Unpacked u = unpack(hex_bytes(c.frame));
		ASSERT_EQ(0, u.result);
		EXPECT_EQ(payload, u.payload);
		EXPECT_EQ(c.type, u.type);
		EXPECT_EQ(c.seq, u.seq);
	}
	/* The checksum's own check value. */
	uint16_t crc = 0xFFFF;
	for (const char *p = "123456789"; *p; p++)
		crc = iap_smf_crc16_update(crc, (uint8_t)*p);
	EXPECT_EQ(0x29B1, crc);
}

TEST(IapFrame, EscapedChecksumGarbageAndDamage)
{
	/* Find payloads whose checksum bytes need escaping, and round-trip them. */
	int escaped_checksums = 0;
	for (int i = 0; i < 4000 && escaped_checksums < 3; i++) {
		bytes payload = {(uint8_t)i, (uint8_t)(i >> 8), 0x42};
		bytes frame = pack(payload, 0, 0);
		if (frame.size() == 1 + 2 + 4 + 3 + 2 + 1)
			continue;
		escaped_checksums++;
		Unpacked u = unpack(frame);
		ASSERT_EQ(0, u.result);
		EXPECT_EQ(payload, u.payload);
	}
	EXPECT_EQ(3, escaped_checksums);

	bytes good = hex_bytes("7e 00 00 03 00 00 00 93 06 00 4b 3f 7c");
	/* Garbage before the start byte is skipped. */
	bytes noisy = hex_bytes("01 02 7c 7d");
	noisy.insert(noisy.end(), good.begin(), good.end());
	EXPECT_EQ(0, unpack(noisy).result);
	/* A length field that disagrees is still accepted when the checksum holds. */
	bytes payload = {1, 2, 3, 4, 5};
	/* The checksum covers the length field: compute it over the lie. */
	uint16_t crc = 0xFFFF;
	uint8_t covered[] = {0, 1, 9, 0, 0, 0, 1, 2, 3, 4, 5};
	for (uint8_t b : covered)
		crc = iap_smf_crc16_update(crc, b);
	bytes lying = {0x7e, 0, 1, 9, 0, 0, 0, 1, 2, 3, 4, 5, (uint8_t)(crc >> 8), (uint8_t)crc, 0x7c};
	/* (Its checksum bytes, fb 9e, need no escaping.) */
	ASSERT_EQ(0xfb9e, crc);
	Unpacked u = unpack(lying);
	ASSERT_EQ(0, u.result);
	EXPECT_EQ(payload, u.payload);

	tntest::TestRoot root;
	/* One flipped payload bit. */
	bytes flipped = good;
	flipped[8] ^= 0x01;
	EXPECT_EQ(-1, unpack(flipped).result);
	EXPECT_TRUE(root.log_has("receivedChecksum != calculatedChecksum : 4b3f"));
	/* No start byte; too short to hold a length and a checksum. */
	EXPECT_EQ(-1, unpack(hex_bytes("00 01 02")).result);
	EXPECT_TRUE(root.log_has("overflow.. no START byte"));
	for (const char *shortframe : {"7e", "7e 00", "7e 00 00 7c", "7e 00 00 03 00 00 00 4b 7c", "7e 00 00 7d"})
		EXPECT_EQ(-1, unpack(hex_bytes(shortframe)).result) << shortframe;
}

TEST(IapMsgPack, JsonToMessagePackVectors)
{
	int count = 0;
	EXPECT_EQ("93 05 a1 78 80", json_to_hex("[5, \"x\", {}]", &count));
	EXPECT_EQ(5, count);

	struct Case {
		const char *json, *hex;
	} cases[] = {
		{"[127]", "91 7f"},
		{"[128]", "91 cc 80"},
		{"[300]", "91 cd 01 2c"},
		{"[70000]", "91 ce 00 01 11 70"},
		{"[-1]", "91 ff"},
		{"[-100]", "91 d0 9c"},
		{"[-1000]", "91 d1 fc 18"},
		{"[-70000]", "91 d2 ff fe ee 90"},
		{"[null, true, false]", "93 c0 c3 c2"},
		{"[1.5]", "91 cb 3f f8 00 00 00 00 00 00"},
		{"{\"b\": 1, \"a\": 2}", "82 a1 62 01 a1 61 02"},
		/* A repeated key keeps its first place and its last value. */
		{"{\"a\":1,\"b\":2,\"a\":3}", "82 a1 61 03 a1 62 02"},
		/* Escaped and plain text give the same bytes. */
		{"[\"\\u00e9\", \"\xc3\xa9\"]", "92 a2 c3 a9 a2 c3 a9"},
		{"[\"a\\n\\\"\\/\"]", "91 a4 61 0a 22 2f"},
		/* An exponent makes a double; minus zero is the integer 0. */
		{"[1e2, -0, 0.25]", "93 cb 40 59 00 00 00 00 00 00 00 cb 3f d0 00 00 00 00 00 00"},
		{" {\"k\" : [ {\"k\":[]}, {} ] } ", "81 a1 6b 92 81 a1 6b 90 80"},
		{"[123456789012345678]", "91 cf 01 b6 9b 4b a6 30 f3 4e"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.hex, json_to_hex(c.json, &count)) << c.json;

	/* 32 to 255 bytes take str 16, never str 8. */
	std::string s40(40, 'q');
	std::string hex = json_to_hex(("[\"" + s40 + "\"]").c_str(), &count);
	EXPECT_EQ("91 da 00 28 71", hex.substr(0, 14));
	EXPECT_EQ(1 + 3 + 40, count);

	tntest::TestRoot root;
	char *none = NULL;
	EXPECT_EQ(0, iap_msg_json_to_hex("[1,", &none, &count));
	EXPECT_EQ(nullptr, none);
	EXPECT_TRUE(root.log_has("data loading error.."));
}

TEST(IapMsgPack, MessagePackToJsonVectors)
{
	struct Case {
		const char *hex, *json;
	} cases[] = {
		{"81 a1 61 c0 ", "{\"a\":null}"},
		{"93 05 a1 78 80", "[5,\"x\",{}]"},
		{"92 cf ff ff ff ff ff ff ff ff d3 80 00 00 00 00 00 00 00 ",
		 "[18446744073709551615,-9223372036854775808]"},
		{"94 cb 40 04 00 00 00 00 00 00 cb bf f4 00 00 00 00 00 00 cb 40 09 21 f9 f0 1b 86 6e cb bf e0 00 00 00 00 00 00 ",
		 "[2.50,-1.25,3.14159,-0.50]"},
		/* Floats keep the value the phone sent: a float 32 as that float,
		 * never cut to two decimals. */
		{"91 cb 3f ef f7 ce d9 16 87 2b ", "[0.999]"},
		{"93 cb 3f e2 3d 70 a3 d7 0a 3d ca 3f 11 eb 85 cb 40 59 00 00 00 00 00 00 ", "[0.57,0.57,100.00]"},
		{"92 cb 3e 7a d7 f2 9a bc af 48 cb 7f f8 00 00 00 00 00 00 ", "[1e-07,null]"},
		{"92 a0 a1 61 ", "[\"\",\"a\"]"},
		{"92 c4 00 c7 00 05 ", "[\"\",(ext: 5)\"\"]"},
		{"91 a4 61 5c 22 0a ", "[\"a\\\\\\\"\\n\"]"},
		{"91 c4 03 00 01 02 ", "[\"AAEC\"]"},
		/* One whole object, then bytes that are not part of it. */
		{"92 01 02 03 04 ", "[1,2]"},
	};
	for (const Case &c : cases) {
		int result = -1;
		EXPECT_EQ(c.json, hex_to_json(c.hex, &result)) << c.hex;
		EXPECT_EQ(0, result) << c.hex;
	}
	EXPECT_EQ(4, iap_msg_get_type_by_hex("93 04 a1 78"));
	EXPECT_EQ(8, iap_msg_get_type_by_hex("93 0"));

	char *nonce = iap_msg_unpack_get_challenge_nonce("[4, \"ticket\", {\"challenge\": \"abc\"}]");
	EXPECT_STREQ("abc", nonce);
	free(nonce);
	EXPECT_EQ(nullptr, iap_msg_unpack_get_challenge_nonce("[4, \"ticket\"]"));
}

TEST(IapMsgPack, BadIncomingMessagesAreRefused)
{
	tntest::TestRoot root;
	int result = -1;
	/* Not one object: an array that promises more than it holds. */
	EXPECT_EQ("", hex_to_json("93 01 02 ", &result));
	EXPECT_EQ(2, result);
	/* Too short a text ("1"). */
	EXPECT_EQ("", hex_to_json("01 ", &result));
	EXPECT_EQ(2, result);
	EXPECT_TRUE(root.log_has("invalid size = "));
	/* A map that claims four billion entries in a few bytes. */
	EXPECT_EQ("", hex_to_json("df ff ff ff ff a1 61 ", &result));
	EXPECT_EQ(2, result);
	/* Nesting reads up to 32 levels; deeper is refused before the walk
	 * over the objects recurses into it. */
	auto nested = [](int levels) {
		std::string hex;
		for (int i = 1; i < levels; i++)
			hex += "91 ";
		return hex + "91 01 ";
	};
	EXPECT_EQ(std::string(32, '[') + "1" + std::string(32, ']'), hex_to_json(nested(32), &result));
	EXPECT_EQ(0, result);
	EXPECT_EQ("", hex_to_json(nested(33), &result));
	EXPECT_EQ(2, result);
	/* An array inside an array that claims more than the message holds. */
	EXPECT_EQ("", hex_to_json("92 dd 00 00 00 09 01 02 ", &result));
	EXPECT_EQ(2, result);
	/* Too long a text. */
	std::string huge(IAP_MSG_UNPACK_MAX_HEX, 'a');
	EXPECT_EQ("", hex_to_json(huge, &result));
	EXPECT_EQ(2, result);
	EXPECT_TRUE(root.log_has("size is too big!![1535997]"));
	EXPECT_EQ(1, iap_unpack_data(NULL, 3, NULL));
}
