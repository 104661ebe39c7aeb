/* hostctl ui: the UI verbs of a running program's control socket. */
#include <bundle_internal.h>
#include <ctl_server.h>
#include <tnhost.h>
#include <tnvalue.h>

#include <errno.h>
#include <glib.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#define EXIT_USAGE 2
/* The program answers idle, and an input once settled, within ten seconds
 * (or says it did not settle). */
#define HOSTCTL_UI_TIMEOUT_MS 15000
/* A program a launch has just started is waited for this long to take its
 * run lock and open its control socket (a sanitizer build on a loaded
 * machine starts slowly). */
#define HOSTCTL_START_TIMEOUT_MS 30000
#define HOSTCTL_START_STEP_US 10000

static const char hostctl_ui_usage[] =
	"usage: hostctl ui [--no-wait] <app id>[/<widget instance>] dump | screenshot [--square] <png>\n"
	"                   | key <name> | rotary cw|ccw [<ms>] | tap <x> <y> | drag <x1> <y1> <x2> <y2> <ms> | idle\n"
	"                   | input-panel show|hide\n"
	"  key, rotary, tap, drag and input-panel answer once the screen has settled; --no-wait at once\n"
	"  screenshots show the round display (black outside the circle); --square the whole frame\n";

static int _hostctl_ui_usage(const char *why)
{
	fprintf(stderr, "hostctl: ui: %s\n%s", why, hostctl_ui_usage);
	return EXIT_USAGE;
}

static bool _hostctl_ui_int(const std::string &s, int64_t *out)
{
	int v;
	if (!tnvalue_parse_int(s.c_str(), &v))
		return false;
	*out = v;
	return true;
}

/* Sends {cmd: verb, ...} to the program's control socket and reports the
 * answer: the dump's tree, the whole answer when print_answer, or the
 * refusal. 0, or 1 (refused or not running). */
int _hostctl_ctl_send(const char *cmd, const std::string &app, const std::string &verb,
		      const std::vector<std::pair<std::string, std::string>> &strs,
		      const std::vector<std::pair<std::string, int64_t>> &nums,
		      const std::vector<std::pair<std::string, bool>> &bools, bool print_answer)
{
	/* A program being launched is waited for; one that is not is refused at
	 * once. */
	gint64 deadline = g_get_monotonic_time() + (gint64)HOSTCTL_START_TIMEOUT_MS * 1000;
	if (!tnhost_app_wait_launched(app.c_str(), deadline, HOSTCTL_START_STEP_US)) {
		fprintf(stderr, "hostctl: %s: %s is not running\n", cmd, app.c_str());
		return 1;
	}
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		msgpack_pack_map(pk, 1 + strs.size() + nums.size() + bools.size());
		msgpack_pack_str_with_body(pk, cmd, strlen(cmd));
		msgpack_pack_str_with_body(pk, verb.data(), verb.size());
		for (auto &s : strs) {
			msgpack_pack_str_with_body(pk, s.first.data(), s.first.size());
			msgpack_pack_str_with_body(pk, s.second.data(), s.second.size());
		}
		for (auto &v : nums) {
			msgpack_pack_str_with_body(pk, v.first.data(), v.first.size());
			msgpack_pack_int64(pk, v.second);
		}
		for (auto &v : bools) {
			msgpack_pack_str_with_body(pk, v.first.data(), v.first.size());
			if (v.second)
				msgpack_pack_true(pk);
			else
				msgpack_pack_false(pk);
		}
	});
	std::string reply;
	int ret;
	/* It holds its lock a moment before its socket listens; nothing was
	 * sent while nobody listened. */
	while (((ret = tnhost_ctl_call(tnhost_app_ctl_path(app.c_str()).c_str(), payload, &reply,
				       HOSTCTL_UI_TIMEOUT_MS)) == -ENOENT ||
		ret == -ECONNREFUSED) &&
	       tnhost_app_is_running(app.c_str()) && g_get_monotonic_time() < deadline)
		g_usleep(HOSTCTL_START_STEP_US);
	if (ret < 0) {
		fprintf(stderr, "hostctl: %s: %s: %s\n", cmd, app.c_str(), strerror(-ret));
		return 1;
	}
	msgpack_unpacked up;
	const char *why = NULL;
	int rc = 1;
	if (!_tnhost_msgpack_unpack(reply.data(), reply.size(), &up, &why) || up.data.type != MSGPACK_OBJECT_MAP) {
		fprintf(stderr, "hostctl: %s: malformed answer: %s\n", cmd, why ? why : "not a map");
	} else {
		const msgpack_object *ok = NULL, *error = NULL, *tree = NULL, *settled = NULL;
		for (uint32_t i = 0; i < up.data.via.map.size; i++) {
			const msgpack_object &k = up.data.via.map.ptr[i].key;
			if (k.type != MSGPACK_OBJECT_STR)
				continue;
			std::string key(k.via.str.ptr, k.via.str.size);
			if (key == "ok")
				ok = &up.data.via.map.ptr[i].val;
			else if (key == "error")
				error = &up.data.via.map.ptr[i].val;
			else if (key == "tree")
				tree = &up.data.via.map.ptr[i].val;
			else if (key == "settled")
				settled = &up.data.via.map.ptr[i].val;
		}
		if (ok && ok->type == MSGPACK_OBJECT_BOOLEAN && ok->via.boolean) {
			rc = 0;
			if (tree)
				printf("%s\n", tnhost_msgpack_to_json(tree).c_str());
			else if (print_answer)
				printf("%s\n", tnhost_msgpack_to_json(&up.data).c_str());
			/* Delivered all the same: a note, not a failure. */
			if (settled && settled->type == MSGPACK_OBJECT_BOOLEAN && !settled->via.boolean)
				fprintf(stderr, "hostctl: %s %s: the screen did not settle\n", cmd, verb.c_str());
		} else {
			std::string text = error && error->type == MSGPACK_OBJECT_STR
						   ? std::string(error->via.str.ptr, error->via.str.size)
						   : "refused";
			fprintf(stderr, "hostctl: %s %s: %s\n", cmd, verb.c_str(), text.c_str());
		}
	}
	msgpack_unpacked_destroy(&up);
	return rc;
}

/* Sends the request and prints what the verb shows; 0, 1 (refused or not
 * running) or 2 (usage). */
int _hostctl_ui(const std::vector<std::string> &args)
{
	std::vector<std::string> a = args;
	bool no_wait = a.size() > 1 && a[1] == "--no-wait";
	if (no_wait)
		a.erase(a.begin() + 1);
	if (a.size() < 3)
		return _hostctl_ui_usage("an app id and a verb are needed");
	/* "<app id>/<instance id>": a widget instance's window. */
	std::string app = a[1];
	const std::string &verb = a[2];
	std::vector<std::pair<std::string, std::string>> strs;
	std::vector<std::pair<std::string, int64_t>> nums;
	size_t slash = app.find('/');
	if (slash != std::string::npos) {
		strs.emplace_back("instance", app.substr(slash + 1));
		app.resize(slash);
	}
	size_t n = a.size() - 3;
	bool square = false;
	if (verb == "dump" || verb == "idle") {
		if (n != 0)
			return _hostctl_ui_usage((verb + " takes no argument").c_str());
	} else if (verb == "screenshot") {
		square = n == 2 && a[3] == "--square";
		if (n != 1 && !square)
			return _hostctl_ui_usage("screenshot [--square] <png>");
		const std::string &png = a[3 + (square ? 1 : 0)];
		char *abs = realpath(".", NULL);
		std::string path = png[0] == '/' ? png : std::string(abs ? abs : ".") + "/" + png;
		free(abs);
		strs.emplace_back("path", path);
	} else if (verb == "key") {
		if (n != 1)
			return _hostctl_ui_usage("key <name> (back, more, or a key name)");
		strs.emplace_back("name", a[3]);
	} else if (verb == "rotary") {
		if ((n != 1 && n != 2) || (a[3] != "cw" && a[3] != "ccw"))
			return _hostctl_ui_usage("rotary cw|ccw [<ms>]");
		strs.emplace_back("dir", a[3]);
		int64_t ms;
		if (n == 2) {
			if (!_hostctl_ui_int(a[4], &ms) || ms < 0)
				return _hostctl_ui_usage("rotary: the time stamp is a number of ms");
			nums.emplace_back("time_ms", ms);
		}
	} else if (verb == "tap" || verb == "drag") {
		static const char *const tap_keys[] = {"x", "y"};
		static const char *const drag_keys[] = {"x1", "y1", "x2", "y2", "ms"};
		size_t want = verb == "tap" ? 2 : 5;
		if (n != want)
			return _hostctl_ui_usage(verb == "tap" ? "tap <x> <y>" : "drag <x1> <y1> <x2> <y2> <ms>");
		for (size_t i = 0; i < want; i++) {
			int64_t v;
			if (!_hostctl_ui_int(a[3 + i], &v))
				return _hostctl_ui_usage((verb + ": coordinates and times are whole numbers").c_str());
			nums.emplace_back(verb == "tap" ? tap_keys[i] : drag_keys[i], v);
		}
	} else if (verb == "input-panel") {
		if (n != 1 || (a[3] != "show" && a[3] != "hide"))
			return _hostctl_ui_usage("input-panel show|hide");
		strs.emplace_back("state", a[3]);
	} else {
		return _hostctl_ui_usage(("unknown verb " + verb).c_str());
	}
	bool input = verb == "key" || verb == "rotary" || verb == "tap" || verb == "drag" || verb == "input-panel";
	if (no_wait && !input)
		return _hostctl_ui_usage("--no-wait is for key, rotary, tap, drag and input-panel");
	std::vector<std::pair<std::string, bool>> bools;
	if (no_wait)
		bools.push_back({"wait", false});
	if (square)
		bools.push_back({"square", true});
	return _hostctl_ctl_send("ui", app, verb, strs, nums, bools, verb == "key" || verb == "rotary");
}
