/* Preferences: files in the package's pref folder, change callbacks across
 * processes, damaged files and bad keys. */
#include <app_preference.h>
#include <tnhost.h>

#include "hostctl_run.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <math.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

/* What the change callbacks saw. */
struct Seen {
	pthread_t main_thread = pthread_self();
	std::vector<std::string> keys;
	int off_main = 0;
};

void on_changed(const char *key, void *data)
{
	Seen *s = static_cast<Seen *>(data);
	s->keys.push_back(key);
	if (!pthread_equal(pthread_self(), s->main_thread))
		s->off_main++;
}

/* A process that is no app keeps its preferences in the package "host". */
std::string pref_dir(const tntest::TestRoot &root, const std::string &package = "host")
{
	return root.file("pkg/" + package + "/pref");
}

void write_raw(const std::string &path, const std::string &content)
{
	std::ofstream(path, std::ios::binary) << content;
}

bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

bool count_keys(const char *key, void *data)
{
	static_cast<std::vector<std::string> *>(data)->push_back(key);
	return true;
}

} // namespace

TEST(Preference, WriteInAnotherProcessRaisesCallbackOnMainLoop)
{
	tntest::TestRoot root;
	Seen seen, other;
	ASSERT_EQ(preference_set_changed_cb("volume", on_changed, &seen), PREFERENCE_ERROR_NONE);
	ASSERT_EQ(preference_set_changed_cb("other", on_changed, &other), PREFERENCE_ERROR_NONE);

	pid_t pid = fork();
	if (pid == 0)
		_exit(preference_set_int("volume", 7) == PREFERENCE_ERROR_NONE ? 0 : 1);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

	ASSERT_TRUE(tntest::run_until([&] { return !seen.keys.empty(); }));
	EXPECT_EQ(seen.keys, std::vector<std::string>{"volume"});
	EXPECT_EQ(seen.off_main, 0);
	int v = 0;
	EXPECT_EQ(preference_get_int("volume", &v), PREFERENCE_ERROR_NONE);
	EXPECT_EQ(v, 7);

	/* The writer is told too, and a write from a worker thread still
	 * reaches the callback on the main thread. */
	std::thread([] { preference_set_int("volume", 8); }).join();
	ASSERT_TRUE(tntest::run_until([&] { return seen.keys.size() == 2; }));
	EXPECT_EQ(seen.off_main, 0);
	EXPECT_EQ(preference_get_int("volume", &v), PREFERENCE_ERROR_NONE);
	EXPECT_EQ(v, 8);

	/* hostctl writes another package's preferences; ours stay quiet. */
	ASSERT_EQ(tnhost_registry_add("com.other.app", "/bin/true", "service", "com.other", NULL), 0);
	hostctl_result r = run_hostctl({"pref", "set", "com.other", "volume", "int", "9"});
	EXPECT_EQ(r.code, 0) << r.err;
	tntest::run_for(200);
	EXPECT_EQ(seen.keys.size(), 2u);
	EXPECT_TRUE(other.keys.empty());

	EXPECT_EQ(preference_unset_changed_cb("volume"), PREFERENCE_ERROR_NONE);
	EXPECT_EQ(preference_unset_changed_cb("other"), PREFERENCE_ERROR_NONE);
	EXPECT_EQ(preference_unset_changed_cb("other"), PREFERENCE_ERROR_NO_KEY);
}

/* A set to the value the file already holds leaves the file in place and
 * still raises the callbacks, in the writer and in another process; any
 * other set (another value, another type, a file of another mode) writes a
 * new file. */
TEST(Preference, ASetToTheStoredValueTellsWatchersWithoutRewritingTheFile)
{
	tntest::TestRoot root;
	Seen seen;
	std::string file = pref_dir(root) + "/k";
	auto inode = [&] {
		struct stat st;
		return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
	};
	ASSERT_EQ(preference_set_changed_cb("k", on_changed, &seen), PREFERENCE_ERROR_NONE);
	ASSERT_EQ(preference_set_int("k", 5), PREFERENCE_ERROR_NONE);
	ASSERT_TRUE(tntest::run_until([&] { return seen.keys.size() == 1; }));
	ino_t first = inode();
	ASSERT_NE(0u, first);

	struct Case {
		const char *what;
		std::function<int()> set;
		bool rewritten;
	};
	const Case cases[] = {
		{"the same int", [] { return preference_set_int("k", 5); }, false},
		{"another int", [] { return preference_set_int("k", 6); }, true},
		{"the same int again", [] { return preference_set_int("k", 6); }, false},
		{"the same text as a string", [] { return preference_set_string("k", "6"); }, true},
		{"the same string", [] { return preference_set_string("k", "6"); }, false},
		{"the same string, file made read-only", [&] {
			 chmod(file.c_str(), 0444);
			 return preference_set_string("k", "6");
		 },
		 true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ino_t before = inode();
		size_t calls = seen.keys.size();
		ASSERT_EQ(PREFERENCE_ERROR_NONE, c.set());
		ASSERT_TRUE(tntest::run_until([&] { return seen.keys.size() == calls + 1; }));
		tntest::run_for(50);
		EXPECT_EQ(calls + 1, seen.keys.size()) << "one callback a set";
		EXPECT_EQ(!c.rewritten, inode() == before);
		struct stat st;
		ASSERT_EQ(0, stat(file.c_str(), &st));
		EXPECT_EQ(0644u, st.st_mode & 07777);
	}
	char *text = NULL;
	ASSERT_EQ(PREFERENCE_ERROR_NONE, preference_get_string("k", &text));
	EXPECT_STREQ("6", text);
	free(text);

	/* Another process's same-value set reaches this one's callback. */
	ino_t kept = inode();
	size_t calls = seen.keys.size();
	pid_t pid = fork();
	if (pid == 0)
		_exit(preference_set_string("k", "6") == PREFERENCE_ERROR_NONE ? 0 : 1);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	ASSERT_TRUE(tntest::run_until([&] { return seen.keys.size() == calls + 1; }));
	EXPECT_EQ(kept, inode());
	EXPECT_EQ(preference_unset_changed_cb("k"), PREFERENCE_ERROR_NONE);
}

TEST(Preference, RemoveReplaceAndUnsetOfCallbacks)
{
	tntest::TestRoot root;
	Seen first, second, b;
	ASSERT_EQ(preference_set_string("a", "1"), PREFERENCE_ERROR_NONE);
	ASSERT_EQ(preference_set_boolean("b", true), PREFERENCE_ERROR_NONE);
	tntest::run_for(100);

	/* A second set_changed_cb for a key replaces the first. */
	ASSERT_EQ(preference_set_changed_cb("a", on_changed, &first), PREFERENCE_ERROR_NONE);
	ASSERT_EQ(preference_set_changed_cb("a", on_changed, &second), PREFERENCE_ERROR_NONE);
	ASSERT_EQ(preference_set_changed_cb("b", on_changed, &b), PREFERENCE_ERROR_NONE);

	EXPECT_EQ(preference_remove("a"), PREFERENCE_ERROR_NONE);
	ASSERT_TRUE(tntest::run_until([&] { return !second.keys.empty(); }));
	EXPECT_TRUE(first.keys.empty());
	bool existing = true;
	EXPECT_EQ(preference_is_existing("a", &existing), PREFERENCE_ERROR_NONE);
	EXPECT_FALSE(existing);
	EXPECT_EQ(preference_remove("a"), PREFERENCE_ERROR_NO_KEY);
	char *s = NULL;
	EXPECT_EQ(preference_get_string("a", &s), PREFERENCE_ERROR_NO_KEY);
	EXPECT_EQ(s, nullptr);

	EXPECT_EQ(preference_remove_all(), PREFERENCE_ERROR_NONE);
	ASSERT_TRUE(tntest::run_until([&] { return !b.keys.empty(); }));
	EXPECT_EQ(preference_is_existing("b", &existing), PREFERENCE_ERROR_NONE);
	EXPECT_FALSE(existing);

	/* Unset: no more calls. */
	EXPECT_EQ(preference_unset_changed_cb("a"), PREFERENCE_ERROR_NONE);
	EXPECT_EQ(preference_set_string("a", "2"), PREFERENCE_ERROR_NONE);
	tntest::run_for(200);
	EXPECT_EQ(second.keys.size(), 1u);
	EXPECT_EQ(preference_unset_changed_cb("b"), PREFERENCE_ERROR_NONE);
}

TEST(Preference, ValuesRoundTripThroughEscapedFiles)
{
	tntest::TestRoot root;
	/* "%" and "/" are escaped; the file holds the type letter and value. */
	ASSERT_EQ(preference_set_string("a/b%c", "two\nlines"), PREFERENCE_ERROR_NONE);
	EXPECT_EQ(tntest::read_file(pref_dir(root) + "/a%2Fb%25c"), "s\ntwo\nlines");
	char *s = NULL;
	ASSERT_EQ(preference_get_string("a/b%c", &s), PREFERENCE_ERROR_NONE);
	EXPECT_STREQ(s, "two\nlines");
	free(s);
	ASSERT_EQ(preference_set_string("empty", ""), PREFERENCE_ERROR_NONE);
	ASSERT_EQ(preference_get_string("empty", &s), PREFERENCE_ERROR_NONE);
	EXPECT_STREQ(s, "");
	free(s);

	for (int v : {0, -1, INT_MIN, INT_MAX}) {
		int got = 1;
		ASSERT_EQ(preference_set_int("i", v), PREFERENCE_ERROR_NONE);
		ASSERT_EQ(preference_get_int("i", &got), PREFERENCE_ERROR_NONE);
		EXPECT_EQ(got, v);
	}
	for (double v : {0.1, 1.0 / 3.0, -2.5e-300, 1e300}) {
		double got = 0;
		ASSERT_EQ(preference_set_double("d", v), PREFERENCE_ERROR_NONE);
		ASSERT_EQ(preference_get_double("d", &got), PREFERENCE_ERROR_NONE);
		EXPECT_EQ(got, v);
	}
	for (bool v : {true, false}) {
		bool got = !v;
		ASSERT_EQ(preference_set_boolean("b", v), PREFERENCE_ERROR_NONE);
		ASSERT_EQ(preference_get_boolean("b", &got), PREFERENCE_ERROR_NONE);
		EXPECT_EQ(got, v);
	}

	/* Listing decodes names and skips temporary and stray files. */
	write_raw(pref_dir(root) + "/.empty.XXXX12", "s\nhalf");
	write_raw(pref_dir(root) + "/stray%zz", "s\nx");
	std::vector<std::string> keys;
	EXPECT_EQ(preference_foreach_item(count_keys, &keys), PREFERENCE_ERROR_NONE);
	EXPECT_EQ(keys, (std::vector<std::string>{"a/b%c", "b", "d", "empty", "i"}));

	/* An app's preferences go to its package's folder. */
	ASSERT_EQ(tnhost_registry_add("com.x.watch", "/bin/true", "ui", "com.x", NULL), 0);
	setenv("TN_APP_ID", "com.x.watch", 1);
	tnhost_reset();
	EXPECT_EQ(preference_set_int("shared", 3), PREFERENCE_ERROR_NONE);
	unsetenv("TN_APP_ID");
	tnhost_reset();
	EXPECT_EQ(tntest::read_file(pref_dir(root, "com.x") + "/shared"), "i\n3");
	bool existing = true;
	EXPECT_EQ(preference_is_existing("shared", &existing), PREFERENCE_ERROR_NONE);
	EXPECT_FALSE(existing);
}

TEST(Preference, DamagedFilesWrongTypesAndBadKeysGiveErrors)
{
	tntest::TestRoot root;
	ASSERT_EQ(tnhost_mkdirs(pref_dir(root).c_str(), 0755), 0);

	struct {
		const char *key;
		std::string content;
		char type; /* the getter used */
	} damaged[] = {
		{"empty", "", 'i'},
		{"no_newline", "i", 'i'},
		{"unknown_letter", "x\n1", 's'},
		{"letter_only_line", "int\n1", 'i'},
		{"not_a_number", "i\nabc", 'i'},
		{"int_overflow", "i\n99999999999", 'i'},
		{"int_trailing", "i\n12 ", 'i'},
		{"double_junk", "d\n1.5x", 'd'},
		{"bool_word", "b\nyes", 'b'},
		{"nul_inside", std::string("s\nab\0c", 6), 's'},
	};
	for (const auto &c : damaged) {
		write_raw(pref_dir(root) + "/" + c.key, c.content);
		int ret;
		if (c.type == 'i') {
			int v = 0;
			ret = preference_get_int(c.key, &v);
		} else if (c.type == 'd') {
			double v = 0;
			ret = preference_get_double(c.key, &v);
		} else if (c.type == 'b') {
			bool v = false;
			ret = preference_get_boolean(c.key, &v);
		} else {
			char *v = NULL;
			ret = preference_get_string(c.key, &v);
			EXPECT_EQ(v, nullptr);
		}
		EXPECT_EQ(ret, PREFERENCE_ERROR_IO_ERROR) << c.key;
		EXPECT_TRUE(root.log_has(std::string("E TNHOST: preference ") + c.key + ":")) << c.key;
	}

	/* A get of another type than stored leaves the output alone. */
	ASSERT_EQ(preference_set_int("n", 5), PREFERENCE_ERROR_NONE);
	char *s = NULL;
	EXPECT_EQ(preference_get_string("n", &s), PREFERENCE_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(s, nullptr);
	double d = 4.5;
	EXPECT_EQ(preference_get_double("n", &d), PREFERENCE_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(d, 4.5);
	EXPECT_TRUE(root.log_has("preference n holds type 'i', asked for 'd'"));

	/* Keys that cannot name a file of their own are refused everywhere. */
	std::string too_long(300, 'k');
	for (const char *key : {"", ".", "..", ".hidden", too_long.c_str()}) {
		int v = 0;
		bool existing = false;
		EXPECT_EQ(preference_set_int(key, 1), PREFERENCE_ERROR_INVALID_PARAMETER) << key;
		EXPECT_EQ(preference_get_int(key, &v), PREFERENCE_ERROR_INVALID_PARAMETER) << key;
		EXPECT_EQ(preference_remove(key), PREFERENCE_ERROR_INVALID_PARAMETER) << key;
		EXPECT_EQ(preference_is_existing(key, &existing), PREFERENCE_ERROR_INVALID_PARAMETER) << key;
	}
	EXPECT_FALSE(exists(pref_dir(root) + "/" + too_long));
	int v;
	EXPECT_EQ(preference_set_int(NULL, 1), PREFERENCE_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(preference_get_int("n", NULL), PREFERENCE_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(preference_get_int(NULL, &v), PREFERENCE_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(preference_set_string("s", NULL), PREFERENCE_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(preference_set_changed_cb("n", NULL, NULL), PREFERENCE_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(preference_foreach_item(NULL, NULL), PREFERENCE_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(preference_get_int("missing", &v), PREFERENCE_ERROR_NO_KEY);

	/* The damaged files are still listed: the keys exist. */
	std::vector<std::string> keys;
	EXPECT_EQ(preference_foreach_item(count_keys, &keys), PREFERENCE_ERROR_NONE);
	EXPECT_EQ(keys.size(), sizeof(damaged) / sizeof(damaged[0]) + 1);
}

TEST(Preference, ConcurrentWritersNeverShowAHalfValue)
{
	tntest::TestRoot root;
	const std::string a(5000, 'a'), b(9000, 'b');
	ASSERT_EQ(preference_set_string("big", a.c_str()), PREFERENCE_ERROR_NONE);
	std::vector<std::thread> threads;
	std::vector<int> bad(4, 0);
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < 200; i++) {
				if (t % 2 == 0) {
					if (preference_set_string("big", (i % 2 ? a : b).c_str()) != PREFERENCE_ERROR_NONE)
						bad[t]++;
					continue;
				}
				char *s = NULL;
				if (preference_get_string("big", &s) != PREFERENCE_ERROR_NONE || (s != a && s != b))
					bad[t]++;
				free(s);
			}
		});
	}
	for (std::thread &t : threads)
		t.join();
	EXPECT_EQ(bad, std::vector<int>(4, 0));
}

/* Open descriptors of this process. */
static int open_fds(void)
{
	int n = 0;
	DIR *d = opendir("/proc/self/fd");
	if (!d)
		return -1;
	while (struct dirent *e = readdir(d))
		if (e->d_name[0] != '.')
			n++;
	closedir(d);
	return n;
}

/* The writes of one main-loop turn hold their new files and the files they
 * replaced until the group is synced, past the group's bound too: then every
 * one of them is let go, and the last value is the one read. */
TEST(Preference, GroupedWritesLetGoOfEveryFileOnceSynced)
{
	tntest::TestRoot root;
	tnhost_mainloop_init();
	ASSERT_EQ(PREFERENCE_ERROR_NONE, preference_set_int("counter", -1));
	auto synced = [](void *base) { return open_fds() <= *static_cast<int *>(base); };
	int base = open_fds();
	ASSERT_TRUE(tnhost_mainloop_run_until(synced, &base, 5000));
	base = open_fds();
	for (int i = 0; i < 300; i++)
		ASSERT_EQ(PREFERENCE_ERROR_NONE, preference_set_int("counter", i));
	EXPECT_GT(open_fds(), base);
	EXPECT_TRUE(tnhost_mainloop_run_until(synced, &base, 5000)) << open_fds() << " open, " << base << " before";
	int value = 0;
	EXPECT_EQ(PREFERENCE_ERROR_NONE, preference_get_int("counter", &value));
	EXPECT_EQ(299, value);
}

/* The writer half of the test below, run as a process of its own: a
 * main-loop thread's writes are synced when its loop next sleeps; it sets
 * three keys, says so on stdout and stops before its loop ever runs. */
TEST(PreferenceChild, KilledWriter)
{
	if (!getenv("TN_PREF_KILLED_WRITER"))
		GTEST_SKIP() << "run by KilledWriterKeepsItsWrites";
	tnhost_mainloop_init();
	preference_set_int("first", 1);
	preference_set_string("second", "two");
	preference_set_int("first", 3);
	preference_set_boolean("third", true);
	fputs("written\n", stdout);
	fflush(stdout);
	for (;;)
		pause();
}

/* A process killed right after a set keeps the value: grouping the syncs
 * never delays what the file holds. */
TEST(Preference, KilledWriterKeepsItsWrites)
{
	tntest::TestRoot root;
	int out[2];
	ASSERT_EQ(pipe(out), 0);
	setenv("TN_PREF_KILLED_WRITER", "1", 1);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(out[1], 1);
		close(out[0]);
		close(out[1]);
		execl("/proc/self/exe", "test", "--gtest_filter=PreferenceChild.KilledWriter", (char *)NULL);
		_exit(127);
	}
	unsetenv("TN_PREF_KILLED_WRITER");
	ASSERT_GT(pid, 0);
	close(out[1]);
	std::string said;
	char c;
	while (said.find("written\n") == std::string::npos && read(out[0], &c, 1) == 1)
		said += c;
	close(out[0]);
	kill(pid, SIGKILL);
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_NE(said.find("written\n"), std::string::npos) << said;

	int v = 0;
	EXPECT_EQ(preference_get_int("first", &v), PREFERENCE_ERROR_NONE);
	EXPECT_EQ(v, 3);
	char *s = NULL;
	EXPECT_EQ(preference_get_string("second", &s), PREFERENCE_ERROR_NONE);
	EXPECT_STREQ(s, "two");
	free(s);
	bool b = false;
	EXPECT_EQ(preference_get_boolean("third", &b), PREFERENCE_ERROR_NONE);
	EXPECT_TRUE(b);
	/* the three files and no temporary one left behind */
	std::vector<std::string> names;
	DIR *d = opendir(pref_dir(root).c_str());
	ASSERT_NE(d, nullptr);
	for (struct dirent *e; (e = readdir(d));)
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			names.push_back(e->d_name);
	closedir(d);
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
}
