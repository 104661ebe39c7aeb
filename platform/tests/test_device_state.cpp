/* The interfaces over the state files: system info, system settings, vconf and
 * storage, with the state changed by hostctl in another process. */
#include <storage.h>
#include <system_info.h>
#include <system_settings.h>
#include <tnhost.h>
#include <vconf.h>

#include "hostctl_run.h"
#include "small_fs.h"
#include "test_root.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Checks how stored text becomes typed values, defaults, errors and change callbacks in four
// interfaces that read the state files. Tests write state either directly through this helper,
// which also lets in malformed text, or through hostctl when a change from another process is the
// point. Reads go to the interface straight after the write, while callbacks need the main loop
// turned with run_until or run_for first. The settings callbacks log into one shared vector that
// must be cleared between steps, and the vconf callback fills a VconfSeen passed as its data.
// Callbacks are removed at the end of each test, since the objects they write to may be local to
// it.
void set_state(const char *file, const char *group, const char *key, const char *value)
{
	ASSERT_EQ(tnhost_state_set(file, group, key, value), 0) << key;
}

// Takes ownership of the returned text and frees it after copying. On failure v stays NULL and the
// result is an empty string, so callers look at ret to tell that from a real value.
std::string info_string(const char *key, int *ret)
{
	char *v = NULL;
	*ret = system_info_get_platform_string(key, &v);
	std::string s = v ? v : "";
	free(v);
	return s;
}

// Unlike info_string, this checks the return code itself, so it suits only keys expected to
// succeed.
std::string settings_string(system_settings_key_e key)
{
	char *v = NULL;
	EXPECT_EQ(system_settings_get_value_string(key, &v), SYSTEM_SETTINGS_ERROR_NONE);
	std::string s = v ? v : "";
	free(v);
	return s;
}

// Shared by both settings callbacks; entries stay in call order.
std::vector<int> settings_calls;

// Packs key and registration into one number: key * 10 plus the data. The data must stay within 0
// to 8, because 9 marks on_setting_other.
void on_setting(system_settings_key_e key, void *data)
{
	settings_calls.push_back((int)key * 10 + (int)(intptr_t)data);
}

void on_setting_other(system_settings_key_e key, void *)
{
	settings_calls.push_back((int)key * 10 + 9);
}

// Keeps only the latest notification; calls counts them, so a test can wait for an exact number.
// The type starts at -1 to show that no callback has run.
struct VconfSeen {
	std::string name;
	int type = -1;
	int ival = 0;
	std::string text;
	int calls = 0;
};

// The texts are copied into std::string so that they can be read after the callback. The string
// getter returns null for a node without text, and building a std::string from null is undefined,
// hence the "(null)" marker.
void on_vconf(keynode_t *node, void *data)
{
	VconfSeen *s = static_cast<VconfSeen *>(data);
	s->calls++;
	s->name = vconf_keynode_get_name(node);
	s->type = vconf_keynode_get_type(node);
	s->ival = vconf_keynode_get_int(node);
	const char *t = vconf_keynode_get_str(node);
	s->text = t ? t : "(null)";
}

} // namespace

// Runs in two halves: the defaults are read while the state is still empty, then entries are
// written and the same calls must see them.
TEST(SystemInfo, DefaultsOverridesAndBadValues)
{
	tntest::TestRoot root;
	const std::string sys = "http://tizen.org/system/", feat = "http://tizen.org/feature/";
	int ret;
	struct {
		std::string key;
		const char *value;
	} strings[] = {
		{sys + "model_name", "TW-R900"},
		{feat + "platform.version", "5.5.0"},
		{feat + "profile", "wearable"},
		{sys + "manufacturer", "Norvale"},
	};
	for (const auto &c : strings) {
		EXPECT_EQ(info_string(c.key.c_str(), &ret), c.value) << c.key;
		EXPECT_EQ(ret, SYSTEM_INFO_ERROR_NONE) << c.key;
	}
	struct {
		std::string key;
		bool value;
	} bools[] = {
		{feat + "network.telephony", true},
		{feat + "network.wifi", true},
		{feat + "network.bluetooth", true},
		{feat + "location", false},
	};
	for (const auto &c : bools) {
		// Starts as the opposite of the expected value, so a call that reports success without
		// writing fails the next check.
		bool v = !c.value;
		EXPECT_EQ(system_info_get_platform_bool(c.key.c_str(), &v), SYSTEM_INFO_ERROR_NONE) << c.key;
		EXPECT_EQ(v, c.value) << c.key;
	}
	int w = 0, h = 0;
	EXPECT_EQ(system_info_get_platform_int((feat + "screen.width").c_str(), &w), SYSTEM_INFO_ERROR_NONE);
	EXPECT_EQ(system_info_get_platform_int((feat + "screen.height").c_str(), &h), SYSTEM_INFO_ERROR_NONE);
	EXPECT_EQ(w, 360);
	EXPECT_EQ(h, 360);

	/* The state wins over the defaults, and adds keys of its own. */
	set_state("system", NULL, (sys + "model_name").c_str(), "TW-X1");
	set_state("system", NULL, (feat + "location").c_str(), "true");
	// Deliberately not a number; the integer read further down must fail on it and not fall back
	// to the default 360.
	set_state("system", NULL, (feat + "screen.width").c_str(), "wide");
	set_state("system", NULL, (feat + "ratio").c_str(), "1.25");
	set_state("system", NULL, "http://example.com/custom/showcase", "1");
	EXPECT_EQ(info_string((sys + "model_name").c_str(), &ret), "TW-X1");
	bool b = false;
	EXPECT_EQ(system_info_get_platform_bool((feat + "location").c_str(), &b), SYSTEM_INFO_ERROR_NONE);
	EXPECT_TRUE(b);
	double d = 0;
	EXPECT_EQ(system_info_get_platform_double((feat + "ratio").c_str(), &d), SYSTEM_INFO_ERROR_NONE);
	// 1.25 has an exact binary form, so comparing with == is sound.
	EXPECT_EQ(d, 1.25);
	EXPECT_EQ(system_info_get_custom_bool("http://example.com/custom/showcase", &b), SYSTEM_INFO_ERROR_NONE);

	/* Text that is not of the asked type: I/O error and a log line. */
	EXPECT_EQ(system_info_get_platform_int((feat + "screen.width").c_str(), &w), SYSTEM_INFO_ERROR_IO_ERROR);
	EXPECT_TRUE(root.log_has("system info " + feat + "screen.width: \"wide\" is no int"));
	EXPECT_EQ(system_info_get_platform_bool((sys + "model_name").c_str(), &b), SYSTEM_INFO_ERROR_IO_ERROR);

	/* Unknown keys; custom keys have no defaults. */
	char *s = NULL;
	EXPECT_EQ(system_info_get_platform_string((feat + "nothing").c_str(), &s), SYSTEM_INFO_ERROR_NOT_SUPPORTED);
	// The manufacturer has a platform default, but the custom lookup does not see it. The failed
	// calls leave s null, so there is nothing to free.
	EXPECT_EQ(system_info_get_custom_string((sys + "manufacturer").c_str(), &s), SYSTEM_INFO_ERROR_NOT_SUPPORTED);
	EXPECT_EQ(s, nullptr);
	EXPECT_EQ(system_info_get_platform_string(NULL, &s), SYSTEM_INFO_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(system_info_get_platform_string((sys + "model_name").c_str(), NULL), SYSTEM_INFO_ERROR_INVALID_PARAMETER);
}

// Covers three outcomes of a read: a default when nothing is stored, the stored value when it
// parses, and an error when it does not.
TEST(SystemSettings, ValuesDefaultsAndTypes)
{
	tntest::TestRoot root;
	EXPECT_EQ(settings_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE), "en_US.UTF-8");
	// The country setting is a full locale name, the same text as the language default, and not a
	// bare country code.
	EXPECT_EQ(settings_string(SYSTEM_SETTINGS_KEY_LOCALE_COUNTRY), "en_US.UTF-8");
	EXPECT_EQ(settings_string(SYSTEM_SETTINGS_KEY_DEVICE_NAME), "Watch");
	EXPECT_EQ(settings_string(SYSTEM_SETTINGS_KEY_LOCALE_TIMEZONE), "UTC");
	bool b = true;
	EXPECT_EQ(system_settings_get_value_bool(SYSTEM_SETTINGS_KEY_LOCALE_TIMEFORMAT_24HOUR, &b), SYSTEM_SETTINGS_ERROR_NONE);
	EXPECT_FALSE(b);

	// Settings live in the system state file without a group, under keys that begin with
	// "settings/".
	set_state("system", NULL, "settings/locale_timeformat_24hour", "true");
	set_state("system", NULL, "settings/locale_timezone", "Europe/Paris");
	set_state("system", NULL, "settings/sound_silent_mode", "maybe");
	EXPECT_EQ(system_settings_get_value_bool(SYSTEM_SETTINGS_KEY_LOCALE_TIMEFORMAT_24HOUR, &b), SYSTEM_SETTINGS_ERROR_NONE);
	EXPECT_TRUE(b);
	EXPECT_EQ(settings_string(SYSTEM_SETTINGS_KEY_LOCALE_TIMEZONE), "Europe/Paris");
	// A stored value that does not parse gives an I/O error, not the default. Asking a key as the
	// wrong type, below, is an invalid parameter instead.
	EXPECT_EQ(system_settings_get_value_bool(SYSTEM_SETTINGS_KEY_SOUND_SILENT_MODE, &b), SYSTEM_SETTINGS_ERROR_IO_ERROR);
	EXPECT_TRUE(root.log_has("system setting settings/sound_silent_mode: bad value \"maybe\""));

	/* Asking a key as another type, or an unknown key. */
	char *s = NULL;
	int i = 0;
	EXPECT_EQ(system_settings_get_value_string(SYSTEM_SETTINGS_KEY_LOCALE_TIMEFORMAT_24HOUR, &s), SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(s, nullptr);
	EXPECT_EQ(system_settings_get_value_int(SYSTEM_SETTINGS_KEY_DEVICE_NAME, &i), SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER);
	// This key reads as an integer although nothing was stored for it.
	EXPECT_EQ(system_settings_get_value_int(SYSTEM_SETTINGS_KEY_TIME_CHANGED, &i), SYSTEM_SETTINGS_ERROR_NONE);
	EXPECT_EQ(system_settings_get_value_string((system_settings_key_e)999, &s), SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(system_settings_get_value_string(SYSTEM_SETTINGS_KEY_DEVICE_NAME, NULL), SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER);
}

// Each expected entry names both the key and the registration, so the vectors show who was called,
// how often and in what order.
TEST(SystemSettings, HostctlChangeRaisesCallbacksOfTheChangedKeyOnly)
{
	tntest::TestRoot root;
	settings_calls.clear();
	const int name = SYSTEM_SETTINGS_KEY_DEVICE_NAME * 10, lang = SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE * 10;
	ASSERT_EQ(system_settings_set_changed_cb(SYSTEM_SETTINGS_KEY_DEVICE_NAME, on_setting, (void *)1), SYSTEM_SETTINGS_ERROR_NONE);
	// The function set above and the added ones are kept apart: on_setting can be both set and
	// added for one key, but adding it a second time is refused even with other data.
	ASSERT_EQ(system_settings_add_changed_cb(SYSTEM_SETTINGS_KEY_DEVICE_NAME, on_setting, (void *)2), SYSTEM_SETTINGS_ERROR_NONE);
	ASSERT_EQ(system_settings_add_changed_cb(SYSTEM_SETTINGS_KEY_DEVICE_NAME, on_setting_other, NULL), SYSTEM_SETTINGS_ERROR_NONE);
	EXPECT_EQ(system_settings_add_changed_cb(SYSTEM_SETTINGS_KEY_DEVICE_NAME, on_setting, NULL), SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER);
	ASSERT_EQ(system_settings_set_changed_cb(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE, on_setting, (void *)3), SYSTEM_SETTINGS_ERROR_NONE);

	hostctl_result r = run_hostctl({"set", "system.settings/device_name", "Kitchen"});
	ASSERT_EQ(r.code, 0) << r.err;
	ASSERT_TRUE(tntest::run_until([&] { return settings_calls.size() >= 3; }));
	// The wait ends at three entries; the extra time lets a surplus call show up in the exact
	// comparison.
	tntest::run_for(200);
	// The set callback runs first (name + 1), then the added ones in the order they were added
	// (name + 2, name + 9).
	EXPECT_EQ(settings_calls, (std::vector<int>{name + 1, name + 2, name + 9}));
	EXPECT_EQ(settings_string(SYSTEM_SETTINGS_KEY_DEVICE_NAME), "Kitchen");

	/* Writing the value it already has (the default) changes nothing;
	 * another key's change raises only that key's callbacks. */
	settings_calls.clear();
	// The key was not in the file before, so the file does change; what counts is the effective
	// value, which was already this default.
	EXPECT_EQ(run_hostctl({"set", "system.settings/locale_language", "en_US.UTF-8"}).code, 0);
	tntest::run_for(300);
	EXPECT_TRUE(settings_calls.empty());
	// Removes only the added registration with data 2. The one made with set stays, so name + 1
	// still appears below.
	ASSERT_EQ(system_settings_remove_changed_cb(SYSTEM_SETTINGS_KEY_DEVICE_NAME, on_setting), SYSTEM_SETTINGS_ERROR_NONE);
	EXPECT_EQ(run_hostctl({"set", "system.settings/locale_language", "fr_FR.UTF-8"}).code, 0);
	EXPECT_EQ(run_hostctl({"set", "system.settings/device_name", "Hall"}).code, 0);
	ASSERT_TRUE(tntest::run_until([&] { return settings_calls.size() >= 3; }));
	tntest::run_for(200);
	EXPECT_EQ(settings_calls, (std::vector<int>{lang + 3, name + 1, name + 9}));
	EXPECT_EQ(settings_string(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE), "fr_FR.UTF-8");

	/* Back to the default by removing the key is a change too. */
	settings_calls.clear();
	EXPECT_EQ(run_hostctl({"unset", "system.settings/locale_language"}).code, 0);
	ASSERT_TRUE(tntest::run_until([&] { return !settings_calls.empty(); }));
	// The effective value goes from fr_FR.UTF-8 back to the default en_US.UTF-8, which raises the
	// callback.
	EXPECT_EQ(settings_calls, std::vector<int>{lang + 3});

	// Clears only the callback that was set, so a second call has nothing to clear and fails. The
	// added on_setting_other is untouched and needs its own removal below.
	EXPECT_EQ(system_settings_unset_changed_cb(SYSTEM_SETTINGS_KEY_DEVICE_NAME), SYSTEM_SETTINGS_ERROR_NONE);
	EXPECT_EQ(system_settings_unset_changed_cb(SYSTEM_SETTINGS_KEY_DEVICE_NAME), SYSTEM_SETTINGS_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(system_settings_remove_changed_cb(SYSTEM_SETTINGS_KEY_DEVICE_NAME, on_setting_other), SYSTEM_SETTINGS_ERROR_NONE);
	EXPECT_EQ(system_settings_unset_changed_cb(SYSTEM_SETTINGS_KEY_LOCALE_LANGUAGE), SYSTEM_SETTINGS_ERROR_NONE);
}

// Entries hold plain text with no stored type; the getter decides whether the text fits the type
// asked for.
TEST(Vconf, TypedReadsAndChangeCallbacks)
{
	tntest::TestRoot root;
	// These keys sit in the "vconf" group of the same system state file that holds the settings.
	set_state("system", "vconf", "db/int", "42");
	set_state("system", "vconf", "db/one", "1");
	set_state("system", "vconf", "db/flag", "true");
	set_state("system", "vconf", "db/ratio", "0.75");
	set_state("system", "vconf", "db/text", "hello");
	int i = 0;
	double d = 0;
	EXPECT_EQ(vconf_get_int("db/int", &i), VCONF_OK);
	EXPECT_EQ(i, 42);
	// Conversion is lenient in some directions: an integer reads as a double, "1" reads as a
	// boolean, and any of these entries can be read as a string.
	EXPECT_EQ(vconf_get_dbl("db/int", &d), VCONF_OK);
	EXPECT_EQ(d, 42.0);
	EXPECT_EQ(vconf_get_bool("db/one", &i), VCONF_OK);
	EXPECT_EQ(i, 1);
	EXPECT_EQ(vconf_get_bool("db/flag", &i), VCONF_OK);
	EXPECT_EQ(i, 1);
	EXPECT_EQ(vconf_get_dbl("db/ratio", &d), VCONF_OK);
	EXPECT_EQ(d, 0.75);
	char *s = vconf_get_str("db/int");
	EXPECT_STREQ(s, "42");
	free(s);
	s = vconf_get_str("db/text");
	EXPECT_STREQ(s, "hello");
	free(s);

	/* Wrong types, missing keys and bad arguments fail cleanly. */
	i = 5;
	// Only some integers pass as booleans: "1" did above, 42 does not. i is set to 5 first so that
	// the check below shows failed reads leave it alone.
	EXPECT_EQ(vconf_get_bool("db/int", &i), VCONF_ERROR_WRONG_TYPE);
	EXPECT_EQ(vconf_get_int("db/flag", &i), VCONF_ERROR_WRONG_TYPE);
	EXPECT_EQ(vconf_get_int("db/text", &i), VCONF_ERROR_WRONG_TYPE);
	EXPECT_EQ(vconf_get_dbl("db/text", &d), VCONF_ERROR_WRONG_TYPE);
	EXPECT_EQ(i, 5);
	EXPECT_TRUE(root.log_has("vconf db/text: \"hello\" is no int"));
	EXPECT_EQ(vconf_get_int("db/missing", &i), VCONF_ERROR_NO_ENTRY);
	EXPECT_EQ(vconf_get_str("db/missing"), nullptr);
	// For null arguments only a negative result is required, not a particular error code.
	EXPECT_LT(vconf_get_int(NULL, &i), 0);
	EXPECT_LT(vconf_get_int("db/int", NULL), 0);

	// Two separate records on two keys: other must stay at zero calls while db/int changes, which
	// shows that notifications are matched by key.
	VconfSeen seen, other;
	ASSERT_EQ(vconf_notify_key_changed("db/int", on_vconf, &seen), VCONF_OK);
	ASSERT_EQ(vconf_notify_key_changed("db/text", on_vconf, &other), VCONF_OK);
	ASSERT_EQ(run_hostctl({"set", "system", "vconf", "db/int", "43"}).code, 0);
	ASSERT_TRUE(tntest::run_until([&] { return seen.calls == 1; }));
	EXPECT_EQ(seen.name, "db/int");
	// The node's type is worked out from the new text: "43" arrives as an integer, "many" below as
	// a string.
	EXPECT_EQ(seen.type, VCONF_TYPE_INT);
	EXPECT_EQ(seen.ival, 43);
	EXPECT_EQ(other.calls, 0);

	/* A new type follows the text; removal comes as a typeless node. */
	ASSERT_EQ(run_hostctl({"set", "system", "vconf", "db/int", "many"}).code, 0);
	ASSERT_TRUE(tntest::run_until([&] { return seen.calls == 2; }));
	EXPECT_EQ(seen.type, VCONF_TYPE_STRING);
	// The integer getter gives -1 for a node that holds no integer, so check the type before
	// trusting the number.
	EXPECT_EQ(seen.ival, -1);
	EXPECT_EQ(seen.text, "many");
	ASSERT_EQ(run_hostctl({"unset", "system", "vconf", "db/int"}).code, 0);
	ASSERT_TRUE(tntest::run_until([&] { return seen.calls == 3; }));
	EXPECT_EQ(seen.type, VCONF_TYPE_NONE);
	EXPECT_EQ(seen.text, "(null)");
	EXPECT_EQ(other.calls, 0);

	EXPECT_EQ(vconf_ignore_key_changed("db/int", on_vconf), VCONF_OK);
	// The registration is already gone, so a second removal reports an error.
	EXPECT_EQ(vconf_ignore_key_changed("db/int", on_vconf), VCONF_ERROR);
	ASSERT_EQ(run_hostctl({"set", "system", "vconf", "db/int", "44"}).code, 0);
	tntest::run_for(200);
	// The key was created again after its removal, which would have been a change; the count stays
	// at 3 because the callback had been dropped.
	EXPECT_EQ(seen.calls, 3);
	EXPECT_EQ(vconf_ignore_key_changed("db/text", on_vconf), VCONF_OK);
}

// Covers the measured sizes first, then the overrides from the storage state file, then overrides
// that must be refused.
TEST(Storage, OverrideAboveFourGiBAndBadText)
{
	tntest::TestRoot root;
	struct statvfs real, st;
	ASSERT_EQ(statvfs(root.path().c_str(), &real), 0);
	ASSERT_EQ(storage_get_internal_memory_size(&st), STORAGE_ERROR_NONE);
	// Only the totals are compared with the real file system, because free space can move between
	// the two calls.
	EXPECT_EQ(st.f_blocks, real.f_blocks);
	EXPECT_EQ(st.f_frsize, real.f_frsize);

	// Six and eight times 2^30, both above what 32 bits can hold. At 4096 bytes a block they are
	// 1572864 and 2097152 blocks, so neither figure is lost to rounding.
	const uint64_t six_gib = 6442450944ull, eight_gib = 8589934592ull;
	ASSERT_EQ(run_hostctl({"set", "storage.free_bytes", std::to_string(six_gib)}).code, 0);
	ASSERT_EQ(run_hostctl({"set", "storage.total_bytes", std::to_string(eight_gib)}).code, 0);
	ASSERT_EQ(storage_get_internal_memory_size(&st), STORAGE_ERROR_NONE);
	// The cast comes before the multiplication so that the product is computed in 64 bits even
	// where the block count type is narrower.
	EXPECT_EQ((uint64_t)st.f_bavail * st.f_frsize, six_gib);
	EXPECT_EQ((uint64_t)st.f_bfree * st.f_frsize, six_gib);
	EXPECT_EQ((uint64_t)st.f_blocks * st.f_frsize, eight_gib);
	EXPECT_EQ(st.f_bsize, 4096u);

	/* Free space alone: the total is at least as large. */
	ASSERT_EQ(tnhost_state_unset("storage", NULL, "total_bytes"), 0);
	ASSERT_EQ(storage_get_internal_memory_size(&st), STORAGE_ERROR_NONE);
	EXPECT_EQ((uint64_t)st.f_bavail * st.f_frsize, six_gib);
	// Total must never be below free, even when only the free space is overridden.
	EXPECT_GE((uint64_t)st.f_blocks * st.f_frsize, six_gib);

	// Only plain decimal digits are accepted: no sign, suffix, exponent or hex prefix. The last
	// entry is 2^64, one more than a 64-bit count can hold, and must fail instead of wrapping to
	// 0.
	for (const char *bad : {"-1", "12abc", "", "1e9", "0x10", "18446744073709551616"}) {
		set_state("storage", NULL, "free_bytes", bad);
		EXPECT_EQ(storage_get_internal_memory_size(&st), STORAGE_ERROR_OPERATION_FAILED) << bad;
		EXPECT_TRUE(root.log_has(std::string("storage.ini: free_bytes=\"") + bad + "\" is no byte count")) << bad;
	}
	set_state("storage", NULL, "free_bytes", "8192");
	set_state("storage", NULL, "total_bytes", "4096");
	// Each number is valid by itself; the pair is refused because 8192 free bytes cannot fit in a
	// total of 4096.
	EXPECT_EQ(storage_get_internal_memory_size(&st), STORAGE_ERROR_OPERATION_FAILED);
	EXPECT_TRUE(root.log_has("free_bytes 8192 above total_bytes 4096"));

	EXPECT_EQ(storage_get_internal_memory_size(NULL), STORAGE_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(storage_get_external_memory_size(&st), STORAGE_ERROR_NOT_SUPPORTED);
}

/* An app's free space is the least free file system among its data
 * folder and the folders directly in it that lie on one of their own (a
 * small one mounted over the offline folder); not the host root's. Where
 * nothing can be mounted, a folder linked onto another file system. */
TEST(Storage, MeasuredWhereTheAppsFilesGo)
{
	// The root carries the app's id, and the data folder path below uses the same id, so the
	// storage call measures this app's folders.
	tntest::TestRoot root("com.tunelox.w-tunelox");
	std::string data = root.file("pkg/com.tunelox.w-tunelox/data");
	std::string offline = data + "/offline";
	ASSERT_EQ(0, tnhost_mkdirs(offline.c_str(), 0700));
	struct statvfs st, other;
	tntest::SmallFs fs;
	std::string why;
	// First choice: a real 64 KiB file system over the offline folder. If the mount is refused,
	// the reason goes into why and is shown only if the test is finally skipped.
	if (fs.mount(offline, 64 * 1024, &why)) {
		ASSERT_EQ(storage_get_internal_memory_size(&st), STORAGE_ERROR_NONE);
		ASSERT_EQ(statvfs(offline.c_str(), &other), 0);
		// An upper bound only, since a file system may use some of its space itself. The total is
		// compared exactly, which shows that the size comes from the small file system and not
		// from the data folder's.
		EXPECT_LE((uint64_t)st.f_bavail * st.f_frsize, 64u * 1024);
		EXPECT_EQ((uint64_t)st.f_blocks * st.f_frsize, (uint64_t)other.f_blocks * other.f_frsize);
		return;
	}
	// A result of zero or more means the rerun took place and its outcome stands for this test; a
	// negative one means going on to the link below.
	int rerun = tntest::rerun_in_user_namespace();
	if (rerun >= 0) {
		EXPECT_EQ(0, rerun) << "the run as root of a user namespace";
		return;
	}
	struct stat a, b;
	// The process id keeps test programs running at the same time out of each other's folder.
	std::string away = "/dev/shm/tn-storage-" + std::to_string(getpid());
	ASSERT_EQ(0, tnhost_mkdirs(away.c_str(), 0700));
	// The link needs the name free, and rmdir works here because the folder is still empty.
	ASSERT_EQ(0, rmdir(offline.c_str()));
	ASSERT_EQ(0, symlink(away.c_str(), offline.c_str()));
	ASSERT_EQ(0, stat(data.c_str(), &a));
	ASSERT_EQ(0, stat(away.c_str(), &b));
	struct statvfs home;
	ASSERT_EQ(statvfs(data.c_str(), &home), 0);
	ASSERT_EQ(statvfs(away.c_str(), &other), 0);
	ASSERT_EQ(storage_get_internal_memory_size(&st), STORAGE_ERROR_NONE);
	// Removed before the device check so that a skip does not leave the folder behind. The figures
	// needed below have already been taken.
	rmdir(away.c_str());
	// With both folders on one file system, either choice gives the same size and the comparison
	// would prove nothing.
	if (a.st_dev == b.st_dev)
		GTEST_SKIP() << "no other file system (" << why << ")";
	// Picks the expected file system by available bytes, not blocks, because fragment sizes may
	// differ. On a tie the data folder's own file system is taken.
	const struct statvfs &less = (uint64_t)other.f_bavail * other.f_frsize < (uint64_t)home.f_bavail * home.f_frsize
					     ? other
					     : home;
	// Totals are compared because they identify the chosen file system and, unlike free space, do
	// not move when other programs write.
	EXPECT_EQ((uint64_t)st.f_blocks * st.f_frsize, (uint64_t)less.f_blocks * less.f_frsize);
}
