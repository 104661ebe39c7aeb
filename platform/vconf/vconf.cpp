/* Read-only vconf over state/system.ini [vconf]. Values are typed by their
 * text; change callbacks compare each watched key's text with the last one
 * seen whenever the state file changes. */
#include "vconf.h"

#include <dlog.h>
#include <tnhost.h>
#include <tnvalue.h>

#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

// Reads configuration keys as text and converts that text again at each typed get, with no value
// cached between calls. For notifications it keeps a list of registrations and the text last seen
// per watched key, behind one state-file watch that all registrations share: the first one starts
// it and removing the last one ends it. When the file changes, _vconf_state_changed refreshes each
// distinct watched key once and passes a keynode from its own stack to the callbacks of those keys
// that changed.
#define TAG "TNHOST"
#define VCONF_GROUP "vconf"

struct _keynode_t {
	std::string name;
	int type;
	// The value is kept as text only; the keynode getters parse it again and use type just to rule
	// values out.
	std::string text;
};

struct vconf_watch {
	// Finds a registration again after callbacks have edited vconf_watches, when an index or
	// pointer into the vector could be stale.
	unsigned id;
	std::string key;
	vconf_callback_fn cb;
	void *data;
};

/* Main thread only. */
static std::vector<vconf_watch> vconf_watches;
static unsigned vconf_next_id = 1;
// 0 while no state watch is running.
static unsigned vconf_state_watch_id;
/* Last text seen per watched key; absent from the map when the key was. */
static std::map<std::string, std::string> vconf_seen;

/* Plain decimal notation only, so text such as "0x1F" or "inf" stays a
 * string. */
static bool _vconf_is_double(const std::string &text, double *out)
{
	// This is only a first sieve: "1-2" has nothing but allowed characters and still goes to the
	// parser, which decides.
	if (text.find_first_not_of("0123456789+-.eE") != std::string::npos)
		return false;
	return tnvalue_parse_double(text.c_str(), out);
}

static int _vconf_type_of(const std::string &text)
{
	int i;
	double d;
	// Integers are tried first because a text such as "12" reads as a double too and would
	// otherwise never be typed INT.
	if (tnvalue_parse_int(text.c_str(), &i))
		return VCONF_TYPE_INT;
	if (_vconf_is_double(text, &d))
		return VCONF_TYPE_DOUBLE;
	if (text == "true" || text == "false")
		return VCONF_TYPE_BOOL;
	return VCONF_TYPE_STRING;
}

/* The key's text: VCONF_OK, VCONF_ERROR_NO_ENTRY or VCONF_ERROR_WRONG_VALUE. */
static int _vconf_read(const char *key, const void *out, std::string *text)
{
	// out is only tested for NULL here, so that each getter needs no check of its own; the getter
	// fills it.
	if (!key || !*key || !out) {
		dlog_print(DLOG_ERROR, TAG, "vconf: bad argument for key %s", key ? key : "(null)");
		return VCONF_ERROR_WRONG_VALUE;
	}
	char *v = tnhost_state_get("system", VCONF_GROUP, key);
	if (!v)
		return VCONF_ERROR_NO_ENTRY;
	*text = v;
	free(v);
	return VCONF_OK;
}

static int _vconf_wrong_type(const char *key, const char *asked, const std::string &text)
{
	dlog_print(DLOG_ERROR, TAG, "vconf %s: \"%.64s\" is no %s", key, text.c_str(), asked);
	return VCONF_ERROR_WRONG_TYPE;
}

int vconf_get_int(const char *key, int *intval)
{
	std::string text;
	int ret = _vconf_read(key, intval, &text);
	if (ret == VCONF_OK && !tnvalue_parse_int(text.c_str(), intval))
		ret = _vconf_wrong_type(key, "int", text);
	return ret;
}

int vconf_get_bool(const char *key, int *boolval)
{
	std::string text;
	int ret = _vconf_read(key, boolval, &text);
	bool b;
	if (ret == VCONF_OK && !tnvalue_parse_bool(text.c_str(), &b))
		ret = _vconf_wrong_type(key, "bool", text);
	// b holds a value only if the parse succeeded, so ret is tested again after the type check may
	// have replaced it.
	if (ret == VCONF_OK)
		*boolval = b ? 1 : 0;
	return ret;
}

int vconf_get_dbl(const char *key, double *dblval)
{
	std::string text;
	int ret = _vconf_read(key, dblval, &text);
	if (ret == VCONF_OK && !_vconf_is_double(text, dblval))
		ret = _vconf_wrong_type(key, "double", text);
	return ret;
}

char *vconf_get_str(const char *key)
{
	std::string text;
	// Only its address matters: it satisfies the NULL check in _vconf_read.
	int dummy;
	if (_vconf_read(key, &dummy, &text) != VCONF_OK)
		return NULL;
	return strdup(text.c_str());
}

const char *vconf_keynode_get_name(keynode_t *keynode)
{
	return keynode ? keynode->name.c_str() : NULL;
}

int vconf_keynode_get_type(keynode_t *keynode)
{
	return keynode ? keynode->type : VCONF_TYPE_NONE;
}

int vconf_keynode_get_int(keynode_t *keynode)
{
	int v;
	if (!keynode || keynode->type != VCONF_TYPE_INT || !tnvalue_parse_int(keynode->text.c_str(), &v))
		return -1;
	return v;
}

int vconf_keynode_get_bool(keynode_t *keynode)
{
	bool b;
	// The type need not be BOOL, since the text "1" is typed INT and is still a valid bool.
	if (!keynode || keynode->type == VCONF_TYPE_NONE || !tnvalue_parse_bool(keynode->text.c_str(), &b))
		return -1;
	return b ? 1 : 0;
}

double vconf_keynode_get_dbl(keynode_t *keynode)
{
	double d;
	if (!keynode || keynode->type == VCONF_TYPE_NONE || !_vconf_is_double(keynode->text, &d))
		return -1;
	return d;
}

const char *vconf_keynode_get_str(keynode_t *keynode)
{
	if (!keynode || keynode->type == VCONF_TYPE_NONE)
		return NULL;
	return keynode->text.c_str();
}

static bool _vconf_watch_alive(unsigned id)
{
	for (const vconf_watch &w : vconf_watches)
		if (w.id == id)
			return true;
	return false;
}

/* Refreshes the text seen for key; true when it changed. */
static bool _vconf_refresh(const std::string &key, keynode_t *node)
{
	char *v = tnhost_state_get("system", VCONF_GROUP, key.c_str());
	auto it = vconf_seen.find(key);
	bool changed;
	if (v) {
		// Texts are compared, not values: going from "1" to "1.0" is a change. A key that was
		// absent and now has a value counts as changed too.
		changed = it == vconf_seen.end() || it->second != v;
		vconf_seen[key] = v;
		node->type = _vconf_type_of(v);
		node->text = v;
		free(v);
	} else {
		changed = it != vconf_seen.end();
		if (changed)
			vconf_seen.erase(it);
		node->type = VCONF_TYPE_NONE;
		node->text.clear();
	}
	node->name = key;
	return changed;
}

static void _vconf_state_changed(const char *, void *)
{
	// Each key is listed once, because the first refresh stores the new text and a second one
	// would find no change. The copy also lets callbacks edit vconf_watches during the loop below.
	std::vector<std::string> keys;
	for (const vconf_watch &w : vconf_watches) {
		bool listed = false;
		for (const std::string &k : keys)
			listed = listed || k == w.key;
		if (!listed)
			keys.push_back(w.key);
	}
	for (const std::string &key : keys) {
		keynode_t node;
		if (!_vconf_refresh(key, &node))
			continue;
		std::vector<vconf_watch> calls;
		for (const vconf_watch &w : vconf_watches)
			if (w.key == key)
				calls.push_back(w);
		// A callback may remove registrations that are still waiting in this copy; the id check
		// skips those.
		for (const vconf_watch &w : calls)
			if (_vconf_watch_alive(w.id))
				w.cb(&node, w.data);
	}
}

int vconf_notify_key_changed(const char *key, vconf_callback_fn cb, void *user_data)
{
	if (!key || !*key || !cb)
		return VCONF_ERROR_WRONG_VALUE;
	bool key_watched = false;
	for (vconf_watch &w : vconf_watches) {
		if (w.key != key)
			continue;
		key_watched = true;
		if (w.cb == cb) {
			w.data = user_data;
			return VCONF_OK;
		}
	}
	if (!vconf_state_watch_id) {
		vconf_state_watch_id = tnhost_state_watch("system", _vconf_state_changed, NULL);
		if (!vconf_state_watch_id)
			return VCONF_ERROR;
	}
	// A key that is already watched is not refreshed here: that would store a new text before
	// _vconf_state_changed saw it, and the earlier callbacks would miss that change.
	if (!key_watched) {
		/* Changes count from now. */
		keynode_t node;
		_vconf_refresh(key, &node);
	}
	vconf_watches.push_back({vconf_next_id++, key, cb, user_data});
	return VCONF_OK;
}

int vconf_ignore_key_changed(const char *key, vconf_callback_fn cb)
{
	if (!key || !cb)
		return VCONF_ERROR_WRONG_VALUE;
	// A key and callback pair is listed at most once, as vconf_notify_key_changed updates an
	// existing pair, so the loop can stop at the first match.
	for (size_t i = 0; i < vconf_watches.size(); i++) {
		if (vconf_watches[i].key != key || vconf_watches[i].cb != cb)
			continue;
		vconf_watches.erase(vconf_watches.begin() + (long)i);
		bool still = false;
		for (const vconf_watch &w : vconf_watches)
			still = still || w.key == key;
		// Other callbacks of the same key still need the last seen text to compare with.
		if (!still)
			vconf_seen.erase(key);
		if (vconf_watches.empty()) {
			tnhost_state_unwatch(vconf_state_watch_id);
			// Zero makes the next vconf_notify_key_changed start a new watch.
			vconf_state_watch_id = 0;
		}
		return VCONF_OK;
	}
	return VCONF_ERROR;
}
