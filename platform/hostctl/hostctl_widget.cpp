/* hostctl widget: the widget harness's verbs on a running widget program's
 * control socket (what a home screen does with the program's instances). */
#include <tnvalue.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

// Turns the words of a widget command into typed key/value lists and passes them to
// _hostctl_ctl_send, which builds the request, waits for the answer and yields the exit status.
// Word 1 is the app, word 2 the verb, and the count of the words after it decides which form of
// the verb was meant. Only the shape is checked here; a wrong shape prints the usage and returns 2
// before anything is sent.
#define EXIT_USAGE 2

static const char hostctl_widget_usage[] =
	"usage: hostctl widget <app id> create [<id>] [<w> <h>] | destroy <id> | pause <id> | resume <id>\n"
	"                       | update <id> [force] | resize <id> <w> <h> | list\n"
	"  instance ids: 1-64 letters, digits or ._:-; sizes 1-360; the default instance is w1\n";

// Defined in hostctl_ui.cpp; the parameter types must stay identical there or the program does not
// link.
int _hostctl_ctl_send(const char *cmd, const std::string &app, const std::string &verb,
		      const std::vector<std::pair<std::string, std::string>> &strs,
		      const std::vector<std::pair<std::string, int64_t>> &nums,
		      const std::vector<std::pair<std::string, bool>> &bools, bool print_answer);

static int _hostctl_widget_usage(const char *why)
{
	fprintf(stderr, "hostctl: widget: %s\n%s", why, hostctl_widget_usage);
	return EXIT_USAGE;
}

/* w and h from two arguments; the program checks the range. */
static bool _hostctl_widget_size(const std::string &w, const std::string &h,
				 std::vector<std::pair<std::string, int64_t>> *nums)
{
	int x, y;
	if (!tnvalue_parse_int(w.c_str(), &x) || !tnvalue_parse_int(h.c_str(), &y))
		return false;
	// Added only after both numbers have parsed, so a failure leaves the list untouched.
	nums->emplace_back("w", x);
	nums->emplace_back("h", y);
	return true;
}

int _hostctl_widget(const std::vector<std::string> &a)
{
	if (a.size() < 3)
		return _hostctl_widget_usage("an app id and a verb are needed");
	const std::string &app = a[1];
	const std::string &verb = a[2];
	// Cannot wrap, since fewer than three words were refused above.
	size_t n = a.size() - 3;
	std::vector<std::pair<std::string, std::string>> strs;
	std::vector<std::pair<std::string, int64_t>> nums;
	std::vector<std::pair<std::string, bool>> bools;
	if (verb == "list") {
		if (n != 0)
			return _hostctl_widget_usage("list takes no argument");
	} else if (verb == "create") {
		/* create [<id>] [<w> <h>] */
		if (n > 3 || (n == 2 && !_hostctl_widget_size(a[3], a[4], &nums)) ||
		    (n == 3 && !_hostctl_widget_size(a[4], a[5], &nums)))
			return _hostctl_widget_usage("create [<id>] [<w> <h>]");
		// One word is an id, two are a size, three are both: "create 200 100" sends w=200 and
		// h=100 with no id, while "create 200" sends the id "200".
		if (n == 1 || n == 3)
			strs.emplace_back("id", a[3]);
	} else if (verb == "destroy" || verb == "pause" || verb == "resume") {
		if (n != 1)
			return _hostctl_widget_usage((verb + " <id>").c_str());
		strs.emplace_back("id", a[3]);
	} else if (verb == "update") {
		if (n < 1 || n > 2 || (n == 2 && a[4] != "force"))
			return _hostctl_widget_usage("update <id> [force]");
		strs.emplace_back("id", a[3]);
		// Sent as false too when the word is absent.
		bools.emplace_back("force", n == 2);
	} else if (verb == "resize") {
		if (n != 3 || !_hostctl_widget_size(a[4], a[5], &nums))
			return _hostctl_widget_usage("resize <id> <w> <h>");
		strs.emplace_back("id", a[3]);
	} else {
		return _hostctl_widget_usage(("unknown verb " + verb).c_str());
	}
	return _hostctl_ctl_send("widget", app, verb, strs, nums, bools, true);
}
