/*
 * Builds the JSON request that asks for account linking, reads the JSON answer to it and judges a
 * version text. The caller sends what create returns and hands the received bytes to parse; a
 * failed outcome carries a number that reasonText turns into words. The functions share no
 * changing state, so they need no order among themselves.
 */
#include "TnLinkAccountMessage.h"

#include "TnLog.h"

#include <tqc-common-json.h>

#include <glib.h>
#include <json-glib/json-glib.h>
#include <string.h>

#include <string>

const char *const TnLinkAccountMessage::kAnswerId = "mgr_account_linking_res";

namespace {

/* The member's text when it is a string, else null. */
const char *stringMember(JsonObject *object, const char *name)
{
	JsonNode *node = json_object_get_member(object, name);
	if (!node || JSON_NODE_TYPE(node) != JSON_NODE_VALUE || json_node_get_value_type(node) != G_TYPE_STRING)
		return nullptr;
	// The text still belongs to the node, so it is valid only while the parser that holds the tree
	// lives.
	return json_node_get_string(node);
}

/* The member as an int when it is an integer that fits, else 0. */
int intMember(JsonObject *object, const char *name)
{
	JsonNode *node = json_object_get_member(object, name);
	if (!node || JSON_NODE_TYPE(node) != JSON_NODE_VALUE || json_node_get_value_type(node) != G_TYPE_INT64)
		return 0;
	// Integers arrive as 64 bits: 4294967297 would turn into 1 in a plain cast, so it gives 0
	// instead.
	gint64 value = json_node_get_int(node);
	return value >= G_MININT && value <= G_MAXINT ? (int)value : 0;
}

} // namespace

char *TnLinkAccountMessage::create()
{
	JsonBuilder *builder = json_builder_new();
	json_builder_begin_object(builder);
	json_builder_set_member_name(builder, "msgId");
	json_builder_add_string_value(builder, "mgr_account_linking_req");
	json_builder_set_member_name(builder, "requestType");
	json_builder_add_string_value(builder, "linking");
	json_builder_end_object(builder);
	JsonNode *root = json_builder_get_root(builder);
	char *text = root ? json_to_string(root, FALSE) : nullptr;
	if (root)
		json_node_unref(root);
	g_object_unref(builder);
	if (!text) {
		TN_LOGE("json message is nullptr");
		// A heap copy even of the empty text, so the caller can g_free the result either way.
		return g_strdup("");
	}
	return text;
}

TnLinkAccountMessage::Answer TnLinkAccountMessage::parse(const char *data, size_t length)
{
	Answer answer = {OUTCOME_IGNORED, 0};
	// The load call below takes a signed length, so a size beyond the signed range is refused
	// before the cast.
	if (!data || length == 0 || length > G_MAXSSIZE) {
		TN_LOGE("INVALID PARAM RETURN");
		return answer;
	}
	JsonParser *parser = json_parser_new();
	GError *error = nullptr;
	if (!tqc_common_json_load(parser, data, (long)length, &error)) {
		TN_LOGE("answer does not parse: %s", error ? error->message : "");
		g_clear_error(&error);
		g_object_unref(parser);
		return answer;
	}
	JsonNode *root = json_parser_get_root(parser);
	if (!root || !JSON_NODE_HOLDS_OBJECT(root)) {
		TN_LOGE("answer is not an object");
		g_object_unref(parser);
		return answer;
	}
	JsonObject *object = json_node_get_object(root);
	// Both texts are borrowed from the parser's tree, so the parser is dropped only after their
	// last use; answer holds no pointer into it.
	const char *requestType = stringMember(object, "requestType");
	const char *result = stringMember(object, "result");
	if (!requestType || !result || strcmp(requestType, "linking") != 0) {
		TN_LOGE("requestType, result is not exist or value error.");
		g_object_unref(parser);
		return answer;
	}
	TN_LOGI("linking result [%s]", result);
	if (strcmp(result, "success") == 0) {
		answer.outcome = OUTCOME_SUCCESS;
	} else if (strcmp(result, "fail") == 0) {
		answer.outcome = OUTCOME_FAIL;
		answer.reason = intMember(object, "reason");
	}
	g_object_unref(parser);
	return answer;
}

const char *TnLinkAccountMessage::reasonText(int reason)
{
	switch (reason) {
	case 1:
		return "User cancelled account linking.";
	case 2:
		return "User closed account linking webview.";
	case 3:
		return "Account linking now is on progress.";
	default:
		return "Account linking failed, unknown error.";
	}
}

bool TnLinkAccountMessage::isVersionAvailable(const char *version)
{
	if (!version) {
		TN_LOGE("vm version is not readable");
		return false;
	}
	std::string text = version;
	// Thirteen characters reach to the end of the day field, which also keeps substr(4, 2) in
	// range. With exactly thirteen the build field is empty and sorts before "61".
	if (text.size() < 13) {
		TN_LOGE("vm version is too short [%s]", version);
		return false;
	}
	TN_LOGI("vm version [%s] plugin type [%s]", version, text.substr(4, 2).c_str());
	static const struct {
		size_t at;
		const char *base;
	} fields[] = {{7, "18"}, {9, "12"}, {11, "31"}, {13, "61"}};
	// The first differing field decides: 2.2.07.19010100 passes on "19" against "18", while
	// 2.2.07.18113099 fails on "11" against "12" and its build is not looked at.
	for (const auto &f : fields) {
		/* A field at the end of the text may be shorter than two. */
		std::string field = f.at < text.size() ? text.substr(f.at, 2) : "";
		int order = field.compare(f.base);
		if (order != 0)
			return order > 0;
	}
	return true;
}
