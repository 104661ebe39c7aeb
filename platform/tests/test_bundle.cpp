/*
 * Checks the binary formats of the host layer by encoding and decoding in memory: bundles,
 * MessagePack objects, length-prefixed frames and message port messages. Valid data must survive
 * the round trip byte for byte, and malformed data must be refused with a definite error. The
 * malformed messages are mostly built with a MessagePack packer through the pack helper, and
 * written as raw bytes where a header has to claim more than follows. Most tests need no set-up;
 * the one that also looks at the log creates a test root first.
 */
#include <bundle.h>
#include <bundle_internal.h>
#include <message_port_internal.h>
#include <wire.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "test_root.h"

namespace {

// Every byte value once, NUL included, so a copy that stops at a NUL or changes high bytes is
// noticed.
std::string all_bytes()
{
	std::string s;
	for (int i = 0; i < 256; i++)
		s += (char)i;
	return s;
}

// Hands fn a packer and returns the bytes it wrote. The packer does not make counts and contents
// agree; each caller has to pack as many entries as its map or array header announces.
template <typename Fn>
std::string pack(Fn fn)
{
	return _tnhost_msgpack_build(fn);
}

void pack_str(msgpack_packer *pk, const std::string &s)
{
	msgpack_pack_str_with_body(pk, s.data(), s.size());
}

} // namespace

TEST(Bundle, EncodeDecodeKeepsEveryTypeAndByte)
{
	bundle *b = bundle_create();
	std::string bytes = all_bytes();
	// The empty string stands in the middle to show that it neither ends the array nor gets
	// dropped.
	const char *names[] = {"one", "", "three"};
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_add_str(b, "s", "text ünïcode"));
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_add_byte(b, "b", bytes.data(), bytes.size()));
	// An empty value from a NULL pointer is allowed, and after decoding the key must still be
	// there with size 0.
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_add_byte(b, "empty", NULL, 0));
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_add_str_array(b, "sa", names, 3));
	// Creates two empty slots and fills only the second, so slot 0 must decode with size 0 and
	// index 2 lies outside.
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_add_byte_array(b, "ba", 2));
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_set_byte_array_element(b, "ba", 1, "\0\1\2", 3));
	EXPECT_EQ(BUNDLE_ERROR_INDEX_OUT_OF_BOUNDS, bundle_set_byte_array_element(b, "ba", 2, "x", 1));
	// A second add under the same key is refused and must not replace the first text, which is
	// read back below.
	EXPECT_EQ(BUNDLE_ERROR_KEY_EXISTS, bundle_add_str(b, "s", "again"));

	bundle_raw *raw = NULL;
	int len = 0;
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_encode(b, &raw, &len));
	bundle *d = bundle_decode(raw, len);
	// The raw bytes and the source bundle are both freed before anything is read, so the decoded
	// bundle has to own its data.
	free(raw);
	ASSERT_NE(nullptr, d);
	bundle_free(b);

	EXPECT_EQ(5, bundle_get_count(d));
	char *s = NULL;
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_get_str(d, "s", &s));
	EXPECT_STREQ("text ünïcode", s);
	void *v = NULL;
	size_t n = 0;
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_get_byte(d, "b", &v, &n));
	EXPECT_EQ(bytes, std::string(static_cast<char *>(v), n));
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_get_byte(d, "empty", &v, &n));
	EXPECT_EQ(0u, n);
	int alen = 0;
	const char **arr = bundle_get_str_array(d, "sa", &alen);
	ASSERT_EQ(3, alen);
	EXPECT_STREQ("one", arr[0]);
	EXPECT_STREQ("", arr[1]);
	EXPECT_STREQ("three", arr[2]);
	void **barr = NULL;
	unsigned int blen = 0, *bsizes = NULL;
	ASSERT_EQ(BUNDLE_ERROR_NONE, bundle_get_byte_array(d, "ba", &barr, &blen, &bsizes));
	ASSERT_EQ(2u, blen);
	EXPECT_EQ(0u, bsizes[0]);
	EXPECT_EQ(std::string("\0\1\2", 3), std::string(static_cast<char *>(barr[1]), bsizes[1]));

	/* A getter of another type is refused, not converted. */
	EXPECT_EQ(BUNDLE_ERROR_INVALID_PARAMETER, bundle_get_str(d, "b", &s));
	EXPECT_EQ(BUNDLE_ERROR_KEY_NOT_AVAILABLE, bundle_get_str(d, "missing", &s));

	/* foreach sees the insertion order and the types. */
	std::vector<std::pair<std::string, int>> seen;
	// The callback captures nothing, because the C interface takes a plain function pointer; the
	// vector travels through the data argument.
	bundle_foreach(d, [](const char *key, const int type, const bundle_keyval_t *, void *data) {
		static_cast<std::vector<std::pair<std::string, int>> *>(data)->push_back({key, type});
	}, &seen);
	std::vector<std::pair<std::string, int>> expected = {{"s", BUNDLE_TYPE_STR},
							     {"b", BUNDLE_TYPE_BYTE},
							     {"empty", BUNDLE_TYPE_BYTE},
							     {"sa", BUNDLE_TYPE_STR_ARRAY},
							     {"ba", BUNDLE_TYPE_BYTE_ARRAY}};
	EXPECT_EQ(expected, seen);
	bundle_free(d);
}

TEST(Bundle, DecodeRefusesMalformedInput)
{
	tntest::TestRoot root;
	struct Case {
		const char *name;
		std::string bytes;
	};
	std::vector<Case> cases = {
		{"not a map", pack([](msgpack_packer *pk) { msgpack_pack_array(pk, 0); })},
		{"integer value", pack([](msgpack_packer *pk) {
			 msgpack_pack_map(pk, 1);
			 pack_str(pk, "k");
			 msgpack_pack_int(pk, 7);
		 })},
		{"nested map", pack([](msgpack_packer *pk) {
			 msgpack_pack_map(pk, 1);
			 pack_str(pk, "k");
			 msgpack_pack_map(pk, 0);
		 })},
		{"mixed array", pack([](msgpack_packer *pk) {
			 msgpack_pack_map(pk, 1);
			 pack_str(pk, "k");
			 msgpack_pack_array(pk, 2);
			 pack_str(pk, "a");
			 msgpack_pack_bin_with_body(pk, "b", 1);
		 })},
		{"binary key", pack([](msgpack_packer *pk) {
			 msgpack_pack_map(pk, 1);
			 msgpack_pack_bin_with_body(pk, "k", 1);
			 pack_str(pk, "v");
		 })},
		{"duplicate key", pack([](msgpack_packer *pk) {
			 msgpack_pack_map(pk, 2);
			 pack_str(pk, "k");
			 pack_str(pk, "1");
			 pack_str(pk, "k");
			 pack_str(pk, "2");
		 })},
		{"text with NUL", pack([](msgpack_packer *pk) {
			 msgpack_pack_map(pk, 1);
			 pack_str(pk, "k");
			 // Packed with an explicit length of 3. Passing the literal to pack_str would convert
			 // it up to the NUL and send a harmless "a".
			 msgpack_pack_str_with_body(pk, "a\0b", 3);
		 })},
		/* A map that claims four billion entries in six bytes. */
		{"huge claimed map", std::string("\xdf\xff\xff\xff\xff\xa1", 6)},
		{"huge claimed array", std::string("\x81\xa1k\xdd\xff\xff\xff\xff", 8)},
		{"reserved byte", std::string("\xc1", 1)},
	};
	std::string good = pack([](msgpack_packer *pk) {
		msgpack_pack_map(pk, 1);
		pack_str(pk, "k");
		pack_str(pk, "v");
	});
	// Both cases differ from the good message by a single byte at the end. The good message itself
	// is decoded after the loop, which shows that the length alone causes these refusals.
	cases.push_back({"truncated", good.substr(0, good.size() - 1)});
	cases.push_back({"trailing bytes", good + "x"});

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		bundle *b = bundle_decode(reinterpret_cast<const bundle_raw *>(c.bytes.data()), (int)c.bytes.size());
		EXPECT_EQ(nullptr, b);
		// Read directly after the decode, before another call can set the last result. The
		// bundle_free matters only if a decode wrongly succeeds.
		EXPECT_EQ(BUNDLE_ERROR_INVALID_PARAMETER, get_last_result());
		bundle_free(b);
	}
	EXPECT_TRUE(root.log_has("bundle_decode: "));
	bundle *b = bundle_decode(reinterpret_cast<const bundle_raw *>(good.data()), (int)good.size());
	EXPECT_NE(nullptr, b);
	bundle_free(b);
}

/* The layer's readers walk C objects: every kind of value must come out as
 * the C unpacker itself would give it, and nesting stops at 32 levels. */
TEST(Bundle, UnpackGivesTheCUnpackersObjects)
{
	std::string every = pack([](msgpack_packer *pk) {
		msgpack_pack_map(pk, 2);
		pack_str(pk, "values");
		// The 13 must match the number of values packed up to the empty array; otherwise "nested"
		// would be read as an array element.
		msgpack_pack_array(pk, 13);
		msgpack_pack_nil(pk);
		msgpack_pack_true(pk);
		msgpack_pack_false(pk);
		// The largest unsigned and the smallest signed value show that neither is forced into the
		// other's type.
		msgpack_pack_uint64(pk, UINT64_MAX);
		msgpack_pack_int64(pk, INT64_MIN);
		msgpack_pack_int8(pk, -1);
		msgpack_pack_float(pk, 0.57f);
		msgpack_pack_double(pk, -2.5);
		pack_str(pk, "");
		msgpack_pack_bin_with_body(pk, "\0\1", 2);
		msgpack_pack_ext_with_body(pk, "xyz", 3, 7);
		msgpack_pack_ext_with_body(pk, "", 0, -3);
		msgpack_pack_array(pk, 0);
		pack_str(pk, "nested");
		msgpack_pack_map(pk, 1);
		// A binary key is refused in a bundle but allowed at this lower level.
		msgpack_pack_bin_with_body(pk, "k", 1);
		msgpack_pack_map(pk, 0);
	});
	// One-element arrays around an empty one: nested(3) gives the bytes 91 91 90. Together, 32
	// levels accepted and 33 refused pin the limit exactly.
	auto nested = [](int levels) { return std::string((size_t)levels - 1, '\x91') + '\x90'; };
	struct Case {
		const char *name;
		std::string bytes;
	} cases[] = {
		{"every type", every},
		{"a lone integer", std::string("\x05", 1)},
		{"32 levels", nested(32)},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		msgpack_unpacked got, want;
		const char *why = NULL;
		size_t off = 0;
		msgpack_unpacked_init(&want);
		// The library's own unpacker supplies the reference. got is not initialised here; the
		// layer's function has to fill it so that it can be destroyed, after a refusal too, as the
		// cases below do.
		ASSERT_EQ(MSGPACK_UNPACK_SUCCESS, msgpack_unpack_next(&want, c.bytes.data(), c.bytes.size(), &off));
		EXPECT_TRUE(_tnhost_msgpack_unpack(c.bytes.data(), c.bytes.size(), &got, &why)) << why;
		EXPECT_TRUE(msgpack_object_equal(want.data, got.data));
		EXPECT_EQ(want.data.type, got.data.type);
		msgpack_unpacked_destroy(&got);
		msgpack_unpacked_destroy(&want);
	}

	msgpack_unpacked up;
	const char *why = NULL;
	std::string deep = nested(33);
	EXPECT_FALSE(_tnhost_msgpack_unpack(deep.data(), deep.size(), &up, &why));
	EXPECT_STREQ("MessagePack rejected", why);
	msgpack_unpacked_destroy(&up);
	/* A claim no longer than the message, but longer than what follows. */
	std::string claims = std::string("\x92\xdc\x00\x05\x01\x02", 6);
	// The inner array claims five elements, which is less than the message's six bytes, but only
	// two follow its header.
	EXPECT_FALSE(_tnhost_msgpack_unpack(claims.data(), claims.size(), &up, &why));
	EXPECT_STREQ("not one whole MessagePack object", why);
	msgpack_unpacked_destroy(&up);
}

TEST(WireFrame, ParseChecksLengthExactly)
{
	std::string payload = "abc";
	std::string f = tnhost_wire_frame(payload.data(), payload.size());
	// A frame is the payload length in four little-endian bytes, then the payload. The literal is
	// split because "a", "b" and "c" would otherwise be read as further hex digits of the last
	// escape.
	EXPECT_EQ(std::string("\x03\x00\x00\x00" "abc", 7), f);
	const uint8_t *p = NULL;
	size_t n = 0;
	auto parse = [&](const std::string &bytes) {
		return tnhost_wire_parse(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &p, &n);
	};
	EXPECT_EQ(0, parse(f));
	EXPECT_EQ(3u, n);
	// One byte missing, one too many and a cut length field are all protocol errors. A length of
	// 4294967295 gets its own error for size, even though no payload follows.
	EXPECT_EQ(-EPROTO, parse(f.substr(0, 6)));
	EXPECT_EQ(-EPROTO, parse(f + "d"));
	EXPECT_EQ(-EPROTO, parse(std::string("\x01\x00", 2)));
	EXPECT_EQ(-EMSGSIZE, parse(std::string("\xff\xff\xff\xff", 4)));
}

TEST(MessagePortCodec, RoundTripAndMissingFields)
{
	bundle *b = bundle_create();
	bundle_add_str(b, "msgId", "x");
	std::string payload = _mp_message_encode("app.a", NULL, false, b);
	bundle_free(b);
	mp_message m;
	const char *why = NULL;
	ASSERT_EQ(0, _mp_message_decode(reinterpret_cast<const uint8_t *>(payload.data()), payload.size(), &m, &why));
	EXPECT_EQ("app.a", m.from_app);
	EXPECT_FALSE(m.has_from_port);
	char *s = NULL;
	bundle_get_str(m.message, "msgId", &s);
	EXPECT_STREQ("x", s);
	bundle_free(m.message);

	// A null from_port is valid, as the NULL port above shows, so the refusal comes from the
	// absent bundle.
	std::string no_bundle = pack([](msgpack_packer *pk) {
		msgpack_pack_map(pk, 3);
		pack_str(pk, "from_app");
		pack_str(pk, "app.a");
		pack_str(pk, "from_port");
		msgpack_pack_nil(pk);
		pack_str(pk, "trusted");
		msgpack_pack_false(pk);
	});
	EXPECT_EQ(-EBADMSG, _mp_message_decode(reinterpret_cast<const uint8_t *>(no_bundle.data()), no_bundle.size(),
					       &m, &why));
	// m still held the pointer freed above, so this also shows that a failed decode clears it and
	// leaves nothing to free twice.
	EXPECT_EQ(nullptr, m.message);
}
