/* A stand-in for the service in the client library's tests, run as a real
 * process. Registered under its own id; tests point the service's id at
 * this program so that a launch of the service starts it.
 * - It owns "tunelox-connect-request-message-port" and appends every bundle
 *   it gets to run/fake-server.jsonl:
 *     {"from": <sender>, "keys": [[<key>, "s", <text>] | [<key>, "b", <hex>], ...]}
 * - state/fake-server.ini: exit_at_start=1 makes it leave before opening
 *   its port; port_delay_ms=<n> opens the port n ms after start.
 * - A launch request with extra "send" (base64 of an encoded bundle) sends
 *   that bundle to extra "to" (default com.tunelox.w-tunelox), port "port"
 *   (default tunelox_connect-event_message-port), and logs
 *   "fake-server sent <n>" with a running count. */
#include <app_control.h>
#include <bundle.h>
#include <dlog.h>
#include <message_port.h>
#include <service_app.h>
#include <tnhost.h>

#include <Ecore.h>
#include <glib.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#define TAG "FAKE_SERVER"
#define REQUEST_PORT "tunelox-connect-request-message-port"

static int fake_port_id;
static Ecore_Timer *fake_port_timer;
static int fake_sent;

static std::string _fake_json(const char *text)
{
	char *q = tnhost_json_quote(text ? text : "");
	std::string s = q ? q : "\"\"";
	free(q);
	return s;
}

struct Line {
	std::string keys;
};

static void _fake_key(const char *key, const int type, const bundle_keyval_t *kv, void *data)
{
	Line *line = static_cast<Line *>(data);
	void *val = NULL;
	size_t size = 0;
	bundle_keyval_get_basic_val(const_cast<bundle_keyval_t *>(kv), &val, &size);
	if (!line->keys.empty())
		line->keys += ",";
	line->keys += "[" + _fake_json(key) + ",";
	if (type == BUNDLE_TYPE_STR) {
		line->keys += "\"s\"," + _fake_json(static_cast<const char *>(val)) + "]";
	} else if (type == BUNDLE_TYPE_BYTE) {
		std::string hex;
		static const char digits[] = "0123456789abcdef";
		for (size_t i = 0; i < size; i++) {
			unsigned char c = static_cast<const unsigned char *>(val)[i];
			hex += digits[c >> 4];
			hex += digits[c & 15];
		}
		line->keys += "\"b\",\"" + hex + "\"]";
	} else {
		line->keys += "\"other\",\"\"]";
	}
}

static void _fake_on_request(int, const char *remote_app_id, const char *, bool, bundle *message, void *)
{
	Line line;
	bundle_foreach(message, _fake_key, &line);
	std::string rec = "{\"from\":" + _fake_json(remote_app_id) + ",\"keys\":[" + line.keys + "]}";
	tnhost_record_append("fake-server.jsonl", rec.c_str());
	dlog_print(DLOG_INFO, TAG, "fake-server got message from %s", remote_app_id);
}

static void _fake_open_port(void)
{
	fake_port_id = message_port_register_local_port(REQUEST_PORT, _fake_on_request, NULL);
	dlog_print(DLOG_INFO, TAG, "fake-server port open id=%d as %s", fake_port_id, tnhost_app_id());
}

static Eina_Bool _fake_port_timer_cb(void *)
{
	fake_port_timer = NULL;
	_fake_open_port();
	return ECORE_CALLBACK_CANCEL;
}

static bool _fake_create(void *)
{
	char *exit_flag = tnhost_state_get("fake-server", NULL, "exit_at_start");
	bool leave = exit_flag && strcmp(exit_flag, "1") == 0;
	free(exit_flag);
	if (leave) {
		dlog_print(DLOG_INFO, TAG, "fake-server leaving at start");
		return false;
	}
	char *delay = tnhost_state_get("fake-server", NULL, "port_delay_ms");
	int ms = delay ? atoi(delay) : 0;
	free(delay);
	if (ms > 0)
		fake_port_timer = ecore_timer_add(ms / 1000.0, _fake_port_timer_cb, NULL);
	else
		_fake_open_port();
	return true;
}

static void _fake_terminate(void *)
{
	if (fake_port_timer)
		ecore_timer_del(fake_port_timer);
	fake_port_timer = NULL;
	if (fake_port_id > 0)
		message_port_unregister_local_port(fake_port_id);
}

static void _fake_app_control(app_control_h request, void *)
{
	char *send = NULL, *to = NULL, *port = NULL;
	app_control_get_extra_data(request, "send", &send);
	app_control_get_extra_data(request, "to", &to);
	app_control_get_extra_data(request, "port", &port);
	if (send) {
		gsize len = 0;
		guchar *raw = g_base64_decode(send, &len);
		bundle *b = bundle_decode(raw, (int)len);
		int ret = b ? message_port_send_message(to ? to : "com.tunelox.w-tunelox",
							 port ? port : "tunelox_connect-event_message-port", b)
			    : -1;
		fake_sent++;
		dlog_print(DLOG_INFO, TAG, "fake-server sent %d ret=%d", fake_sent, ret);
		if (b)
			bundle_free(b);
		g_free(raw);
	}
	free(send);
	free(to);
	free(port);
}

int main(int argc, char **argv)
{
	service_app_lifecycle_callback_s cb = {_fake_create, _fake_terminate, _fake_app_control};
	return service_app_main(argc, argv, &cb, NULL);
}
