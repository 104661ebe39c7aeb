// Contents::Utils: texts, strings, paths and files headless on a test host
// root; launches recorded by the host; widgets on the buffer engine.
#include "Utils.h"

#include "dbus_test_support.h"
#include "log_capture.h"
#include "test_root.h"
#include "ui_extension_public.h"

#include <tnhost.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Contents::Utils;

namespace {

// Takes ownership of a text that the utilities return on the heap: copies it, frees it and returns
// the copy. A null pointer becomes "<null>", so the case tables can expect null beside ordinary
// texts.
std::string take(char *s)
{
	std::string out = s ? s : "<null>";
	free(s);
	return out;
}

TEST(Utils, SizeTexts)
{
	// The unit is chosen before the number is rounded: 1048575 bytes is just under 1 MB, so it
	// stays in KB and reads "1024.0 KB". Sizes below 1024 read "0.0 B", even 1023.
	struct Case {
		uint64_t bytes;
		const char *text;
	} cases[] = {
		{0, "0.0 B"},           {1, "0.0 B"},          {1023, "0.0 B"},
		{1024, "1.0 KB"},       {1536, "1.5 KB"},      {1048575, "1024.0 KB"},
		{1048576, "1.0 MB"},    {1073741824, "1.0 GB"}, {4294967295u, "4.0 GB"},
		{1099511627776ull, "1.0 TB"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.bytes);
		EXPECT_EQ(take(Utils::getSizeText(c.bytes)), c.text);
		// getStorageSizeText() takes a 32-bit size, so the 1 TB case goes through getSizeText()
		// alone. 4294967295 is the largest value that both can be given.
		if (c.bytes <= UINT32_MAX) {
			char *out = nullptr;
			Utils::getStorageSizeText(static_cast<uint32_t>(c.bytes), &out);
			EXPECT_EQ(take(out), c.text);
		}
	}
	LogCapture log;
	Utils::getStorageSizeText(1, nullptr);
	EXPECT_TRUE(log.has("INVALID PARAM RETURN"));
}

TEST(Utils, TimeTexts)
{
	// Times are in milliseconds and part seconds are cut off, so 59999 reads "00:59". The short
	// form drops the hours only when they are zero and no hour prefix is asked for: 3725000 is 1 h
	// 2 min 5 s and keeps them.
	struct Case {
		int ms;
		bool shortForm, hourPrefix;
		const char *text;
	} cases[] = {
		{65000, true, false, "01:05"},      {65000, true, true, "00:01:05"},
		{65000, false, false, "00:01:05"},  {65000, false, true, "00:01:05"},
		{3725000, true, false, "01:02:05"}, {3725000, false, false, "01:02:05"},
		{3600000, true, false, "01:00:00"}, {3600000, false, true, "01:00:00"},
		{0, true, false, "00:00"},          {59999, true, false, "00:59"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.ms) + (c.shortForm ? " s" : "") + (c.hourPrefix ? " p" : ""));
		char buf[4096];
		int len = Utils::getTimeText(c.ms, buf, c.shortForm, c.hourPrefix);
		EXPECT_STREQ(buf, c.text);
		EXPECT_EQ(len, static_cast<int>(strlen(c.text)));
	}
	// Without a buffer nothing is written, and the time passed in comes back instead of a length.
	EXPECT_EQ(Utils::getTimeText(1234, nullptr, true, true), 1234);

	// A negative position leaves the duration alone in the text. A duration of zero counts as
	// unknown and is drawn as dashes, with or without a position before it.
	struct Play {
		int duration, position;
		const char *text;
	} plays[] = {
		{125000, 5000, "00:00:05/00:02:05"},
		{125000, -1, "00:02:05"},
		{0, -1, "--:--:--"},
		{0, 65000, "00:01:05/--:--:--"},
		{3725000, 3600000, "01:00:00/01:02:05"},
	};
	for (const Play &p : plays) {
		SCOPED_TRACE(std::to_string(p.duration) + "/" + std::to_string(p.position));
		EXPECT_EQ(take(Utils::getPlayTimeText(p.duration, p.position)), p.text);
	}
}

TEST(Utils, StringUtilities)
{
	LogCapture log;
	// Matches are taken from the left without overlap: in "aaa" the first two letters become "b"
	// and the third stays, giving "ba". An empty replacement does not delete the matches; like an
	// empty search text or a null text, it gives null.
	struct Replace {
		const char *text, *from, *to, *result;
	} replaces[] = {
		{"a.b.c", ".", "--", "a--b--c"},
		{"a.b.c", ".", "", "<null>"},
		{"a.b.c", "", "x", "<null>"},
		{"aaa", "aa", "b", "ba"},
		{"abc", "x", "y", "abc"},
		{nullptr, ".", "x", "<null>"},
	};
	for (const Replace &r : replaces) {
		SCOPED_TRACE(r.text ? r.text : "null");
		EXPECT_EQ(take(Utils::replaceStr(r.text, r.from, r.to)), r.result);
	}
	EXPECT_TRUE(log.has("INVALID PARM RETURN NULL"));

	// A Hangul syllable gives its leading consonant as a compatibility letter. Unicode orders the
	// syllables in blocks of 588 for each leading consonant: U+D55C is 10588 past U+AC00, and
	// 10588 / 588 is 18, the same block as the last syllable, hence the same 0x314E. Leading
	// blanks are skipped, and a text with no readable character gives 0.
	struct Initial {
		const char *text;
		unsigned int code;
	} initials[] = {
		{"\xEA\xB0\x80", 0x3131},     // U+AC00
		{"\xED\x95\x9C", 0x314E},     // U+D55C
		{"\xED\x9E\xA3x", 0x314E},    // U+D7A3, the last syllable
		{"  b", 'b'},
		{"\t\nZebra", 'Z'},
		{"\xC3\xA9t\xC3\xA9", 0xE9},  // outside the syllables: unchanged
		{"", 0},
		{"   ", 0},
		{"\xFF\xFE", 0},              // not UTF-8
		{nullptr, 0},
	};
	for (const Initial &i : initials) {
		SCOPED_TRACE(i.text ? i.text : "null");
		EXPECT_EQ(Utils::getUtf8InitialValue(i.text), i.code);
	}

	// The no-break space (C2 A0) makes a text blank but is not trimmed away, while ordinary
	// spaces, tabs and newlines are both.
	struct Space {
		const char *text, *trimmed;
		bool blank;
	} spaces[] = {
		{"\xC2\xA0", "\xC2\xA0", true}, {" x ", "x", false}, {" \t\n", "", true},
		{"", "", true},                 {"a b", "a b", false},
	};
	for (const Space &s : spaces) {
		SCOPED_TRACE(s.text);
		// checkWhiteSpace() trims inside the buffer it is given, so it needs a writable copy. The
		// string object still has its old length afterwards, which is why the result is compared
		// through c_str(), up to the new terminator.
		std::string buf = s.text;
		EXPECT_EQ(Utils::checkWhiteSpace(&buf[0]), s.blank);
		EXPECT_STREQ(buf.c_str(), s.trimmed);
	}
	EXPECT_TRUE(Utils::checkWhiteSpace(nullptr));

	EXPECT_FALSE(Utils::hasNonSpaceChar("   "));
	EXPECT_FALSE(Utils::hasNonSpaceChar(nullptr));
	// Only the space character counts as a space here, so a tab is enough to make this true,
	// unlike in checkWhiteSpace().
	EXPECT_TRUE(Utils::hasNonSpaceChar("  \t"));
	const char *hay = "Hello World";
	// The result points into the searched text: "World" starts at offset 6. An empty search text
	// finds nothing, where strstr() would return the start.
	EXPECT_EQ(Utils::findStringIgnoreCase(hay, "wORLD"), hay + 6);
	EXPECT_EQ(Utils::findStringIgnoreCase(hay, ""), nullptr);
	// The text is appended to what is already there, with each single quote doubled and no quotes
	// put around it. Backslash, percent and UTF-8 bytes pass unchanged, and a null text appends
	// nothing.
	std::string sql = "name='";
	Utils::appendSqlQuoted(sql, "it's");
	EXPECT_EQ(sql, "name='it''s");
	Utils::appendSqlQuoted(sql, "'' \xc3\xa9\\%q'");
	Utils::appendSqlQuoted(sql, nullptr);
	EXPECT_EQ(sql, "name='it''s'''' \xc3\xa9\\%q''");
}

TEST(Utils, UniqueNames)
{
	// A number after the last underscore is counted up, so "song_4" gives "song_5". A name of
	// digits alone keeps them and gets the next number, "123_124". Other names get " _1", and a
	// bare trailing underscore is replaced by it: "song_" gives "song _1".
	struct Case {
		const char *source, *unique;
	} cases[] = {
		{"song_4.mp3", "song_5.mp3"}, {"song.mp3", "song _1.mp3"}, {"123.mp3", "123_124.mp3"},
		{"song_.mp3", "song _1.mp3"}, {"a_b.mp3", "a_b _1.mp3"},   {"ab.mp3", "ab _1.mp3"},
		{"track_9", "track_10"},       {"my_song_12.ogg", "my_song_13.ogg"},
		{"s_999999999.mp3", "s_1000000000.mp3"},
		// Counters too long to count on are part of the name.
		{"s_2147483647.mp3", "s_2147483647 _1.mp3"}, {"99999999999.mp3", "99999999999 _1.mp3"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.source);
		char *out = nullptr;
		Utils::getUniqueName(c.source, &out);
		EXPECT_EQ(take(out), c.unique);
	}
	LogCapture log;
	char *out = nullptr;
	Utils::getUniqueName(nullptr, &out);
	EXPECT_EQ(out, nullptr);
	EXPECT_TRUE(log.has("original file is NULL"));
}

TEST(Utils, PathUtilities)
{
	// The type follows from the root folder that the path starts with, and 0 means none of them.
	// Without the name, the relative path has no trailing slash and is empty for a file directly
	// in the root; outside the known roots it is null.
	struct Storage {
		const char *path;
		int type;
		const char *withoutName, *withName;
	} storages[] = {
		{"/opt/storage/sdcard/x.mp3", 3, "", "/x.mp3"},
		{"/opt/storage/sdcard/Music/a/x.mp3", 3, "/Music/a", "/Music/a/x.mp3"},
		{"/opt/usr/media/Music/x.mp3", 1, "/Music", "/Music/x.mp3"},
		{"/opt/storage/usb/x", 4, "", "/x"},
		{"/opt/storage/PrivateStorage/p.mp3", 5, "", "/p.mp3"},
		{"/opt/usr/apps/com.norvale.cloud-content-sync/shared/data/.cloud/dropbox/cache/root/d.mp3", 2, "",
		 "/d.mp3"},
		{"/home/user/x.mp3", 0, "<null>", "<null>"},
		{nullptr, 0, "<null>", "<null>"},
	};
	for (const Storage &s : storages) {
		SCOPED_TRACE(s.path ? s.path : "null");
		EXPECT_EQ(Utils::getStorageType(s.path), s.type);
		EXPECT_EQ(Utils::isPrivateStoragePath(s.path), s.type == 5);
		EXPECT_EQ(take(Utils::getRelativeStoragePath(s.path, false)), s.withoutName);
		EXPECT_EQ(take(Utils::getRelativeStoragePath(s.path, true)), s.withName);
	}
	// Untranslated label ids pass through the catalogue unchanged.
	EXPECT_EQ(take(Utils::getDisplayStoragePath("/opt/storage/sdcard/x.mp3", true)), "IDS_MUSIC_SBODY_SD_CARD/x.mp3");
	EXPECT_TRUE(Utils::isPersonalStorage("/opt/storage/PrivateStorage/a"));
	EXPECT_FALSE(Utils::isInPersonalPage(nullptr));

	struct Streaming {
		const char *uri;
		bool streaming;
	} streams[] = {
		{"file:///opt/usr/media/a.mp3", false}, {"xxrtsp://y", true}, {"http://h/a", true},
		{"https://h/a", true},                  {"rtp://h", true},    {"/opt/x/http", false},
		{nullptr, false},
	};
	for (const Streaming &s : streams)
		EXPECT_EQ(Utils::isStreamingPath(s.uri), s.streaming) << (s.uri ? s.uri : "null");

	// The last dot splits title from extension, so "b.tar.gz" has the title "b.tar". A bare file
	// name has an empty folder, while an empty or null path gives null for all but the extension,
	// which falls back to "Unknown".
	struct Parts {
		const char *path, *ext, *title, *name, *folder;
	} parts[] = {
		{"/a/b/c.mp3", "mp3", "c", "c.mp3", "/a/b"},
		{"c.mp3", "mp3", "c", "c.mp3", ""},
		{"noext", "Unknown", "noext", "noext", ""},
		{"/a/b.tar.gz", "gz", "b.tar", "b.tar.gz", "/a"},
		{"", "Unknown", "<null>", "<null>", "<null>"},
		{nullptr, "Unknown", "<null>", "<null>", "<null>"},
	};
	for (const Parts &p : parts) {
		SCOPED_TRACE(p.path ? p.path : "null");
		EXPECT_EQ(take(Utils::getFileExtension(p.path)), p.ext);
		EXPECT_EQ(take(Utils::getTitleFromPath(p.path)), p.title);
		EXPECT_EQ(take(Utils::getFileNameFromPath(p.path)), p.name);
		EXPECT_EQ(take(Utils::getFolderPathFromFile(p.path)), p.folder);
	}
	char *ext = nullptr;
	// The leading dot of a hidden file does not start an extension, so this fails with -1.
	EXPECT_EQ(Utils::getFileExt(".hidden", &ext), -1);
	EXPECT_EQ(Utils::getFileExt("a.b", &ext), 0);
	EXPECT_EQ(take(ext), "b");

	EXPECT_TRUE(Utils::isVideoFile("/x/clip.Mp4"));
	EXPECT_TRUE(Utils::isVideoFile("/x/clip.3gpp"));
	EXPECT_FALSE(Utils::isVideoFile("/x/song.mp3"));
	EXPECT_FALSE(Utils::isVideoFile(nullptr));
}

TEST(Utils, RandomNumbersStayInTheirRange)
{
	// The upper bound is exclusive: between 0 and 1 only 0 can come out, and between 3 and 7 the
	// values are 3 to 6.
	for (int i = 0; i < 20; i++)
		EXPECT_EQ(Utils::getRandomNumber(0, 1), 0);
	for (int i = 0; i < 20; i++) {
		int n = Utils::getRandomNumber(3, 7);
		EXPECT_GE(n, 3);
		EXPECT_LT(n, 7);
	}
	// An empty range gives its minimum instead of dividing by zero.
	EXPECT_EQ(Utils::getRandomNumber(5, 5), 5);
	EXPECT_EQ(Utils::getRandomNumber(5, 2), 5);
}

// Gives each test a host root and a log capture of its own, so files, preferences and recorded
// launches or toasts do not carry over. The id given to the root is the one that toasts later name
// as their poster.
class UtilsOnHost : public ::testing::Test {
protected:
	// Writes a file into the test root and returns its path. The stream is a temporary that closes
	// at the end of its statement, so the content is on disk before the path is used.
	std::string file(const std::string &name, const std::string &content)
	{
		std::string path = root.file(name);
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}
	tntest::TestRoot root{"tn.test.utils"};
	LogCapture log;
};

TEST_F(UtilsOnHost, Files)
{
	// The distinct ending shows up a copy that stops early. The length of 10003 bytes is checked
	// again below, where 10003 / 1024 is 9.77 and reads "9.8 KB".
	std::string src = file("src.png", std::string(10000, 'x') + "end");
	std::string dst = file("dst.png", "old content that is longer than nothing");
	// Starts from a mode that neither copy should end with. 0666 under a umask of 027 gives 0640,
	// so a target that kept its old 0600 would fail the check.
	chmod(dst.c_str(), 0600);
	/* The copy is made afresh, readable and writable by all that the
	 * umask allows. */
	mode_t old = umask(027);
	bool copied = Utils::copyImage(src.c_str(), dst.c_str());
	// The umask belongs to the whole process, so it is put back before an ASSERT can leave the
	// test.
	umask(old);
	ASSERT_TRUE(copied);
	std::ifstream in(dst, std::ios::binary);
	std::stringstream copy;
	copy << in.rdbuf();
	EXPECT_EQ(copy.str(), std::string(10000, 'x') + "end");
	struct stat st;
	ASSERT_EQ(stat(dst.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0640u);
	old = umask(0);
	copied = Utils::copyImage(src.c_str(), dst.c_str());
	umask(old);
	ASSERT_TRUE(copied);
	ASSERT_EQ(stat(dst.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0666u);
	EXPECT_FALSE(Utils::copyImage(root.file("missing").c_str(), dst.c_str()));
	EXPECT_TRUE(log.has("System : open Failed"));

	int64_t size = 0;
	EXPECT_TRUE(Utils::getFileSizeByPath(src.c_str(), &size));
	EXPECT_EQ(size, 10003);
	EXPECT_FALSE(Utils::getFileSizeByPath("", &size));
	// Four bytes hold "png" and its terminator exactly, so the extension has to fit without a byte
	// to spare.
	char ext[4], sizeText[65];
	EXPECT_TRUE(Utils::getFileInfo(src.c_str(), nullptr, nullptr, ext, sizeof(ext), sizeText, sizeof(sizeText)));
	EXPECT_STREQ(ext, "png");
	EXPECT_STREQ(sizeText, "9.8 KB");

	// A name with shell syntax is removed as a file, nothing else runs.
	std::string odd = file("a b;touch pwned'$(x)", "1");
	EXPECT_TRUE(Utils::isFileExist(odd.c_str()));
	EXPECT_EQ(Utils::removeFile(odd.c_str()), 0);
	EXPECT_FALSE(Utils::isFileExist(odd.c_str()));
	EXPECT_FALSE(Utils::isFileExist(root.file("pwned").c_str()));
	EXPECT_EQ(Utils::removeFile(odd.c_str()), 0) << "a missing file is no error";
	// Only files are removed: the root is a directory and gives an error.
	EXPECT_NE(Utils::removeFile(root.path().c_str()), 0);
	EXPECT_FALSE(Utils::isFileExist(nullptr));

	// -1 means the name is taken and 0 that it is free. A null folder also gives -1, so a caller
	// cannot mistake it for a free name.
	EXPECT_EQ(Utils::isDuplicatedName(root.path().c_str(), "src.png"), -1);
	EXPECT_EQ(Utils::isDuplicatedName(root.path().c_str(), "none.png"), 0);
	EXPECT_EQ(Utils::isDuplicatedName(nullptr, "x"), -1);

	char *subtitle = nullptr;
	// Two subtitles match the film's name here, and the .sub file is the one chosen.
	file("movie.SMI", "s");
	file("movie.sub", "s");
	EXPECT_TRUE(Utils::getSubtitlePath(root.file("movie.mp4").c_str(), &subtitle));
	EXPECT_EQ(take(subtitle), root.file("movie.sub"));
	// Finding no subtitle still counts as success. The variable holds the old, freed pointer until
	// this call, so the null below shows that the function resets it.
	EXPECT_TRUE(Utils::getSubtitlePath(root.file("other.mp4").c_str(), &subtitle));
	EXPECT_EQ(subtitle, nullptr);

	char *changed = nullptr;
	// Only the numbered name exists. The result is "song 002.ogg" although "song.ogg" is free: the
	// new name carries a number from the start, and the first one not in use is taken.
	file("song 001.ogg", "x");
	Utils::changeFileExtension(root.file("song.mp3").c_str(), ".ogg", &changed);
	EXPECT_EQ(take(changed), root.file("song 002.ogg"));
}

TEST_F(UtilsOnHost, SettingsKeptInPreferences)
{
	// The root is new, so no locale is stored yet. That gives null and a log line, while the flag
	// read further down simply defaults to false.
	EXPECT_EQ(Utils::getLastLocale(), nullptr);
	EXPECT_TRUE(log.has("GET LAST_LOCALE is fail"));
	EXPECT_TRUE(Utils::setLastLocale("en_US"));
	EXPECT_EQ(take(Utils::getLastLocale()), "en_US");
	EXPECT_FALSE(Utils::getPersonalNoCheckAgain());
	EXPECT_TRUE(Utils::setPersonalNoCheckAgain(true));
	EXPECT_TRUE(Utils::getPersonalNoCheckAgain());
}

TEST_F(UtilsOnHost, LaunchesSendTheirRequests)
{
	// The three targets are registered with the host, with /bin/true as a program that ends at
	// once.
	for (const char *id : {"com.norvale.bluetooth", "com.norvale.lockscreen", "com.norvale.clocksetting.apps"})
		ASSERT_EQ(tnhost_registry_add(id, "/bin/true", "ui", id, "1.0.0"), 0);
	// The Bluetooth request waits for a reply that /bin/true never sends:
	// send it from a child that leaves without waiting.
	pid_t child = fork();
	if (child == 0) {
		// _exit() skips the destructors and exit handlers, so the child does not take down the
		// test root it shares with the parent.
		Utils::showBtPopup();
		_exit(0);
	}
	ASSERT_GT(child, 0);
	int status = -1;
	// Waiting for the child here puts the Bluetooth launch first in the record, which the
	// comparison by index below relies on.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	Utils::launchUnlockPassword();
	Utils::launchClockSetting();
	std::vector<std::string> launches = root.records("launches.jsonl");
	ASSERT_EQ(launches.size(), 3u);
	// The ids are matched with their quotes, so a longer id that merely contains one of them does
	// not pass.
	struct Case {
		const char *appId, *extra;
	} cases[] = {
		{"\"com.norvale.bluetooth\"", "\"launch-type\": \"sound\""},
		{"\"com.norvale.lockscreen\"", "\"lock_type\": \"go_to_password\""},
		{"\"com.norvale.clocksetting.apps\"", "\"pkgId\": \"com.tunelox.w-tunelox\""},
	};
	for (size_t i = 0; i < 3; i++) {
		SCOPED_TRACE(launches[i]);
		EXPECT_NE(launches[i].find(cases[i].appId), std::string::npos);
		EXPECT_NE(launches[i].find(cases[i].extra), std::string::npos);
	}
	EXPECT_NE(launches[1].find("operation/default"), std::string::npos);
}

TEST_F(UtilsOnHost, ToastsArePosted)
{
	Utils::showNotiToastPopup("Saved \"a\"");
	// A null text is logged and not posted, so the record below holds one toast and not two.
	Utils::showNotiToastPopup(nullptr);
	EXPECT_TRUE(log.has("szStr is nullptr."));
	std::vector<std::string> toasts = root.records("toasts.jsonl");
	ASSERT_EQ(toasts.size(), 1u);
	// The record is JSON, so the quotes of the text appear in it with backslashes.
	EXPECT_NE(toasts[0].find("\"text\": \"Saved \\\"a\\\"\""), std::string::npos) << toasts[0];
	EXPECT_NE(toasts[0].find("\"posted_by\": \"tn.test.utils\""), std::string::npos) << toasts[0];
}

TEST_F(UtilsOnHost, MessageToAMissingPortIsNotSent)
{
	EXPECT_FALSE(Utils::messagePortSendMessage("tn.test.nobody", "no_port", nullptr));
	EXPECT_FALSE(Utils::messagePortSendMessage(nullptr, "p", nullptr));
	EXPECT_TRUE(log.has("INVALID PARM RETURN FALSE"));
}

TEST_F(UtilsOnHost, DeviceFacts)
{
	EXPECT_DOUBLE_EQ(Utils::getSwVersion(), 5.5);
	EXPECT_FALSE(take(Utils::getDeviceModelName()).empty());
	// The filter is a heap block that the caller releases with free().
	Contents::ItemFilter *filter = Utils::createItemFilter(3, 20, 40);
	ASSERT_NE(filter, nullptr);
	EXPECT_EQ(filter->listType, 3);
	EXPECT_EQ(filter->startIndex, 20);
	EXPECT_EQ(filter->itemCount, 40);
	free(filter);
	// Untranslated ids come back unchanged from either domain.
	EXPECT_STREQ(Utils::getString("IDS_COM_BODY_X"), "IDS_COM_BODY_X");
	EXPECT_STREQ(Utils::getString("IDS_TN_SETTING"), "IDS_TN_SETTING");
	EXPECT_EQ(Utils::getString(nullptr), nullptr);
}

/* The device daemon's display service on the private bus, in a thread of
 * its own: the utilities wait for its reply on the test's thread. */
class FakeDisplayDaemon {
public:
	explicit FakeDisplayDaemon(const std::string &address)
	{
		thread_ = std::thread([this, address] {
			// GDBus delivers method calls to the context that is the thread's default when the
			// object is registered. The context is therefore pushed before the peer exists, and
			// calls are answered here while the test's thread blocks on its reply.
			GMainContext *ctx = g_main_context_new();
			g_main_context_push_thread_default(ctx);
			{
				// The peer lives in a scope of its own so that it is gone before the loop and the
				// context it uses are released.
				dbustest::Peer peer(address, "org.tizen.system.deviced");
				bool ok = peer.ok() && peer.owns_name() &&
					  peer.serve("/Org/Tizen/System/DeviceD/Display", kXml, &FakeDisplayDaemon::call, this);
				// The loop is created before ready_ is set, so loop_ is already in place once the
				// constructor returns.
				loop_ = g_main_loop_new(ctx, FALSE);
				{
					std::lock_guard<std::mutex> hold(lock_);
					ready_ = ok ? 1 : -1;
				}
				if (ok)
					g_main_loop_run(loop_);
			}
			g_main_loop_unref(loop_);
			g_main_context_pop_thread_default(ctx);
			g_main_context_unref(ctx);
		});
		// Returns only when the service has either started or failed, so no call from the test can
		// arrive too early; ok() tells the two apart.
		while (state() == 0)
			g_usleep(1000);
	}
	~FakeDisplayDaemon()
	{
		if (loop_)
			g_main_loop_quit(loop_);
		// The thread uses the members of this object, so they must not go before it has ended.
		thread_.join();
	}
	bool ok() { return state() == 1; }
	// Returns a copy made under the lock, since the daemon's thread appends to the list.
	std::vector<std::string> calls()
	{
		std::lock_guard<std::mutex> hold(lock_);
		return calls_;
	}

private:
	// The argument types must match what the utilities send: lockstate takes three strings and a
	// number, unlockstate two strings. Both return one number, the "(i)" that call() replies with.
	static constexpr const char *kXml =
		"<node><interface name='org.tizen.system.deviced.display'>"
		"<method name='lockstate'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
		"<arg type='s' direction='in'/><arg type='i' direction='in'/><arg type='i' direction='out'/></method>"
		"<method name='unlockstate'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
		"<arg type='i' direction='out'/></method>"
		"</interface></node>";

	// Runs on the daemon's thread for either method. It records the method name followed by its
	// printed arguments, as in "unlockstate('lcdon', 'resettimer')", then replies 0 so that the
	// waiting caller goes on.
	static void call(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
			 GVariant *params, GDBusMethodInvocation *invocation, gpointer data)
	{
		FakeDisplayDaemon *self = static_cast<FakeDisplayDaemon *>(data);
		gchar *args = g_variant_print(params, FALSE);
		{
			std::lock_guard<std::mutex> hold(self->lock_);
			self->calls_.push_back(std::string(method) + args);
		}
		g_free(args);
		g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", 0));
	}
	int state()
	{
		std::lock_guard<std::mutex> hold(lock_);
		return ready_;
	}

	std::thread thread_;
	GMainLoop *loop_ = nullptr;
	std::mutex lock_;
	// 0 while starting, 1 when serving, -1 when the name or the object could not be set up.
	// Guarded by lock_, as calls_ is.
	int ready_ = 0;
	std::vector<std::string> calls_;
};

TEST_F(UtilsOnHost, DisplayLockCallsTheDeviceDaemon)
{
	dbustest::PrivateBus bus(root.path());
	ASSERT_FALSE(bus.address().empty());
	// GLib takes the address of the system bus from this variable, so it has to be set before the
	// utilities connect. It is unset at the end so that later tests do not look for a bus that is
	// gone.
	setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
	{
		// A bus without the daemon: the call fails and is logged.
		Utils::setLockPowerKey();
		EXPECT_TRUE(log.has("invoke gdbus method failed"));
	}
	FakeDisplayDaemon daemon(bus.address());
	ASSERT_TRUE(daemon.ok());
	// Drops the failure logged above, so the last check covers only the calls made with the daemon
	// present.
	log.clear();
	Utils::setLockPowerKey();
	Utils::setUnlockPowerKey();
	EXPECT_EQ(daemon.calls(), (std::vector<std::string>{"lockstate('lcdon', 'gotostatenow', 'holdkeyblock', 0)",
							    "unlockstate('lcdon', 'resettimer')"}));
	EXPECT_FALSE(log.has("invoke gdbus method failed"));
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(UtilsOnHost, DisplayLockWithoutASystemBusIsLogged)
{
	// No socket exists at this path, so connecting fails. Each of the two calls then logs both the
	// missing connection and the failed call, which makes two of each.
	setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + root.file("no-bus-here")).c_str(), 1);
	Utils::setLockPowerKey();
	Utils::setUnlockPowerKey();
	EXPECT_EQ(log.count("g_bus_get_sync() is failed."), 2);
	EXPECT_EQ(log.count("invoke gdbus method failed"), 2);
	unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(UtilsOnHost, Widgets)
{
	elm_init(0, nullptr);
	Evas_Object *win = elm_win_add(nullptr, "utils", ELM_WIN_BASIC);
	Utils::setMainWindow(win);
	EXPECT_EQ(Utils::getMainWindow(), win);
	EXPECT_FALSE(Utils::isLandscape());
	// Orientation is read from the main window's rotation, so it changes as soon as that window is
	// turned.
	elm_win_rotation_set(win, 90);
	EXPECT_TRUE(Utils::isLandscape());

	// Sets the colour class to other values first, so the check below shows that creating the bar
	// sets it to 30, 215, 96, 255.
	edje_color_class_set("P_GREEN", 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0);
	Evas_Object *bar = Utils::createProgressbar(win, "process/small", 0.0);
	ASSERT_NE(bar, nullptr);
	int r, g, b, a, r2, g2, b2, a2, r3, g3, b3, a3;
	ASSERT_EQ(uxt_theme_get_color("P_GREEN", &r, &g, &b, &a, &r2, &g2, &b2, &a2, &r3, &g3, &b3, &a3), 0);
	EXPECT_EQ((std::vector<int>{r, g, b, a, r2, a3}), (std::vector<int>{30, 215, 96, 255, 0, 0}));
	EXPECT_TRUE(evas_object_visible_get(bar));
	EXPECT_TRUE(elm_progressbar_pulse_get(bar));

	EXPECT_EQ(Utils::createProgressbar(nullptr, nullptr, 0.0), nullptr);
	EXPECT_EQ(Utils::loadEdj(win, "edje/none.edj", "g"), nullptr);
	EXPECT_EQ(Utils::loadEdj(nullptr, "edje/none.edj", "g"), nullptr);
	EXPECT_NE(Utils::createBox(win), nullptr);
	EXPECT_NE(Utils::createScroller(win), nullptr);
	Evas_Object *label = Utils::createSliderText(win, nullptr, "hello");
	ASSERT_NE(label, nullptr);
	EXPECT_STREQ(elm_object_text_get(label), "hello");
	EXPECT_EQ(elm_label_slide_mode_get(label), ELM_LABEL_SLIDE_MODE_AUTO);
	// Adding 0.5 before the cast rounds to the nearest pixel. With both scales equal, 100 becomes
	// 100.5 and is cut to 100.
	EXPECT_EQ(Utils::scaledSize(100), static_cast<int>(100 * elm_config_scale_get() / elm_app_base_scale_get() + 0.5));

	// Pure black turns transparent once the image is drawn; red stays.
	Evas *evas = evas_object_evas_get(win);
	Evas_Object *src = evas_object_image_filled_add(evas);
	evas_object_image_size_set(src, 2, 1);
	evas_object_image_alpha_set(src, EINA_TRUE);
	// Two pixels as alpha, red, green and blue bytes: opaque black, then opaque red.
	uint32_t argb[2] = {0xFF000000u, 0xFFFF0000u};
	evas_object_image_data_copy_set(src, argb);
	std::string png = root.file("black-red.png");
	ASSERT_TRUE(evas_object_image_save(src, png.c_str(), nullptr, nullptr));
	evas_object_del(src);
	EXPECT_EQ(Utils::createTransparentImage(nullptr, png.c_str(), 2, 1), nullptr);
	Evas_Object *image = Utils::createTransparentImage(win, png.c_str(), 2, 1);
	ASSERT_NE(image, nullptr);
	evas_object_show(win);
	evas_object_show(image);
	evas_render(evas);
	const uint32_t *drawn = static_cast<const uint32_t *>(evas_object_image_data_get(image, EINA_FALSE));
	ASSERT_NE(drawn, nullptr);
	// The top byte is the alpha, so 0 means fully transparent whatever the colour bytes hold.
	EXPECT_EQ(drawn[0] >> 24, 0u) << "black pixel";
	EXPECT_EQ(drawn[1], 0xFFFF0000u) << "red pixel";
	// Evas expects a pointer obtained from evas_object_image_data_get() to be handed back this
	// way.
	evas_object_image_data_set(image, const_cast<uint32_t *>(drawn));

	/* A theme file with no group names no image: an empty image, and
	 * not an error (with its backtrace) from Elementary for each. */
	static int eina_errors;
	eina_errors = 0;
	eina_log_print_cb_set(
		[](const Eina_Log_Domain *, Eina_Log_Level level, const char *, const char *, int, const char *, void *,
		   va_list) {
			// Eina's levels fall as severity rises, so this counts errors and critical messages
			// but not warnings.
			if (level <= EINA_LOG_LEVEL_ERR)
				eina_errors++;
		},
		nullptr);
	Evas_Object *empty = Utils::createImage(win, "edje/tunelox.edj", 10, 10, nullptr);
	// The normal printer is restored before the next ASSERT can leave the test with the counting
	// one installed.
	eina_log_print_cb_set(eina_log_print_cb_stderr, nullptr);
	ASSERT_NE(empty, nullptr);
	const char *file = nullptr;
	elm_image_file_get(empty, &file, nullptr);
	EXPECT_EQ(file, nullptr);
	EXPECT_EQ(eina_errors, 0);

	// The utilities keep this pointer between calls, so it is cleared before the window is
	// deleted.
	Utils::setMainWindow(nullptr);
	evas_object_del(win);
	elm_shutdown();
}

/* A list's pulsing bars: a bar rests once the list parks its item (the
 * list keeps the hidden item's view, and leaves the bar out of any item
 * when it gives that view to another); of the bars still there, only
 * those of the items shown pulse. Forty rows scrolled through to their
 * end park views; which the list keeps or reuses follows its timing. */
TEST_F(UtilsOnHost, ListBarsPulseOnlyInTheItemsShown)
{
	// The last argument of 0 keeps an engine already chosen in the environment.
	setenv("ELM_ENGINE", "buffer", 0);
	elm_init(0, nullptr);
	Evas_Object *win = elm_win_add(nullptr, "utils", ELM_WIN_BASIC);
	evas_object_resize(win, 360, 360);
	Evas_Object *list = elm_genlist_add(win);
	evas_object_resize(list, 360, 360);
	evas_object_show(list);
	evas_object_show(win);
	// Holds the bars that are alive. It is static because the list's callbacks are plain function
	// pointers and cannot capture it.
	static std::vector<Evas_Object *> bars;
	bars.clear();
	Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
	itc->item_style = "default";
	itc->func.text_get = [](void *, Evas_Object *, const char *) { return strdup("row"); };
	// Called for each content part of a row; only the icon part gets a bar, the others stay empty.
	itc->func.content_get = [](void *, Evas_Object *obj, const char *part) -> Evas_Object * {
		if (strcmp(part, "elm.swallow.icon") != 0)
			return nullptr;
		Evas_Object *bar = elm_progressbar_add(obj);
		evas_object_show(bar);
		Utils::pulseWhileShown(bar);
		bars.push_back(bar);
		// Removes a bar from the vector when the list deletes it, so the final loop does not touch
		// a deleted object.
		evas_object_event_callback_add(
			bar, EVAS_CALLBACK_DEL,
			[](void *, Evas *, Evas_Object *o, void *) { bars.erase(std::find(bars.begin(), bars.end(), o)); },
			nullptr);
		return bar;
	};
	std::vector<Elm_Object_Item *> rows;
	for (int i = 0; i < 40; i++)
		rows.push_back(elm_genlist_item_append(list, itc, nullptr, nullptr, ELM_GENLIST_ITEM_NONE, nullptr, nullptr));
	// Main loop, layout and drawing are each run many times, because the list creates and parks
	// its rows over several rounds.
	auto settle = [&] {
		for (int i = 0; i < 20; i++) {
			ecore_main_loop_iterate();
			evas_smart_objects_calculate(evas_object_evas_get(win));
			evas_render(evas_object_evas_get(win));
		}
	};
	settle();
	// Brings every fourth row to the top, 0 to 36, and lets the list settle each time, so rows
	// leave the view step by step and are parked.
	for (size_t i = 0; i < rows.size(); i += 4) {
		elm_genlist_item_show(rows[i], ELM_GENLIST_ITEM_SCROLLTO_TOP);
		settle();
	}

	// Collects the bars of the rows the list has realized now; a live bar missing from this list
	// belongs to a parked row.
	std::vector<Evas_Object *> shown;
	Eina_List *realized = elm_genlist_realized_items_get(list);
	Eina_List *l;
	void *it;
	EINA_LIST_FOREACH(realized, l, it)
	shown.push_back(elm_object_item_part_content_get(static_cast<Elm_Object_Item *>(it), "elm.swallow.icon"));
	eina_list_free(realized);
	ASSERT_FALSE(shown.empty()) << bars.size() << " bars";
	for (Evas_Object *bar : bars) {
		// Compared both ways: a bar in a shown row must pulse, and one outside must rest.
		bool inShownItem = std::find(shown.begin(), shown.end(), bar) != shown.end();
		EXPECT_EQ(inShownItem, (bool)elm_progressbar_is_pulsing_get(bar)) << bar;
	}

	elm_genlist_item_class_free(itc);
	evas_object_del(win);
	elm_shutdown();
}

/* A bar that pulses while shown rests wherever nobody sees it and pulses
 * again once shown, checked after each frame: its holder hidden (a page
 * under the top of a naviframe), out of the screen (a closed panel's
 * page), clipped away, under an opaque rectangle stacked above it or held
 * by a widget above it (a panel's page over the screens). A
 * half-transparent rectangle, one that covers part of it or one below it
 * leave it pulsing; once stopped it rests for good, and a deleted bar is
 * forgotten. */
TEST_F(UtilsOnHost, ABarPulsesOnlyWhereItIsSeen)
{
	setenv("ELM_ENGINE", "buffer", 0);
	/* Each frame drawn before the call that asks for it returns. */
	setenv("ECORE_EVAS_FORCE_SYNC_RENDER", "1", 1);
	elm_init(0, nullptr);
	Evas_Object *win = elm_win_add(nullptr, "utils", ELM_WIN_BASIC);
	evas_object_resize(win, 360, 360);
	evas_object_show(win);
	Evas *e = evas_object_evas_get(win);
	/* The window's canvas is the watch's screen. */
	ecore_evas_resize(ecore_evas_ecore_evas_get(e), 360, 360);
	Evas_Object *holder = elm_box_add(win);
	evas_object_geometry_set(holder, 100, 100, 60, 60);
	evas_object_show(holder);
	Evas_Object *bar = elm_progressbar_add(holder);
	// Weight and fill make the bar take the whole box, so its area is that of the holder: 60 by 60
	// at 100, 100. The covers below are measured against this.
	evas_object_size_hint_weight_set(bar, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(bar, EVAS_HINT_FILL, EVAS_HINT_FILL);
	elm_box_pack_end(holder, bar);
	evas_object_show(bar);
	Utils::pulseWhileShown(bar);
	// The second call is deliberate: registering a bar twice must change nothing, and the single
	// stopPulse() further down must still end it.
	Utils::pulseWhileShown(bar);
	// Runs three rounds of main loop, layout and drawing, then tells whether the bar pulses. The
	// state is checked after a frame, so changes to the scene show only once this has run.
	auto frame = [&] {
		for (int i = 0; i < 3; i++) {
			ecore_main_loop_iterate();
			evas_smart_objects_calculate(e);
			evas_render(e);
		}
		return (bool)elm_progressbar_is_pulsing_get(bar);
	};
	EXPECT_TRUE(frame());

	evas_object_hide(holder);
	EXPECT_FALSE(frame()) << "holder hidden";
	evas_object_show(holder);
	EXPECT_TRUE(frame()) << "holder shown again";

	// The screen covers rows 0 to 359, so a holder at 360 starts just past its lower edge.
	evas_object_move(holder, 100, 360);
	EXPECT_FALSE(frame()) << "below the screen";
	evas_object_move(holder, 100, 100);
	EXPECT_TRUE(frame()) << "back on the screen";

	Evas_Object *clip = evas_object_rectangle_add(e);
	// The clipper ends at row 50 and the holder starts at 100, so no part of the bar is left to
	// draw.
	evas_object_geometry_set(clip, 0, 0, 360, 50);
	evas_object_show(clip);
	evas_object_clip_set(holder, clip);
	EXPECT_FALSE(frame()) << "clipped away";
	evas_object_clip_unset(holder);
	evas_object_del(clip);
	EXPECT_TRUE(frame()) << "no clipper";

	// One object laid near the bar. "below" stacks it under the holder, "held" puts it inside a
	// box that is stacked in its place, and "pulses" is what the bar should then do. The strip is
	// 130 high and hides rows 100 to 129 of the bar's 100 to 159, which is half.
	struct Cover {
		const char *what;
		int x, y, w, h, alpha;
		bool below, held, pulses;
	};
	const Cover covers[] = {
		{"an opaque page over it", 0, 0, 360, 360, 255, false, false, false},
		{"an opaque page just over its area", 100, 100, 60, 60, 255, false, false, false},
		{"an opaque page in a widget over it", 0, 0, 360, 360, 255, false, true, false},
		{"a half-transparent page", 0, 0, 360, 360, 128, false, false, true},
		{"an opaque strip over half of it", 0, 0, 360, 130, 255, false, false, true},
		{"an opaque page below it", 0, 0, 360, 360, 255, true, false, true},
	};
	for (const Cover &c : covers) {
		Evas_Object *page = evas_object_rectangle_add(e);
		// Evas colours are premultiplied by their alpha, so giving all four the same value makes a
		// white of that opacity.
		evas_object_color_set(page, c.alpha, c.alpha, c.alpha, c.alpha);
		Evas_Object *top = page;
		if (c.held) {
			top = elm_box_add(win);
			evas_object_size_hint_weight_set(page, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
			evas_object_size_hint_align_set(page, EVAS_HINT_FILL, EVAS_HINT_FILL);
			elm_box_pack_end(top, page);
		}
		evas_object_geometry_set(top, c.x, c.y, c.w, c.h);
		if (c.below)
			evas_object_stack_below(top, holder);
		else
			evas_object_stack_above(top, holder);
		evas_object_show(page);
		evas_object_show(top);
		EXPECT_EQ(c.pulses, frame()) << c.what;
		evas_object_del(top);
		if (top != page)
			evas_object_del(page);
		// The bar must pulse again once the cover is gone, which also gives the next case a clean
		// start.
		EXPECT_TRUE(frame()) << c.what << " gone";
	}

	Utils::stopPulse(bar);
	EXPECT_FALSE(frame());
	// Hiding and showing the holder is what restarted the bar earlier; after stopPulse() it must
	// not.
	evas_object_hide(holder);
	frame();
	evas_object_show(holder);
	EXPECT_FALSE(frame()) << "stopped for good";

	Evas_Object *other = elm_progressbar_add(holder);
	elm_box_pack_end(holder, other);
	evas_object_show(other);
	Utils::pulseWhileShown(other);
	frame();
	EXPECT_TRUE(elm_progressbar_is_pulsing_get(other));
	// Deleted while still registered: the frame after it must run without touching the bar that is
	// gone.
	evas_object_del(other);
	frame();

	evas_object_del(win);
	elm_shutdown();
}

} // namespace
