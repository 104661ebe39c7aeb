/* hostctl run as a real process against a test root. */
#include <tnhost.h>

#include "hostctl_run.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Creates the folders above rel, then writes content byte for byte, replacing a file that is
// already there. The stream is a temporary, so it is flushed and closed when the statement ends,
// before a test starts hostctl to read the file. The ASSERT needs a void function and leaves only
// this helper, not the test that called it.
void write_file(const tntest::TestRoot &root, const std::string &rel, const std::string &content)
{
	std::string path = root.file(rel);
	// The part before the last slash: for "state/network.ini" the state folder, for a bare name
	// such as "m" the root itself.
	std::string dir = path.substr(0, path.rfind('/'));
	ASSERT_EQ(tnhost_mkdirs(dir.c_str(), 0755), 0);
	std::ofstream(path, std::ios::binary) << content;
}

/* hostctl with a terminal as its output; its exit code, what it wrote in
 * *out. */
int run_hostctl_on_tty(const std::vector<std::string> &args, std::string *out)
{
	// Built before the fork, so that the child has nothing left to do but exec.
	std::vector<char *> argv = hostctl_argv(args);
	int master = -1;
	// The child gets the terminal as its stdin, stdout and stderr, so output and error text arrive
	// mixed on master.
	pid_t pid = forkpty(&master, NULL, NULL, NULL);
	if (pid < 0)
		return -1;
	if (pid == 0) {
		execv(HOSTCTL_PATH, argv.data());
		// _exit leaves out the exit handlers and buffered output that the child inherited from the
		// test program. The caller sees 127, the shell's code for a command that could not be run.
		_exit(127);
	}
	// One string can serve several runs: each starts from empty.
	out->clear();
	char buf[4096];
	ssize_t n;
	/* The terminal reports EIO once hostctl has gone. */
	while ((n = read(master, buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
		if (n > 0)
			out->append(buf, (size_t)n);
	close(master);
	int status = 0;
	// Waited for only after the output has been drained. A hostctl blocked on a full terminal
	// buffer could not exit while this process sat here.
	waitpid(pid, &status, 0);
	// An end by signal gives -1, as a failed fork does, so neither can pass for an exit code a
	// test expects.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Each set and get is a process of its own, so a value has to pass through the state file to be
// seen again. The dotted form joins file and key; the other form gives file, group and key as
// separate words.
TEST(Hostctl, StateVerbsInBothForms)
{
	tntest::TestRoot root;
	hostctl_result r = run_hostctl({"set", "network.type", "wifi"});
	ASSERT_EQ(r.code, 0) << r.err;
	EXPECT_NE(tntest::read_file(root.file("state/network.ini")).find("[network]\ntype=wifi"), std::string::npos);
	/* Only the first '.' splits: the key may hold more. */
	ASSERT_EQ(run_hostctl({"set", "system.http://tizen.org/system/model_name", "TW-X"}).code, 0);
	// Read back through the library with the key spelled out, which shows where hostctl split it:
	// file "system", and a key that still holds the dot of "tizen.org". The string belongs to the
	// caller.
	char *v = tnhost_state_get("system", NULL, "http://tizen.org/system/model_name");
	EXPECT_STREQ(v, "TW-X");
	free(v);
	// The group has a name of its own here, not that of the file, so it is given as a separate
	// word. The test reads this entry back below through get and through state.
	ASSERT_EQ(run_hostctl({"set", "bt", "device AA:BB:CC:DD:EE:FF", "name", "Phone One"}).code, 0);

	r = run_hostctl({"get", "network.type"});
	EXPECT_EQ(r.code, 0);
	EXPECT_EQ(r.out, "wifi\n");
	r = run_hostctl({"get", "bt", "device AA:BB:CC:DD:EE:FF", "name"});
	EXPECT_EQ(r.code, 0);
	EXPECT_EQ(r.out, "Phone One\n");

	r = run_hostctl({"state", "network"});
	EXPECT_EQ(r.code, 0);
	EXPECT_EQ(r.out, tntest::read_file(root.file("state/network.ini")));
	// Without a name, state prints the state files one after another, each under a heading. With a
	// name, as above, it prints the bare file.
	r = run_hostctl({"state"});
	EXPECT_EQ(r.code, 0);
	size_t bt = r.out.find("== state/bt.ini ==\n"), net = r.out.find("== state/network.ini ==\n");
	ASSERT_NE(bt, std::string::npos);
	ASSERT_NE(net, std::string::npos);
	// network.ini was written first, yet bt.ini has to come first: the order is not that of
	// creation.
	EXPECT_LT(bt, net);
	EXPECT_NE(r.out.find("name=Phone One"), std::string::npos);

	/* A value that would break the file is refused; the file stays whole. */
	r = run_hostctl({"set", "network.wifi_mac", "a\nb"});
	EXPECT_EQ(r.code, 1);
	EXPECT_NE(r.err.find("a value cannot hold a line break"), std::string::npos) << r.err;
	// Written out, this would be the line "bad=key=x", which reads back as the key "bad" with the
	// value "key=x".
	EXPECT_EQ(run_hostctl({"set", "network.bad=key", "x"}).code, 1);
	EXPECT_EQ(run_hostctl({"get", "network.type"}).out, "wifi\n");
	EXPECT_TRUE(root.log_has("state network: refused key \"wifi_mac\""));

	EXPECT_EQ(run_hostctl({"unset", "network.type"}).code, 0);
	r = run_hostctl({"get", "network.type"});
	// A key that is not set gives a failure code and no output, not even the line break that
	// follows a printed value.
	EXPECT_EQ(r.code, 1);
	EXPECT_EQ(r.out, "");
	// Removing a key that is already gone is a failure, so unset cannot be repeated blindly.
	EXPECT_EQ(run_hostctl({"unset", "network.type"}).code, 1);
}

namespace {

/* A refused command line, whether the usage text follows the reason, and
 * the reason. */
struct Refusal {
	std::vector<std::string> args;
	bool usage;
	// Searched for anywhere in the error output, so a row may hold just a telling fragment of the
	// message.
	const char *why;
};

// GoogleTest finds this overload through the namespace of Refusal, so the two have to stay
// together. A failing row is then shown as the command line that was run instead of as raw bytes.
void PrintTo(const Refusal &r, std::ostream *os)
{
	*os << "hostctl";
	for (const std::string &a : r.args)
		*os << " " << a;
}

// The usage flag is set row by row and follows no simple rule: a bare set brings the usage text, a
// bare get does not. Several values sit just past a limit: battery 500 is over 100, port 70000 is
// over 65535, media volume 16 is over the default maximum 15, and 18446744073709551616 is 2^64,
// one more than an unsigned 64-bit count can hold.
const Refusal kRefusals[] = {
	{{}, true, ""},
	{{"bogus"}, true, "unknown verb bogus"},
	{{"set"}, true, "set takes a state key and a value"},
	{{"set", "network.type"}, true, "set takes a state key and a value"},
	{{"set", "nodot", "v"}, false, "\"nodot\" names no key"},
	{{"set", ".key", "v"}, false, "lacks a file name"},
	{{"set", "network.", "v"}, false, "lacks a key name"},
	{{"set", "a/b.key", "v"}, false, "state/a/b.ini is no state file the layer reads"},
	{{"set", "foo.bar", "1"}, false, "state/foo.ini is no state file the layer reads (system, network"},
	{{"set", "network", "group", "key"}, false, "\"network\" \"group\" is no state key"},
	{{"set", "device", "a=b", "1"}, false, "the key and the value are separate words"},
	{{"set", "device.battery", "500"}, false, "device.battery must be a whole number from 0 to 100, not \"500\""},
	{{"set", "device.battery", "-1"}, false, "from 0 to 100"},
	{{"set", "device.display", "bright"}, false, "device.display must be one of on, dim, off"},
	{{"set", "device.charger", "maybe"}, false, "one of true, false, 1, 0, yes, no"},
	{{"set", "network.type", "wlan"}, false, "one of none, wifi, cellular, ethernet, bt, proxy"},
	{{"set", "network.proxy", "nohost"}, false, "<host>:<port>"},
	{{"set", "network.proxy", "h:70000"}, false, "<host>:<port>"},
	{{"set", "storage.free_bytes", "1e9"}, false, "a byte count"},
	{{"set", "storage.total_bytes", "18446744073709551616"}, false, "a byte count"},
	{{"set", "sound.volume.media", "16"}, false, "sound.volume.media must be a whole number from 0 to 15"},
	{{"set", "sound.volume.mdia", "3"}, false, "no sound type \"mdia\""},
	{{"set", "sound.max.media", "0"}, false, "from 1 up"},
	{{"set", "sound.focus.playback", "phone"}, false, "none or <kind>[/<behaviour>][@<owner>]"},
	{{"set", "sound.focus.playback", "call/loud"}, false, "none or <kind>"},
	{{"set", "sound", "device 0", "type", "speaker"}, false, "state/sound.ini has no group [device 0]"},
	{{"set", "sound", "device 3", "type", "radio"}, false, "sound [device 3] type must be one of speaker"},
	{{"set", "bt", "device 11:22", "name", "x"}, false, "[device <AA:BB:CC:DD:EE:FF>]"},
	{{"set", "device", "other", "battery", "5"}, false, "state/device.ini has no group [other]: it holds [device]"},
	{{"set", "system", "other", "k", "5"}, false, "it holds [system] and [vconf]"},
	{{"set", "engine.fail.TnInit", "two"}, false, "engine.fail.TnInit must be a whole number, not \"two\""},
	{{"get"}, false, "no state key given"},
	{{"get", "nosuch.key"}, false, "state/nosuch.ini is no state file"},
	{{"get", "network", "group"}, false, "is no state key"},
	{{"unset", "nodot"}, false, "names no key"},
	{{"state", "a", "b"}, true, "state takes at most one state file name"},
	{{"state", "nothing"}, false, "state/nothing.ini is no state file"},
	{{"records", "x"}, true, "records takes no arguments"},
	{{"show"}, true, "show takes one record"},
	{{"show", "../state/network.ini"}, true, "\"../state/network.ini\" is not a path under run/"},
	{{"show", "/etc/passwd"}, true, "is not a path under run/"},
	{{"install"}, true, "install takes a manifest"},
	{{"pause"}, true, "pause takes one app id"},
	{{"launch", "tn.pkg.app", "novalue"}, true, "extra \"novalue\" is not <key>=<value>"},
	{{"pref", "get", "pkg"}, true, "pref get|unset <package> <key>"},
	{{"pref", "set", "tn.pkg", "k", "int"}, true, "pref get|unset"},
	{{"pref", "set", "../x", "k", "int", "1"}, true, "\"../x\" is no package name"},
	{{"pref", "set", "nosuch.pkg", "k", "int", "1"}, false, "no installed app has the package nosuch.pkg"},
	{{"pref", "get", "nosuch.pkg", "k"}, false, "no installed app has the package nosuch.pkg"},
	{{"pref", "set", "tn.pkg", "k", "int", "abc"}, false, "pref set: \"abc\" is no int"},
	{{"pref", "set", "tn.pkg", "k", "bool", "yes"}, false, "\"yes\" is no bool (true, false, 1, 0)"},
	{{"pref", "set", "tn.pkg", "k", "colour", "red"}, false, "the type is int, double, bool or string, not colour"},
};

// Empty on purpose: it ties the parameter type to the suite name that TEST_P and the instantiation
// below refer to.
class HostctlRefusal : public ::testing::TestWithParam<Refusal> {
};

} // namespace

/* Every refusal says why; a malformed command adds the usage text. Nothing
 * refused reaches the host root. One case a process: each runs hostctl in
 * a root of its own. */
TEST_P(HostctlRefusal, SaysWhyAndWritesNothing)
{
	tntest::TestRoot root;
	// The package has to be installed, or the pref rows for tn.pkg would stop at "no installed app
	// has the package" and never reach the check of type or value that they are about.
	ASSERT_EQ(tnhost_registry_add("tn.pkg.app", "/bin/true", "service", "tn.pkg", NULL), 0);
	const Refusal &c = GetParam();
	hostctl_result r = run_hostctl(c.args);
	// Code 2 marks a command turned down as it was given. One that was tried and failed, such as a
	// get of a key that is not set, ends with 1.
	EXPECT_EQ(r.code, 2);
	EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
	// Compared both ways: a row with the flag off fails when the usage text does appear.
	EXPECT_EQ(r.err.find("usage: hostctl") != std::string::npos, c.usage) << r.err;
	struct stat st;
	// The folder itself must be absent, so a refused set that only created an empty state folder
	// would fail here too.
	EXPECT_NE(stat(root.file("state").c_str(), &st), 0);
	EXPECT_NE(stat(root.file("pkg/nosuch.pkg").c_str(), &st), 0);
	// k is the key that the pref set rows for tn.pkg try to write.
	EXPECT_NE(stat(root.file("pkg/tn.pkg/pref/k").c_str(), &st), 0);
}

// Makes one test of each row, numbered by its place in the table. kRefusals stands earlier in the
// same source file and is therefore initialised before it is read here.
INSTANTIATE_TEST_SUITE_P(Hostctl, HostctlRefusal, ::testing::ValuesIn(kRefusals));

// The rows share one root and run in order, and the order matters: sound.max.media is raised to 20
// first, since the volume 16 that follows is refused under the default maximum of 15. The byte
// count 18446744073709551615 is 2^64 - 1, the largest that fits 64 bits.
TEST(Hostctl, DocumentedValuesAreAccepted)
{
	tntest::TestRoot root;
	ASSERT_EQ(tnhost_registry_add("tn.pkg.app", "/bin/true", "service", "tn.pkg", NULL), 0);
	/* The documented values pass, a volume up to the type's own maximum
	 * included, and the default group may be named. */
	const std::vector<std::vector<std::string>> accepted = {
		{"set", "sound.max.media", "20"},
		{"set", "sound.volume.media", "16"},
		{"set", "sound.focus.playback", "call/fading@12.3"},
		{"set", "sound.focus.recording", "9"},
		{"set", "sound", "device 3", "type", "bluetooth"},
		{"set", "bt", "device AA:BB:CC:DD:EE:FF", "connected", "true"},
		{"set", "network", "network", "type", "wifi"},
		{"set", "network.proxy", "127.0.0.1:3128"},
		{"set", "system", "vconf", "db/setting/sound/volume", "7"},
		{"set", "storage.free_bytes", "18446744073709551615"},
		{"set", "device.note", "keys the layer does not read are the caller's own"},
		{"pref", "set", "host", "k", "int", "1"},
	};
	for (const auto &args : accepted) {
		hostctl_result r = run_hostctl(args);
		EXPECT_EQ(r.code, 0) << args[1] << " " << args.back() << "\n" << r.err;
	}
	// The value was set with the group named in full and is read with the dotted form: both reach
	// the same key.
	EXPECT_EQ(run_hostctl({"get", "network.type"}).out, "wifi\n");
}

/* A state file that does not load is reported with GLib's reason and never
 * rewritten: a set would otherwise keep one key and lose the rest. */
TEST(Hostctl, DamagedStateFileIsReportedAndKept)
{
	tntest::TestRoot root;
	// "junk line" is no group, no key=value pair and no comment, so GLib rejects the whole file,
	// although the lines around it are well formed.
	const std::string damaged = "[network]\nwifi_mac=12:34:56:78:9A:BC\njunk line\ntype=wifi\n";
	write_file(root, "state/network.ini", damaged);
	// One verb that reads and two that would rewrite the file: all three have to stop at the load.
	for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
		     {"get", "network.wifi_mac"}, {"set", "network.type", "none"}, {"unset", "network.type"}}) {
		hostctl_result r = run_hostctl(args);
		EXPECT_EQ(r.code, 1) << args[0];
		EXPECT_NE(r.err.find("hostctl: state/network.ini is unreadable: "), std::string::npos) << r.err;
		EXPECT_NE(r.err.find("junk line"), std::string::npos) << "GLib's reason names the line: " << r.err;
		// Damage must not be passed off as a missing key, which would invite the caller to set it
		// again.
		EXPECT_EQ(r.err.find("no such key"), std::string::npos) << r.err;
	}
	EXPECT_EQ(tntest::read_file(root.file("state/network.ini")), damaged);
	EXPECT_TRUE(root.log_has("state/network.ini unreadable"));
	/* The layer refuses the rewrite too, for every writer. */
	EXPECT_EQ(tnhost_state_set("network", NULL, "type", "none"), -EBADMSG);
	EXPECT_EQ(tntest::read_file(root.file("state/network.ini")), damaged);

	/* state prints the damaged file as it is, and says what is wrong. */
	hostctl_result r = run_hostctl({"state", "network"});
	EXPECT_EQ(r.code, 1);
	EXPECT_EQ(r.out, damaged);
	EXPECT_NE(r.err.find("state/network.ini is unreadable"), std::string::npos);
	// device is a name the layer knows, so a file that is not there yet ends with 1 and a reason
	// of its own. An unknown name, such as "nothing" in the refusals, ends with 2.
	r = run_hostctl({"state", "device"});
	EXPECT_EQ(r.code, 1);
	EXPECT_NE(r.err.find("state/device.ini does not exist: every key has its default"), std::string::npos);
}

TEST(Hostctl, RecordsAndShow)
{
	tntest::TestRoot root;
	write_file(root, "run/launches.jsonl", "{\"from\": \"a\"}\n");
	write_file(root, "run/sub/more.jsonl", "{}\n");
	write_file(root, "run/notifications/now-playing.json", "{}");
	write_file(root, "run/mc/tn.app.json", "{}");
	write_file(root, "run/audio/tn.app.wav", "RIFF");
	write_file(root, "run/apps/tn.app.pid", "1\n");
	write_file(root, "run/mp/0123456789abcdef.sock", "");
	write_file(root, "run/notifications/.tmp.json.XXXX", "{");

	// The listing is sorted, relative to run/, and goes down into subfolders. It holds five of the
	// eight files written above: the pid file, the .sock file and the temporary one with a leading
	// dot are left out.
	hostctl_result r = run_hostctl({"records"});
	EXPECT_EQ(r.code, 0);
	EXPECT_EQ(r.out,
		  "audio/tn.app.wav\n"
		  "launches.jsonl\n"
		  "mc/tn.app.json\n"
		  "notifications/now-playing.json\n"
		  "sub/more.jsonl\n");

	r = run_hostctl({"show", "launches.jsonl"});
	EXPECT_EQ(r.code, 0);
	EXPECT_EQ(r.out, "{\"from\": \"a\"}\n");
	EXPECT_EQ(run_hostctl({"show", "missing.jsonl"}).code, 1);
	// A folder is no record and fails as a missing file does, with 1. A path that leads out of
	// run/ is a usage error instead and ends with 2.
	EXPECT_EQ(run_hostctl({"show", "notifications"}).code, 1);

	/* A binary record goes out whole, zero bytes and all; a terminal gets
	 * a note pointing to the file instead. */
	std::string wav = "RIFF";
	// 4 bytes of "RIFF" and 200000 more make the 200004 that the terminal note has to state. Every
	// seventh byte is zero, so output handled as a C string would be cut short, and the size is
	// beyond the 64 KiB a Linux pipe holds by default, so it cannot pass in one piece.
	for (int i = 0; i < 200000; i++)
		wav += static_cast<char>(i % 7 == 0 ? 0 : i % 251);
	write_file(root, "run/audio/tn.app.wav", wav);
	r = run_hostctl({"show", "audio/tn.app.wav"});
	EXPECT_EQ(r.code, 0);
	// A plain comparison, so that a mismatch prints two sizes and not 200 kB of binary data.
	EXPECT_TRUE(r.out == wav) << r.out.size() << " of " << wav.size() << " bytes";
	std::string tty;
	EXPECT_EQ(run_hostctl_on_tty({"show", "audio/tn.app.wav"}, &tty), 1);
	EXPECT_NE(tty.find("run/audio/tn.app.wav is binary (200004 bytes): not written to a terminal"),
		  std::string::npos)
		<< tty;
	EXPECT_NE(tty.find(root.file("run/audio/tn.app.wav")), std::string::npos) << tty;
	// A text record is written to a terminal as usual. The search leaves out the line break, which
	// the terminal turns into "\r\n".
	EXPECT_EQ(run_hostctl_on_tty({"show", "launches.jsonl"}, &tty), 0);
	EXPECT_NE(tty.find("{\"from\": \"a\"}"), std::string::npos) << tty;
}

TEST(Hostctl, InstallAppsAndEvents)
{
	tntest::TestRoot root;
	// A line holds app id, program, type and package, then optionally a version, then metadata as
	// key=value words. Comment lines and empty lines are passed over.
	write_file(root, "m/apps.manifest",
		   "# programs\n"
		   "\n"
		   "tn.one bin/one ui tn.pkg\n"
		   "tn.two /opt/two service tn.pkg 2.1.0 http://tn.test/meta/sdk=1.0-beta k2=a=b\n");
	hostctl_result r = run_hostctl({"install", root.file("m/apps.manifest"), "/usr/local"});
	ASSERT_EQ(r.code, 0) << r.err;
	tnhost_app_info_s info;
	ASSERT_EQ(tnhost_registry_lookup("tn.one", &info), 0);
	// The prefix goes before a relative program path only: bin/one becomes /usr/local/bin/one,
	// while /opt/two below stays as written.
	EXPECT_STREQ(info.exec, "/usr/local/bin/one");
	EXPECT_STREQ(info.type, "ui");
	EXPECT_STREQ(info.package, "tn.pkg");
	// Releases what the lookup put into info, before the next lookup fills it again.
	tnhost_app_info_clear(&info);
	ASSERT_EQ(tnhost_registry_lookup("tn.two", &info), 0);
	EXPECT_STREQ(info.exec, "/opt/two");
	EXPECT_STREQ(info.version, "2.1.0");
	tnhost_app_info_clear(&info);
	char **keys, **values;
	tnhost_registry_metadata("tn.two", &keys, &values);
	ASSERT_TRUE(keys && values);
	std::map<std::string, std::string> meta;
	// keys ends with a null pointer, and values runs parallel to it. Both arrays belong to the
	// caller and are freed separately.
	for (int i = 0; keys[i]; i++)
		meta[keys[i]] = values[i];
	tnhost_strv_free(keys);
	tnhost_strv_free(values);
	// Only the first '=' of a word splits it: "k2=a=b" is the key k2 with the value "a=b".
	EXPECT_EQ((std::map<std::string, std::string>{{"http://tn.test/meta/sdk", "1.0-beta"}, {"k2", "a=b"}}), meta);

	/* One bad line: nothing of the manifest is registered. */
	write_file(root, "m/bad.manifest", "tn.three /opt/three ui tn.pkg\ntn.four bin/four\n");
	r = run_hostctl({"install", root.file("m/bad.manifest")});
	EXPECT_EQ(r.code, 1);
	EXPECT_NE(r.err.find("bad.manifest:2"), std::string::npos);
	/* A version after metadata, or a second version, is not read. */
	write_file(root, "m/bad2.manifest", "tn.three bin/three ui tn.pkg 1.0 k=v 2.0\n");
	r = run_hostctl({"install", root.file("m/bad2.manifest")});
	EXPECT_EQ(r.code, 1);
	EXPECT_NE(r.err.find("bad2.manifest:1"), std::string::npos);
	// Holds for both manifests. In bad.manifest the line for tn.three is good by itself, so it
	// would be registered here if install worked line by line.
	EXPECT_NE(tnhost_registry_lookup("tn.three", &info), 0);
	EXPECT_EQ(run_hostctl({"install", root.file("m/none.manifest")}).code, 1);

	/* This test process runs tn.one; tn.two does not run. */
	ASSERT_EQ(tnhost_app_attach("tn.one"), 0);
	// Each app is listed as id, type, package, running or stopped, and program path.
	r = run_hostctl({"apps"});
	EXPECT_EQ(r.code, 0);
	EXPECT_NE(r.out.find("tn.one ui tn.pkg running /usr/local/bin/one\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("tn.two service tn.pkg stopped /opt/two\n"), std::string::npos) << r.out;

	// The event is accepted because this process holds tn.one as its running instance; tn.two has
	// none, so resume fails with 1.
	EXPECT_EQ(run_hostctl({"pause", "tn.one"}).code, 0);
	r = run_hostctl({"resume", "tn.two"});
	EXPECT_EQ(r.code, 1);
	EXPECT_NE(r.err.find("not running"), std::string::npos);
	// Gives up the claim on tn.one made by the attach above.
	tnhost_app_detach();
}

/* Install copies each package's resource folders into the root beside
 * the registry, under a prefix given relative to the current folder as
 * under an absolute one; the registry holds absolute paths only. */
TEST(Hostctl, InstallCopiesResourcesUnderAnAbsolutePrefix)
{
	tntest::TestRoot root;
	const std::map<std::string, std::string> given = {
		{"w/stage/share/res/edje/main.edj", "theme"},
		{"w/stage/share/res/locale/en/LC_MESSAGES/d.mo", "catalogue"},
		{"w/stage/share/shared/tables/colours.xml", "<colours/>"},
		{"w/other/jsons/menu.json", "{}"},
		/* Replaced when the stage has it, kept when not. */
		{"pkg/tn.pkg/res/edje/main.edj", "old theme"},
		{"pkg/tn.pkg/res/edje/extra.edj", "kept"},
	};
	for (const auto &f : given)
		write_file(root, f.first, f.second);
	// Two @res lines for one package are merged into its res folder, and @shared-res goes to
	// shared/res. share/res is looked up under the prefix, while w/other is given as an absolute
	// path and needs none.
	write_file(root, "w/stage/share/apps.manifest",
		   "tn.one bin/one ui tn.pkg\n"
		   "@res tn.pkg share/res\n"
		   "@shared-res tn.pkg share/shared\n"
		   "@res tn.pkg " + root.file("w/other") + "\n");
	char *cwd = getcwd(NULL, 0);
	ASSERT_EQ(0, chdir(root.file("w").c_str()));
	// The manifest and the prefix are both relative to w, the folder that hostctl inherits from
	// this process. The "./" and the closing slash have to vanish, so that bin/one is registered
	// as w/stage/bin/one under the root.
	hostctl_result r = run_hostctl({"install", "stage/share/apps.manifest", "./stage/"});
	// The current folder belongs to the whole process. It is put back before the result is
	// checked, because a failing ASSERT leaves the test at once and would strand later tests in w.
	ASSERT_EQ(0, chdir(cwd));
	free(cwd);
	ASSERT_EQ(0, r.code) << r.err;
	// One output line for each app registered, and none for the resource lines.
	EXPECT_EQ("tn.one " + root.file("w/stage/bin/one") + "\n", r.out);
	tnhost_app_info_s info;
	ASSERT_EQ(0, tnhost_registry_lookup("tn.one", &info));
	EXPECT_EQ(root.file("w/stage/bin/one"), info.exec);
	tnhost_app_info_clear(&info);
	const std::map<std::string, std::string> files = {
		{"pkg/tn.pkg/res/edje/main.edj", "theme"},
		{"pkg/tn.pkg/res/edje/extra.edj", "kept"},
		{"pkg/tn.pkg/res/locale/en/LC_MESSAGES/d.mo", "catalogue"},
		{"pkg/tn.pkg/res/jsons/menu.json", "{}"},
		{"pkg/tn.pkg/shared/res/tables/colours.xml", "<colours/>"},
	};
	for (const auto &f : files)
		EXPECT_EQ(f.second, tntest::read_file(root.file(f.first))) << f.first;
}

/* A manifest install cannot use is refused whole, saying which line and
 * why: nothing registered, nothing copied. */
TEST(Hostctl, InstallRefusesWhatItCannotInstall)
{
	tntest::TestRoot root;
	write_file(root, "w/res/edje/main.edj", "theme");
	const std::string res = root.file("w/res");
	// The prefix is a list so that a case can leave it out altogether. The expected text starts
	// with the manifest's name and the number of the bad line, "m:2:" for a fault in the second.
	// In the case of a file for a folder the prefix is w/res, where edje/main.edj does exist, but
	// not as a folder.
	const struct {
		const char *what;
		std::string manifest;
		std::vector<std::string> prefix;
		std::string err;
	} cases[] = {
		{"a relative exec without a prefix", "tn.one bin/one ui tn.pkg\n", {},
		 "m:1: bin/one is a relative path: give install the prefix it lies under"},
		{"a relative folder without a prefix", "tn.one /opt/one ui tn.pkg\n@res tn.pkg res\n", {},
		 "m:2: res is a relative path"},
		{"a missing folder", "tn.one /opt/one ui tn.pkg\n@res tn.pkg " + res + "\n@shared-res tn.pkg shared\n",
		 {root.file("w")}, "m:3: no resource folder " + root.file("w/shared")},
		{"a file for a folder", "@res tn.pkg edje/main.edj\ntn.one /opt/one ui tn.pkg\n", {res},
		 "m:1: no resource folder"},
		{"no folder", "tn.one /opt/one ui tn.pkg\n@res tn.pkg\n", {}, "m:2: expected \"@res|@shared-res"},
		{"a word too many", "@shared-res tn.pkg " + res + " more\n", {}, "m:1: expected \"@res|@shared-res"},
		{"a path for a package", "@res ../tn.pkg " + res + "\n", {}, "m:1: expected \"@res|@shared-res"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Every case writes over the same manifest m and shares the root, which works because a
		// refused install leaves nothing behind for the next case.
		write_file(root, "m", c.manifest);
		std::vector<std::string> args = {"install", root.file("m")};
		args.insert(args.end(), c.prefix.begin(), c.prefix.end());
		hostctl_result r = run_hostctl(args);
		EXPECT_EQ(1, r.code);
		EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
		tnhost_app_info_s info;
		// Where a case also has a good line for tn.one, this shows that the good line was not
		// carried out on its own.
		EXPECT_NE(0, tnhost_registry_lookup("tn.one", &info));
		struct stat st;
		EXPECT_NE(0, stat(root.file("pkg/tn.pkg").c_str(), &st));
	}
	EXPECT_EQ(2, run_hostctl({"install", root.file("m"), ""}).code);
}

TEST(Hostctl, PreferenceVerbs)
{
	tntest::TestRoot root;
	ASSERT_EQ(tnhost_registry_add("tn.pkg.app", "/bin/true", "service", "tn.pkg", NULL), 0);
	// Each preference is a file of its own in this folder. A slash in the key is written as %2F,
	// so "k/int" becomes the file "k%2Fint" and not a subfolder.
	const std::string dir = root.file("pkg/tn.pkg/pref/");
	// The file holds a letter for the type, a line break and the value. The value is stored in its
	// normal form: the bool "1" is kept and shown as "true".
	struct {
		const char *type, *value, *file, *shown;
	} cases[] = {
		{"int", "-12", "i\n-12", "-12\n"},
		{"double", "0.5", "d\n0.5", "0.5\n"},
		{"bool", "1", "b\ntrue", "true\n"},
		{"string", "two words", "s\ntwo words", "two words\n"},
	};
	for (const auto &c : cases) {
		std::string key = std::string("k/") + c.type;
		hostctl_result r = run_hostctl({"pref", "set", "tn.pkg", key, c.type, c.value});
		ASSERT_EQ(r.code, 0) << r.err;
		EXPECT_EQ(tntest::read_file(dir + "k%2F" + c.type), c.file);
		r = run_hostctl({"pref", "get", "tn.pkg", key});
		EXPECT_EQ(r.code, 0);
		EXPECT_EQ(r.out, c.shown);
	}
	EXPECT_EQ(run_hostctl({"pref", "unset", "tn.pkg", "k/int"}).code, 0);
	EXPECT_EQ(run_hostctl({"pref", "get", "tn.pkg", "k/int"}).code, 1);
	EXPECT_EQ(run_hostctl({"pref", "unset", "tn.pkg", "k/int"}).code, 1);
	// "q" is none of the four type letters written above, so the get must fail and leave a log
	// line rather than print a value.
	write_file(root, "pkg/tn.pkg/pref/junk", "q\n?");
	hostctl_result r = run_hostctl({"pref", "get", "tn.pkg", "junk"});
	EXPECT_EQ(r.code, 1);
	EXPECT_TRUE(root.log_has("preference junk: damaged file"));
}

TEST(Hostctl, LaunchStartsTheProgramWithItsExtras)
{
	tntest::TestRoot root;
	/* The started program keeps hostctl's output: into a file, so the run
	 * does not last until the program ends. */
	EXPECT_EQ(0, run_hostctl_into({"launch", "tn.test.app-peer", "k=from-hostctl"}, root.file("launch.out")))
		<< tntest::read_file(root.file("launch.out"));
	// The launched program runs on its own, so its log line may come after hostctl has returned.
	// hostctl is no app, hence the caller "(none)" here and the null "from" in the record below.
	ASSERT_TRUE(root.wait_log("k=from-hostctl caller=(none)"));
	std::vector<std::string> rec = root.records("launches.jsonl");
	ASSERT_EQ(1u, rec.size());
	EXPECT_NE(std::string::npos, rec[0].find("{\"from\": null, \"to\": \"tn.test.app-peer\""));
	// The malformed extra ends with 2, while a well-formed launch of an app that is not installed
	// ends with 1.
	EXPECT_EQ(2, run_hostctl({"launch", "tn.test.app-peer", "novalue"}).code);
	hostctl_result r = run_hostctl({"launch", "tn.test.nobody"});
	EXPECT_EQ(1, r.code);
	EXPECT_NE(std::string::npos, r.err.find("no app tn.test.nobody is installed")) << r.err;
}

/* Headset events need a holder, the phone's answers a running program;
 * malformed ones are usage errors. */
TEST(Hostctl, HeadsetEventsNeedAHolder)
{
	tntest::TestRoot root;
	// The rows that expect 1 are well formed and fail because nobody is there to take them; those
	// that expect 2 are refused as written.
	const struct {
		std::vector<std::string> args;
		int code;
		const char *err;
	} cases[] = {
		{{"media-key", "4", "1"}, 1, "no running program holds the media keys"},
		{{"avrcp", "shuffle", "2"}, 1, "no running program holds the AVRCP target"},
		{{"avrcp", "connection", "1", "AA:BB:CC:DD:EE:FF"}, 1, "no running program holds the AVRCP target"},
		{{"media-key", "play", "1"}, 2, "media-key takes a key and a status"},
		{{"media-key", "4"}, 2, "media-key takes a key and a status"},
		{{"avrcp", "volume", "2"}, 2, "avrcp connection <0|1>"},
		{{"avrcp", "repeat", "2", "AA:BB"}, 2, "avrcp connection <0|1>"},
		{{"set", "avrcp.fail.bt_avrcp_target_initialize", "x"}, 2, ""},
		{{"companion", "tn.test.nobody", "mgr_account_linking_res", "{}"}, 1, "tn.test.nobody is not running"},
		{{"accessory", "tn.test.nobody", "Tunelox", "{}"}, 1, "tn.test.nobody is not running"},
		{{"companion", "tn.test.nobody", "mgr_account_linking_res"}, 2, "companion takes an app"},
		{{"accessory", "tn.test.nobody", "Tunelox", ""}, 2, "accessory takes an app"},
		{{"set", "bt.fail.bap_service_send_data", "x"}, 2, ""},
	};
	for (const auto &c : cases) {
		// Needs at least two words in each row.
		SCOPED_TRACE(c.args[0] + " " + c.args[1]);
		hostctl_result r = run_hostctl(c.args);
		EXPECT_EQ(c.code, r.code) << r.err;
		EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
	}
	// A fail entry takes a negative number as well, while "x" is refused in the table above.
	EXPECT_EQ(0, run_hostctl({"set", "media-key.fail.media_key_reserve", "-5"}).code);
}
