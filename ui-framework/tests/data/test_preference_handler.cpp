/* The program's preferences over the host store: typed first-time values,
 * writes and reads, refused types and keys, and the watcher of one key,
 * told of writes made by another process. */
#include "PreferenceHandler.h"

#include <app_preference.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_root.h"

namespace {

/* Writes key from another process, as a second program of the package. */
void set_int_elsewhere(const char *key, int value)
{
	pid_t pid = fork();
	if (pid == 0)
		_exit(preference_set_int(key, value) == PREFERENCE_ERROR_NONE ? 0 : 1);
	int status = 0;
	ASSERT_EQ(pid, waitpid(pid, &status, 0));
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

TEST(PreferenceHandler, TypedValues)
{
	tntest::TestRoot root;
	using P = PreferenceHandler;

	EXPECT_TRUE(P::initPreference("k", P::PREFERENCE_TYPE_INT, 5));
	EXPECT_TRUE(P::initPreference("k", P::PREFERENCE_TYPE_INT, 9));
	int i = -1;
	EXPECT_TRUE(P::getPreference("k", P::PREFERENCE_TYPE_INT, &i));
	EXPECT_EQ(5, i);
	EXPECT_TRUE(P::setPreference("k", P::PREFERENCE_TYPE_INT, 9));
	EXPECT_TRUE(P::getPreference("k", P::PREFERENCE_TYPE_INT, &i));
	EXPECT_EQ(9, i);

	EXPECT_TRUE(P::initPreference("d", P::PREFERENCE_TYPE_DOUBLE, 1.25));
	double d = 0;
	EXPECT_TRUE(P::getPreference("d", P::PREFERENCE_TYPE_DOUBLE, &d));
	EXPECT_EQ(1.25, d);

	/* The last locale the utilities keep is a string preference. */
	EXPECT_TRUE(P::setPreference("lastLocale", P::PREFERENCE_TYPE_STRING, "en_US"));
	char *s = nullptr;
	EXPECT_TRUE(P::getPreference("lastLocale", P::PREFERENCE_TYPE_STRING, &s));
	EXPECT_STREQ("en_US", s);
	free(s);

	EXPECT_TRUE(P::initPreference("b", P::PREFERENCE_TYPE_BOOLEAN, 1));
	bool b = false;
	EXPECT_TRUE(P::getPreferenceBoolean("b", &b));
	EXPECT_TRUE(b);
	EXPECT_TRUE(P::setPreference("b", P::PREFERENCE_TYPE_BOOLEAN, 0));
	EXPECT_TRUE(P::getPreferenceBoolean("b", &b));
	EXPECT_FALSE(b);

	/* A missing key leaves the out-parameter as it was. */
	i = 77;
	EXPECT_FALSE(P::getPreference("missing", P::PREFERENCE_TYPE_INT, &i));
	EXPECT_EQ(77, i);
	s = nullptr;
	EXPECT_FALSE(P::getPreference("missing", P::PREFERENCE_TYPE_STRING, &s));
	EXPECT_EQ(nullptr, s);
	b = true;
	EXPECT_FALSE(P::getPreferenceBoolean("missing", &b));
	EXPECT_TRUE(b);
	EXPECT_TRUE(root.log_has("preference_get_boolean failed: ["));
	/* A key of another type is not read as this one. */
	EXPECT_FALSE(P::getPreference("lastLocale", P::PREFERENCE_TYPE_INT, &i));
	EXPECT_EQ(77, i);
	EXPECT_TRUE(root.log_has("preference_get_int failed: ["));
}

TEST(PreferenceHandler, RefusedTypesAndKeys)
{
	tntest::TestRoot root;
	using P = PreferenceHandler;
	int i = 3;
	EXPECT_FALSE(P::setPreference("k", 5, 1));
	EXPECT_FALSE(P::initPreference("k", 0, 1));
	EXPECT_FALSE(P::getPreference("k", P::PREFERENCE_TYPE_BOOLEAN, &i));
	EXPECT_EQ(3, i);
	EXPECT_TRUE(root.log_has("Unhandled type"));
	bool exists = true;
	ASSERT_EQ(PREFERENCE_ERROR_NONE, preference_is_existing("k", &exists));
	EXPECT_FALSE(exists);

	EXPECT_FALSE(P::setPreference(nullptr, P::PREFERENCE_TYPE_INT, 1));
	EXPECT_FALSE(P::initPreference("", P::PREFERENCE_TYPE_INT, 1));
	EXPECT_FALSE(P::getPreference("", P::PREFERENCE_TYPE_INT, &i));
	EXPECT_FALSE(P::getPreferenceBoolean(nullptr, nullptr));
	EXPECT_TRUE(root.log_has("INVALID PARM RETURN FALSE"));

	PreferenceHandler watcher;
	EXPECT_EQ(-1, watcher.addEventHandler("", [](const char *, void *) {}, nullptr));
	EXPECT_EQ(-1, watcher.addEventHandler(nullptr, [](const char *, void *) {}, nullptr));
	EXPECT_TRUE(root.log_has("INVALID PARM RETURN VAL: 0xffffffff"));
}

TEST(PreferenceHandler, WatcherFollowsOneKeyAcrossProcesses)
{
	tntest::TestRoot root;
	std::vector<std::string> seen;
	int tag = 42;
	auto handler = [&seen](const char *key, void *data) {
		seen.push_back(std::string(key) + ":" + std::to_string(*static_cast<int *>(data)));
	};

	PreferenceHandler *watcher = new PreferenceHandler();
	EXPECT_EQ(PREFERENCE_ERROR_NONE, watcher->addEventHandler("a", handler, &tag));
	EXPECT_EQ(PREFERENCE_ERROR_NONE, watcher->addEventHandler("b", handler, &tag));
	set_int_elsewhere("a", 1);
	set_int_elsewhere("b", 2);
	ASSERT_TRUE(tntest::run_until([&] { return !seen.empty(); }));
	tntest::run_for(300);
	EXPECT_EQ(std::vector<std::string>{"b:42"}, seen);

	/* Stopped: no more calls; watching again works. */
	watcher->removeEventHandler();
	set_int_elsewhere("b", 3);
	tntest::run_for(300);
	EXPECT_EQ(1u, seen.size());
	EXPECT_EQ(PREFERENCE_ERROR_NONE, watcher->addEventHandler("b", handler, &tag));
	set_int_elsewhere("b", 4);
	ASSERT_TRUE(tntest::run_until([&] { return seen.size() == 2; }));

	/* A deleted watcher is never called again. */
	delete watcher;
	set_int_elsewhere("b", 5);
	tntest::run_for(300);
	EXPECT_EQ(2u, seen.size());
}
