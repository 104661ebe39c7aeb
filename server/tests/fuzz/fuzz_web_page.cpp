/* A Web API reply converted into a list page file. The first input byte
 * picks the request (list type, URI and endpoint) the reply answers, the
 * rest is the reply; the page is written and read back with the readers. */
#include "tn-json.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

namespace {

// A NULL endpoint is handed on unchanged, as in the search rows and the full-address row.
struct Request {
	int list_type;
	const char *uri;
	const char *endpoint;
};

// The first input byte modulo the 16 rows picks one: byte 29 gives row 13, the type 15 search.
// Adding, removing or moving rows changes which request a saved input replays.
const Request kRequests[] = {
	{0, "tunelox:user:u:playlist:p", "/v1/users/u/playlists/p"},
	{0, "tunelox:album:a", "/v1/albums/a"},
	{0, "tunelox:collection:album", "/v1/me/albums"},
	{0, "tunelox:collection", "/v1/me/tracks"},
	{0, "browse/genres_and_mooods", "/v1/browse/categories"},
	{0, "browse/categories/pop", "/v1/browse/categories/pop/playlists"},
	{0, "browse/categories/toplists", "/v1/browse/categories/toplists/playlists"},
	{0, "browse/new-releases", "/v1/browse/new-releases"},
	{0, "browse/featured-playlists", "/v1/browse/featured-playlists"},
	{0, "browse/discover", "/v1/recommendations"},
	{0, "tunelox:artist:r", "/v1/artists/r/top-tracks"},
	{0, "tunelox:show:s", "/v1/shows/s/episodes"},
	{14, "tunelox:search:q:track", NULL},
	{15, "tunelox:search:q", NULL},
	{16, "tunelox:view:v", "/v1/views/v"},
	{0, "https://api.example.test/v1/views/v?offset=2", NULL},
};

std::string page_path()
{
	// Worked out on the first call and kept for the process, so TN_HOST_ROOT must be set before
	// the first input; an empty value counts as unset.
	static std::string path;
	if (path.empty()) {
		const char *root = getenv("TN_HOST_ROOT");
		path = std::string(root && *root ? root : g_get_tmp_dir()) + "/fuzz-page.json";
	}
	return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const Request &r = kRequests[data[0] % G_N_ELEMENTS(kRequests)];
	// The fuzzer's bytes have no ending zero, so length has to go with reply. A one-byte input
	// gives an empty reply of length 0.
	const char *reply = (const char *)data + 1;
	long length = (long)size - 1;

	tn_json_h *h = NULL;
	if (tn_json_new(TN_JSON_PROTOCOL_HTTP, reply, length, &h) != 0)
		return 0;
	tn_json_list_set_type(h, r.list_type, r.uri);
	tn_json_list_set_endpoint(h, r.endpoint);
	if (tn_json_list_parse(h) == 0) {
		int offset = 0, limit = 0, total = 0;
		tn_json_list_get_page_info(h, &offset, &limit, &total);
		// The value carries its own double quotes, as HTTP entity tags do, so the page is written
		// with characters that JSON must escape.
		tn_json_list_set_etag(h, "\"e\"");
		std::string path = page_path();
		if (tn_json_save_to_file(h, path.c_str()) == 0) {
			// These start as NULL because the readers' results are ignored: g_free takes NULL for
			// whatever stays unset.
			char *etag = NULL, *timestamp = NULL, *id = NULL, *context = NULL;
			int found = 0;
			tn_json_get_etag_from_file(path.c_str(), &etag, &timestamp);
			tn_json_get_page_info_from_file(path.c_str(), &offset, &limit, &total);
			tn_json_check_uri_from_items(path.c_str(), "tunelox:track:t", &found);
			tn_json_get_view_context_uri_from_file(path.c_str(), &id, &context);
			g_free(etag);
			g_free(timestamp);
			g_free(id);
			g_free(context);
			// Removed so that the next input starts without this page.
			g_unlink(path.c_str());
		}
	}
	tn_json_destroy(h);

	// These calls take the raw reply and need no handle, so they also run when the list parse or
	// the save failed.
	char *id = NULL, *context = NULL;
	tn_json_get_view_context_uri_from_view_json_data(reply, length, &id, &context);
	g_free(id);
	g_free(context);
	bool saved = false;
	tn_json_get_result_from_array(reply, length, 0, &saved);
	return 0;
}
