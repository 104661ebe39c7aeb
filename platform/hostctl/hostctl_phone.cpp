/* hostctl companion and accessory: the phone's answers on its message
 * channels, sent to a running program as the simulated phone sends them. */
#include <tnhost_phone.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

typedef std::vector<std::string> args_t;

static int _hostctl_phone_result(const std::string &what, const std::string &app, int ret)
{
	if (ret == -ESRCH) {
		fprintf(stderr, "hostctl: %s: %s is not running\n", what.c_str(), app.c_str());
		return 1;
	}
	if (ret < 0) {
		fprintf(stderr, "hostctl: %s: %s\n", what.c_str(), strerror(-ret));
		return 1;
	}
	return 0;
}

/* companion <app id> <answer id> <text> */
int _hostctl_companion(const args_t &a)
{
	if (a.size() != 4 || a[1].empty() || a[2].empty()) {
		fprintf(stderr, "hostctl: companion takes an app, an answer id and a text: "
				"companion <app id> <answer id> <text>\n");
		return 2;
	}
	return _hostctl_phone_result("companion", a[1],
				     tnhost_companion_answer_send(a[1].c_str(), a[2].c_str(), a[3].c_str()));
}

/* accessory <app id> <service> <text> */
int _hostctl_accessory(const args_t &a)
{
	if (a.size() != 4 || a[1].empty() || a[2].empty() || a[3].empty()) {
		fprintf(stderr, "hostctl: accessory takes an app, a service and a text: "
				"accessory <app id> <service> <text>\n");
		return 2;
	}
	return _hostctl_phone_result("accessory", a[1],
				     tnhost_accessory_data_send(a[1].c_str(), a[2].c_str(), a[3].data(), a[3].size()));
}
