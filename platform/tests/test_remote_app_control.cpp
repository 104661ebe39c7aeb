/* Remote launches on the simulated phone. */
#include <remote_app_control.h>
#include <tnhost.h>
#include <wire.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "test_root.h"

namespace {

// Sends launches to a simulated phone whose link is described in the bluetooth state, then
// compares the record kept on disk with the line the phone's socket receives. The helper builds a
// handle, sends once, destroys it and returns only the send's code, so a bad package shows up
// there. The test moves the phone from absent to bonded to connected, and opens its socket only
// before the launch that must succeed.
int launch(const char *package, const char *data)
{
	remote_app_control_h h;
	remote_app_control_create(&h);
	remote_app_control_set_package(h, package);
	remote_app_control_set_app_id(h, "com.tunelox.music.MainActivity");
	remote_app_control_set_data(h, data);
	int r = remote_app_control_send_launch_request(h, NULL, NULL);
	remote_app_control_destroy(h);
	return r;
}

} // namespace

TEST(RemoteAppControl, NeedsAConnectedPhoneAndIsRecorded)
{
	tntest::TestRoot root("tn.test.client");
	EXPECT_EQ(REMOTE_APP_CONTROL_ERROR_NOT_CONNECTED, launch("com.tunelox.music", "a=1"));
	EXPECT_TRUE(root.log_has("no connected phone"));

	const char *dev = "device AA:BB:CC:DD:EE:FF";
	tnhost_state_set("bt", dev, "bonded", "true");
	tnhost_state_set("bt", dev, "connected", "false");
	// Bonded alone is not enough; "connected" decides.
	EXPECT_EQ(REMOTE_APP_CONTROL_ERROR_NOT_CONNECTED, launch("com.tunelox.music", "a=1"));
	tnhost_state_set("bt", dev, "connected", "true");

	/* The phone listens: it gets the same line that is recorded. */
	std::string sock = root.file("run/bt/AABBCCDDEEFF-remote.sock");
	// Bind needs the directory to exist. The socket is named by the address without its colons.
	tnhost_mkdirs(root.file("run/bt").c_str(), 0755);
	int lfd = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", sock.c_str());
	ASSERT_EQ(0, bind(lfd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)));
	ASSERT_EQ(0, listen(lfd, 4));

	// Quotes in the data must come out escaped in the JSON line; braces stay as they are.
	ASSERT_EQ(REMOTE_APP_CONTROL_ERROR_NONE, launch("com.tunelox.music", "x=\"q\"&y={}"));
	std::string expected =
		"{\"from\": \"tn.test.client\", \"address\": \"AA:BB:CC:DD:EE:FF\", \"package\": "
		"\"com.tunelox.music\", \"app_id\": \"com.tunelox.music.MainActivity\", \"uri\": null, "
		"\"data\": \"x=\\\"q\\\"&y={}\"}";
	std::vector<std::string> rec = root.records("remote-launches.jsonl");
	ASSERT_EQ(1u, rec.size());
	EXPECT_EQ(expected, rec[0]);
	// Accepting after the launch works in one thread: the listen backlog completes the connection
	// and the kernel holds the bytes until they are read.
	int cfd = accept(lfd, NULL, NULL);
	ASSERT_GE(cfd, 0);
	char buf[1024];
	ssize_t n = read(cfd, buf, sizeof(buf));
	ASSERT_GT(n, 0);
	EXPECT_EQ(expected + "\n", std::string(buf, (size_t)n));
	close(cfd);
	close(lfd);

	EXPECT_EQ(REMOTE_APP_CONTROL_ERROR_INVALID_PARAMETER, launch(NULL, "a"));
}
