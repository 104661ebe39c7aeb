/* hostctl run as a real process against a test root. */
#include <tnhost.h>

#include "hostctl_run.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

void write_file(const tntest::TestRoot &root, const std::string &rel, const std::string &content)
{
	std::string path = root.file(rel);
	std::string dir = path.substr(0, path.rfind('/'));
	ASSERT_EQ(tnhost_mkdirs(dir.c_str(), 0755), 0);
	std::ofstream(path, std::ios::binary) << content;
}

} // namespace

TEST(Hostctl, StateVerbsInBothForms)
{
	tntest::TestRoot root;
	hostctl_result r = run_hostctl({"set", "network.type", "wifi"});
	ASSERT_EQ(r.code, 0) << r.err;
	EXPECT_NE(tntest::read_file(root.file("state/network.ini")).find("[network]\ntype=wifi"), std::string::npos);
	/* Only the first '.' splits: the key may hold more. */
	ASSERT_EQ(run_hostctl({"set", "system.http://tizen.org/system/model_name", "TW-X"}).code, 0);
	char *v = tnhost_state_get("system", NULL, "http://tizen.org/system/model_name");
	EXPECT_STREQ(v, "TW-X");
	free(v);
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
	r = run_hostctl({"state"});
	EXPECT_EQ(r.code, 0);
	size_t bt = r.out.find("== state/bt.ini ==\n"), net = r.out.find("== state/network.ini ==\n");
	ASSERT_NE(bt, std::string::npos);
	ASSERT_NE(net, std::string::npos);
	EXPECT_LT(bt, net);
	EXPECT_NE(r.out.find("name=Phone One"), std::string::npos);
	EXPECT_EQ(run_hostctl({"state", "nothing"}).code, 1);

	/* A value that would break the file is refused; the file stays whole. */
	r = run_hostctl({"set", "network.proxy", "a\nb"});
	EXPECT_EQ(r.code, 1);
	EXPECT_EQ(run_hostctl({"set", "network.bad=key", "x"}).code, 1);
	EXPECT_EQ(run_hostctl({"get", "network.type"}).out, "wifi\n");
	EXPECT_TRUE(root.log_has("state network: refused key \"proxy\""));

	EXPECT_EQ(run_hostctl({"unset", "network.type"}).code, 0);
	r = run_hostctl({"get", "network.type"});
	EXPECT_EQ(r.code, 1);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(run_hostctl({"unset", "network.type"}).code, 1);
	EXPECT_EQ(run_hostctl({"get", "missing.file"}).code, 1);
}

TEST(Hostctl, UsageErrorsExitTwo)
{
	tntest::TestRoot root;
	const std::vector<std::vector<std::string>> cases = {
		{},
		{"bogus"},
		{"set"},
		{"set", "network.type"},
		{"set", "nodot", "v"},
		{"set", ".key", "v"},
		{"set", "network.", "v"},
		{"set", "a/b.key", "v"},
		{"set", "network", "group", "key"},
		{"get"},
		{"get", "network", "group"},
		{"unset", "nodot"},
		{"state", "a", "b"},
		{"records", "x"},
		{"show"},
		{"show", "../state/network.ini"},
		{"show", "/etc/passwd"},
		{"install"},
		{"pause"},
		{"pref", "get", "pkg"},
		{"pref", "set", "pkg", "k", "int"},
		{"pref", "set", "pkg", "k", "int", "abc"},
		{"pref", "set", "pkg", "k", "colour", "red"},
		{"pref", "set", "../x", "k", "int", "1"},
	};
	for (const auto &args : cases) {
		hostctl_result r = run_hostctl(args);
		std::string line;
		for (const std::string &a : args)
			line += a + " ";
		EXPECT_EQ(r.code, 2) << line;
		EXPECT_NE(r.err.find("usage: hostctl"), std::string::npos) << line;
	}
	/* Nothing was written by the refused commands. */
	struct stat st;
	EXPECT_NE(stat(root.file("state").c_str(), &st), 0);
	EXPECT_NE(stat(root.file("pkg/pkg").c_str(), &st), 0);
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
	EXPECT_EQ(run_hostctl({"show", "notifications"}).code, 1);
}

TEST(Hostctl, InstallAppsAndEvents)
{
	tntest::TestRoot root;
	write_file(root, "m/apps.manifest",
		   "# programs\n"
		   "\n"
		   "tn.one bin/one ui tn.pkg\n"
		   "tn.two /opt/two service tn.pkg 2.1.0\n");
	hostctl_result r = run_hostctl({"install", root.file("m/apps.manifest"), "/usr/local"});
	ASSERT_EQ(r.code, 0) << r.err;
	tnhost_app_info_s info;
	ASSERT_EQ(tnhost_registry_lookup("tn.one", &info), 0);
	EXPECT_STREQ(info.exec, "/usr/local/bin/one");
	EXPECT_STREQ(info.type, "ui");
	EXPECT_STREQ(info.package, "tn.pkg");
	tnhost_app_info_clear(&info);
	ASSERT_EQ(tnhost_registry_lookup("tn.two", &info), 0);
	EXPECT_STREQ(info.exec, "/opt/two");
	EXPECT_STREQ(info.version, "2.1.0");
	tnhost_app_info_clear(&info);

	/* One bad line: nothing of the manifest is registered. */
	write_file(root, "m/bad.manifest", "tn.three bin/three ui tn.pkg\ntn.four bin/four\n");
	r = run_hostctl({"install", root.file("m/bad.manifest")});
	EXPECT_EQ(r.code, 1);
	EXPECT_NE(r.err.find("bad.manifest:2"), std::string::npos);
	EXPECT_NE(tnhost_registry_lookup("tn.three", &info), 0);
	EXPECT_EQ(run_hostctl({"install", root.file("m/none.manifest")}).code, 1);

	/* This test process runs tn.one; tn.two does not run. */
	ASSERT_EQ(tnhost_app_attach("tn.one"), 0);
	r = run_hostctl({"apps"});
	EXPECT_EQ(r.code, 0);
	EXPECT_NE(r.out.find("tn.one ui tn.pkg running /usr/local/bin/one\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("tn.two service tn.pkg stopped /opt/two\n"), std::string::npos) << r.out;

	EXPECT_EQ(run_hostctl({"pause", "tn.one"}).code, 0);
	r = run_hostctl({"resume", "tn.two"});
	EXPECT_EQ(r.code, 1);
	EXPECT_NE(r.err.find("not running"), std::string::npos);
	tnhost_app_detach();
}

TEST(Hostctl, PreferenceVerbs)
{
	tntest::TestRoot root;
	const std::string dir = root.file("pkg/tn.pkg/pref/");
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
	write_file(root, "pkg/tn.pkg/pref/junk", "q\n?");
	hostctl_result r = run_hostctl({"pref", "get", "tn.pkg", "junk"});
	EXPECT_EQ(r.code, 1);
	EXPECT_TRUE(root.log_has("preference junk: damaged file"));
}

TEST(Hostctl, LaunchStartsTheProgramWithItsExtras)
{
	tntest::TestRoot root;
	hostctl_result r = run_hostctl({"launch", "tn.test.app-peer", "k=from-hostctl"});
	EXPECT_EQ(0, r.code) << r.err;
	ASSERT_TRUE(root.wait_log("k=from-hostctl caller=(none)"));
	std::vector<std::string> rec = root.records("launches.jsonl");
	ASSERT_EQ(1u, rec.size());
	EXPECT_NE(std::string::npos, rec[0].find("{\"from\": null, \"to\": \"tn.test.app-peer\""));
	EXPECT_EQ(2, run_hostctl({"launch", "tn.test.app-peer", "novalue"}).code);
	EXPECT_EQ(1, run_hostctl({"launch", "tn.test.nobody"}).code);
}
