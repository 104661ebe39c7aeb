/* Test support for user-interface programs: UI requests on a running
 * program's control socket (what `hostctl ui` sends), the tree dump as
 * json-glib data, PNG screenshots read back for pixel probes, and the
 * build's staged package resources (themes, catalogues) put into a root. */
#ifndef TN_UI_CLIENT_H
#define TN_UI_CLIENT_H

#include <json-glib/json-glib.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tntest {

/* One request member: a text, a number or a flag ({"wait", false}). */
struct UiArg {
	UiArg(const char *s) : is_text(true), text(s), num(0) {}
	UiArg(const std::string &s) : is_text(true), text(s), num(0) {}
	UiArg(int64_t n) : is_text(false), num(n) {}
	UiArg(int n) : is_text(false), num(n) {}
	UiArg(bool b) : is_text(false), is_flag(true), num(b) {}
	bool is_text;
	bool is_flag = false;
	std::string text;
	int64_t num;
};

class UiReply {
public:
	UiReply() = default;
	~UiReply();
	UiReply(UiReply &&o) noexcept;
	UiReply &operator=(UiReply &&o) noexcept;
	UiReply(const UiReply &) = delete;
	UiReply &operator=(const UiReply &) = delete;

	int call_result = 0;  /* 0, or the -errno of the call */
	bool ok = false;      /* the answer's "ok" */
	std::string error;    /* the answer's "error" */
	std::string json;     /* the whole answer as JSON */
	/* The answer's "settled" (input verbs): true, false, or absent. */
	bool settled() const;
	bool has_settled() const;
	JsonObject *object() const; /* the answer; NULL when there is none */

	JsonParser *parser_ = nullptr;
};

/* Sends {"ui": verb, args...} to app_id and waits for the answer. */
UiReply ui_call(const std::string &app_id, const std::string &verb,
		const std::vector<std::pair<std::string, UiArg>> &args = {}, int timeout_ms = 15000);

/* Sends raw payload bytes as one frame; the answer's payload, or "". */
std::string ui_call_raw(const std::string &app_id, const std::string &payload, int timeout_ms = 5000);

/* Every node of a dump tree (depth first) for which pred is true. */
std::vector<JsonObject *> ui_find(JsonObject *tree, const std::function<bool(JsonObject *)> &pred);
/* Text of texts[part] of a node, or "" (part "" = any part). */
std::string ui_text(JsonObject *node, const std::string &part);
/* Nodes whose type is type. */
std::vector<JsonObject *> ui_find_type(JsonObject *tree, const std::string &type);
/* The rectangle [x, y, w, h] (or size [w, h]) a node or text box keeps
 * under key ("clip", "box", "glyphs", "natural"); empty when it has none
 * or it is null (a clip of something not drawn). */
std::vector<int> rect_of(JsonObject *node, const char *key);

/* A PNG read back: 8-bit RGBA rows. */
struct Png {
	int w = 0, h = 0;
	std::vector<uint8_t> rgba;
	bool load(const std::string &path);
	/* {r, g, b, a} of a pixel. */
	std::vector<int> at(int x, int y) const;
	/* True when every channel is within tol of rgb. */
	bool near(int x, int y, int r, int g, int b, int tol = 12) const;
	/* Whether the rectangle [x, y, w, h] holds the same pixels in other. */
	bool same_area(const Png &other, const std::vector<int> &rect) const;
};

/* Copies the build's staged resources of package into
 * <root>/pkg/<package>/res/. */
void install_package_resources(const std::string &root, const std::string &package);
/* Copies the build's staged shared resources of package (the theme's
 * colour and font tables) into <root>/pkg/<package>/shared/res/. */
void install_package_shared_resources(const std::string &root, const std::string &package);
/* The staged catalogues of the system's package (for TN_LOCALE_DIR). */
std::string staged_locale_dir(void);

} // namespace tntest

#endif
