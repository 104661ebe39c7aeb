/* Benchmarks of the companion link's encoding (not run by ctest): a WAMP
 * message from JSON text to MessagePack to a frame and back to JSON text,
 * the way the link carries it, against raw msgpack-c packing and unpacking
 * of the same object. Each case reports the counter "ratio" (ours / raw),
 * a figure to follow from build to build; no goal is set for it. Build
 * without sanitizers for meaningful numbers. */
#include <iap-msg-pack.h>
#include <iap-msg-unpack.h>
#include <iap-smf-packer.h>

#include <benchmark/benchmark.h>
#include <msgpack.h>

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

std::string list_page()
{
	std::string items;
	for (int i = 0; i < 20; i++) {
		if (i)
			items += ",";
		items += "{\"id\":\"spotify:playlist:" + std::to_string(1000 + i) +
			 "\",\"uri\":\"content://com.tunelox.mobile.android.media/browse/" + std::to_string(i) +
			 "\",\"title\":\"Playlist number " + std::to_string(i) +
			 "\",\"subtitle\":\"by someone\",\"image_id\":null,\"playable\":true,\"has_children\":true}";
	}
	return "[50,65541,{},[],{\"offset\":0,\"limit\":20,\"total\":20,\"items\":[" + items + "]}]";
}

const std::vector<std::string> &messages()
{
	static const std::vector<std::string> m = {
		R"([48,131073,{},"com.tunelox.volume.set_volume",[],{"volume":0.57}])",
		R"([36,77,1,{},[],{"track":{"saved":true,"duration_ms":215000,"name":"Song","uri":"tunelox:track:t1",)"
		R"("album":{"name":"Album","type":"album","uri":"tunelox:album:a1"},"artist":{"name":"Artist"}},)"
		R"("playback_options":{"shuffle":false,"repeat":0},"is_paused":false,"playback_speed":1.0,)"
		R"("playback_position":1200}])",
		list_page(),
	};
	return m;
}

/* JSON -> MessagePack (hex text) -> bytes -> frame -> bytes -> hex text ->
 * JSON, as the writer and the reader do it. */
size_t iap_round_trip(const std::string &json, std::vector<uint8_t> &frame, std::vector<uint8_t> &out)
{
	char *hex = NULL;
	int count = 0;
	iap_msg_json_to_hex(json.c_str(), &hex, &count);
	std::vector<uint8_t> bytes((size_t)count);
	const char *p = hex;
	for (int i = 0; i < count; i++) {
		char *end = NULL;
		bytes[(size_t)i] = (uint8_t)strtoul(p, &end, 16);
		p = end;
	}
	free(hex);
	frame.resize(IAP_SMF_FRAME_MAX(bytes.size()));
	size_t flen = iap_smf_packer_pack_to_buffer(bytes.data(), (uint32_t)bytes.size(), 0, 0, frame.data());
	out.resize(flen);
	size_t plen = 0;
	uint8_t type, seq;
	iap_smf_packer_unpack_to_buffer(frame.data(), flen, out.data(), &plen, &type, &seq);
	std::string in(plen * 3, ' ');
	static const char digits[] = "0123456789abcdef";
	for (size_t i = 0; i < plen; i++) {
		in[i * 3] = digits[out[i] >> 4];
		in[i * 3 + 1] = digits[out[i] & 0xf];
	}
	iap_msg_unpacker *u = NULL;
	size_t n = 0;
	if (iap_unpack_data(in.c_str(), (int)in.size(), &u) == 0) {
		const char *text = NULL;
		int len = 0;
		iap_msg_unpack_get_buffer(u, &text, &len);
		n = (size_t)len;
	}
	iap_msg_unpack_destroy(u);
	return n;
}

/* The same object packed and unpacked by msgpack-c alone. */
struct RawObject {
	msgpack_zone *zone;
	msgpack_object obj;
	explicit RawObject(const std::string &json)
	{
		char *hex = NULL;
		int count = 0;
		iap_msg_json_to_hex(json.c_str(), &hex, &count);
		bytes.resize((size_t)count);
		const char *p = hex;
		for (int i = 0; i < count; i++) {
			char *end = NULL;
			bytes[(size_t)i] = (char)strtoul(p, &end, 16);
			p = end;
		}
		free(hex);
		zone = msgpack_zone_new(MSGPACK_ZONE_CHUNK_SIZE);
		size_t off = 0;
		msgpack_unpack(bytes.data(), bytes.size(), &off, zone, &obj);
	}
	~RawObject() { msgpack_zone_free(zone); }
	std::vector<char> bytes;
};

size_t raw_round_trip(const RawObject &raw)
{
	msgpack_sbuffer sbuf;
	msgpack_sbuffer_init(&sbuf);
	msgpack_packer pk;
	msgpack_packer_init(&pk, &sbuf, msgpack_sbuffer_write);
	msgpack_pack_object(&pk, raw.obj);
	msgpack_zone *zone = msgpack_zone_new(MSGPACK_ZONE_CHUNK_SIZE);
	size_t off = 0;
	msgpack_object back;
	msgpack_unpack(sbuf.data, sbuf.size, &off, zone, &back);
	size_t n = sbuf.size;
	msgpack_zone_free(zone);
	msgpack_sbuffer_destroy(&sbuf);
	return n;
}

template <typename F> double time_ns(F f, int rounds)
{
	auto t0 = std::chrono::steady_clock::now();
	for (int i = 0; i < rounds; i++)
		benchmark::DoNotOptimize(f());
	return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

void BM_IapRoundTrip(benchmark::State &state)
{
	const std::string &json = messages()[(size_t)state.range(0)];
	std::vector<uint8_t> frame, out;
	for (auto _ : state)
		benchmark::DoNotOptimize(iap_round_trip(json, frame, out));
}

void BM_RawMsgpackRoundTrip(benchmark::State &state)
{
	RawObject raw(messages()[(size_t)state.range(0)]);
	for (auto _ : state)
		benchmark::DoNotOptimize(raw_round_trip(raw));
}

void BM_Ratio(benchmark::State &state)
{
	const std::string &json = messages()[(size_t)state.range(0)];
	RawObject raw(json);
	std::vector<uint8_t> frame, out;
	double ours = 0, theirs = 0;
	for (auto _ : state) {
		ours = time_ns([&] { return iap_round_trip(json, frame, out); }, 200);
		theirs = time_ns([&] { return raw_round_trip(raw); }, 200);
	}
	state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

} // namespace

BENCHMARK(BM_IapRoundTrip)->DenseRange(0, 2);
BENCHMARK(BM_RawMsgpackRoundTrip)->DenseRange(0, 2);
BENCHMARK(BM_Ratio)->DenseRange(0, 2)->Iterations(5);
BENCHMARK_MAIN();
