/* Audio output and media controller of the host layer: the WAV record, the
 * device states and scripted failures; a server in this process receiving
 * commands from hostctl as another program, its records and replies. */
#include <gtest/gtest.h>

#include "hostctl_run.h"
#include "test_root.h"

#include <audio_io.h>
#include <media_controller.h>
#include <tnhost.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// The host layer names the WAV and JSON records after this application id, and hostctl finds the
// media-controller server by it.
const char *const kApp = "com.example.player";

// A failed stat gives -1, so a missing file is told apart from an empty one. The server test
// relies on this to see that its record is gone.
long file_size(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

TEST(AudioOut, WavRecordStatesAndFailures)
{
	tntest::TestRoot root{kApp};
	audio_out_h out = NULL;
	EXPECT_EQ(AUDIO_IO_ERROR_INVALID_PARAMETER,
		  audio_out_create(44100, AUDIO_CHANNEL_STEREO, AUDIO_SAMPLE_TYPE_U8, SOUND_TYPE_MEDIA, &out));
	ASSERT_EQ(AUDIO_IO_ERROR_NONE,
		  audio_out_create(22050, AUDIO_CHANNEL_MONO, AUDIO_SAMPLE_TYPE_S16_LE, SOUND_TYPE_MEDIA, &out));
	// Write sizes are bytes, not samples: 2205 samples of two bytes make the 4410 passed below.
	std::vector<int16_t> pcm(2205, 1234); /* 100 ms */
	EXPECT_EQ(AUDIO_IO_ERROR_INVALID_STATE, audio_out_write(out, pcm.data(), 4410));
	ASSERT_EQ(AUDIO_IO_ERROR_NONE, audio_out_prepare(out));
	EXPECT_EQ(AUDIO_IO_ERROR_INVALID_PARAMETER, audio_out_write(out, pcm.data(), 3)); /* half a frame */
	EXPECT_EQ(4410, audio_out_write(out, pcm.data(), 4410));
	EXPECT_EQ(4410, audio_out_write(out, pcm.data(), 4410));
	// The failure is scripted through the audio state while the device is prepared, and the write
	// returns the scripted number itself. Once the key is unset the device works normally again,
	// so unprepare is expected to succeed.
	tnhost_state_set("audio", NULL, "fail.audio_out_write", "-5");
	EXPECT_EQ(-5, audio_out_write(out, pcm.data(), 4410));
	tnhost_state_unset("audio", NULL, "fail.audio_out_write");
	EXPECT_EQ(AUDIO_IO_ERROR_NONE, audio_out_unprepare(out));
	EXPECT_EQ(AUDIO_IO_ERROR_INVALID_STATE, audio_out_write(out, pcm.data(), 4410));
	EXPECT_EQ(AUDIO_IO_ERROR_NONE, audio_out_destroy(out));

	// The file is read after destroy, when the header sizes must be final. Only the two accepted
	// writes count: 2 x 4410 = 8820 bytes behind a 44-byte header. The refused and the scripted
	// writes must have added nothing.
	std::string wav = tntest::read_file(root.file("run/audio/") + kApp + ".wav");
	ASSERT_EQ(44u + 8820u, wav.size());
	EXPECT_EQ("RIFF", wav.substr(0, 4));
	EXPECT_EQ("WAVE", wav.substr(8, 4));
	// Reads a little-endian 32-bit number from the header. The inner uint8_t cast stops sign
	// extension where char is signed: the RIFF size 8856 is 0x2298, and its low byte 0x98 would
	// otherwise turn negative and fill the upper bits with ones.
	auto le32 = [&](size_t at) {
		return (uint32_t)(uint8_t)wav[at] | (uint32_t)(uint8_t)wav[at + 1] << 8 |
		       (uint32_t)(uint8_t)wav[at + 2] << 16 | (uint32_t)(uint8_t)wav[at + 3] << 24;
	};
	EXPECT_EQ(1, wav[22]);            /* mono */
	EXPECT_EQ(22050u, le32(24));      /* rate */
	EXPECT_EQ(8820u, le32(40));       /* data size */
	// The RIFF size leaves out the first eight bytes, the tag and the size field itself: 44 - 8 =
	// 36 bytes of header plus the data.
	EXPECT_EQ(36u + 8820u, le32(4));

	// With the null output, writes still report their full size but the earlier record must stay
	// as it was. The environment belongs to the whole process, so the variable is removed again at
	// the end.
	setenv("TN_HOST_AUDIO", "null", 1);
	ASSERT_EQ(AUDIO_IO_ERROR_NONE,
		  audio_out_create(44100, AUDIO_CHANNEL_STEREO, AUDIO_SAMPLE_TYPE_S16_LE, SOUND_TYPE_MEDIA, &out));
	ASSERT_EQ(AUDIO_IO_ERROR_NONE, audio_out_prepare(out));
	// A stereo S16 frame is four bytes, so the size is 4408, or 1102 frames; the buffer's full
	// 4410 bytes would end in half a frame.
	EXPECT_EQ(4408, audio_out_write(out, pcm.data(), 4408));
	audio_out_destroy(out);
	unsetenv("TN_HOST_AUDIO");
	EXPECT_EQ(44 + 8820, file_size(root.file("run/audio/") + kApp + ".wav")); /* untouched */
}

// Filled by the callbacks below through their user data pointer, one line for each call. Comparing
// the whole vector checks arguments, number of calls and order at once.
struct Received {
	std::vector<std::string> lines;
};

void on_action(const char *client, const char *request_id, mc_playback_action_e action, void *data)
{
	((Received *)data)->lines.push_back(std::string("action ") + client + " " + request_id + " " +
					    std::to_string(action));
}

void on_state(const char *client, mc_playback_states_e state, void *data)
{
	((Received *)data)->lines.push_back(std::string("state ") + client + " " + std::to_string(state));
}

void on_position(const char *client, const char *, unsigned long long position, void *data)
{
	((Received *)data)->lines.push_back(std::string("position ") + client + " " + std::to_string(position));
}

void on_custom(const char *client, const char *command, bundle *b, void *data)
{
	// Stays NULL when there is no bundle or no clientName in it, and the line then ends in "-".
	char *v = NULL;
	if (b)
		bundle_get_str(b, "clientName", &v);
	((Received *)data)->lines.push_back(std::string("custom ") + client + " " + command + " " + (v ? v : "-"));
}

// Writes another prefix than on_custom, so the line shows which of the two callbacks ran. The
// request id changes from run to run and is left out to keep the expected text fixed.
void on_custom_new(const char *client, const char *, const char *command, bundle *, void *data)
{
	((Received *)data)->lines.push_back(std::string("custom-new ") + client + " " + command);
}

/* A custom command reaches one callback: the newer where the server set
 * it, the older otherwise. */
TEST(MediaController, CustomCommandReachesOneCallback)
{
	tntest::TestRoot root{kApp};
	mc_server_h server = NULL;
	ASSERT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_server_create(&server));
	Received got;
	// Both callbacks write to the same list, so a command delivered twice would show up as a
	// second line.
	mc_server_set_custom_command_received_cb(server, on_custom, &got);
	mc_server_set_custom_cmd_received_cb(server, on_custom_new, &got);
	ASSERT_EQ(0, run_hostctl({"mc", kApp, "custom", "LAUNCH_UI_APP"}).code);
	ASSERT_TRUE(tntest::run_until([&] { return !got.lines.empty(); }));
	// run_until returns at the first line. The further wait gives a wrong second delivery time to
	// arrive before the list is compared.
	tntest::run_for(200);
	EXPECT_EQ(std::vector<std::string>{"custom-new hostctl LAUNCH_UI_APP"}, got.lines);

	// Without the clear, the line from the first command would satisfy the next run_until at once.
	got.lines.clear();
	mc_server_unset_custom_cmd_received_cb(server);
	ASSERT_EQ(0, run_hostctl({"mc", kApp, "custom", "SUBSCRIBE"}).code);
	ASSERT_TRUE(tntest::run_until([&] { return !got.lines.empty(); }));
	tntest::run_for(200);
	EXPECT_EQ(std::vector<std::string>{"custom hostctl SUBSCRIBE -"}, got.lines);
	mc_server_destroy(server);
}

TEST(MediaController, ServerRecordCommandsFromHostctlAndReplies)
{
	tntest::TestRoot root{kApp};
	mc_server_h server = NULL;
	ASSERT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_server_create(&server));
	mc_server_h second = NULL;
	// One server at a time: a second create is refused while the first one lives.
	EXPECT_EQ(MEDIA_CONTROLLER_ERROR_INVALID_OPERATION, mc_server_create(&second));
	Received got;
	mc_server_set_playback_action_cmd_received_cb(server, on_action, &got);
	mc_server_set_playback_state_command_received_cb(server, on_state, &got);
	mc_server_set_playback_position_cmd_received_cb(server, on_position, &got);
	mc_server_set_custom_command_received_cb(server, on_custom, &got);
	// The quotes in the title check the escaping in the JSON record. The setters come before the
	// two update calls, after which the record is read.
	mc_server_set_metadata(server, MC_META_MEDIA_TITLE, "A \"quoted\" title");
	mc_server_set_playback_state(server, MC_PLAYBACK_STATE_PLAYING);
	ASSERT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_server_update_metadata(server));
	ASSERT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_server_update_playback_info(server));
	std::string record = tntest::read_file(root.file("run/mc/") + kApp + ".json");
	EXPECT_NE(std::string::npos, record.find("\"state\": 1")) << record;
	EXPECT_NE(std::string::npos, record.find("\"title\": \"A \\\"quoted\\\" title\"")) << record;

	hostctl_result r = run_hostctl({"mc", kApp, "action", "3"});
	ASSERT_EQ(0, r.code) << r.err;
	// The first line hostctl prints is the request id. It must come back in the action callback
	// and is used again for the reply.
	std::string id = r.out.substr(0, r.out.find('\n'));
	EXPECT_EQ(0, run_hostctl({"mc", kApp, "state", "2"}).code);
	EXPECT_EQ(0, run_hostctl({"mc", kApp, "position", "30000"}).code);
	EXPECT_EQ(0, run_hostctl({"mc", kApp, "custom", "SUBSCRIBE", "clientName=x.y"}).code);
	// A malformed action exits with 2 and an unknown server with 1. Neither may add a line to the
	// received commands.
	EXPECT_EQ(2, run_hostctl({"mc", kApp, "action", "abc"}).code);
	hostctl_result none = run_hostctl({"mc", "no.such.server", "action", "0"});
	EXPECT_EQ(1, none.code);
	EXPECT_NE(std::string::npos, none.err.find("no media-controller server no.such.server runs")) << none.err;
	// The wait ends at four lines or more, so a surplus line fails the comparison below instead of
	// running into the timeout.
	ASSERT_TRUE(tntest::run_until([&] { return got.lines.size() >= 4; }));
	std::vector<std::string> want = {"action hostctl " + id + " 3", "state hostctl 2", "position hostctl 30000",
					 "custom hostctl SUBSCRIBE x.y"};
	EXPECT_EQ(want, got.lines);

	// The first call carries the request id. The second has no such parameter, so its record holds
	// null there.
	EXPECT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_server_send_cmd_reply(server, "hostctl", id.c_str(), 32, NULL));
	EXPECT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_server_send_command_reply(server, "hostctl", -1, NULL));
	std::vector<std::string> replies = root.records("mc-replies.jsonl");
	ASSERT_EQ(2u, replies.size());
	EXPECT_EQ("{\"server\": \"" + std::string(kApp) + "\", \"client\": \"hostctl\", \"request_id\": \"" + id +
			  "\", \"result\": 32}",
		  replies[0]);
	EXPECT_NE(std::string::npos, replies[1].find("\"request_id\": null, \"result\": -1"));

	mc_client_h client = NULL;
	ASSERT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_client_create(&client));
	char *latest = NULL;
	mc_server_state_e state = MC_SERVER_STATE_NONE;
	ASSERT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_client_get_latest_server_info(client, &latest, &state));
	EXPECT_STREQ(kApp, latest);
	EXPECT_EQ(MC_SERVER_STATE_ACTIVATE, state);
	free(latest);
	// Destroying the server removes its record file, yet the client can still ask for the latest
	// server and now sees it as deactivated. Each answer allocates a new name, which is why latest
	// is freed after both calls.
	EXPECT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_server_destroy(server));
	EXPECT_EQ(-1, file_size(root.file("run/mc/") + kApp + ".json"));
	ASSERT_EQ(MEDIA_CONTROLLER_ERROR_NONE, mc_client_get_latest_server_info(client, &latest, &state));
	EXPECT_EQ(MC_SERVER_STATE_DEACTIVATE, state);
	free(latest);
	mc_client_destroy(client);
}

} // namespace
