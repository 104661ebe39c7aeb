/* The phone's payload readers and the provisioned client credentials. */
#include <tn-provision.h>
#include <tqc-json-parser-control.h>

#include <tnhost.h>

#include <glib.h>
#include <gtest/gtest.h>

#include "provision_test_support.h"
#include <openssl/evp.h>

#include <string>

#include "test_root.h"

// A payload with a track and one without go through the same struct: members the phone leaves out
// must read as NULL, false or zero while the call still returns 0.
TEST(IapPayload, PlayerStateWithAndWithoutTrack)
{
	tntest::TestRoot root;
	// Passed in uninitialised, so the checks on absent members below hold only if the reader sets
	// those fields itself.
	tqc_json_player_state_s s;
	ASSERT_EQ(0, tqc_json_get_player_state(
			     R"({"track":{"saved":true,"duration_ms":1000,"name":"N","uri":"u","album":{"name":"A"},)"
			     R"("artist":null},"playback_options":{"shuffle":true,"repeat":2},)"
			     R"("playback_restrictions":{"can_seek":true},"is_paused":true,"playback_speed":1.5,)"
			     R"("playback_position":42})",
			     &s));
	EXPECT_TRUE(s.saved);
	EXPECT_FALSE(s.is_episode);
	EXPECT_EQ(1000, s.duration_ms);
	EXPECT_STREQ("N", s.name);
	EXPECT_STREQ("A", s.album_name);
	EXPECT_EQ(nullptr, s.album_uri);
	// The payload does carry "artist", but as null; that reads like an absent member, log line
	// included, and does not fail the call.
	EXPECT_EQ(nullptr, s.artist_name);
	EXPECT_TRUE(s.shuffle);
	EXPECT_EQ(2, s.repeat);
	EXPECT_TRUE(s.can_seek);
	EXPECT_FALSE(s.can_skip_next);
	EXPECT_TRUE(s.is_paused);
	EXPECT_FLOAT_EQ(1.5f, s.playback_speed);
	EXPECT_EQ(42, s.playback_position);
	EXPECT_TRUE(root.log_has("No such memeber [artist]"));
	// Detaching the pointer moves ownership of the text to the test: the clear call no longer sees
	// it, and free() releases it further down.
	char *kept = s.name;
	s.name = NULL;
	tqc_json_player_state_clear(&s);

	/* A second payload replaces the first; a text handed out stays valid. */
	ASSERT_EQ(0, tqc_json_get_player_state(R"({"playback_options":{"repeat":1},"is_paused":false,)"
					       R"("playback_speed":1,"playback_position":7})",
					       &s));
	EXPECT_STREQ("N", kept);
	free(kept);
	EXPECT_EQ(nullptr, s.name);
	EXPECT_EQ(1, s.repeat);
	EXPECT_FLOAT_EQ(1.0f, s.playback_speed);
	EXPECT_EQ(7, s.playback_position);
	tqc_json_player_state_clear(&s);
}

// A member of the wrong kind costs only that member, whereas text whose root is not an object
// fails the whole call.
TEST(IapPayload, FieldsOfTheWrongKindAndBadText)
{
	tntest::TestRoot root;
	tqc_json_repeat_s r;
	ASSERT_EQ(0, tqc_json_get_repeat(R"({"id":5,"uri":"u","repeat":{"x":1}})", &r));
	EXPECT_EQ(0, r.repeat);
	EXPECT_EQ(nullptr, r.id);
	EXPECT_STREQ("u", r.uri);
	EXPECT_TRUE(root.log_has("Node is not value type.. type["));
	EXPECT_TRUE(root.log_has("node does not has string"));
	tqc_json_repeat_clear(&r);

	// The last entry is valid JSON, refused because its root is an array.
	for (const char *bad : {"", "not json", "[1,2]"}) {
		SCOPED_TRACE(bad);
		tqc_json_track_s t;
		// Filling with 0xff makes stale memory visible: the NULL, 0 and false below can only come
		// from the reader resetting the struct on its failure path.
		memset(&t, 0xff, sizeof(t));
		EXPECT_EQ(-1, tqc_json_get_track(bad, &t));
		EXPECT_EQ(nullptr, t.name);
		EXPECT_EQ(0, t.duration_ms);
		EXPECT_FALSE(t.can_seek);
	}
	EXPECT_EQ(-1, tqc_json_get_track(NULL, NULL));

	/* A payload cut from a message at its commas may start inside one of
	 * the phone's texts: brackets there are refused before the parser's
	 * recursion could exhaust the stack. */
	std::string deep = std::string(200000, '[') + R"("},{"playback_speed":1})";
	tqc_json_play_status_s status;
	EXPECT_EQ(-1, tqc_json_get_play_status(deep.c_str(), &status));
	EXPECT_TRUE(root.log_has("error->message : [nested too deeply]"));

	tqc_json_shuffle_s sh;
	// Unlike the repeat record above, a missing main member is an error here. The clear call that
	// follows means a failed read must still leave a struct that can be cleared.
	EXPECT_EQ(-1, tqc_json_get_shuffle(R"({"id":"i"})", &sh));
	tqc_json_shuffle_clear(&sh);
	EXPECT_EQ(0, tqc_json_get_shuffle(R"({"shuffle":true})", &sh));
	EXPECT_TRUE(sh.shuffle);
	tqc_json_shuffle_clear(&sh);

	/* Context flags are written only when read. */
	char *id = NULL, *type = NULL;
	// Each start value is the opposite of what a stray write or a missed read would leave: the two
	// absent flags must stay true, and the one present must turn from false to true.
	bool can_shuffle = true, can_repeat_context = true, can_repeat_track = false;
	EXPECT_EQ(0, tqc_json_get_context(R"({"id":"c","can_repeat_track":true})", &id, &type, &can_shuffle,
					  &can_repeat_context, &can_repeat_track));
	EXPECT_STREQ("c", id);
	EXPECT_EQ(nullptr, type);
	EXPECT_TRUE(can_shuffle);
	EXPECT_TRUE(can_repeat_context);
	EXPECT_TRUE(can_repeat_track);
	free(id);
}

TEST(IapPayload, VolumeWelcomeAndSmallRecords)
{
	tntest::TestRoot root;
	// The phone's 0 to 1 volume becomes a whole percentage. The first two rows pin the arithmetic:
	// rounding would turn 0.999 into 100, while cutting the double product 0.57 * 100, which is
	// 56.99999999999999, would give 56.
	struct {
		const char *json;
		int result, volume;
	} volumes[] = {
		{R"({"volume":0.57})", 0, 57}, {R"({"volume":0.999})", 0, 99}, {R"({"volume":0.5})", 0, 50},
		{R"({"volume":1})", 0, 100},   {R"({"volume":[1]})", -1, -7},  {R"({})", -1, -7},
	};
	for (const auto &v : volumes) {
		SCOPED_TRACE(v.json);
		// No valid percentage is -7, so finding it afterwards proves that a failed read left the
		// output alone.
		int volume = -7;
		EXPECT_EQ(v.result, tqc_json_get_volume(v.json, &volume));
		EXPECT_EQ(v.volume, volume);
	}
	tqc_json_welcome_s w;
	ASSERT_EQ(0, tqc_json_get_welcome(R"({"app_version":"8.5.0.1","date_time":"x"})", &w));
	EXPECT_STREQ("8.5.0.1", w.app_version);
	EXPECT_STREQ("x", w.date_time);
	tqc_json_welcome_clear(&w);

	tqc_json_image_s img;
	ASSERT_EQ(0, tqc_json_get_image(R"({"image_id":"i","height":216,"width":200,"image_data":"AAAA"})", &img));
	// The image stays the text that was sent; this reader does not decode it.
	EXPECT_STREQ("AAAA", img.image_data);
	EXPECT_EQ(216, img.height);
	EXPECT_EQ(200, img.width);
	tqc_json_image_clear(&img);

	tqc_json_track_elapsed_s e;
	ASSERT_EQ(0, tqc_json_get_track_elapsed(R"({"percentage":10,"elapsed_time":3000,"duration_ms":30000})", &e));
	EXPECT_EQ(3000, e.elapsed_time);
	tqc_json_error_info_s err;
	ASSERT_EQ(0, tqc_json_get_error_info(R"({"code":3,"short_text":"s"})", &err));
	EXPECT_EQ(3, err.code);
	EXPECT_STREQ("s", err.short_text);
	EXPECT_EQ(nullptr, err.long_text);
	tqc_json_error_info_clear(&err);
}

/* The secret is joined from the deciphered blocks, each up to its first
 * zero byte; an unusable block adds nothing; values never reach the log. */
TEST(IapProvision, ClientSecretFromItsBlocks)
{
	tntest::TestRoot root;
	// With no service.ini yet, both getters return NULL. They must succeed later in this same
	// process, so a miss may not be remembered.
	EXPECT_EQ(nullptr, tn_provision_get_client_secret());
	EXPECT_EQ(nullptr, tn_provision_get_client_id());

	// These bytes must match the hex client_secret_key_1 below, as k3 must match
	// client_secret_key_3, or the blocks will not decipher to the expected text.
	const unsigned char k1[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	const unsigned char k3[16] = {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88,
				      0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
	// Block 1 fills all 16 bytes, leaving no zero byte to stop at, so its length must bound the
	// copy. Block 2 is properly enciphered but its key is not hex. Block 3 is shorter than 16
	// bytes. Joined, they give "full-sixteen-byt" plus "tail".
	std::string ini = "[credentials]\nclient_id=abc\n"
			  "client_secret_block_1=" + provtest::encipher_block("full-sixteen-byt", k1) + "\n"
			  "client_secret_key_1=0156d6dfddd44cb66065d89a7e246919\n"
			  "client_secret_block_2=" + provtest::encipher_block("lost", k1) + "\n"
			  "client_secret_key_2=zz\n"
			  "client_secret_block_3=" + provtest::encipher_block("tail", k3) + "\n"
			  "client_secret_key_3=ffeeddccbbaa99887766554433221100\n";
	std::string dir = root.file("pkg/com.tunelox.w-tunelox/provision");
	tnhost_mkdirs(dir.c_str(), 0700);
	tnhost_write_file_atomic((dir + "/service.ini").c_str(), ini.data(), ini.size(), 0600);

	char *id = tn_provision_get_client_id();
	EXPECT_STREQ("abc", id);
	free(id);
	// Each call hands out its own copy, so releasing the first must leave the second readable.
	char *a = tn_provision_get_client_secret();
	char *b = tn_provision_get_client_secret();
	ASSERT_NE(nullptr, a);
	EXPECT_STREQ("full-sixteen-byttail", a);
	EXPECT_NE(a, b);
	tn_provision_free_secret(a);
	EXPECT_STREQ("full-sixteen-byttail", b);
	tn_provision_free_secret(b);
	EXPECT_TRUE(root.log_has("client secret block 2: key unusable"));
	EXPECT_FALSE(root.log_has("full-sixteen"));
}
