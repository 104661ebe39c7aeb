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
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Both functions are declared here by hand, and C linkage carries no parameter types, so the
// linker would not notice a signature that drifted from the definition. _hostctl_pref calls the
// first before it reads or writes a key.
extern "C" void _preference_use_package(const char *package);
// On success text holds a heap string that the caller frees. _hostctl_pref passes type because the
// call takes it, but does not look at it.
extern "C" int _preference_get_text(const char *key, char *type, char **text);

#define EXIT_USAGE 2

// Handlers get the verb as element 0, so the counts they test include it: "show <record>" has size
// 2, and the first real argument is a[1].
typedef std::vector<std::string> args_t;

/* Folders of run/ whose every file is a record (besides *.jsonl anywhere). */
static const char *const hostctl_record_dirs[] = {"notifications", "mc", "audio"};

/* The state files the layer reads, and the groups they may hold besides
 * the default one ("device #": "device <positive number>", "device @":
 * "device <Bluetooth address>"). A file or group nothing reads is a typo. */
struct state_file_def {
	// Base name without folder or ".ini"; the code that builds a path or a message adds "state/"
	// and ".ini" around it.
	const char *file;
	// A pattern for _hostctl_group_matches. A group with the same name as the file is accepted
	// too, as another spelling of the default group.
	const char *group; /* NULL: the default group only */
};
static const state_file_def hostctl_state_files[] = {
	{"system", "vconf"}, {"network", NULL}, {"device", NULL}, {"storage", NULL},
	{"sound", "device #"}, {"bt", "device @"}, {"engine", NULL}, {"audio", NULL},
	{"account", "account #"}, {"avrcp", NULL}, {"media-key", NULL},
	{"privacy", NULL}, {"stt", NULL},
};

/* The documented values of state keys, checked before a set (the layer
 * itself takes any text, as a hand-edited file may hold it). A key ending
 * in '*' covers every key it starts. Keep in step with platform/README.md. */
enum state_check_kind { CHECK_INT, CHECK_WORD, CHECK_BYTES, CHECK_HOST_PORT, CHECK_FOCUS, CHECK_VOLUME };
// One rule for set. A row applies when file, key pattern and group pattern all fit, and the first
// such row decides, so a narrow key must stand above a wildcard that also covers it.
struct state_check {
	const char *file, *group, *key; /* group NULL: the default group */
	state_check_kind kind;
	// CHECK_VOLUME uses this as well, for the sound types allowed after the dot in the key.
	const char *words; /* CHECK_WORD: the accepted words, '|' between */
	long long lo, hi;  /* CHECK_INT */
};
// Shared by the volume.* and max.* rows, so that both take the same types after the dot.
#define SOUND_TYPES "system|notification|alarm|ringtone|media|call|voip|voice"
// A key that fits no row is accepted with whatever value is given, so a missing row means no check
// rather than a refusal. The 0, 0 bounds of volume.* are placeholders: _hostctl_check_value works
// out the upper one.
static const state_check hostctl_state_checks[] = {
	{"device", NULL, "battery", CHECK_INT, NULL, 0, 100},
	{"device", NULL, "charger", CHECK_WORD, "true|false|1|0|yes|no", 0, 0},
	{"device", NULL, "display", CHECK_WORD, "on|dim|off", 0, 0},
	{"network", NULL, "type", CHECK_WORD, "none|wifi|cellular|ethernet|bt|proxy", 0, 0},
	{"network", NULL, "cellular_state", CHECK_WORD,
	 "out_of_service|flight_mode|roaming_off|call_only|available|connected", 0, 0},
	{"network", NULL, "wifi_state", CHECK_WORD, "failure|disconnected|association|configuration|connected", 0, 0},
	{"network", NULL, "wifi_activated", CHECK_WORD, "true|false", 0, 0},
	{"network", NULL, "wifi_activation", CHECK_WORD, "accept|fail|restricted|refuse", 0, 0},
	{"network", NULL, "proxy", CHECK_HOST_PORT, NULL, 0, 0},
	{"storage", NULL, "free_bytes", CHECK_BYTES, NULL, 0, 0},
	{"storage", NULL, "total_bytes", CHECK_BYTES, NULL, 0, 0},
	{"sound", NULL, "volume.*", CHECK_VOLUME, SOUND_TYPES, 0, 0},
	{"sound", NULL, "max.*", CHECK_VOLUME, SOUND_TYPES, 1, INT_MAX},
	{"sound", NULL, "focus.playback", CHECK_FOCUS, NULL, 0, 0},
	{"sound", NULL, "focus.recording", CHECK_FOCUS, NULL, 0, 0},
	{"sound", NULL, "fail.*", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"sound", "device #", "type", CHECK_WORD,
	 "speaker|receiver|mic|jack|bluetooth|hdmi|forwarding|usb|bluetooth-voice", 0, 0},
	{"sound", "device #", "connected", CHECK_WORD, "true|false|1|0", 0, 0},
	{"sound", "device #", "direction", CHECK_WORD, "in|out|both", 0, 0},
	{"sound", "device #", "state", CHECK_WORD, "activated|deactivated", 0, 0},
	{"bt", NULL, "adapter", CHECK_WORD, "on|off|true|false|1|0|yes|no", 0, 0},
	{"bt", NULL, "app.result", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"bt", NULL, "fail.*", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"bt", "device @", "bonded", CHECK_WORD, "true|false|1|0|yes|no", 0, 0},
	{"bt", "device @", "connected", CHECK_WORD, "true|false|1|0|yes|no", 0, 0},
	{"engine", NULL, "backend", CHECK_HOST_PORT, NULL, 0, 0},
	{"engine", NULL, "fail.*", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"engine", NULL, "prefetch.hold", CHECK_WORD, "true|false|1|0", 0, 0},
	{"engine", NULL, "prefetch.silent_stop", CHECK_WORD, "true|false|1|0", 0, 0},
	{"engine", NULL, "prefetch.storage_full", CHECK_WORD, "true|false|1|0", 0, 0},
	{"engine", NULL, "prefetch.done_on_stop", CHECK_WORD, "true|false|1|0", 0, 0},
	{"engine", NULL, "prefetch.slow_stop", CHECK_WORD, "true|false|1|0", 0, 0},
	{"engine", NULL, "credentials.no_user", CHECK_WORD, "true|false|1|0", 0, 0},
	{"engine", NULL, "login.no_canonical", CHECK_WORD, "true|false|1|0", 0, 0},
	{"audio", NULL, "fail.*", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"avrcp", NULL, "fail.*", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"media-key", NULL, "fail.*", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"stt", NULL, "prepare_ms", CHECK_INT, NULL, 0, 60000},
	{"stt", NULL, "interval_ms", CHECK_INT, NULL, 1, 60000},
	{"stt", NULL, "silence_ms", CHECK_INT, NULL, 1, 600000},
	{"stt", NULL, "error", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"stt", NULL, "spectrum_length", CHECK_INT, NULL, 0, 1 << 20},
	{"stt", NULL, "fail.*", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"privacy", NULL, "answer.*", CHECK_WORD, "allow_forever|deny_forever|deny_once", 0, 0},
	{"privacy", NULL, "http*", CHECK_WORD, "allow|deny|ask", 0, 0},
	{"system", NULL, "settings/locale_timeformat_24hour", CHECK_WORD, "true|false|1|0", 0, 0},
	{"system", NULL, "settings/sound_silent_mode", CHECK_WORD, "true|false|1|0", 0, 0},
	{"system", NULL, "settings/time_changed", CHECK_INT, NULL, INT_MIN, INT_MAX},
	{"system", NULL, "fail.*", CHECK_INT, NULL, INT_MIN, INT_MAX},
};

// Not generated from hostctl_verbs: a new or changed verb has to be edited here too.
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
	"  install <manifest> [<prefix>]        register \"<app id> <exec> <type> <package> [<version>] [<key>=<value>...]\" lines\n"
	"                                       and copy \"@res|@shared-res <package> <folder>\" into the packages\n"
	"  apps                                 list registered apps and their running state\n"
	"  pause|resume|terminate <app id>      send a life-cycle event to a running app\n"
	"  launch <app id> [<key>=<value>...]   send a launch request (starts the app if needed)\n"
	"  pref get <package> <key>             print a preference\n"
	"  pref set <package> <key> <int|double|bool|string> <value>\n"
	"  pref unset <package> <key>\n"
	"  mc <server> action|state|position|shuffle|repeat <number> | mc <server> custom <command> [<key>=<value>...]\n"
	"                                       send a media-controller command; prints its request id\n"
	"  ui <app id> <verb> ...               drive a UI program (hostctl ui -h for the verbs)\n"
	"  widget <app id> <verb> ...           drive a widget program's instances (hostctl widget -h)\n"
	"  media-key <key> <status>             send a media key to the program holding the keys\n"
	"  avrcp connection <0|1> [<address>] | avrcp shuffle|repeat|equalizer <value>\n"
	"                                       send a headset change to the AVRCP target\n"
	"  companion <app id> <answer id> <text> answer a program's companion-request message as the phone\n"
	"  accessory <app id> <service> <text>  send accessory-protocol data to a program as the phone\n";

// A NULL why prints the usage text alone, as when no verb is given. The return value is the exit
// code, so handlers can return this call directly.
static int _hostctl_usage(const char *why)
{
	if (why)
		fprintf(stderr, "hostctl: %s\n", why);
	fputs(hostctl_usage, stderr);
	return EXIT_USAGE;
}

/* A command refused as written: says why, without the usage text. */
static int _hostctl_refuse(const std::string &why)
{
	fprintf(stderr, "hostctl: %s\n", why.c_str());
	return EXIT_USAGE;
}

// Copies the malloc'ed string from tnhost_path and frees it, so callers own nothing. Calling
// c_str() on the result inside a single expression works, because the temporary lives until that
// expression ends.
static std::string _hostctl_path(const std::string &rel)
{
	char *p = tnhost_path(rel.c_str());
	std::string s = p;
	free(p);
	return s;
}

/* Writes the file whole, binary records included; to a terminal only
 * text (rel names the file in the refusal). 0, or the exit code. */
static int _hostctl_print_file(const std::string &path, const std::string &rel)
{
	std::ifstream in(path, std::ios::binary);
	if (!in) {
		fprintf(stderr, "hostctl: cannot read %s: %s\n", rel.c_str(), strerror(errno));
		return 1;
	}
	// The file is read into memory before a byte is written, since a NUL near its end must still
	// be able to stop the output. An empty file sets the failbit of ss, but str() then gives ""
	// and the function returns 0.
	std::stringstream ss;
	ss << in.rdbuf();
	const std::string data = ss.str();
	// A single NUL byte counts as binary. Into a pipe or a file the same bytes go out unchanged.
	if (isatty(STDOUT_FILENO) && data.find('\0') != std::string::npos) {
		fprintf(stderr, "hostctl: %s is binary (%zu bytes): not written to a terminal; redirect the output or "
				"open %s\n",
			rel.c_str(), data.size(), path.c_str());
		return 1;
	}
	// The flush brings a write error, such as a full disk, to light here. Left to the flush at
	// exit it would come after the exit code had been chosen.
	if (fwrite(data.data(), 1, data.size(), stdout) != data.size() || fflush(stdout) != 0) {
		fprintf(stderr, "hostctl: writing %s failed: %s\n", rel.c_str(), strerror(errno));
		return 1;
	}
	return 0;
}

/* A state address from "<file>.<key>" (1 arg) or "<file> <group> <key>"
 * (3 args). */
struct state_ref {
	// The group is not reset when an address of one word is parsed, so _hostctl_state_ref has to
	// be handed a fresh state_ref.
	std::string file;
	std::string group; /* empty: the default group */
	std::string key;
	// The pointer belongs to group and holds only while this state_ref lives unchanged. NULL is
	// how the tnhost_state calls are told to use the default group.
	const char *group_arg() const { return group.empty() ? NULL : group.c_str(); }
	// For messages only: "sound.volume.media" in the default group, "sound [device 3] type" in
	// another one.
	std::string name() const { return group.empty() ? file + "." + key : file + " [" + group + "] " + key; }
};

// Exact match on the base name. The result points into the static table, so it is not freed; NULL
// means an unknown file.
static const state_file_def *_hostctl_state_file(const std::string &file)
{
	for (const state_file_def &f : hostctl_state_files)
		if (file == f.file)
			return &f;
	return NULL;
}

static std::string _hostctl_state_files_list(void)
{
	std::string list;
	for (const state_file_def &f : hostctl_state_files)
		list += std::string(list.empty() ? "" : ", ") + f.file;
	return list;
}

/* "device #" takes "device <positive number>", "device @" "device
 * <Bluetooth address>". */
static bool _hostctl_group_matches(const char *pattern, const std::string &group)
{
	// For "device #" the pattern is 8 characters long, so fixed is 7 and covers "device " with its
	// space, while kind is '#'. The pattern must not be empty.
	size_t fixed = strlen(pattern) - 1;
	char kind = pattern[fixed];
	// A pattern without a wildcard, such as "vconf", has to equal the whole group name.
	if (kind != '#' && kind != '@')
		return group == pattern;
	// The size test refuses a bare "device " with nothing after the space, which also means that
	// rest[0] below exists.
	if (group.compare(0, fixed, pattern, fixed) != 0 || group.size() == fixed)
		return false;
	std::string rest = group.substr(fixed);
	// strtoll would take a leading sign, so signs are refused by hand: "device +3" is no group. A
	// number too large for long long comes back as LLONG_MAX and fails the INT_MAX bound.
	if (kind == '#') {
		char *end = NULL;
		long long n = strtoll(rest.c_str(), &end, 10);
		return rest[0] != '-' && rest[0] != '+' && *end == '\0' && n > 0 && n <= INT_MAX;
	}
	// Six pairs of hex digits and five colons make 6 * 2 + 5 = 17 characters. The colons sit at
	// indices 2, 5, 8, 11 and 14, where i % 3 is 2.
	if (rest.size() != 17)
		return false;
	for (size_t i = 0; i < rest.size(); i++)
		if (i % 3 == 2 ? rest[i] != ':' : !g_ascii_isxdigit(rest[i]))
			return false;
	return true;
}

/* The address from args a[at..at+n), or why it is none. */
static std::string _hostctl_state_ref(const args_t &a, size_t at, size_t n, state_ref *ref)
{
	const char *forms = "<file>.<key> or <file> <group> <key>";
	if (n == 1) {
		// Only the first dot separates file and key: "sound.volume.media" gives file "sound" and
		// key "volume.media".
		size_t dot = a[at].find('.');
		if (dot == std::string::npos)
			return "\"" + a[at] + "\" names no key: write " + forms;
		ref->file = a[at].substr(0, dot);
		ref->key = a[at].substr(dot + 1);
	} else if (n == 3) {
		ref->file = a[at];
		ref->group = a[at + 1];
		ref->key = a[at + 2];
		if (ref->group.empty())
			return "the group is empty";
	} else {
		// Any other number of words is quoted back as typed. "get sound volume" gives n = 2 and
		// the message starts with "sound" "volume" is no state key. A word with '=' in it adds the
		// hint about separate words.
		std::string words;
		bool has_eq = false;
		for (size_t i = at; i < at + n; i++) {
			words += (words.empty() ? "\"" : " \"") + a[i] + "\"";
			has_eq = has_eq || a[i].find('=') != std::string::npos;
		}
		return (n == 0 ? std::string("no state key given") : words + " is no state key") + ": write " + forms +
		       (has_eq ? " (the key and the value are separate words, not <key>=<value>)" : "");
	}
	// Catches ".battery", which has no file, and "device.", which has no key, as well as empty
	// words in the long form.
	if (ref->file.empty() || ref->key.empty())
		return "\"" + ref->name() + "\" lacks a " + (ref->file.empty() ? "file" : "key") + " name";
	const state_file_def *def = _hostctl_state_file(ref->file);
	if (!def)
		return "state/" + ref->file + ".ini is no state file the layer reads (" + _hostctl_state_files_list() +
		       ")";
	// A group passes when it is empty, equals the file name or fits the file's pattern. For sound
	// that allows "sound" and "device 3", but not "speaker".
	if (!ref->group.empty() && ref->group != ref->file &&
	    !(def->group && _hostctl_group_matches(def->group, ref->group))) {
		std::string groups = "[" + ref->file + "]";
		if (def->group) {
			// Makes the pattern readable: "device #" becomes "device <positive number>". The right
			// side is evaluated in full before g is assigned, so g.back() still sees the wildcard
			// character.
			std::string g = def->group;
			if (g.back() == '#' || g.back() == '@')
				g = g.substr(0, g.size() - 1) + (g.back() == '#' ? "<positive number>" : "<AA:BB:CC:DD:EE:FF>");
			groups += " and [" + g + "]";
		}
		return "state/" + ref->file + ".ini has no group [" + ref->group + "]: it holds " + groups;
	}
	// The default group carries the file's own name. Clearing it gives both spellings one form, so
	// that group_arg() returns NULL and the check rows without a group apply to "device device
	// battery" as they do to "device.battery".
	if (ref->group == ref->file)
		ref->group.clear();
	return "";
}

/* GLib's reason when state/<file>.ini exists but does not load, else "". */
static std::string _hostctl_state_damage(const std::string &file)
{
	// Loads the file only to get the reason in words. A missing file counts as undamaged, because
	// the layer's defaults then apply.
	GKeyFile *kf = g_key_file_new();
	GError *err = NULL;
	std::string why;
	if (!g_key_file_load_from_file(kf, _hostctl_path("state/" + file + ".ini").c_str(), G_KEY_FILE_NONE, &err) &&
	    !g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOENT))
		why = err->message;
	// err is also set for a missing file, where why stays empty, so freeing it depends on err and
	// not on why.
	if (err)
		g_error_free(err);
	g_key_file_free(kf);
	return why;
}

// Gives set, get, unset and state the same wording, and returns their exit code 1.
static int _hostctl_state_unreadable(const std::string &file, const std::string &why)
{
	fprintf(stderr, "hostctl: state/%s.ini is unreadable: %s\n", file.c_str(), why.c_str());
	return 1;
}

static bool _hostctl_key_matches(const char *pattern, const std::string &key)
{
	// n counts the '*', so n - 1 characters are compared and the key needs at least one more: for
	// "fail.*" n is 6, "fail." is refused and "fail.x" fits.
	size_t n = strlen(pattern);
	return pattern[n - 1] == '*' ? key.size() >= n && key.compare(0, n - 1, pattern, n - 1) == 0 : key == pattern;
}

// Compares whole words. A value that itself contains '|' cannot match, since the list has been
// split at that character.
static bool _hostctl_word_in(const char *words, const std::string &w)
{
	gchar **list = g_strsplit(words, "|", -1);
	bool found = false;
	for (gchar **p = list; *p && !found; p++)
		found = w == *p;
	g_strfreev(list);
	return found;
}

static bool _hostctl_parse_ll(const std::string &text, long long *out)
{
	// strtoll skips leading blanks and takes a '+'; testing the first character keeps both out, so
	// " 5" and "+5" are refused.
	if (text.empty() || (text[0] != '-' && !g_ascii_isdigit(text[0])))
		return false;
	errno = 0;
	char *end = NULL;
	*out = strtoll(text.c_str(), &end, 10);
	// Refuses overflow (errno is ERANGE), trailing text such as "5x", and a lone "-". *out may
	// have been written even when the result is false, so it counts only after true.
	return errno == 0 && *end == '\0' && end != text.c_str() && (text[0] != '-' || text.size() > 1);
}

// Turns "on|dim|off" into "on, dim, off" for a message.
static std::string _hostctl_list_words(const char *words)
{
	std::string s;
	for (const char *c = words; *c; c++)
		s += *c == '|' ? std::string(", ") : std::string(1, *c);
	return s;
}

/* Why value is not one the layer documents for ref's key, or "". */
static std::string _hostctl_check_value(const state_ref &ref, const std::string &value)
{
	for (const state_check &c : hostctl_state_checks) {
		// A row without a group applies only to the default group, which _hostctl_state_ref has
		// already reduced to an empty string.
		if (ref.file != c.file || !_hostctl_key_matches(c.key, ref.key) ||
		    (c.group ? !_hostctl_group_matches(c.group, ref.group) : !ref.group.empty()))
			continue;
		const std::string what = ref.name() + " must be ";
		const std::string got = ", not \"" + value + "\"";
		// Copies of the row's bounds, because the volume case below replaces hi while the table
		// stays const.
		long long n = 0, lo = c.lo, hi = c.hi;
		switch (c.kind) {
		case CHECK_VOLUME: {
			/* volume.<type> goes up to that type's max.<type> (15 unless set). */
			std::string type = ref.key.substr(ref.key.find('.') + 1);
			// The type is the text after the first dot. The wildcard in the key lets any ending
			// through, so this is where "volume.musik" is stopped.
			if (!_hostctl_word_in(c.words, type))
				return ref.name() + ": no sound type \"" + type + "\" (" + _hostctl_list_words(c.words) + ")";
			if (ref.key.compare(0, 7, "volume.") == 0) {
				// The limit is read from the state as it stands now, so a raised max has to be set
				// first. With max.media at 30, volume.media 20 passes; with no max set, hi is 15
				// and 20 is refused. A stored max that is no positive number also gives 15.
				char *max = tnhost_state_get("sound", NULL, ("max." + type).c_str());
				long long m = 0;
				hi = max && _hostctl_parse_ll(max, &m) && m > 0 ? m : 15;
				free(max);
			}
		}
			/* fall through */
		case CHECK_INT:
			// Both bounds are inclusive. A max.* key arrives here with its row's own bounds, from
			// 1 to INT_MAX, as only volume.* had hi replaced.
			if (!_hostctl_parse_ll(value, &n) || n < lo || n > hi) {
				// The full int range means that the row sets no real limit, so the message does
				// not print the two extreme numbers.
				if (lo == INT_MIN && hi == INT_MAX)
					return what + "a whole number" + got;
				if (hi == INT_MAX)
					return what + "a whole number from " + std::to_string(lo) + " up" + got;
				return what + "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + got;
			}
			return "";
		case CHECK_WORD:
			return _hostctl_word_in(c.words, value) ? "" : what + "one of " + _hostctl_list_words(c.words) + got;
		case CHECK_BYTES: {
			// Byte counts are 64-bit unsigned, wider than _hostctl_parse_ll can hold, so they have
			// a parser of their own. Zero is accepted; a number above G_MAXUINT64 makes the GLib
			// call fail.
			bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
			guint64 v = 0;
			return digits && g_ascii_string_to_unsigned(value.c_str(), 10, 0, G_MAXUINT64, &v, NULL)
				       ? ""
				       : what + "a byte count (decimal digits, at most 18446744073709551615)" + got;
		}
		case CHECK_HOST_PORT: {
			// The last colon separates the port, so a host with colons of its own works:
			// "[::1]:8080" gives port 8080. colon > 0 demands a host, which refuses ":8080".
			size_t colon = value.rfind(':');
			long long port = 0;
			bool ok = colon != std::string::npos && colon > 0 &&
				  value.find_first_of(" \t") == std::string::npos &&
				  _hostctl_parse_ll(value.substr(colon + 1), &port) && port > 0 && port <= 65535;
			return ok ? "" : what + "<host>:<port> (port 1 to 65535)" + got;
		}
		case CHECK_FOCUS: {
			/* none, or <kind>[/<behaviour>][@<owner>] */
			static const char kinds[] = "media|system|alarm|notification|emergency|voice-information|"
						    "voice-recognition|ringtone|voip|call|media-external-only";
			// "media/fading@player" is cut to "media/fading", then into kind "media" and behaviour
			// "fading". Without an '@' find returns npos and substr keeps the whole text.
			std::string v = value.substr(0, value.find('@'));
			size_t slash = v.find('/');
			std::string kind = v.substr(0, slash);
			// A missing behaviour is treated as "none" so that it passes the word test. This
			// affects the check alone; set stores the value as typed.
			std::string behaviour = slash == std::string::npos ? "none" : v.substr(slash + 1);
			// A kind may be written as one of the names or as a number from 0 to 10; n only serves
			// this test.
			bool kind_ok = _hostctl_word_in(kinds, kind) || (_hostctl_parse_ll(kind, &n) && n >= 0 && n <= 10);
			// An '@' needs at least one character after it: "media@" is refused, "media" and
			// "media@player" pass.
			if (value == "none" ||
			    (kind_ok && _hostctl_word_in("none|no-resume|fading", behaviour) &&
			     (value.find('@') == std::string::npos || value.size() > value.find('@') + 1)))
				return "";
			return what + "none or <kind>[/<behaviour>][@<owner>] (kinds: " + _hostctl_list_words(kinds) +
			       " or 0 to 10; behaviours: none, no-resume, fading)" + got;
		}
		}
	}
	// No row covers this key, so the value is accepted as it is.
	return "";
}

/* set <address> <value>: only keys, groups and values the layer reads. */
static int _hostctl_set(const args_t &a)
{
	state_ref ref;
	// Words after the verb. The last one is the value and the n - 1 before it are the address, so
	// 2 words give the short form and 4 the long one. Three words leave an address of two, which
	// _hostctl_state_ref refuses with the accepted forms.
	size_t n = a.size() - 1;
	if (n < 2)
		return _hostctl_usage("set takes a state key and a value: set <file>.<key> <value> | set <file> <group> "
				      "<key> <value>");
	std::string why = _hostctl_state_ref(a, 1, n - 1, &ref);
	if (why.empty())
		why = _hostctl_check_value(ref, a.back());
	if (!why.empty())
		return _hostctl_refuse("set: " + why);
	int ret = tnhost_state_set(ref.file.c_str(), ref.group_arg(), ref.key.c_str(), a.back().c_str());
	// The layer found a file that does not parse. The error code carries no details, so the file
	// is loaded once more to say what is wrong with it.
	if (ret == -EBADMSG)
		return _hostctl_state_unreadable(ref.file, _hostctl_state_damage(ref.file) + " (not changed)");
	if (ret == -EINVAL) {
		fprintf(stderr, "hostctl: cannot set %s: a key cannot hold '=', '[' or ']', start with '#' or a space, "
				"or end with a space, a group cannot hold '[' or ']', and a value cannot hold a line break\n",
			ref.name().c_str());
		return 1;
	}
	if (ret < 0) {
		fprintf(stderr, "hostctl: cannot set %s: %s\n", ref.name().c_str(), strerror(-ret));
		return 1;
	}
	return 0;
}

// Checks the address but not the stored value, so a value that set would refuse is still printed.
static int _hostctl_get(const args_t &a)
{
	state_ref ref;
	std::string why = _hostctl_state_ref(a, 1, a.size() - 1, &ref);
	if (!why.empty())
		return _hostctl_refuse("get: " + why);
	char *v = tnhost_state_get(ref.file.c_str(), ref.group_arg(), ref.key.c_str());
	// NULL can mean an unset key or a file that does not load. The damage check tells them apart,
	// so that a broken file is not reported as a default.
	if (!v) {
		std::string damage = _hostctl_state_damage(ref.file);
		if (!damage.empty())
			return _hostctl_state_unreadable(ref.file, damage);
		fprintf(stderr, "hostctl: %s is not set in state/%s.ini (the layer's default applies)\n",
			ref.name().c_str(), ref.file.c_str());
		return 1;
	}
	printf("%s\n", v);
	free(v);
	return 0;
}

static int _hostctl_unset(const args_t &a)
{
	state_ref ref;
	std::string why = _hostctl_state_ref(a, 1, a.size() - 1, &ref);
	if (!why.empty())
		return _hostctl_refuse("unset: " + why);
	int ret = tnhost_state_unset(ref.file.c_str(), ref.group_arg(), ref.key.c_str());
	if (ret == -EBADMSG)
		return _hostctl_state_unreadable(ref.file, _hostctl_state_damage(ref.file) + " (not changed)");
	if (ret < 0) {
		// The temporary string behind c_str() lives until the end of the whole fprintf statement,
		// so the pointer is still valid when it is printed.
		fprintf(stderr, "hostctl: cannot unset %s: %s\n", ref.name().c_str(),
			ret == -ENOENT ? ("it is not set in state/" + ref.file + ".ini").c_str() : strerror(-ret));
		return 1;
	}
	return 0;
}

static int _hostctl_state(const args_t &a)
{
	if (a.size() > 2)
		return _hostctl_usage("state takes at most one state file name");
	if (a.size() == 2) {
		if (!_hostctl_state_file(a[1]))
			return _hostctl_refuse("state: state/" + a[1] + ".ini is no state file the layer reads (" +
					       _hostctl_state_files_list() + ")");
		std::string path = _hostctl_path("state/" + a[1] + ".ini");
		struct stat st;
		// Checked apart from reading so that a missing file gets a message about defaults instead
		// of a plain read error. The exit code is 1 all the same.
		if (stat(path.c_str(), &st) < 0) {
			fprintf(stderr, "hostctl: state/%s.ini does not exist: every key has its default\n", a[1].c_str());
			return 1;
		}
		// The text is printed before it is judged, so a damaged file can still be looked at. A
		// failed print decides the exit code before the damage does.
		int ret = _hostctl_print_file(path, "state/" + a[1] + ".ini");
		std::string damage = _hostctl_state_damage(a[1]);
		return ret ? ret : damage.empty() ? 0 : _hostctl_state_unreadable(a[1], damage);
	}
	// Without a name the folder itself is listed, so .ini files that have no row in
	// hostctl_state_files appear too. A folder that cannot be opened gives no output and exit code
	// 0.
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
	int ret = 0;
	for (const std::string &n : names) {
		printf("== state/%s ==\n", n.c_str());
		// Sends the heading out before _hostctl_print_file may write to stderr, so that a message
		// follows the heading it belongs to.
		fflush(stdout);
		// One unreadable file does not stop the rest. The codes are 0 or 1, so the OR ends as 1
		// when at least one print failed.
		ret |= _hostctl_print_file(_hostctl_path("state/" + n), "state/" + n);
	}
	return ret;
}

/* Appends the records found under run/<rel> (a folder) to out. */
static void _hostctl_find_records(const std::string &rel, bool all_files, std::vector<std::string> *out)
{
	// A folder that is missing or cannot be opened adds no records and is not reported.
	DIR *d = opendir(_hostctl_path("run/" + rel).c_str());
	if (!d)
		return;
	while (struct dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n[0] == '.')
			continue;
		std::string child = rel.empty() ? n : rel + "/" + n;
		struct stat st;
		// lstat does not follow links, and a link is neither a folder nor a regular file here.
		// Links are thus left out, and a link back to a parent cannot cause endless recursion.
		if (lstat(_hostctl_path("run/" + child).c_str(), &st) < 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			// Once set, all_files is passed on to each folder below. The names in
			// hostctl_record_dirs count only directly under run/: in run/mc/ a file of any name is
			// a record, in run/x/mc/ only *.jsonl files are.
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
		return _hostctl_usage("records takes no arguments");
	std::vector<std::string> records;
	_hostctl_find_records("", false, &records);
	// readdir gives no fixed order; sorting keeps the listing the same from one call to the next.
	std::sort(records.begin(), records.end());
	for (const std::string &r : records)
		printf("%s\n", r.c_str());
	return 0;
}

static int _hostctl_show(const args_t &a)
{
	if (a.size() != 2)
		return _hostctl_usage("show takes one record: a path under run/ as hostctl records lists it");
	// Judges the text of the argument alone, before a path is built from it: an absolute path or
	// one with a parent step such as "mc/../x" is a usage error.
	if (a[1].empty() || a[1][0] == '/' || a[1] == ".." || a[1].find("../") != std::string::npos ||
	    a[1].find("/..") != std::string::npos)
		return _hostctl_usage(("show: \"" + a[1] + "\" is not a path under run/").c_str());
	std::string path = _hostctl_path("run/" + a[1]);
	struct stat st;
	// Folders are turned away here with a clear message, since opening one as a stream can succeed
	// and fail only at the read.
	if (stat(path.c_str(), &st) < 0 || !S_ISREG(st.st_mode)) {
		fprintf(stderr, "hostctl: no record run/%s (hostctl records lists them)\n", a[1].c_str());
		return 1;
	}
	return _hostctl_print_file(path, "run/" + a[1]);
}

struct manifest_line {
	// One app line of the manifest. exec is absolute by the time the line is stored, and an empty
	// version means that none was given.
	std::string id, exec, type, package, version;
	// Kept in the order of the line, and handed to the registry in that order after the app itself
	// has been added.
	std::vector<std::pair<std::string, std::string>> metadata;
};

/* "@res <package> <folder>" and "@shared-res <package> <folder>": a folder
 * whose contents go to the package's res/ or shared/res/. */
struct manifest_res {
	// folder is the absolute source; dest is relative to the host root and goes through
	// _hostctl_path before use.
	std::string package, folder, dest;
};

/* Resource files are larger than any record; a theme is a few MiB. */
#define HOSTCTL_RES_FILE_MAX (256u << 20)

/* Copies the tree under from into to, each file written beside and renamed
 * over the old one, so a program that has a theme open (mapped) never sees
 * it change under it. "" or why not. */
static std::string _hostctl_copy_tree(const std::string &from, const std::string &to)
{
	int ret = tnhost_mkdirs(to.c_str(), 0755);
	if (ret < 0)
		return "cannot make " + to + ": " + strerror(-ret);
	DIR *d = opendir(from.c_str());
	if (!d)
		return "cannot read " + from + ": " + strerror(errno);
	std::string why;
	while (struct dirent *e = readdir(d)) {
		// Only the two self-references are skipped, so hidden files are copied as well.
		std::string n = e->d_name;
		if (n == "." || n == "..")
			continue;
		std::string src = from + "/" + n, dst = to + "/" + n;
		struct stat st;
		// stat follows links, so the copy holds what a link points to and not the link. An entry
		// that cannot be examined ends the copy with an error.
		if (stat(src.c_str(), &st) < 0) {
			why = "cannot read " + src + ": " + strerror(errno);
		} else if (S_ISDIR(st.st_mode)) {
			why = _hostctl_copy_tree(src, dst);
		} else if (S_ISREG(st.st_mode)) {
			// data starts as NULL so that free() is harmless when the read fails. Each file is
			// held in memory whole, and the copy gets mode 0644 whatever the source had.
			char *data = NULL;
			size_t len = 0;
			ret = tnhost_read_file(src.c_str(), HOSTCTL_RES_FILE_MAX, &data, &len);
			if (ret == 0)
				ret = tnhost_write_file_atomic(dst.c_str(), data, len, 0644);
			free(data);
			if (ret < 0)
				why = "cannot copy " + src + " to " + dst + ": " + strerror(-ret);
		}
		// The first error ends the walk. Files copied before it stay, and nothing in the target is
		// removed, so a file that has gone from the source remains there from an earlier install.
		if (!why.empty())
			break;
	}
	closedir(d);
	return why;
}

// The name becomes one folder under pkg/, so it may not contain '/'. Refusing a leading dot also
// rules out "." and "..".
static bool _hostctl_package_name_ok(const std::string &package)
{
	return !package.empty() && package[0] != '.' && package.find('/') == std::string::npos;
}

/* install <manifest> [<prefix>]: registers the manifest's apps and copies
 * their packages' resources into the root. A relative prefix is taken from
 * the current folder, as the registry must hold paths that work from
 * anywhere; for the same reason a relative path without a prefix is
 * refused. */
static int _hostctl_install(const args_t &a)
{
	if (a.size() != 2 && a.size() != 3)
		return _hostctl_usage("install takes a manifest and an optional prefix: install <manifest> [<prefix>]");
	std::ifstream in(a[1]);
	if (!in) {
		fprintf(stderr, "hostctl: cannot read %s\n", a[1].c_str());
		return 1;
	}
	std::string prefix;
	if (a.size() == 3) {
		// Below, an empty prefix stands for "none given", so an empty argument has to be refused
		// here to keep the two apart.
		if (a[2].empty())
			return _hostctl_refuse("install: the prefix is empty");
		// Works on the text: it puts the current folder in front of a relative path and resolves
		// "." and "..", without looking at links or asking whether the folder exists.
		gchar *abs = g_canonicalize_filename(a[2].c_str(), NULL);
		prefix = abs;
		g_free(abs);
	}
	/* Every line is checked before the first is registered. */
	std::vector<manifest_line> apps;
	std::vector<manifest_res> resources;
	std::string line;
	// no counts blank and comment lines too, so the number in a message matches the one an editor
	// shows.
	for (int no = 1; std::getline(in, line); no++) {
		std::istringstream ls(line);
		std::string first;
		if (!(ls >> first) || first[0] == '#')
			continue;
		// Points at the path field of whichever kind of line this is. The code after the branches
		// can then complete the path once, and comparing the pointer with &r.folder later tells
		// the two kinds apart.
		std::string *path = NULL;
		manifest_line m;
		manifest_res r;
		const char *form = "\"<app id> <exec> <ui|service|widget> <package> [<version>] [<key>=<value>...]\"";
		bool bad;
		if (first == "@res" || first == "@shared-res") {
			form = "\"@res|@shared-res <package> <folder>\"";
			std::string extra;
			// Takes exactly two words after the keyword: reading a third one with success makes
			// the line bad.
			bad = !(ls >> r.package >> r.folder) || (ls >> extra) || !_hostctl_package_name_ok(r.package);
			r.dest = "pkg/" + r.package + (first == "@res" ? "/res" : "/shared/res");
			path = &r.folder;
		} else {
			m.id = first;
			bad = !(ls >> m.exec >> m.type >> m.package) ||
			      (m.type != "ui" && m.type != "service" && m.type != "widget");
			/* Then an optional version and "<key>=<value>" metadata entries. */
			for (std::string extra; !bad && ls >> extra;) {
				// The split is at the first '=', so "k=a=b" stores "a=b" under "k". A word without
				// '=' is the version, and only once and ahead of the metadata: "1.2 k=v" is fine,
				// "k=v 1.2" is not. Words end at blanks, so a value cannot contain one.
				size_t eq = extra.find('=');
				if (eq != std::string::npos && eq > 0)
					m.metadata.push_back({extra.substr(0, eq), extra.substr(eq + 1)});
				else if (m.version.empty() && m.metadata.empty())
					m.version = extra;
				else
					bad = true;
			}
			path = &m.exec;
		}
		// This test has to come before the path is looked at: only a line that parsed is known to
		// have a path with a first character.
		if (bad) {
			fprintf(stderr, "hostctl: %s:%d: expected %s\n", a[1].c_str(), no, form);
			return 1;
		}
		if ((*path)[0] != '/') {
			if (prefix.empty()) {
				fprintf(stderr, "hostctl: %s:%d: %s is a relative path: give install the prefix it lies under\n",
					a[1].c_str(), no, path->c_str());
				return 1;
			}
			*path = prefix + "/" + *path;
		}
		if (path == &r.folder) {
			struct stat st;
			if (stat(r.folder.c_str(), &st) < 0 || !S_ISDIR(st.st_mode)) {
				fprintf(stderr, "hostctl: %s:%d: no resource folder %s (is the tree built and installed?)\n",
					a[1].c_str(), no, r.folder.c_str());
				return 1;
			}
			resources.push_back(r);
		} else {
			apps.push_back(m);
		}
	}
	/* The resources first: a program registered is one that can start. */
	for (const manifest_res &r : resources) {
		// There is no rollback. When a copy fails, folders copied earlier stay in the root, but no
		// app of this manifest has been registered by this run.
		std::string why = _hostctl_copy_tree(r.folder, _hostctl_path(r.dest));
		if (!why.empty()) {
			fprintf(stderr, "hostctl: install: %s\n", why.c_str());
			return 1;
		}
	}
	for (const manifest_line &m : apps) {
		// NULL tells the registry that no version was given. If this or a metadata call fails,
		// apps from earlier lines stay registered.
		int ret = tnhost_registry_add(m.id.c_str(), m.exec.c_str(), m.type.c_str(), m.package.c_str(),
					      m.version.empty() ? NULL : m.version.c_str());
		if (ret < 0) {
			fprintf(stderr, "hostctl: cannot register %s: %s\n", m.id.c_str(), strerror(-ret));
			return 1;
		}
		for (const auto &kv : m.metadata) {
			ret = tnhost_registry_set_metadata(m.id.c_str(), kv.first.c_str(), kv.second.c_str());
			if (ret < 0) {
				fprintf(stderr, "hostctl: cannot set metadata %s of %s: %s\n", kv.first.c_str(),
					m.id.c_str(), strerror(-ret));
				return 1;
			}
		}
		// Printed once an app and its metadata are in, so after a failure the output shows which
		// apps were completed.
		printf("%s %s\n", m.id.c_str(), m.exec.c_str());
	}
	return 0;
}

static int _hostctl_apps(const args_t &a)
{
	if (a.size() != 1)
		return _hostctl_usage("apps takes no arguments");
	GKeyFile *kf = g_key_file_new();
	std::string path = _hostctl_path("apps/registry.ini");
	GError *err = NULL;
	if (!g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, &err)) {
		// A registry that does not exist yet means that nothing is installed: an empty list and
		// exit code 0. Any other load error is reported and gives 1.
		bool missing = g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOENT);
		if (!missing)
			fprintf(stderr, "hostctl: %s: %s\n", path.c_str(), err->message);
		g_error_free(err);
		g_key_file_free(kf);
		return missing ? 0 : 1;
	}
	gchar **ids = g_key_file_get_groups(kf, NULL);
	for (gchar **id = ids; *id; id++) {
		// The key file supplies only the ids; the details come from the layer's own lookup. An id
		// it cannot resolve is left out, and info is cleared only after a lookup that worked.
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

// Serves pause, resume and terminate alike: the verb in a[0] is itself the name of the event that
// is sent.
static int _hostctl_event(const args_t &a)
{
	if (a.size() != 2)
		return _hostctl_usage((a[0] + " takes one app id").c_str());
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
		return _hostctl_usage("launch takes an app id and extras: launch <app id> [<key>=<value>...]");
	app_control_h app_control = NULL;
	app_control_create(&app_control);
	app_control_set_app_id(app_control, a[1].c_str());
	app_control_set_operation(app_control, APP_CONTROL_OPERATION_DEFAULT);
	for (size_t i = 2; i < a.size(); i++) {
		size_t eq = a[i].find('=');
		// The handle already exists, so this early return has to destroy it. An empty key ("=v")
		// is refused while an empty value ("k=") is allowed.
		if (eq == std::string::npos || eq == 0) {
			app_control_destroy(app_control);
			return _hostctl_usage(("launch: extra \"" + a[i] + "\" is not <key>=<value>").c_str());
		}
		app_control_add_extra_data(app_control, a[i].substr(0, eq).c_str(), a[i].substr(eq + 1).c_str());
	}
	// With no reply callback this returns once the request is sent, and does not wait for an
	// answer from the app.
	int ret = app_control_send_launch_request(app_control, NULL, NULL);
	app_control_destroy(app_control);
	if (ret == APP_CONTROL_ERROR_APP_NOT_FOUND) {
		fprintf(stderr, "hostctl: launch: no app %s is installed (hostctl apps lists them)\n", a[1].c_str());
		return 1;
	}
	if (ret != APP_CONTROL_ERROR_NONE) {
		fprintf(stderr, "hostctl: launch of %s failed (%d; log/dlog.log says why)\n", a[1].c_str(), ret);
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
	// For custom, a[3] is a command name and more words may follow. For the other kinds it is the
	// number, and nothing may come after it.
	bool custom = kind == "custom";
	if (!custom) {
		char *end = NULL;
		n = strtoll(a[3].c_str(), &end, 10);
		if (a.size() != 4)
			return _hostctl_usage(usage);
		// strtoll stops at the first character that is no digit, so *end catches "5x", and end ==
		// a[3].c_str() catches an argument with no digits at all.
		if (*end || end == a[3].c_str() || n < 0)
			return _hostctl_usage(("mc " + kind + ": \"" + a[3] + "\" is no number (0 or more)").c_str());
	}
	mc_client_h client = NULL;
	mc_client_create(&client);
	// Stays NULL for state and custom, whose calls do not fill it. Nothing is printed then, and
	// free(NULL) does nothing.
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
		// The bundle belongs to this branch: it is freed after the send and also, together with
		// the client, when a word is not <key>=<value>.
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
		// Unknown kinds are found only here, after the client has been created, so it must be
		// destroyed before the usage text is returned.
		mc_client_destroy(client);
		return _hostctl_usage(usage);
	}
	mc_client_destroy(client);
	if (ret == MEDIA_CONTROLLER_ERROR_INVALID_PARAMETER) {
		fprintf(stderr, "hostctl: mc %s: no media-controller server %s runs (run/mc lists them)\n", kind.c_str(),
			server.c_str());
		return 1;
	}
	if (ret != MEDIA_CONTROLLER_ERROR_NONE) {
		fprintf(stderr, "hostctl: mc %s to %s failed (%d; log/dlog.log says why)\n", kind.c_str(), server.c_str(),
			ret);
		return 1;
	}
	if (id)
		printf("%s\n", id);
	free(id);
	return 0;
}

// Turns a preference error into a message and an exit code. what and key only go into the text.
static int _hostctl_pref_result(const char *what, const std::string &key, int ret)
{
	if (ret == PREFERENCE_ERROR_NONE)
		return 0;
	fprintf(stderr, "hostctl: pref %s %s: %s\n", what, key.c_str(),
		ret == PREFERENCE_ERROR_NO_KEY ? "no such key" :
		ret == PREFERENCE_ERROR_INVALID_PARAMETER ?
					 "the key is refused (empty, starting with '.', or over 247 bytes once escaped)" :
					 "the file is damaged or unreadable (log/dlog.log says why)");
	return 1;
}

/* Whether an installed app has the package ("host" is the package of
 * processes that are no app). */
static bool _hostctl_package_installed(const std::string &package)
{
	// Accepted without a look at the registry, because no entry there needs to carry this package.
	if (package == "host")
		return true;
	GKeyFile *kf = g_key_file_new();
	bool found = false;
	// The reason for a failed load is dropped: a missing or unreadable registry simply counts as
	// holding no app.
	if (g_key_file_load_from_file(kf, _hostctl_path("apps/registry.ini").c_str(), G_KEY_FILE_NONE, NULL)) {
		gchar **ids = g_key_file_get_groups(kf, NULL);
		for (gchar **id = ids; *id && !found; id++) {
			// Gives NULL for an entry without a package, hence the test of p before the
			// comparison; g_free accepts NULL.
			gchar *p = g_key_file_get_string(kf, *id, "package", NULL);
			found = p && package == p;
			g_free(p);
		}
		g_strfreev(ids);
	}
	g_key_file_free(kf);
	return found;
}

static int _hostctl_pref(const args_t &a)
{
	const char *usage = "pref get|unset <package> <key> | pref set <package> <key> <type> <value>";
	// The size is tested before a[1] is read. After this check set has exactly 6 words and the
	// other two have 4, which the indexing below relies on.
	if (a.size() < 4 || (a[1] != "get" && a[1] != "unset" && a[1] != "set") ||
	    a.size() != (a[1] == "set" ? 6u : 4u))
		return _hostctl_usage(usage);
	if (a[2].empty() || a[2].find('/') != std::string::npos || a[2][0] == '.')
		return _hostctl_usage(("pref: \"" + a[2] + "\" is no package name").c_str());
	if (!_hostctl_package_installed(a[2]))
		return _hostctl_refuse("pref: no installed app has the package " + a[2] +
				       " (hostctl apps lists them; host is the package of programs that are no app)");
	// The preference calls below take a key but no package, so the package has to be chosen before
	// the first of them.
	_preference_use_package(a[2].c_str());
	const std::string &key = a[3];
	if (a[1] == "get" && a.size() == 4) {
		char type = 0;
		char *text = NULL;
		int ret = _preference_get_text(key.c_str(), &type, &text);
		// The text is printed and freed only on success; for an error the shared function below
		// writes the message.
		if (ret == PREFERENCE_ERROR_NONE) {
			printf("%s\n", text);
			free(text);
		}
		return _hostctl_pref_result("get", key, ret);
	}
	if (a[1] == "unset" && a.size() == 4)
		return _hostctl_pref_result("unset", key, preference_remove(key.c_str()));
	const std::string &type = a[4];
	// Points into a, which outlives the calls below.
	const char *value = a[5].c_str();
	int ret;
	// Each type also has a one-letter form that the usage text leaves out. A text that does not
	// parse as its type is refused before the preference is touched.
	if (type == "int" || type == "i") {
		int v;
		if (!tnvalue_parse_int(value, &v))
			return _hostctl_refuse("pref set: \"" + a[5] + "\" is no int");
		ret = preference_set_int(key.c_str(), v);
	} else if (type == "double" || type == "d") {
		double v;
		if (!tnvalue_parse_double(value, &v))
			return _hostctl_refuse("pref set: \"" + a[5] + "\" is no double (C notation: 0.5)");
		ret = preference_set_double(key.c_str(), v);
	} else if (type == "bool" || type == "b") {
		bool v;
		if (!tnvalue_parse_bool(value, &v))
			return _hostctl_refuse("pref set: \"" + a[5] + "\" is no bool (true, false, 1, 0)");
		ret = preference_set_boolean(key.c_str(), v);
	} else if (type == "string" || type == "s") {
		ret = preference_set_string(key.c_str(), value);
	} else {
		return _hostctl_refuse("pref set: the type is int, double, bool or string, not " + type);
	}
	return _hostctl_pref_result("set", key, ret);
}

/* hostctl_ui.cpp */
int _hostctl_ui(const args_t &args);
/* hostctl_widget.cpp */
int _hostctl_widget(const args_t &args);
// These share the signature of the static handlers above so that they can stand in hostctl_verbs;
// they get the whole list too, with the verb at index 0.
int _hostctl_media_key(const args_t &args);
int _hostctl_avrcp(const args_t &args);
int _hostctl_companion(const args_t &args);
int _hostctl_accessory(const args_t &args);

// One row of the dispatch table. The value returned by run becomes the exit code of the process.
struct hostctl_verb {
	const char *name;
	int (*run)(const args_t &args); /* args[0] is the verb */
};

// The verbs main accepts besides help. Rows may share a handler, which then has to tell them apart
// by args[0], as _hostctl_event does.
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
	{"widget", _hostctl_widget},
	{"media-key", _hostctl_media_key},
	{"avrcp", _hostctl_avrcp},
	{"companion", _hostctl_companion},
	{"accessory", _hostctl_accessory},
};

int main(int argc, char **argv)
{
	if (argc < 2)
		return _hostctl_usage(NULL);
	// Help that was asked for goes to stdout with exit code 0, whereas the same text after a
	// mistake goes to stderr with 2. Only the first argument is tested, so "ui -h" still reaches
	// the ui handler.
	if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "help") == 0) {
		fputs(hostctl_usage, stdout);
		return 0;
	}
	// Drops the program name. argc is at least 2 here, so args[0] exists for the search and for
	// the handlers.
	args_t args(argv + 1, argv + argc);
	for (const hostctl_verb &v : hostctl_verbs)
		if (args[0] == v.name)
			return v.run(args);
	return _hostctl_usage(("unknown verb " + args[0]).c_str());
}
