/* hostctl: changes the simulated device state of a host root, lists its
 * records and apps, and drives running apps. Works on $TN_HOST_ROOT like
 * every program. Exit codes: 0 done, 1 failed (missing key, app not
 * running...), 2 usage error. */
#include <app_control.h>
#include <app_preference.h>
#include <media_controller.h>
#include <tnhost.h>
#include <tnvalue.h>

#include <dirent.h>
#include <errno.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" void _preference_use_package(const char *package);
extern "C" int _preference_get_text(const char *key, char *type, char **text);

#define EXIT_USAGE 2

typedef std::vector<std::string> args_t;

/* Folders of run/ whose every file is a record (besides *.jsonl anywhere). */
static const char *const hostctl_record_dirs[] = {"notifications", "mc", "audio"};

static const char hostctl_usage[] =
	"usage: hostctl <verb> ...   (host root: $TN_HOST_ROOT)\n"
	"  set <file>.<key> <value>             set a key of state/<file>.ini, default group\n"
	"  set <file> <group> <key> <value>     set a key of another group\n"
	"  get <file>.<key> | <file> <group> <key>\n"
	"                                       print a value (exit 1 when missing)\n"
	"  unset <file>.<key> | <file> <group> <key>\n"
	"                                       remove a key (exit 1 when missing)\n"
	"  state [<file>]                       print the state files\n"
	"  records                              list the records under run/\n"
	"  show <record>                        print run/<record>\n"
	"  install <manifest> [<prefix>]        register \"<app id> <exec> <type> <package>\" lines\n"
	"  apps                                 list registered apps and their running state\n"
	"  pause|resume|terminate <app id>      send a life-cycle event to a running app\n"
	"  launch <app id> [<key>=<value>...]   send a launch request (starts the app if needed)\n"
	"  pref get <package> <key>             print a preference\n"
	"  pref set <package> <key> <int|double|bool|string> <value>\n"
	"  pref unset <package> <key>\n"
	"  mc <server> action|state|position|shuffle|repeat <number> | mc <server> custom <command> [<key>=<value>...]\n"
	"                                       send a media-controller command; prints its request id\n"
	"  ui <app id> <verb> ...               drive a UI program (hostctl ui -h for the verbs)\n";

static int _hostctl_usage(const char *why)
{
	if (why)
		fprintf(stderr, "hostctl: %s\n", why);
	fputs(hostctl_usage, stderr);
	return EXIT_USAGE;
}

static std::string _hostctl_path(const std::string &rel)
{
	char *p = tnhost_path(rel.c_str());
	std::string s = p;
	free(p);
	return s;
}

static bool _hostctl_print_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::stringstream ss;
	ss << in.rdbuf();
	fputs(ss.str().c_str(), stdout);
	return true;
}

/* A state address from "<file>.<key>" (1 arg) or "<file> <group> <key>"
 * (3 args). False for a malformed one. */
struct state_ref {
	std::string file;
	std::string group; /* empty: the default group */
	std::string key;
	const char *group_arg() const { return group.empty() ? NULL : group.c_str(); }
};

static bool _hostctl_state_ref(const args_t &a, size_t at, size_t n, state_ref *ref)
{
	if (n == 1) {
		size_t dot = a[at].find('.');
		if (dot == std::string::npos)
			return false;
		ref->file = a[at].substr(0, dot);
		ref->key = a[at].substr(dot + 1);
	} else if (n == 3) {
		ref->file = a[at];
		ref->group = a[at + 1];
		ref->key = a[at + 2];
		if (ref->group.empty())
			return false;
	} else {
		return false;
	}
	return !ref->file.empty() && ref->file.find('/') == std::string::npos && ref->file != "." &&
	       ref->file != ".." && !ref->key.empty();
}

static int _hostctl_set(const args_t &a)
{
	state_ref ref;
	size_t n = a.size() - 1;
	if (n < 2 || !_hostctl_state_ref(a, 1, n - 1, &ref))
		return _hostctl_usage("set <file>.<key> <value> | set <file> <group> <key> <value>");
	int ret = tnhost_state_set(ref.file.c_str(), ref.group_arg(), ref.key.c_str(), a.back().c_str());
	if (ret < 0) {
		fprintf(stderr, "hostctl: cannot set %s: %s\n", ref.key.c_str(), strerror(-ret));
		return 1;
	}
	return 0;
}

static int _hostctl_get(const args_t &a)
{
	state_ref ref;
	if (!_hostctl_state_ref(a, 1, a.size() - 1, &ref))
		return _hostctl_usage("get <file>.<key> | get <file> <group> <key>");
	char *v = tnhost_state_get(ref.file.c_str(), ref.group_arg(), ref.key.c_str());
	if (!v) {
		fprintf(stderr, "hostctl: %s: no such key in state/%s.ini\n", ref.key.c_str(), ref.file.c_str());
		return 1;
	}
	printf("%s\n", v);
	free(v);
	return 0;
}

static int _hostctl_unset(const args_t &a)
{
	state_ref ref;
	if (!_hostctl_state_ref(a, 1, a.size() - 1, &ref))
		return _hostctl_usage("unset <file>.<key> | unset <file> <group> <key>");
	int ret = tnhost_state_unset(ref.file.c_str(), ref.group_arg(), ref.key.c_str());
	if (ret < 0) {
		fprintf(stderr, "hostctl: cannot unset %s: %s\n", ref.key.c_str(),
			ret == -ENOENT ? "no such key" : strerror(-ret));
		return 1;
	}
	return 0;
}

static int _hostctl_state(const args_t &a)
{
	if (a.size() > 2)
		return _hostctl_usage("state [<file>]");
	if (a.size() == 2) {
		if (a[1].empty() || a[1].find('/') != std::string::npos)
			return _hostctl_usage("state [<file>]");
		if (!_hostctl_print_file(_hostctl_path("state/" + a[1] + ".ini"))) {
			fprintf(stderr, "hostctl: no state file %s\n", a[1].c_str());
			return 1;
		}
		return 0;
	}
	std::vector<std::string> names;
	if (DIR *d = opendir(_hostctl_path("state").c_str())) {
		while (struct dirent *e = readdir(d)) {
			std::string n = e->d_name;
			if (n[0] != '.' && n.size() > 4 && n.compare(n.size() - 4, 4, ".ini") == 0)
				names.push_back(n);
		}
		closedir(d);
	}
	std::sort(names.begin(), names.end());
	for (const std::string &n : names) {
		printf("== state/%s ==\n", n.c_str());
		fflush(stdout);
		_hostctl_print_file(_hostctl_path("state/" + n));
	}
	return 0;
}

/* Appends the records found under run/<rel> (a folder) to out. */
static void _hostctl_find_records(const std::string &rel, bool all_files, std::vector<std::string> *out)
{
	DIR *d = opendir(_hostctl_path("run/" + rel).c_str());
	if (!d)
		return;
	while (struct dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n[0] == '.')
			continue;
		std::string child = rel.empty() ? n : rel + "/" + n;
		struct stat st;
		if (lstat(_hostctl_path("run/" + child).c_str(), &st) < 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			bool record_dir = all_files;
			for (const char *r : hostctl_record_dirs)
				record_dir = record_dir || (rel.empty() && n == r);
			_hostctl_find_records(child, record_dir, out);
		} else if (S_ISREG(st.st_mode) &&
			   (all_files || (n.size() > 6 && n.compare(n.size() - 6, 6, ".jsonl") == 0))) {
			out->push_back(child);
		}
	}
	closedir(d);
}

static int _hostctl_records(const args_t &a)
{
	if (a.size() != 1)
		return _hostctl_usage("records");
	std::vector<std::string> records;
	_hostctl_find_records("", false, &records);
	std::sort(records.begin(), records.end());
	for (const std::string &r : records)
		printf("%s\n", r.c_str());
	return 0;
}

static int _hostctl_show(const args_t &a)
{
	if (a.size() != 2 || a[1].empty() || a[1][0] == '/' || a[1] == ".." ||
	    a[1].find("../") != std::string::npos || a[1].find("/..") != std::string::npos)
		return _hostctl_usage("show <record>, a path under run/");
	std::string path = _hostctl_path("run/" + a[1]);
	struct stat st;
	if (stat(path.c_str(), &st) < 0 || !S_ISREG(st.st_mode) || !_hostctl_print_file(path)) {
		fprintf(stderr, "hostctl: no record %s\n", a[1].c_str());
		return 1;
	}
	return 0;
}

struct manifest_line {
	std::string id, exec, type, package, version;
};

static int _hostctl_install(const args_t &a)
{
	if (a.size() != 2 && a.size() != 3)
		return _hostctl_usage("install <manifest> [<prefix>]");
	std::ifstream in(a[1]);
	if (!in) {
		fprintf(stderr, "hostctl: cannot read %s\n", a[1].c_str());
		return 1;
	}
	/* Every line is checked before the first is registered. */
	std::vector<manifest_line> apps;
	std::string line;
	for (int no = 1; std::getline(in, line); no++) {
		std::istringstream ls(line);
		manifest_line m;
		if (!(ls >> m.id) || m.id[0] == '#')
			continue;
		std::string extra;
		if (!(ls >> m.exec >> m.type >> m.package) || (ls >> m.version && ls >> extra) ||
		    (m.type != "ui" && m.type != "service" && m.type != "widget")) {
			fprintf(stderr, "hostctl: %s:%d: expected \"<app id> <exec> <ui|service|widget> <package> [<version>]\"\n",
				a[1].c_str(), no);
			return 1;
		}
		if (a.size() == 3 && m.exec[0] != '/')
			m.exec = a[2] + "/" + m.exec;
		apps.push_back(m);
	}
	for (const manifest_line &m : apps) {
		int ret = tnhost_registry_add(m.id.c_str(), m.exec.c_str(), m.type.c_str(), m.package.c_str(),
					      m.version.empty() ? NULL : m.version.c_str());
		if (ret < 0) {
			fprintf(stderr, "hostctl: cannot register %s: %s\n", m.id.c_str(), strerror(-ret));
			return 1;
		}
		printf("%s %s\n", m.id.c_str(), m.exec.c_str());
	}
	return 0;
}

static int _hostctl_apps(const args_t &a)
{
	if (a.size() != 1)
		return _hostctl_usage("apps");
	GKeyFile *kf = g_key_file_new();
	std::string path = _hostctl_path("apps/registry.ini");
	GError *err = NULL;
	if (!g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, &err)) {
		bool missing = g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOENT);
		if (!missing)
			fprintf(stderr, "hostctl: %s: %s\n", path.c_str(), err->message);
		g_error_free(err);
		g_key_file_free(kf);
		return missing ? 0 : 1;
	}
	gchar **ids = g_key_file_get_groups(kf, NULL);
	for (gchar **id = ids; *id; id++) {
		tnhost_app_info_s info;
		if (tnhost_registry_lookup(*id, &info) != 0)
			continue;
		printf("%s %s %s %s %s\n", *id, info.type, info.package,
		       tnhost_app_is_running(*id) ? "running" : "stopped", info.exec ? info.exec : "");
		tnhost_app_info_clear(&info);
	}
	g_strfreev(ids);
	g_key_file_free(kf);
	return 0;
}

static int _hostctl_event(const args_t &a)
{
	if (a.size() != 2)
		return _hostctl_usage("pause|resume|terminate <app id>");
	int ret = tnhost_app_send_event(a[1].c_str(), a[0].c_str());
	if (ret == -ESRCH) {
		fprintf(stderr, "hostctl: %s is not running\n", a[1].c_str());
		return 1;
	}
	if (ret < 0) {
		fprintf(stderr, "hostctl: %s %s: %s\n", a[0].c_str(), a[1].c_str(), strerror(-ret));
		return 1;
	}
	return 0;
}

/* launch <app id> [<key>=<value>...]: a launch request from outside any
 * program, as the platform's launcher would send it. */
static int _hostctl_launch(const args_t &a)
{
	if (a.size() < 2)
		return _hostctl_usage("launch <app id> [<key>=<value>...]");
	app_control_h app_control = NULL;
	app_control_create(&app_control);
	app_control_set_app_id(app_control, a[1].c_str());
	app_control_set_operation(app_control, APP_CONTROL_OPERATION_DEFAULT);
	for (size_t i = 2; i < a.size(); i++) {
		size_t eq = a[i].find('=');
		if (eq == std::string::npos || eq == 0) {
			app_control_destroy(app_control);
			return _hostctl_usage("extra data must be <key>=<value>");
		}
		app_control_add_extra_data(app_control, a[i].substr(0, eq).c_str(), a[i].substr(eq + 1).c_str());
	}
	int ret = app_control_send_launch_request(app_control, NULL, NULL);
	app_control_destroy(app_control);
	if (ret != APP_CONTROL_ERROR_NONE) {
		fprintf(stderr, "hostctl: launch of %s failed (%d)\n", a[1].c_str(), ret);
		return 1;
	}
	return 0;
}

/* mc <server> <kind> <value>: a media-controller command as the client
 * "hostctl"; the request id (none for state and custom) goes to stdout. */
static int _hostctl_mc(const args_t &a)
{
	const char *usage = "mc <server> action|state|position|shuffle|repeat <number> | mc <server> custom <command> "
			    "[<key>=<value>...]";
	if (a.size() < 4)
		return _hostctl_usage(usage);
	const std::string &server = a[1], &kind = a[2];
	long long n = 0;
	bool custom = kind == "custom";
	if (!custom) {
		char *end = NULL;
		n = strtoll(a[3].c_str(), &end, 10);
		if (*end || a.size() != 4 || n < 0)
			return _hostctl_usage(usage);
	}
	mc_client_h client = NULL;
	mc_client_create(&client);
	char *id = NULL;
	int ret;
	if (kind == "action")
		ret = mc_client_send_playback_action_cmd(client, server.c_str(), (mc_playback_action_e)n, &id);
	else if (kind == "state")
		ret = mc_client_send_playback_state_command(client, server.c_str(), (mc_playback_states_e)n);
	else if (kind == "position")
		ret = mc_client_send_playback_position_cmd(client, server.c_str(), (unsigned long long)n, &id);
	else if (kind == "shuffle")
		ret = mc_client_send_shuffle_mode_cmd(client, server.c_str(), (mc_shuffle_mode_e)n, &id);
	else if (kind == "repeat")
		ret = mc_client_send_repeat_mode_cmd(client, server.c_str(), (mc_repeat_mode_e)n, &id);
	else if (custom) {
		bundle *data = bundle_create();
		for (size_t i = 4; i < a.size(); i++) {
			size_t eq = a[i].find('=');
			if (eq == std::string::npos || eq == 0) {
				bundle_free(data);
				mc_client_destroy(client);
				return _hostctl_usage("custom data must be <key>=<value>");
			}
			bundle_add_str(data, a[i].substr(0, eq).c_str(), a[i].substr(eq + 1).c_str());
		}
		ret = mc_client_send_custom_command(client, server.c_str(), a[3].c_str(), data, NULL, NULL);
		bundle_free(data);
	} else {
		mc_client_destroy(client);
		return _hostctl_usage(usage);
	}
	mc_client_destroy(client);
	if (ret != MEDIA_CONTROLLER_ERROR_NONE) {
		fprintf(stderr, "hostctl: mc %s to %s failed (%d)\n", kind.c_str(), server.c_str(), ret);
		return 1;
	}
	if (id)
		printf("%s\n", id);
	free(id);
	return 0;
}

static int _hostctl_pref_result(const char *what, const std::string &key, int ret)
{
	if (ret == PREFERENCE_ERROR_NONE)
		return 0;
	fprintf(stderr, "hostctl: pref %s %s: %s\n", what, key.c_str(),
		ret == PREFERENCE_ERROR_NO_KEY ? "no such key" :
		ret == PREFERENCE_ERROR_INVALID_PARAMETER ? "invalid key or type" : "damaged or unreadable");
	return 1;
}

static int _hostctl_pref(const args_t &a)
{
	const char *usage = "pref get|unset <package> <key> | pref set <package> <key> <type> <value>";
	if (a.size() < 4 || a[2].empty() || a[2].find('/') != std::string::npos || a[2][0] == '.')
		return _hostctl_usage(usage);
	_preference_use_package(a[2].c_str());
	const std::string &key = a[3];
	if (a[1] == "get" && a.size() == 4) {
		char type = 0;
		char *text = NULL;
		int ret = _preference_get_text(key.c_str(), &type, &text);
		if (ret == PREFERENCE_ERROR_NONE) {
			printf("%s\n", text);
			free(text);
		}
		return _hostctl_pref_result("get", key, ret);
	}
	if (a[1] == "unset" && a.size() == 4)
		return _hostctl_pref_result("unset", key, preference_remove(key.c_str()));
	if (a[1] != "set" || a.size() != 6)
		return _hostctl_usage(usage);
	const std::string &type = a[4];
	const char *value = a[5].c_str();
	int ret;
	if (type == "int" || type == "i") {
		int v;
		if (!tnvalue_parse_int(value, &v))
			return _hostctl_usage("pref set: the value is no int");
		ret = preference_set_int(key.c_str(), v);
	} else if (type == "double" || type == "d") {
		double v;
		if (!tnvalue_parse_double(value, &v))
			return _hostctl_usage("pref set: the value is no double");
		ret = preference_set_double(key.c_str(), v);
	} else if (type == "bool" || type == "b") {
		bool v;
		if (!tnvalue_parse_bool(value, &v))
			return _hostctl_usage("pref set: the value is no bool (true, false, 1, 0)");
		ret = preference_set_boolean(key.c_str(), v);
	} else if (type == "string" || type == "s") {
		ret = preference_set_string(key.c_str(), value);
	} else {
		return _hostctl_usage("pref set: type is int, double, bool or string");
	}
	return _hostctl_pref_result("set", key, ret);
}

/* hostctl_ui.cpp */
int _hostctl_ui(const args_t &args);

struct hostctl_verb {
	const char *name;
	int (*run)(const args_t &args); /* args[0] is the verb */
};

static const hostctl_verb hostctl_verbs[] = {
	{"set", _hostctl_set},
	{"get", _hostctl_get},
	{"unset", _hostctl_unset},
	{"state", _hostctl_state},
	{"records", _hostctl_records},
	{"show", _hostctl_show},
	{"install", _hostctl_install},
	{"apps", _hostctl_apps},
	{"pause", _hostctl_event},
	{"resume", _hostctl_event},
	{"terminate", _hostctl_event},
	{"launch", _hostctl_launch},
	{"pref", _hostctl_pref},
	{"mc", _hostctl_mc},
	{"ui", _hostctl_ui},
};

int main(int argc, char **argv)
{
	if (argc < 2)
		return _hostctl_usage(NULL);
	if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "help") == 0) {
		fputs(hostctl_usage, stdout);
		return 0;
	}
	args_t args(argv + 1, argv + argc);
	for (const hostctl_verb &v : hostctl_verbs)
		if (args[0] == v.name)
			return v.run(args);
	return _hostctl_usage(("unknown verb " + args[0]).c_str());
}
