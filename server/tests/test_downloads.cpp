/* Download jobs and the album-art manager against the demo backend, a real
 * HTTP server on 127.0.0.1: bodies stored as sent or unpacked, failures that
 * leave nothing behind, the worker limit, destroy while a worker runs, the
 * album-art folder's cap, and refused uids, paths and schemes. */
#include <gtest/gtest.h>

#include "download.h"
#include "engine_test_support.h"
#include "tncs-albumart-manager.h"

#include <app_common.h>
#include <tn-library-path-helper.h>

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char *const kService = "com.tunelox.w-tunelox.server";

std::string repeat(const std::string &s, int n)
{
	std::string r;
	for (int i = 0; i < n; i++)
		r += s;
	return r;
}

/* The backend's fixtures. */
const std::string kPlain = repeat("plain body of the demo backend\n", 32);
const std::string kUnpacked = repeat("unpacked body of the gzip fixture\n", 64);
/* cover.jpg beside the backend with a comment segment holding the id. */
std::string image_bytes(const std::string &id)
{
	std::string backend = TN_BACKEND_PEER;
	std::string cover = tntest::read_file(backend.substr(0, backend.rfind('/')) + "/cover.jpg");
	std::string comment = repeat(id, 64);
	size_t len = comment.size() + 2;
	return cover.substr(0, 20) + "\xff\xfe" + char(len >> 8) + char(len & 0xff) + comment + cover.substr(20);
}

std::string sized_bytes(int size)
{
	std::string s;
	for (int i = 0; i < size; i++)
		s += (char)((i * 7) & 0xFF);
	return s;
}

bool exists(const std::string &path)
{
	return access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> hidden_files(const std::string &dir)
{
	std::vector<std::string> names;
	DIR *d = opendir(dir.c_str());
	if (!d)
		return names;
	while (struct dirent *e = readdir(d))
		if (e->d_name[0] == '.' && strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			names.push_back(e->d_name);
	closedir(d);
	std::sort(names.begin(), names.end());
	return names;
}

void write_file(const std::string &path, const std::string &data)
{
	ASSERT_TRUE(g_file_set_contents(path.c_str(), data.data(), (gssize)data.size(), NULL)) << path;
}

struct Report {
	int id;
	int state;
};

void record_state_cb(int id, download_state_e state, void *user_data)
{
	static_cast<std::vector<Report> *>(user_data)->push_back({id, (int)state});
}

struct Downloads : ::testing::Test {
	tntest::TestRoot root{kService};
	enginetest::Backend backend;
	std::string dir;
	std::vector<Report> reports;
	std::vector<int> jobs;

	void SetUp() override
	{
		ASSERT_TRUE(enginetest::start_backend(root, &backend));
		curl_global_init(CURL_GLOBAL_DEFAULT);
		dir = root.file("downloads");
		tnhost_mkdirs(dir.c_str(), 0755);
	}
	void TearDown() override
	{
		release();
		for (int id : jobs)
			download_destroy(id);
		curl_global_cleanup();
	}
	std::string url(const std::string &path) const
	{
		return "http://127.0.0.1:" + std::to_string(backend.port) + path;
	}
	static size_t discard(char *, size_t size, size_t n, void *) { return size * n; }
	/* POST /_control/fault: applies to every later request of its path. */
	void fault(const std::string &json)
	{
		CURL *c = curl_easy_init();
		std::string u = url("/_control/fault");
		curl_easy_setopt(c, CURLOPT_URL, u.c_str());
		curl_easy_setopt(c, CURLOPT_POSTFIELDS, json.c_str());
		curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
		ASSERT_EQ(CURLE_OK, curl_easy_perform(c));
		long status = 0;
		curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
		curl_easy_cleanup(c);
		ASSERT_EQ(200, status);
	}
	/* Answers the requests a "hold" fault keeps waiting. */
	void release() { backend.control("/_control/release"); }
	/* A started job fetching u into dir/name. */
	int start(const std::string &u, const std::string &name)
	{
		int id = 0;
		EXPECT_EQ(DOWNLOAD_ERROR_NONE, download_create(&id));
		jobs.push_back(id);
		EXPECT_EQ(DOWNLOAD_ERROR_NONE, download_set_url(id, u.c_str()));
		EXPECT_EQ(DOWNLOAD_ERROR_NONE, download_set_destination(id, dir.c_str()));
		EXPECT_EQ(DOWNLOAD_ERROR_NONE, download_set_file_name(id, name.c_str()));
		EXPECT_EQ(DOWNLOAD_ERROR_NONE, download_set_state_changed_cb(id, record_state_cb, &reports));
		EXPECT_EQ(DOWNLOAD_ERROR_NONE, download_start(id));
		return id;
	}
	std::vector<int> states(int id) const
	{
		std::vector<int> s;
		for (const Report &r : reports)
			if (r.id == id)
				s.push_back(r.state);
		return s;
	}
	int last(int id) const
	{
		std::vector<int> s = states(id);
		return s.empty() ? -1 : s.back();
	}
	/* Index of the first report of state for id, or -1. */
	int index_of(int id, int state) const
	{
		for (size_t i = 0; i < reports.size(); i++)
			if (reports[i].id == id && reports[i].state == state)
				return (int)i;
		return -1;
	}
	bool finished(const std::vector<int> &ids, int timeout_ms = 10000)
	{
		return tntest::run_until(
			[&] {
				return std::all_of(ids.begin(), ids.end(), [&](int id) {
					return last(id) == DOWNLOAD_STATE_COMPLETED || last(id) == DOWNLOAD_STATE_FAILED;
				});
			},
			timeout_ms);
	}
	int log_count(const std::string &text) const
	{
		std::string log = root.log();
		int n = 0;
		for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; at++)
			n++;
		return n;
	}
	int requests_of(const std::string &path) const
	{
		std::string log = backend.requests();
		int n = 0;
		for (size_t at = 0; (at = log.find("\"" + path + "\"", at)) != std::string::npos; at++)
			n++;
		return n;
	}
};

/* A plain body is stored as sent, a gzip body unpacked; the hidden
 * temporary file moves to ".name_1" when ".name" is taken, and none is
 * left behind. */
TEST_F(Downloads, StoresPlainAndGzipBodies)
{
	write_file(dir + "/.plain.bin", "someone else's");
	struct {
		const char *path, *name, *label;
		const std::string &expected;
	} cases[] = {
		{"/files/plain.bin", "plain.bin", "plain", kPlain},
		{"/files/body.gz", "body.bin", "gzip", kUnpacked},
	};
	std::vector<int> ids;
	for (const auto &c : cases)
		ids.push_back(start(url(c.path), c.name));
	ASSERT_TRUE(finished(ids));
	for (size_t i = 0; i < ids.size(); i++) {
		SCOPED_TRACE(cases[i].label);
		EXPECT_EQ((std::vector<int>{DOWNLOAD_STATE_QUEUED, DOWNLOAD_STATE_DOWNLOADING, DOWNLOAD_STATE_COMPLETED}),
			  states(ids[i]));
		char *path = NULL;
		ASSERT_EQ(DOWNLOAD_ERROR_NONE, download_get_downloaded_file_path(ids[i], &path));
		EXPECT_EQ(dir + "/" + cases[i].name, path);
		EXPECT_EQ(cases[i].expected, tntest::read_file(path));
		free(path);
	}
	EXPECT_EQ(std::vector<std::string>{".plain.bin"}, hidden_files(dir));
	EXPECT_EQ("someone else's", tntest::read_file(dir + "/.plain.bin"));
}

/* HTTP errors, cut transfers, bodies that do not unpack (cut, or over the
 * unpack cap) and schemes other than http(s) end failed, with nothing at
 * the downloaded path and no temporary file left. */
TEST_F(Downloads, FailuresLeaveNothing)
{
	fault("{\"path\": \"/files/plain.bin\", \"status\": 500}");
	fault("{\"path\": \"/files/body.gz\", \"truncate\": true}");
	struct {
		std::string url;
		const char *name;
	} cases[] = {
		{url("/files/missing.bin"), "not-found"},
		{url("/files/plain.bin"), "server-error"},
		{url("/files/body.gz"), "cut-transfer"},
		{url("/fixtures/truncated.gz"), "cut-gzip"},
		{url("/fixtures/bomb.gz"), "gzip-over-cap"},
		{"file:///etc/hostname", "file-scheme"},
	};
	std::vector<int> ids;
	for (const auto &c : cases)
		ids.push_back(start(c.url, c.name));
	ASSERT_TRUE(finished(ids));
	for (size_t i = 0; i < ids.size(); i++) {
		SCOPED_TRACE(cases[i].name);
		EXPECT_EQ(DOWNLOAD_STATE_FAILED, last(ids[i]));
		char *path = NULL;
		EXPECT_EQ(DOWNLOAD_ERROR_INVALID_STATE, download_get_downloaded_file_path(ids[i], &path));
		EXPECT_EQ(nullptr, path);
		EXPECT_FALSE(exists(dir + "/" + cases[i].name));
	}
	EXPECT_TRUE(hidden_files(dir).empty());
	EXPECT_TRUE(root.log_has("ungzip Fail!"));
	EXPECT_TRUE(root.log_has("unpacked body over 5242880 bytes"));
	EXPECT_TRUE(root.log_has("curl_easy_perform() failed"));
}

/* Ten workers run at once; an eleventh waits queued and starts when one
 * ends; a twelfth canceled while queued never starts. */
TEST_F(Downloads, TenWorkersAtMost)
{
	/* The ten stay under way until the checks below are done. */
	fault("{\"path\": \"/files/sized.bin\", \"hold\": true}");
	std::vector<int> slow;
	for (int i = 0; i < DOWNLOAD_MAX_WORKERS; i++)
		slow.push_back(start(url("/files/sized.bin?size=" + std::to_string(1000 + i)), "s" + std::to_string(i)));
	int eleventh = start(url("/files/plain.bin"), "plain.bin");
	int twelfth = start(url("/images/never.jpg"), "never.jpg");
	ASSERT_TRUE(tntest::run_until([&] {
		return last(twelfth) == DOWNLOAD_STATE_QUEUED &&
		       std::all_of(slow.begin(), slow.end(),
				   [&](int id) { return last(id) == DOWNLOAD_STATE_DOWNLOADING; });
	}));
	EXPECT_EQ(DOWNLOAD_STATE_QUEUED, last(eleventh));
	EXPECT_TRUE(root.log_has("max thread count reached... wait!!"));
	ASSERT_EQ(DOWNLOAD_ERROR_NONE, download_cancel(twelfth));
	release();

	std::vector<int> all = slow;
	all.push_back(eleventh);
	ASSERT_TRUE(finished(all));
	int first_end = (int)reports.size();
	for (int id : slow)
		first_end = std::min(first_end, index_of(id, DOWNLOAD_STATE_COMPLETED));
	EXPECT_GT(index_of(eleventh, DOWNLOAD_STATE_DOWNLOADING), first_end);
	EXPECT_EQ(DOWNLOAD_STATE_COMPLETED, last(eleventh));
	EXPECT_EQ(kPlain, tntest::read_file(dir + "/plain.bin"));
	for (int i = 0; i < DOWNLOAD_MAX_WORKERS; i++)
		EXPECT_EQ(sized_bytes(1000 + i), tntest::read_file(dir + "/s" + std::to_string(i)));
	tntest::run_for(100);
	EXPECT_EQ(std::vector<int>{DOWNLOAD_STATE_QUEUED}, states(twelfth));
	EXPECT_EQ(0, requests_of("/images/never.jpg"));
}

/* A job destroyed while its worker runs is gone at once for every call and
 * reports nothing more; the worker's end frees it and frees its worker. */
TEST_F(Downloads, DestroyWhileWorkerRuns)
{
	fault("{\"path\": \"/files/plain.bin\", \"hold\": true}");
	int id = start(url("/files/plain.bin"), "plain.bin");
	ASSERT_TRUE(tntest::run_until([&] { return last(id) == DOWNLOAD_STATE_DOWNLOADING; }));
	ASSERT_EQ(DOWNLOAD_ERROR_NONE, download_destroy(id));
	char *path = NULL;
	EXPECT_EQ(DOWNLOAD_ERROR_INVALID_PARAMETER, download_cancel(id));
	EXPECT_EQ(DOWNLOAD_ERROR_INVALID_PARAMETER, download_get_downloaded_file_path(id, &path));
	EXPECT_EQ(DOWNLOAD_ERROR_INVALID_PARAMETER, download_start(id));
	EXPECT_EQ(DOWNLOAD_ERROR_INVALID_PARAMETER, download_destroy(id));
	release();
	ASSERT_TRUE(root.wait_log("download [" + std::to_string(id) + "] freed after its worker ended"));
	EXPECT_EQ(2u, states(id).size());

	int next = start(url("/files/body.gz"), "body.bin");
	ASSERT_TRUE(finished({next}));
	EXPECT_EQ(DOWNLOAD_STATE_COMPLETED, last(next));
}

struct Completion {
	std::string id, path, content;
};

void record_completion_cb(void *user_data, const char *id, const char *path)
{
	static_cast<std::vector<Completion> *>(user_data)->push_back({id, path, tntest::read_file(path)});
}

struct AlbumArt : Downloads {
	std::vector<Completion> art, urls;
	std::string image_dir, cache;

	void SetUp() override
	{
		Downloads::SetUp();
		ASSERT_EQ(0, tncs_albumart_mgr_init(record_completion_cb, &art));
		char *d = NULL;
		ASSERT_EQ(0, tqc_common_get_albumart_dir(&d));
		image_dir = d;
		free(d);
		char *c = app_get_cache_path();
		cache = c;
		free(c);
	}
	void TearDown() override
	{
		EXPECT_EQ(0, tncs_albumart_mgr_deinit());
		Downloads::TearDown();
	}
};

/* An image is fetched once however often it is asked for while under way,
 * lands at its uid's path and is found there; a plain URL fetch lands at
 * its destination; a failed fetch frees its uid for a retry. */
TEST_F(AlbumArt, FetchesOncePlacesAndFinds)
{
	EXPECT_EQ(-1, tncs_albumart_mgr_init(NULL, NULL));
	std::string img = url("/images/img0001.jpg");
	ASSERT_EQ(0, tncs_albumart_mgr_download_start("img0001", img.c_str()));
	EXPECT_EQ(-1, tncs_albumart_mgr_download_start("img0001", img.c_str()));
	std::string thumb = url("/images/thumb.jpg");
	std::string thumb_path = cache + "thumbs/t.jpg";
	ASSERT_EQ(0, tncs_albumart_mgr_download_url(thumb.c_str(), thumb_path.c_str(), record_completion_cb, &urls));
	EXPECT_EQ(-1, tncs_albumart_mgr_download_url(thumb.c_str(), thumb_path.c_str(), record_completion_cb, &urls));
	std::string missing = url("/images/missing.png");
	ASSERT_EQ(0, tncs_albumart_mgr_download_start("missing", missing.c_str()));

	ASSERT_TRUE(tntest::run_until([&] { return art.size() == 1 && urls.size() == 1; }));
	EXPECT_EQ("img0001", art[0].id);
	EXPECT_EQ(image_dir + "/img0001", art[0].path);
	EXPECT_EQ(image_bytes("img0001"), art[0].content);
	EXPECT_EQ(thumb, urls[0].id);
	EXPECT_EQ(thumb_path, urls[0].path);
	EXPECT_EQ(image_bytes("thumb"), urls[0].content);
	EXPECT_EQ(1, requests_of("/images/img0001.jpg"));
	EXPECT_EQ(1, requests_of("/images/thumb.jpg"));

	char *path = NULL;
	ASSERT_EQ(0, tncs_albumart_mgr_get_local_path("img0001", &path));
	EXPECT_EQ(image_dir + "/img0001", path);
	free(path);
	EXPECT_EQ(-1, tncs_albumart_mgr_get_local_path("missing", &path));

	ASSERT_TRUE(root.wait_log("download stopped"));
	EXPECT_EQ(1u, art.size());
	EXPECT_EQ(0, tncs_albumart_mgr_download_start("missing", missing.c_str()));
	ASSERT_TRUE(tntest::run_until([&] { return log_count("download stopped") == 2; }));
	EXPECT_TRUE(hidden_files(image_dir).empty());
}

/* Uids that would leave the album-art folder, destinations outside the
 * package's folders, and schemes other than http(s) are refused before
 * anything is fetched. */
TEST_F(AlbumArt, RefusesUidsPathsAndSchemes)
{
	std::string good = url("/images/img0001.jpg");
	write_file(cache + "outside", "x");
	struct {
		const char *uid;
		std::string url;
	} starts[] = {
		{"", good},
		{".", good},
		{"..", good},
		{"a/b", good},
		{"../outside", good},
		{"u", ""},
		{"u", "file:///etc/passwd"},
		{"u", "FILE:///etc/passwd"},
		{"u", "ftp://127.0.0.1/x"},
		{NULL, good},
	};
	for (const auto &s : starts)
		EXPECT_EQ(-1, tncs_albumart_mgr_download_start(s.uid, s.url.c_str())) << (s.uid ? s.uid : "(null)") << " " << s.url;
	struct {
		std::string url, dest;
	} urls[] = {
		{"file:///etc/passwd", cache + "p"},
		{good, "/tmp/tn-download-outside"},
		{good, cache + "../escaped"},
		{good, cache + "a/./b"},
		{good, cache},
		{good, "relative"},
	};
	for (const auto &u : urls)
		EXPECT_EQ(-1, tncs_albumart_mgr_download_url(u.url.c_str(), u.dest.c_str(), record_completion_cb, &art))
			<< u.url << " -> " << u.dest;
	EXPECT_EQ(-1, tncs_albumart_mgr_download_url(good.c_str(), (cache + "x").c_str(), NULL, NULL));
	char *path = NULL;
	EXPECT_EQ(-1, tncs_albumart_mgr_get_local_path("../outside", &path));
	EXPECT_EQ(-1, tncs_albumart_mgr_get_local_path("..", &path));
	EXPECT_EQ(nullptr, path);
	tntest::run_for(200);
	EXPECT_EQ("", backend.requests());
	EXPECT_FALSE(exists("/tmp/tn-download-outside"));
	EXPECT_TRUE(root.log_has("refused path component [a/b]"));
}

/* A completion that leaves the folder over 5 MiB deletes the least recently
 * used images until the excess is freed; an image just found counts as
 * used. */
TEST_F(AlbumArt, CapEvictsLeastRecentlyUsed)
{
	tnhost_mkdirs(image_dir.c_str(), 0755);
	const std::string mib(1024 * 1024, 'x');
	time_t now = time(NULL);
	for (int i = 0; i < 6; i++) {
		std::string p = image_dir + "/old" + std::to_string(i);
		write_file(p, mib);
		struct timespec times[2] = {{now - 1000 + i * 10, 0}, {now - 1000 + i * 10, 0}};
		ASSERT_EQ(0, utimensat(AT_FDCWD, p.c_str(), times, 0));
	}
	char *path = NULL;
	ASSERT_EQ(0, tncs_albumart_mgr_get_local_path("old0", &path));
	free(path);
	ASSERT_EQ(0, tncs_albumart_mgr_download_start("img0002", url("/images/img0002.jpg").c_str()));
	ASSERT_TRUE(tntest::run_until([&] { return art.size() == 1; }));
	EXPECT_TRUE(root.log_has("albumart dir size is over"));
	/* the excess is 1 MiB and the new image: old1 alone is not enough */
	EXPECT_FALSE(exists(image_dir + "/old1"));
	EXPECT_FALSE(exists(image_dir + "/old2"));
	for (const char *kept : {"old0", "old3", "old4", "old5", "img0002"})
		EXPECT_TRUE(exists(image_dir + "/" + kept)) << kept;
}

/* Deinit while a fetch runs drops it without a callback; its worker still
 * ends and frees the job, and the manager can start again. */
TEST_F(AlbumArt, DeinitWhileFetching)
{
	fault("{\"path\": \"/images/img0003.jpg\", \"hold\": true}");
	ASSERT_EQ(0, tncs_albumart_mgr_download_start("img0003", url("/images/img0003.jpg").c_str()));
	ASSERT_TRUE(root.wait_log("state [3]"));
	ASSERT_EQ(0, tncs_albumart_mgr_deinit());
	release();
	ASSERT_TRUE(root.wait_log("freed after its worker ended"));
	tntest::run_for(50);
	EXPECT_TRUE(art.empty());
	ASSERT_EQ(0, tncs_albumart_mgr_init(record_completion_cb, &art));
	ASSERT_EQ(0, tncs_albumart_mgr_download_start("img0003", url("/images/img0001.jpg").c_str()));
	ASSERT_TRUE(tntest::run_until([&] { return art.size() == 1; }));
}

} // namespace
