/* hostctl media-key and avrcp: headset events for the program that holds
 * the media keys or the AVRCP target. */
#include <tnhost_headset.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Each handler takes the whole word list with the verb itself at index 0, parses the numbers,
// makes one tnhost send call and turns its negative errno into an exit status. That status is 0
// when the send succeeded, 1 when it failed and 2 for wrong usage. Parsing comes first, so a
// malformed command sends nothing.
typedef std::vector<std::string> args_t;

static bool _hostctl_headset_int(const std::string &text, int *out)
{
	char *end = NULL;
	errno = 0;
	// strtol sets errno only on failure, hence the reset above. An empty text also ends at its
	// terminator, so it needs its own test; "12x" stops at 'x', and "2147483648" fails the int
	// range.
	long v = strtol(text.c_str(), &end, 10);
	if (text.empty() || *end || errno || v < -2147483647L - 1 || v > 2147483647L)
		return false;
	*out = (int)v;
	return true;
}

static int _hostctl_headset_result(const std::string &what, const char *holder, int ret)
{
	if (ret == -ESRCH) {
		fprintf(stderr, "hostctl: %s: no running program holds %s\n", what.c_str(), holder);
		return 1;
	}
	if (ret < 0) {
		fprintf(stderr, "hostctl: %s: %s\n", what.c_str(), strerror(-ret));
		return 1;
	}
	return 0;
}

/* media-key <key> <status>: keys 0 play, 2 pause, 3 previous, 4 next,
 * 7 play/pause...; status 0 pressed, 1 released. */
int _hostctl_media_key(const args_t &a)
{
	int key = 0, status = 0;
	if (a.size() != 3 || !_hostctl_headset_int(a[1], &key) || !_hostctl_headset_int(a[2], &status)) {
		fprintf(stderr, "hostctl: media-key takes a key and a status (numbers): media-key <key> <status>\n");
		return 2;
	}
	return _hostctl_headset_result("media-key", "the media keys", tnhost_media_key_send(key, status));
}

/* avrcp connection <0|1> [<address>] | avrcp shuffle|repeat|equalizer <value> */
int _hostctl_avrcp(const args_t &a)
{
	const char *usage = "avrcp connection <0|1> [<address>] | avrcp shuffle|repeat|equalizer <value>";
	int value = 0;
	bool connection = a.size() >= 2 && a[1] == "connection";
	// The size test must stay first: it keeps a[2] in range.
	if (a.size() < 3 || a.size() > (connection ? 4u : 3u) || !_hostctl_headset_int(a[2], &value) ||
	    (a[1] != "connection" && a[1] != "shuffle" && a[1] != "repeat" && a[1] != "equalizer")) {
		fprintf(stderr, "hostctl: %s\n", usage);
		return 2;
	}
	int ret = tnhost_avrcp_send(a[1].c_str(), value, a.size() == 4 ? a[3].c_str() : NULL);
	return _hostctl_headset_result("avrcp " + a[1], "the AVRCP target", ret);
}
