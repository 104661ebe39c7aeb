/* Voice actions through the running service: the stand-in assistant is a
 * program of its own that talks to the service's voice endpoint over
 * rpc-port; the service runs standalone, logged in against the demo
 * backend, with the engine stand-in whose record shows the calls. */
#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-state.h>
#include <tqc-client.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.h"
#include "provision_test_support.h"
#include "service_test_support.h"

using enginetest::engine_calls;
using namespace svctest;

namespace {

const char *kSdkKey = "http://developer.norvale.com/tizen/metadata/voxla/sdk/version";

/* The assistant's printed lines "assistant response <n> ...". */
std::vector<std::string> responses(const tntest::TestRoot &root)
{
	std::vector<std::string> out;
	std::string log = root.log();
	const std::string mark = "assistant response ";
	for (size_t pos = 0; (pos = log.find(mark, pos)) != std::string::npos;) {
		size_t end = log.find('\n', pos);
		out.push_back(log.substr(pos, end - pos));
		pos = end;
	}
	return out;
}

struct VoxlaService : ::testing::Test {
	tntest::TestRoot root;
	enginetest::Backend backend;
	pid_t service = -1;

	void SetUp() override { attach_as(kMain, kPackage); }
	void TearDown() override { stop_client_and_service(&service); }

	void start_logged_in()
	{
		enginetest::prepare_stored_login(root, &backend);
		ASSERT_FALSE(HasFatalFailure());
		/* The service declares the voice SDK it speaks. */
		tnhost_registry_set_metadata(kService, kSdkKey, "1.0-beta.2.2");
		service = start_service();
		ASSERT_GT(service, 0);
		tqc_client_init();
		ASSERT_TRUE(tntest::run_until([&] { return root.log_has("login result [2] error [0]"); }, 20000));
		ASSERT_TRUE(tntest::run_until([&] { return engine_calls(root, "catalogue", "\"result\": 200") >= 1; },
					      15000));
		ASSERT_TRUE(root.wait_log("tns_voxla_init E : 0"));
	}

	int assistant(const std::vector<std::string> &script)
	{
		std::vector<std::string> args = {kService};
		args.insert(args.end(), script.begin(), script.end());
		pid_t pid = tntest::spawn(ASSISTANT_PATH, args, {"TN_APP_ID=com.norvale.tizen.voxla"});
		return wait_exit(pid, 90000);
	}
};

} // namespace

TEST_F(VoxlaService, AssistantPlaysShufflesRepeatsAndAsksWhatPlays)
{
	start_logged_in();
	ASSERT_FALSE(HasFatalFailure());
	int pauses = engine_calls(root, "TnPlaybackPause");
	int plays = engine_calls(root, "TnPlaybackPlay");
	EXPECT_EQ(0, assistant({"setcb 1 1 0",
				"send actionId=kip.tunelox.Play requestId=1 uri=tunelox:album:demo accessToken=AT userId=u1",
				"expect 1", "send actionId=kip.tunelox.PendingPlay requestId=2", "expect 2",
				"send actionId=kip.tunelox.Shuffle requestId=3 shuffleMode=1", "expect 3",
				"send actionId=kip.tunelox.Repeat requestId=4 repeatMode=1", "expect 4",
				"send actionId=kip.tunelox.GetCurrentlyPlaying requestId=5", "expect 5",
				"send actionId=kip.tunelox.Pause requestId=6", "expect 6",
				"send actionId=kip.tunelox.Play requestId=7 uri=tunelox:nl:jazz", "expect 7"}));
	auto r = responses(root);
	ASSERT_EQ(7u, r.size()) << root.log();

	/* Play: the engine plays the album, pauses for the assistant to speak
	 * and answers with the new track. */
	EXPECT_GE(engine_calls(root, "TnPlayUri", "\"arg\": \"tunelox:album:demo\""), 1);
	EXPECT_GT(engine_calls(root, "TnPlaybackPause"), pauses);
	EXPECT_NE(std::string::npos, r[0].find("status_code=ACTION_EXECUTION_SUCCESS result={\"result\":{\"status\":"
					       "\"SUCCESS\",\"metadata\":{\"artist\":\""))
		<< r[0];
	EXPECT_NE(std::string::npos, r[0].find("requestId=hex:0100000000000000"));
	EXPECT_EQ(std::string::npos, r[0].find("\"title\":\"\"")) << r[0];
	/* The access token never reaches the log. */
	EXPECT_FALSE(root.log_has("=AT "));
	EXPECT_FALSE(root.log_has("accessToken AT"));
	EXPECT_TRUE(root.log_has("accessToken set"));

	/* PendingPlay resumes what the Play paused. */
	EXPECT_GT(engine_calls(root, "TnPlaybackPlay"), plays);
	EXPECT_NE(std::string::npos,
		  r[1].find("result={\"result\":{\"status\":\"SUCCESS\",\"metadata\":{\"artist\":\"\",\"title\":\"\","
			    "\"album\":\"\",\"album_art_uri\":\"\",\"duration\":\"\",\"position\":\"\"}}}"))
		<< r[1];

	EXPECT_GE(engine_calls(root, "TnPlaybackEnableShuffle", "\"arg\": \"1\""), 1);
	EXPECT_NE(std::string::npos, r[2].find("\"status\":\"SUCCESS\"")) << r[2];
	/* repeatMode "1" is one track: the engine's mode 2. */
	EXPECT_GE(engine_calls(root, "TnPlaybackEnableRepeat", "\"arg\": \"2\""), 1);
	EXPECT_NE(std::string::npos, r[3].find("\"status\":\"SUCCESS\"")) << r[3];
	EXPECT_NE(std::string::npos, r[4].find("\"status\":\"SUCCESS\"")) << r[4];
	EXPECT_NE(std::string::npos, r[4].find("/images/")) << r[4];

	/* The service offers no pause action: the library says so. */
	EXPECT_NE(std::string::npos, r[5].find("status_msg=Action Execution callback not registered")) << r[5];
	/* A search-and-play goes to the engine's voice action. */
	EXPECT_GE(engine_calls(root, "TnPerformVoiceAction", "\"arg\": \"tunelox:nl:jazz\""), 1);
	EXPECT_NE(std::string::npos, r[6].find("\"status\":\"SUCCESS\"")) << r[6];
	EXPECT_NE(std::string::npos, r[6].find("requestId=hex:0700000000000000")) << r[6];

	/* No voice step is refused as missing any more. */
	std::string log = root.log();
	for (size_t pos = 0; (pos = log.find("not available", pos)) != std::string::npos; pos++) {
		size_t start = log.rfind('\n', pos) + 1, end = log.find('\n', pos);
		std::string line = log.substr(start, end - start);
		for (const char *word : {"voice", "VOXLA", "voxla", "command ["})
			EXPECT_EQ(std::string::npos, line.find(word)) << line;
	}
}
