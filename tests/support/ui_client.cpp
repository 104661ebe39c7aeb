/*
 * Talks to a running program over its control socket and turns what comes back into data a test
 * can check. A request is packed as a msgpack map, and the answer is unpacked, rewritten as JSON
 * and parsed into a tree that the reply object owns. The search and text helpers walk that tree
 * without copying it, so a node pointer is good only while its reply keeps the parser. The rest
 * reads screenshots back into RGBA bytes for pixel comparisons and copies staged resources into a
 * test's root with cp.
 */
#include "ui_client.h"

#include <bundle_internal.h>
#include <ctl_server.h>
#include <tnhost.h>

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef TN_PKG_RES_STAGE
#error "TN_PKG_RES_STAGE names the build's staged package resources"
#endif

namespace tntest {

UiReply::~UiReply()
{
	if (parser_)
		g_object_unref(parser_);
}

// The parser's one reference moves with the reply: the source is set to null so that only the new
// owner's destructor drops it.
UiReply::UiReply(UiReply &&o) noexcept
	: call_result(o.call_result), ok(o.ok), error(std::move(o.error)), json(std::move(o.json)), parser_(o.parser_)
{
	o.parser_ = nullptr;
}

UiReply &UiReply::operator=(UiReply &&o) noexcept
{
	// Assigning a reply to itself must do nothing, or the parser would be released and then kept.
	// Otherwise the old parser goes, and node pointers taken from the earlier answer go with it.
	if (this != &o) {
		if (parser_)
			g_object_unref(parser_);
		call_result = o.call_result;
		ok = o.ok;
		error = std::move(o.error);
		json = std::move(o.json);
		parser_ = o.parser_;
		o.parser_ = nullptr;
	}
	return *this;
}

JsonObject *UiReply::object() const
{
	if (!parser_)
		return nullptr;
	// The object is borrowed from the parser, so callers must not unref it. A root that is missing
	// or is not an object gives null as well.
	JsonNode *root = json_parser_get_root(parser_);
	return root && JSON_NODE_HOLDS_OBJECT(root) ? json_node_get_object(root) : nullptr;
}

bool UiReply::has_settled() const
{
	JsonObject *o = object();
	return o && json_object_has_member(o, "settled");
}

// False for an absent member too; has_settled() tells the two cases apart.
bool UiReply::settled() const
{
	JsonObject *o = object();
	return o && json_object_has_member(o, "settled") && json_object_get_boolean_member(o, "settled");
}

std::string ui_call_raw(const std::string &app_id, const std::string &payload, int timeout_ms)
{
	std::string reply;
	// An answer with an empty payload looks the same to the caller as a failed call.
	if (tnhost_ctl_call(tnhost_app_ctl_path(app_id.c_str()).c_str(), payload, &reply, timeout_ms) < 0)
		return "";
	return reply;
}

UiReply ui_call(const std::string &app_id, const std::string &verb,
		const std::vector<std::pair<std::string, UiArg>> &args, int timeout_ms)
{
	std::string payload = _tnhost_msgpack_build([&](msgpack_packer *pk) {
		// The header must count exactly the pairs that follow: the verb's own plus one per
		// argument, so "path" and "square" make 3.
		msgpack_pack_map(pk, 1 + args.size());
		msgpack_pack_str_with_body(pk, "ui", 2);
		msgpack_pack_str_with_body(pk, verb.data(), verb.size());
		for (auto &a : args) {
			msgpack_pack_str_with_body(pk, a.first.data(), a.first.size());
			// A flag also keeps its value in num, so it is tested before the integer case;
			// otherwise false would go out as the number 0.
			if (a.second.is_text)
				msgpack_pack_str_with_body(pk, a.second.text.data(), a.second.text.size());
			else if (a.second.is_flag && a.second.num)
				msgpack_pack_true(pk);
			else if (a.second.is_flag)
				msgpack_pack_false(pk);
			else
				msgpack_pack_int64(pk, a.second.num);
		}
	});
	UiReply r;
	std::string reply;
	r.call_result = tnhost_ctl_call(tnhost_app_ctl_path(app_id.c_str()).c_str(), payload, &reply, timeout_ms);
	// No parser is made on this path, so object() gives null and ok stays false; the reason is in
	// call_result.
	if (r.call_result < 0)
		return r;
	msgpack_unpacked up;
	const char *why = NULL;
	if (_tnhost_msgpack_unpack(reply.data(), reply.size(), &up, &why))
		r.json = tnhost_msgpack_to_json(&up.data);
	msgpack_unpacked_destroy(&up);
	r.parser_ = json_parser_new();
	if (!json_parser_load_from_data(r.parser_, r.json.c_str(), -1, NULL))
		return r;
	JsonObject *o = r.object();
	if (o) {
		r.ok = json_object_has_member(o, "ok") && json_object_get_boolean_member(o, "ok");
		if (json_object_has_member(o, "error"))
			r.error = json_object_get_string_member(o, "error");
	}
	return r;
}

static void _ui_find(JsonObject *node, const std::function<bool(JsonObject *)> &pred, std::vector<JsonObject *> *out)
{
	if (!node)
		return;
	// A node is added before its children, so the first match in the result is the first in
	// depth-first order.
	if (pred(node))
		out->push_back(node);
	if (!json_object_has_member(node, "children"))
		return;
	JsonArray *c = json_object_get_array_member(node, "children");
	for (guint i = 0; c && i < json_array_get_length(c); i++)
		_ui_find(json_array_get_object_element(c, i), pred, out);
}

std::vector<JsonObject *> ui_find(JsonObject *tree, const std::function<bool(JsonObject *)> &pred)
{
	std::vector<JsonObject *> out;
	_ui_find(tree, pred, &out);
	return out;
}

std::vector<JsonObject *> ui_find_type(JsonObject *tree, const std::string &type)
{
	return ui_find(tree, [&](JsonObject *n) {
		return json_object_has_member(n, "type") && type == json_object_get_string_member(n, "type");
	});
}

std::string ui_text(JsonObject *node, const std::string &part)
{
	if (!node || !json_object_has_member(node, "texts"))
		return "";
	JsonObject *texts = json_object_get_object_member(node, "texts");
	if (!part.empty())
		return json_object_has_member(texts, part.c_str()) ? json_object_get_string_member(texts, part.c_str()) : "";
	GList *members = json_object_get_members(texts);
	std::string out = members ? json_object_get_string_member(texts, (const char *)members->data) : "";
	// Frees only the list cells; the member names belong to the object.
	g_list_free(members);
	return out;
}

std::vector<int> rect_of(JsonObject *node, const char *key)
{
	std::vector<int> r;
	if (!node || !json_object_has_member(node, key) || json_object_get_null_member(node, key))
		return r;
	JsonArray *a = json_object_get_array_member(node, key);
	for (guint i = 0; a && i < json_array_get_length(a); i++)
		r.push_back((int)json_array_get_int_element(a, i));
	return r;
}

bool Png::load(const std::string &path)
{
	png_image img;
	memset(&img, 0, sizeof(img));
	img.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&img, path.c_str()))
		return false;
	img.format = PNG_FORMAT_RGBA;
	// The size follows from the format, so format is set first: RGBA takes 4 bytes a pixel, and 10
	// by 10 pixels need 400.
	rgba.assign(PNG_IMAGE_SIZE(img), 0);
	if (!png_image_finish_read(&img, NULL, rgba.data(), 0, NULL)) {
		png_image_free(&img);
		return false;
	}
	// Set only after a complete read: a new Png whose load failed stays 0 by 0.
	w = (int)img.width;
	h = (int)img.height;
	return true;
}

std::vector<int> Png::at(int x, int y) const
{
	if (x < 0 || y < 0 || x >= w || y >= h)
		return {-1, -1, -1, -1};
	// Rows follow each other without padding: with w 100, pixel (3, 2) starts at (2 * 100 + 3) * 4
	// = 812.
	const uint8_t *p = &rgba[((size_t)y * (size_t)w + (size_t)x) * 4];
	return {p[0], p[1], p[2], p[3]};
}

bool Png::near(int x, int y, int r, int g, int b, int tol) const
{
	std::vector<int> p = at(x, y);
	return abs(p[0] - r) <= tol && abs(p[1] - g) <= tol && abs(p[2] - b) <= tol;
}

bool Png::same_area(const Png &other, const std::vector<int> &rect) const
{
	// An empty result of rect_of(), or a bare [w, h] size, counts as not the same.
	if (rect.size() != 4)
		return false;
	for (int y = rect[1]; y < rect[1] + rect[3]; y++)
		for (int x = rect[0]; x < rect[0] + rect[2]; x++)
			if (at(x, y) != other.at(x, y))
				return false;
	return true;
}

static void copy_stage(const std::string &from, const std::string &to)
{
	tnhost_mkdirs(to.c_str(), 0755);
	// The trailing "/." makes cp copy what the folder holds, hidden files included, into the
	// existing target instead of nesting the folder inside it.
	std::string src = from + "/.";
	const gchar *argv[] = {"cp", "-R", src.c_str(), to.c_str(), NULL};
	gint status = 0;
	// A failed copy is only reported on standard error; the caller is not told and goes on.
	if (!g_spawn_sync(NULL, const_cast<gchar **>(argv), NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, &status,
			  NULL) ||
	    status != 0)
		fprintf(stderr, "cannot copy %s\n", from.c_str());
}

void install_package_resources(const std::string &root, const std::string &package)
{
	copy_stage(std::string(TN_PKG_RES_STAGE) + "/" + package, root + "/pkg/" + package + "/res");
}

void install_package_shared_resources(const std::string &root, const std::string &package)
{
	copy_stage(std::string(TN_PKG_SHARED_RES_STAGE) + "/" + package, root + "/pkg/" + package + "/shared/res");
}

std::string staged_locale_dir(void)
{
	return std::string(TN_PKG_RES_STAGE) + "/com.tunelox.w-tunelox/locale";
}

} // namespace tntest
