// Turns the outcome of a voice action into the JSON answer for libvoxla and closes the action.
// tns_voxla_send_result_json builds the text, logs it, clears the request record and passes
// handler and text to the main loop, where the answer is delivered. Whether or not an answer could
// be sent, the action id and the exit manager's voice item are then reset and the pending list is
// processed, so a failed answer does not hold up waiting requests.
#define TN_LOG_TAG "TUNELOX_VOXLA_RESULT"
#include "tns-voxla-result.h"

#include "../tn-server-log.h"
#include "../service/tn-exit-manager.h"
#include "../service/tncs-util.h"
#include "tns-voxla-manager.h"

#include <tqc-client-state.h>
#include <tunelox_embedded.h>
#include <voxla.h>

#include <json-glib/json-glib.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>

/* The album-art host's address ends with this folder; the address is
 * masked in the log. */
#define TNS_VOXLA_IMAGE_FOLDER "/images/"

// The position is the result code, so entries cannot be moved or dropped: code 4 gives
// ERROR_CODE_PREMIUM_ACCOUNT_REQUIRED.
static const char *result_names[] = {
	"ERROR_CODE_UNKNOWN_ERROR", "ERROR_CODE_APP_ERROR", "ERROR_CODE_NOT_SUPPORTED",
	"ERROR_CODE_AUTHENTICATION_EXPIRED", "ERROR_CODE_PREMIUM_ACCOUNT_REQUIRED",
	"ERROR_CODE_CONCURRENT_STREAM_LIMIT", "ERROR_CODE_PARENTAL_CONTROL_RESTRICTED",
	"ERROR_CODE_NOT_AVAILABLE_IN_REGION", "ERROR_CODE_CONTENT_ALREADY_PLAYING", "ERROR_CODE_SKIP_LIMIT_REACHED",
	"ERROR_CODE_ACTION_ABORTED", "ERROR_CODE_END_OF_QUEUE", "ERROR_CODE_NO_AVAILABLE_BT_HEADSET",
	"ERROR_CODE_NOT_SUPPORT_FOR_REMOTE_MODE", "ERROR_CODE_LOGGED_IN_DIFFERENT_USER",
	"ERROR_CODE_NOT_SUPPORT_FOR_OFFLINE_MODE"};

static const char *_tns_voxla_result_name(int code)
{
	if (code == -1)
		return "ERROR_CODE_DEFALUT_ERROR";
	if (code >= 0 && (size_t)code < G_N_ELEMENTS(result_names))
		return result_names[code];
	// Codes outside the table, such as 16 or -2, share the text of code 0.
	return "ERROR_CODE_UNKNOWN_ERROR";
}

// Several engine errors share one result: 9 and 1004 become 4, 13 and 14 become 2. An error that
// is not listed becomes -1, which has its own name outside the table.
int tns_voxla_get_result_code(int engine_error)
{
	switch (engine_error) {
	case 0:
		return TNS_VOXLA_RESULT_SUCCESS;
	case 9:
	case 1004:
		return 4;
	case 10:
		return 7;
	case 13:
	case 14:
		return 2;
	default:
		return -1;
	}
}

/* A bounded copy of a record text that may lack its terminator. */
static std::string _tns_voxla_text(const char *field)
{
	return std::string(field, strnlen(field, TNS_VOXLA_TEXT_MAX));
}

// The caller releases the returned text with g_free. The metadata object and its six members are
// written in every case, as empty strings on failure or without a track, so the answer keeps one
// shape. Duration and position are written as strings, too.
char *tns_voxla_build_result_json(int code, const tns_voxla_track_s *track, unsigned position_ms,
				  const char *image_url)
{
	JsonBuilder *b = json_builder_new();
	json_builder_begin_object(b);
	json_builder_set_member_name(b, "result");
	json_builder_begin_object(b);
	bool success = code == TNS_VOXLA_RESULT_SUCCESS;
	json_builder_set_member_name(b, "status");
	json_builder_add_string_value(b, success ? "SUCCESS" : "FAILED");
	if (!success) {
		json_builder_set_member_name(b, "error");
		json_builder_begin_object(b);
		json_builder_set_member_name(b, "error_code");
		json_builder_add_int_value(b, code);
		json_builder_set_member_name(b, "error_msg");
		json_builder_add_string_value(b, _tns_voxla_result_name(code));
		json_builder_end_object(b);
	}
	// A track that comes with a failure code is ignored.
	const tns_voxla_track_s *t = success ? track : NULL;
	std::string duration = t ? std::to_string(t->duration) : "";
	std::string position = t ? std::to_string(position_ms) : "";
	// A NULL image_url selects the track's own image text; an empty one is kept and leaves
	// album_art_uri empty.
	std::string art = t ? (image_url ? std::string(image_url) : _tns_voxla_text(t->image)) : "";
	const std::pair<const char *, std::string> members[] = {
		{"artist", t ? _tns_voxla_text(t->artist) : ""}, {"title", t ? _tns_voxla_text(t->title) : ""},
		{"album", t ? _tns_voxla_text(t->album) : ""},   {"album_art_uri", art},
		{"duration", duration},                           {"position", position}};
	json_builder_set_member_name(b, "metadata");
	json_builder_begin_object(b);
	for (const auto &m : members) {
		json_builder_set_member_name(b, m.first);
		json_builder_add_string_value(b, m.second.c_str());
	}
	json_builder_end_object(b);
	json_builder_end_object(b);
	json_builder_end_object(b);
	JsonGenerator *g = json_generator_new();
	JsonNode *root = json_builder_get_root(b);
	json_generator_set_root(g, root);
	char *text = json_generator_to_data(g, NULL);
	// The generator works on its own copy of the node, so this reference is ours to drop.
	json_node_unref(root);
	g_object_unref(g);
	g_object_unref(b);
	return text;
}

// Carries one answer to the main loop; _tns_voxla_answer_cb frees both the struct and the text.
typedef struct {
	voxla_handler_h handler;
	char *json;
} tns_voxla_answer_s;

/* The action is over, answered or not: the next request may start and the
 * service may exit. */
static void _tns_voxla_action_end(void)
{
	tns_voxla_set_action_id(NULL);
	tn_exit_mgr_set_status(TN_EXIT_ITEM_VOXLA, 0);
	// Goes through the main loop because tns_voxla_send_result_json can also get here on its
	// caller's thread, when the answer could not be allocated.
	tncs_util_run_on_main_loop([](void *) { tns_voxla_pending_req_list_process(); }, NULL);
}

/* Main loop: libvoxla is not thread-safe. */
static void _tns_voxla_answer_cb(void *data)
{
	tns_voxla_answer_s *a = static_cast<tns_voxla_answer_s *>(data);
	// Without a handler nobody can be answered, but the action still has to be ended below.
	if (!a->handler) {
		TNS_LOGE("voxla_complete_action_execution action_handler is NULL");
	} else {
		TNS_LOGI("action_handler : 0x%x, %d", (unsigned)(uintptr_t)a->handler, *a->handler);
		int r = voxla_complete_action_execution(a->handler, a->json);
		TNS_LOGI("voxla_complete_action_execution action_handler ret:%d", r);
	}
	g_free(a->json);
	free(a);
	_tns_voxla_action_end();
}

void tns_voxla_send_result_json(voxla_handler_h handler, int code, const tns_voxla_track_s *track,
				unsigned position_ms, tns_voxla_clear_func clear)
{
	TNS_LOGI("tns_voxla_send_result_json : %d", code);
	char url[255] = "";
	const char *image_url = NULL;
	if (code == TNS_VOXLA_RESULT_SUCCESS && track && tn_client_get_mode() == TN_CLIENT_MODE_STANDALONE) {
		std::string id = _tns_voxla_text(track->image);
		// In standalone mode the image field is an id that has to be turned into an address. If
		// that fails, the art is left empty rather than showing the bare id.
		image_url = TnGetMetadataImageURL(id.c_str(), url, sizeof(url)) == 0 ? url : "";
	}
	char *json = tns_voxla_build_result_json(code, track, position_ms, image_url);
	std::string shown = json;
	const char *folder = image_url ? strstr(image_url, TNS_VOXLA_IMAGE_FOLDER) : NULL;
	if (folder) {
		// Masks everything up to and including the folder: H/images/ab12 is logged as ****ab12.
		// The base has at least eight characters and is replaced by four, so each pass shortens
		// the text and the loop ends.
		std::string base(image_url, (size_t)(folder - image_url) + strlen(TNS_VOXLA_IMAGE_FOLDER));
		for (size_t at; (at = shown.find(base)) != std::string::npos;)
			shown.replace(at, base.size(), "****");
	}
	TNS_LOGI("action_result : %s", shown.c_str());
	// Has to come before the answer is posted: ending the action may start a waiting request of
	// the same kind, and a later clear would wipe its new record.
	if (clear)
		clear();
	tns_voxla_answer_s *a = (tns_voxla_answer_s *)calloc(1, sizeof(*a));
	if (!a) {
		TNS_LOGE("answer not allocated");
		g_free(json);
		_tns_voxla_action_end();
		return;
	}
	a->handler = handler;
	a->json = json;
	tncs_util_run_on_main_loop(_tns_voxla_answer_cb, a);
}
