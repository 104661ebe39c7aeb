/* A scripted session through the client library, for the run command:
 * logs in, lists the home page, plays its first list, pauses and leaves,
 * printing each step and every server event on stdout.
 *
 *   TN_APP_ID=com.tunelox.w-tunelox.demo-session demo-session USER PASSWORD
 *
 * The exit code is 0 when every step was seen, 1 when one timed out, the
 * login was refused or the service stopped running. Everything runs on
 * the main loop.
 *
 *   TN_APP_ID=com.tunelox.w-tunelox.demo-session demo-session --launch APP [KEY=VALUE...]
 *
 * sends one launch request with those extras as this program of the
 * package (the run command's tour opens the pop-up program this way, with
 * the extras the widget sends, as only the package's programs may) and
 * exits: 0 when it was sent. */
#include <Ecore.h>
#include <app_control.h>
#include <app_preference.h>
#include <service_app.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>
#include <tnhost.h>

#include <json-glib/json-glib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STEP_TIMEOUT_SEC 30.0
#define PLAY_SECONDS 3.0
/* How often the session looks whether the service still runs. */
#define SERVICE_WATCH_SEC 0.2
/* Error numbers above it are an engine's error code plus this. */
#define SESSION_ENGINE_ERROR_BASE 1048576

typedef enum {
	STEP_LOGIN,
	STEP_HOME,
	STEP_PLAY,
	STEP_LISTEN,
	STEP_PAUSE,
	STEP_DONE,
} session_step_e;

static const char *session_user;
static const char *session_password;
static session_step_e session_step = STEP_LOGIN;
static Ecore_Timer *session_timeout;
static Ecore_Timer *session_listen_timer;
static char *session_play_uri;
static int session_result = 1;
static bool session_login_sent;
static int session_login_failures;
static Ecore_Timer *session_service_watch;
static long session_service_pid;
static bool session_service_gone;

static const char *const session_step_names[] = {"log in", "home page", "play", "listen", "pause", "done"};

static void _session_next(session_step_e step);
static void _session_login(void);

static void _session_finish(int result)
{
	session_result = result;
	session_step = STEP_DONE;
	if (session_timeout) {
		ecore_timer_del(session_timeout);
		session_timeout = NULL;
	}
	if (session_listen_timer) {
		ecore_timer_del(session_listen_timer);
		session_listen_timer = NULL;
	}
	if (session_service_watch) {
		ecore_timer_del(session_service_watch);
		session_service_watch = NULL;
	}
	service_app_exit();
}

static Eina_Bool _session_timeout_cb(void *)
{
	session_timeout = NULL;
	printf("step \"%s\" timed out\n", session_step_names[session_step]);
	_session_finish(1);
	return ECORE_CALLBACK_CANCEL;
}

/* The running service's pid (the holder of its run lock); 0 when it does
 * not run. */
static long _session_service_pid(void)
{
	return tnhost_app_pid(TQC_SERVICE_APP_ID);
}

/* A service that stops (or is replaced by a new one) ends the session at
 * once: no step could finish. */
static Eina_Bool _session_service_watch_cb(void *)
{
	long pid = _session_service_pid();
	if (session_service_pid == 0 || pid == session_service_pid) {
		session_service_pid = pid ? pid : session_service_pid;
		return ECORE_CALLBACK_RENEW;
	}
	session_service_watch = NULL;
	session_service_gone = true;
	printf("the service (pid %ld) stopped running during step \"%s\"; its log says why\n", session_service_pid,
	       session_step_names[session_step]);
	_session_finish(1);
	return ECORE_CALLBACK_CANCEL;
}

/* What a service error number of event 1023 means. */
static const char *_session_error_text(int number)
{
	switch (number) {
	case 1: return "the account needs a premium subscription";
	case 2: return "this device is not the active one";
	case 3: return "the account or its password was refused";
	case 4: return "the login failed";
	case 5: return "no network and no stored login";
	case 8: return "storage is nearly full";
	case 9: return "that cannot be played offline";
	case 13: return "a network connection is needed";
	case 14: return "offline playback is not allowed";
	case 15: return "the proxy does not answer";
	default: return "see the service's log";
	}
}

static const char *_session_event_name(int event)
{
	switch (event) {
	case TQC_EVENT_NETWORK_STATE_CHANGED: return "network state";
	case TQC_EVENT_PLAYING_STATUS_CHANGED: return "playing status";
	case TQC_EVENT_ACTIVE_STATUS_CHANGED: return "active status";
	case TQC_EVENT_TRACK_CHANGED: return "track changed";
	case TQC_EVENT_ALBUMART_CHANGED: return "album art";
	case TQC_EVENT_PLAYING_POSITION_CHANGED: return "position";
	case TQC_EVENT_SHUFFLE_CHANGED: return "shuffle";
	case TQC_EVENT_REPEAT_CHANGED: return "repeat";
	case TQC_EVENT_TRACK_SAVED_CHANGED: return "saved";
	case TQC_EVENT_CONTEXT_CHANGED: return "context";
	case TQC_EVENT_LOGIN_REQUIRED: return "login required";
	case TQC_EVENT_LOGIN_FAILED: return "login failed";
	case TQC_EVENT_SERVICE_STATE_CHANGED: return "service state";
	case TQC_EVENT_OFFLINE_STATUS_CHANGED: return "offline status";
	case TQC_EVENT_ERROR: return "error";
	case TQC_EVENT_PLAYER_TYPE_CHANGED: return "player type";
	default: return "event";
	}
}

static void _session_print_track(void)
{
	tqc_client_track_meta_h meta = NULL;
	if (tqc_client_current_track_meta_create(&meta) != 0 || !meta)
		return;
	const char *title = tqc_client_track_meta_get_title(meta);
	const char *artist = tqc_client_track_meta_get_artist(meta);
	printf("  now playing: %s - %s\n", title ? title : "?", artist ? artist : "?");
	tqc_client_track_meta_destroy(meta);
	free(meta);
}

static Eina_Bool _session_listen_done_cb(void *)
{
	session_listen_timer = NULL;
	_session_next(STEP_PAUSE);
	return ECORE_CALLBACK_CANCEL;
}

static void _session_event(int event, void *payload, void *)
{
	if (event == TQC_EVENT_ERROR) {
		const tqc_event_error_s *e = (const tqc_event_error_s *)payload;
		int number = e ? e->value : 0;
		if (number > SESSION_ENGINE_ERROR_BASE)
			printf("event %d (%s): %d (engine error %d)\n", event, _session_event_name(event), number,
			       number - SESSION_ENGINE_ERROR_BASE);
		else
			printf("event %d (%s): %d (%s)\n", event, _session_event_name(event), number,
			       _session_error_text(number));
	} else if (event == TQC_EVENT_ALERT) {
		const tqc_event_error_s *e = (const tqc_event_error_s *)payload;
		printf("event %d (%s): %d %s\n", event, _session_event_name(event), e ? e->value : 0,
		       e && e->error_string ? e->error_string : "");
	} else if (event == TQC_EVENT_IMAGE_RECEIVED || event == TQC_EVENT_THUMBNAIL_FAILED) {
		printf("event %d (image): %s\n", event, payload ? (const char *)payload : "");
	} else if (event != TQC_EVENT_PLAYING_POSITION_CHANGED) {
		printf("event %d (%s): %d\n", event, _session_event_name(event), TQC_EVENT_VALUE(payload));
	}
	fflush(stdout);

	if (session_step == STEP_LOGIN && event == TQC_EVENT_LOGIN_FAILED) {
		/* The service first tries its stored login; its failure can
		 * arrive even after the password was sent, so the password is
		 * refused only when a second failure follows. */
		session_login_failures++;
		if (!session_login_sent) {
			printf("  the service's stored login failed (the error event says why): logging in with the "
			       "password\n");
		} else if (session_login_failures == 1) {
			printf("  a login failed (the error event says why): trying the password once more\n");
			session_login_sent = false;
		} else {
			printf("%s\n", TQC_EVENT_VALUE(payload) ? "login refused: the account or its password was not accepted"
							       : "login failed: no connection was available");
			_session_finish(1);
			return;
		}
		_session_login();
	} else if (session_step == STEP_LOGIN) {
		_session_login();
	} else if (session_step == STEP_PLAY && event == TQC_EVENT_PLAYING_STATUS_CHANGED) {
		int playing = 0;
		if (tqc_client_get_playing_status(&playing) == 0 && playing)
			_session_next(STEP_LISTEN);
	} else if (session_step == STEP_PAUSE && event == TQC_EVENT_PLAYING_STATUS_CHANGED) {
		int playing = 1;
		if (tqc_client_get_playing_status(&playing) == 0 && !playing) {
			printf("paused; session done\n");
			_session_finish(0);
		}
	}
}

/* The service logs in by itself with a stored login; a login request is
 * only taken once it asks for one. */
static void _session_login(void)
{
	int state = tn_client_get_svc_state();
	if (state == TN_SVC_STATE_AVAILABLE) {
		_session_next(STEP_HOME);
	} else if (state == TN_SVC_STATE_LOGIN_REQUIRED && !session_login_sent) {
		printf("  logging in as %s\n", session_user);
		session_login_sent = true;
		tn_client_request_login(session_user, session_password);
	}
}

/* Prints the page's item titles and keeps the first playable uri. */
static bool _session_read_page(const char *path)
{
	JsonParser *parser = json_parser_new();
	GError *error = NULL;
	bool found = false;
	if (!json_parser_load_from_file(parser, path, &error)) {
		printf("  page file unreadable: %s\n", error ? error->message : "?");
		g_clear_error(&error);
		g_object_unref(parser);
		return false;
	}
	JsonNode *root = json_parser_get_root(parser);
	JsonObject *o = root && JSON_NODE_HOLDS_OBJECT(root) ? json_node_get_object(root) : NULL;
	JsonArray *items = o && json_object_has_member(o, "items") ? json_object_get_array_member(o, "items") : NULL;
	guint n = items ? json_array_get_length(items) : 0;
	printf("  %u items\n", n);
	for (guint i = 0; i < n; i++) {
		JsonNode *node = json_array_get_element(items, i);
		if (!JSON_NODE_HOLDS_OBJECT(node))
			continue;
		JsonObject *item = json_node_get_object(node);
		const char *title = json_object_get_string_member_with_default(item, "title", "");
		const char *uri = json_object_get_string_member_with_default(item, "uri", "");
		bool playable = json_object_get_boolean_member_with_default(item, "playable", FALSE);
		printf("  - %s (%s)\n", title, uri);
		if (!found && playable && *uri) {
			g_free(session_play_uri);
			session_play_uri = g_strdup(uri);
			found = true;
		}
	}
	g_object_unref(parser);
	return found;
}

static void _session_list_reply(int type, const char *uri, const char *path, int start, int count, void *)
{
	if (session_step != STEP_HOME)
		return;
	printf("list reply: type %d uri %s start %d count %d file %s\n", type, uri ? uri : "(none)", start, count,
	       path ? path : "(none)");
	if (!path || !_session_read_page(path)) {
		printf("home page has nothing to play\n");
		_session_finish(1);
		return;
	}
	_session_next(STEP_PLAY);
}

static void _session_next(session_step_e step)
{
	session_step = step;
	printf("== %s\n", session_step_names[step]);
	fflush(stdout);
	if (session_timeout)
		ecore_timer_del(session_timeout);
	session_timeout = ecore_timer_add(STEP_TIMEOUT_SEC, _session_timeout_cb, NULL);
	switch (step) {
	case STEP_LOGIN:
		_session_login();
		break;
	case STEP_HOME:
		tn_svc_client_get_list(11, NULL, 0, 20);
		break;
	case STEP_PLAY:
		printf("  playing %s\n", session_play_uri);
		tn_client_local_play_request(session_play_uri, 0, 0, NULL, session_play_uri, NULL);
		break;
	case STEP_LISTEN:
		_session_print_track();
		session_listen_timer = ecore_timer_add(PLAY_SECONDS, _session_listen_done_cb, NULL);
		break;
	case STEP_PAUSE:
		_session_print_track();
		tqc_client_request_playback_pause();
		break;
	case STEP_DONE:
		break;
	}
}

static bool _session_create(void *)
{
	setvbuf(stdout, NULL, _IOLBF, 0);
	tqc_client_set_playback_event_callback(_session_event, NULL);
	tn_svc_client_list_response_callback_add(_session_list_reply, NULL);
	tqc_client_init();
	tn_svc_client_set_event_subscription(true);
	session_service_pid = _session_service_pid();
	session_service_watch = ecore_timer_add(SERVICE_WATCH_SEC, _session_service_watch_cb, NULL);
	_session_next(STEP_LOGIN);
	return true;
}

static void _session_terminate(void *)
{
	/* A request to a service that is gone would start a new one. */
	if (!session_service_gone)
		tn_svc_client_set_event_subscription(false);
	tqc_client_deinit();
	g_free(session_play_uri);
	session_play_uri = NULL;
}

static void _session_app_control(app_control_h, void *)
{
}

/* The --launch form: one request, then gone. */
static int _session_launch(int argc, char **argv)
{
	const char *self = getenv("TN_APP_ID");
	if (tnhost_app_attach(self && *self ? self : "com.tunelox.w-tunelox.demo-session") != 0) {
		fprintf(stderr, "launch: this program is not registered\n");
		return 1;
	}
	app_control_h a = NULL;
	int ret = app_control_create(&a);
	if (ret == APP_CONTROL_ERROR_NONE)
		ret = app_control_set_app_id(a, argv[0]);
	for (int i = 1; ret == APP_CONTROL_ERROR_NONE && i < argc; i++) {
		const char *eq = strchr(argv[i], '=');
		if (!eq || eq == argv[i]) {
			fprintf(stderr, "launch: \"%s\" is no KEY=VALUE extra\n", argv[i]);
			app_control_destroy(a);
			tnhost_app_detach();
			return 2;
		}
		gchar *key = g_strndup(argv[i], eq - argv[i]);
		ret = app_control_add_extra_data(a, key, eq + 1);
		g_free(key);
	}
	if (ret == APP_CONTROL_ERROR_NONE)
		ret = app_control_send_launch_request(a, NULL, NULL);
	if (ret != APP_CONTROL_ERROR_NONE)
		fprintf(stderr, "launch of %s failed [%d]\n", argv[0], ret);
	if (a)
		app_control_destroy(a);
	tnhost_app_detach();
	return ret == APP_CONTROL_ERROR_NONE ? 0 : 1;
}

int main(int argc, char **argv)
{
	if (argc >= 3 && strcmp(argv[1], "--launch") == 0)
		return _session_launch(argc - 2, argv + 2);
	if (argc < 3) {
		fprintf(stderr, "usage: %s USER PASSWORD | --launch APP [KEY=VALUE...]\n", argv[0]);
		return 2;
	}
	session_user = argv[1];
	session_password = argv[2];
	service_app_lifecycle_callback_s cb = {_session_create, _session_terminate, _session_app_control};
	char *args[] = {argv[0], NULL};
	service_app_main(1, args, &cb, NULL);
	return session_result;
}
