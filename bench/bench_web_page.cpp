/* A large Web API page (a playlist's tracks) converted into its list page
 * file, against json-glib parsing the same reply and generating it back to
 * a file. The "ratio" counter of BM_PageVsRoundTrip is the conversion's
 * time over the round trip's; the goal is at most 1.5. */
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <json-glib/json-glib.h>

#include <chrono>
#include <string>

#include "tn-json.h"

namespace {

// The "limit":500 in the reply's header is plain text, so a change here needs the same change
// there.
const int kItems = 500;

// Ids, names and image links carry the item's index, so items differ from one another; item 7 has
// track "t7", artist "ar7" and album "al7".
std::string make_reply()
{
	std::string s = "{\"href\":\"https://api.example.test/v1/users/u/playlists/p\",\"tracks\":{\"offset\":0,\"limit\":500,"
			"\"total\":1200,\"items\":[";
	for (int i = 0; i < kItems; i++) {
		std::string n = std::to_string(i);
		// The comma goes before each item but the first, which leaves no trailing comma to make
		// the JSON invalid.
		if (i)
			s += ",";
		s += "{\"added_at\":\"2020-01-01T00:00:00Z\",\"is_local\":false,\"track\":{\"id\":\"t" + n +
		     "\",\"uri\":\"tunelox:track:t" + n + "\",\"type\":\"track\",\"name\":\"Track number " + n +
		     "\",\"duration_ms\":201000,\"explicit\":false,\"popularity\":50,\"is_playable\":true,"
		     "\"href\":\"https://api.example.test/v1/tracks/t" + n +
		     "\",\"artists\":[{\"id\":\"ar" + n + "\",\"name\":\"Artist " + n +
		     "\",\"type\":\"artist\",\"uri\":\"tunelox:artist:ar" + n +
		     "\"}],\"album\":{\"id\":\"al" + n + "\",\"name\":\"Album " + n +
		     "\",\"type\":\"album\",\"images\":[{\"width\":640,\"height\":640,\"url\":\"https://img.example.test/l" + n +
		     "\"},{\"width\":300,\"height\":300,\"url\":\"https://img.example.test/m" + n +
		     "\"},{\"width\":64,\"height\":64,\"url\":\"https://img.example.test/s" + n + "\"}]}}}";
	}
	s += "]}}";
	return s;
}

// The text is built on the first call and kept until exit, so both converters read the same bytes
// and data() stays valid between calls.
const std::string &reply()
{
	static const std::string r = make_reply();
	return r;
}

// The process id keeps simultaneous runs apart; name keeps the benchmarks of one run apart.
std::string out_path(const char *name)
{
	return std::string(g_get_tmp_dir()) + "/tn-bench-" + std::to_string(getpid()) + "-" + name + ".json";
}

// Takes a new handle through create, parse, save and destroy, so an iteration pays for the whole
// conversion. A failed step aborts, since a conversion cut short would count as a fast one.
void convert(const std::string &path)
{
	tn_json_h *h = nullptr;
	if (tn_json_new(TN_JSON_PROTOCOL_HTTP, reply().data(), (long)reply().size(), &h) != 0)
		abort();
	tn_json_list_set_type(h, 0, "tunelox:user:u:playlist:p");
	tn_json_list_set_endpoint(h, "/v1/users/u/playlists/p");
	if (tn_json_list_parse(h) != 0)
		abort();
	tn_json_list_set_etag(h, "\"etag\"");
	if (tn_json_save_to_file(h, path.c_str()) != 0)
		abort();
	tn_json_destroy(h);
}

void round_trip(const std::string &path)
{
	JsonParser *parser = json_parser_new();
	if (!json_parser_load_from_data(parser, reply().data(), (gssize)reply().size(), nullptr))
		abort();
	JsonGenerator *gen = json_generator_new();
	// The parser still owns the root it returns, so there is no node to free here; the two unrefs
	// below release everything.
	json_generator_set_root(gen, json_parser_get_root(parser));
	if (!json_generator_to_file(gen, path.c_str(), nullptr))
		abort();
	g_object_unref(gen);
	g_object_unref(parser);
}

void BM_ConvertWebPage(benchmark::State &state)
{
	std::string path = out_path("page");
	for (auto _ : state)
		convert(path);
	// Iterations write to the same path, and the file is removed once, after the timed loop.
	g_unlink(path.c_str());
	// Gives a rate per track rather than per page: 10 iterations count as 5000 items.
	state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ConvertWebPage)->Unit(benchmark::kMicrosecond);

void BM_JsonGlibRoundTrip(benchmark::State &state)
{
	std::string path = out_path("round");
	for (auto _ : state)
		round_trip(path);
	g_unlink(path.c_str());
	state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JsonGlibRoundTrip)->Unit(benchmark::kMicrosecond);

/* Both in the same loop, alternating, so the ratio sees the same machine
 * state. */
void BM_PageVsRoundTrip(benchmark::State &state)
{
	std::string page = out_path("vs-page"), round = out_path("vs-round");
	std::chrono::duration<double> a{0}, b{0};
	for (auto _ : state) {
		auto t0 = std::chrono::steady_clock::now();
		convert(page);
		// t1 both ends the conversion's span and starts the round trip's, so one clock reading
		// serves both.
		auto t1 = std::chrono::steady_clock::now();
		round_trip(round);
		auto t2 = std::chrono::steady_clock::now();
		a += t1 - t0;
		b += t2 - t1;
	}
	g_unlink(page.c_str());
	g_unlink(round.c_str());
	// Divides the summed times, not an average of per-iteration ratios: 0.3 s over 0.2 s gives
	// 1.5. A zero b reports 0 instead of dividing by it.
	state.counters["ratio"] = b.count() > 0 ? a.count() / b.count() : 0;
}
BENCHMARK(BM_PageVsRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
