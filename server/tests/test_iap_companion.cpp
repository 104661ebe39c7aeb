/* The companion stack end to end: the request manager, the controller,
 * the WAMP session, the RFCOMM link over the host layer's Bluetooth, the
 * simulated phone, and the client library in this process as the client.
 * Built with the standalone-only switch off; with it on, only the
 * standalone-only cases at the bottom are built. */
#include <tn-iap-controller.h>
#include <tn-provision.h>
#include <tn-request-manager.h>
#include <tn-request-mgr-playback.h>
#include <tn-subscribe-manager.h>
#include <tncs-connection-manager.h>
#include <tncs-manager.h>
#include <tncs-message-manager.h>
#include <tncs-util.h>
#include <tns-state-manager.h>

#include <app_preference.h>
#include <tnhost.h>
#include <tn-library-path-helper.h>
#include <tqc-login-blob.h>
#include <tqc-client-event.h>
#include <tqc-client-request.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-client.h>
#include <tqc-common-utils.h>

#include <glib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iap_phone_peer.h"
#include "provision_test_support.h"
#include "test_root.h"

using iaptest::PhonePeer;
using iaptest::Record;

/* What the client library in this process received. */
struct ListReply {
	int type, start, count;
	std::string uri, path;
};
static std::vector<ListReply> list_replies;
static std::vector<std::pair<int, int>> events;
static std::vector<std::string> event_texts;

static void _on_list(int type, const char *uri, const char *path, int start, int count, void *)
{
	list_replies.push_back({type, start, count, uri ? uri : "(null)", path ? path : "(null)"});
}

static void _on_event(int event, void *payload, void *)
{
	if (event == TQC_EVENT_IMAGE_RECEIVED || event == TQC_EVENT_THUMBNAIL_FAILED) {
		events.push_back({event, 0});
		event_texts.push_back(payload ? (const char *)payload : "(null)");
		return;
	}
	if (event == TQC_EVENT_ALERT || event == TQC_EVENT_ERROR) {
		const tqc_event_error_s *e = (const tqc_event_error_s *)payload;
		events.push_back({event, e ? e->value : -1});
		event_texts.push_back(e && e->error_string ? e->error_string : "");
		return;
	}
	events.push_back({event, TQC_EVENT_VALUE(payload)});
	event_texts.push_back("");
}

namespace {

const char *kClientId = "5e0d7a3b9f2c46e8a1d4c7b03f6e9a25";
/* Three pieces: two full blocks and a short one. */
const char *kSecretPieces[] = {"0123456789abcdef", "ghijklmnopqrstuv", "wxyz"};
[[maybe_unused]] const char *kSecret = "0123456789abcdefghijklmnopqrstuvwxyz";

/* The provisioning the run scripts write: the secret as enciphered blocks. */
void write_provisioning(const tntest::TestRoot &root)
{
	std::string dir = root.file("pkg/com.tunelox.w-tunelox/provision");
	tnhost_mkdirs(dir.c_str(), 0700);
	std::string ini = std::string("[credentials]\nclient_id=") + kClientId + "\n";
	for (int i = 0; i < 3; i++) {
		unsigned char key[16];
		char hex[33];
		for (int k = 0; k < 16; k++) {
			key[k] = (unsigned char)(17 * i + 3 * k + 1);
			snprintf(hex + 2 * k, 3, "%02x", key[k]);
		}
		ini += "client_secret_block_" + std::to_string(i + 1) + "=" + provtest::encipher_block(kSecretPieces[i], key) + "\n";
		ini += "client_secret_key_" + std::to_string(i + 1) + "=" + hex + "\n";
	}
	std::string path = dir + "/service.ini";
	tnhost_write_file_atomic(path.c_str(), ini.data(), ini.size(), 0600);
}

void write_bluetooth(const char *phone)
{
	tnhost_state_set("bt", NULL, "adapter", "on");
	tnhost_state_set("bt", NULL, "address", "D0:00:00:00:00:01");
	std::string g = std::string("device ") + phone;
	tnhost_state_set("bt", g.c_str(), "name", "Phone");
	tnhost_state_set("bt", g.c_str(), "class", "phone");
	tnhost_state_set("bt", g.c_str(), "uuids", "7fbe865e-518b-462a-b31b-90acf6a472fc");
	tnhost_state_set("bt", g.c_str(), "bonded", "true");
	tnhost_state_set("bt", g.c_str(), "connected", "true");
}

int pref_int(const char *key, int fallback = -1)
{
	int v = fallback;
	preference_get_int(key, &v);
	return v;
}

[[maybe_unused]] std::string pref_str(const char *key)
{
	char *v = NULL;
	if (preference_get_string(key, &v) != PREFERENCE_ERROR_NONE)
		return "(none)";
	std::string s = v ? v : "";
	free(v);
	return s;
}

[[maybe_unused]] int service_state()
{
	return pref_int(TQC_PREF_SERVICE_STATE);
}

/* How often text stands in the log. */
[[maybe_unused]] size_t log_count(const tntest::TestRoot &root, const std::string &text)
{
	std::string log = root.log();
	size_t n = 0;
	for (size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
		n++;
	return n;
}

[[maybe_unused]] bool has_event(int id, int value)
{
	for (const auto &e : events)
		if (e.first == id && e.second == value)
			return true;
	return false;
}

/* The service's modules in this process (the request manager, the message
 * port server, the companion controller) and the client library as their
 * client. */
class Companion : public ::testing::Test {
protected:
	void SetUp() override
	{
		list_replies.clear();
		events.clear();
		event_texts.clear();
		tqc_common_set_available_status(0);
		write_provisioning(root_);
		write_bluetooth(PhonePeer::kAddress);
		tnhost_state_set("system", NULL, "settings/device_name", "Kitchen Watch");
		tnhost_state_set("system", NULL, "http://tizen.org/system/model_name", "TW-R999");
		preference_set_int(TQC_PREF_MODE, mode_);
		tns_state_mgr_init();
		tncs_msg_mgr_init();
	}

	/* subscribed: the client asks for events before the link comes up;
	 * with_manager false leaves the request manager and the link off. */
	void start(const std::string &script, bool with_phone = true, bool with_client = false, bool subscribed = false,
		   bool with_manager = true)
	{
		if (with_client) {
			tn_svc_client_list_response_callback_add(_on_list, NULL);
			tqc_client_set_playback_event_callback(_on_event, NULL);
			tqc_client_init();
			client_ = true;
			tntest::run_until([] { return tncs_msg_mgr_get_client_count() > 0 || false; }, 300);
			if (subscribed) {
				tn_svc_client_set_event_subscription(true);
				ASSERT_TRUE(tntest::run_until([] { return tncs_msg_mgr_get_client_count() > 0; }));
			}
		}
		if (with_phone)
			phone_.reset(new PhonePeer(root_, script));
		if (!with_manager)
			return;
		/* In the service's start-up order: the request manager starts the
		 * engine thread through the engine manager. */
		tncs_mgr_init();
		tn_iap_controller_init();
		tn_request_mgr_init();
	}

	void TearDown() override
	{
		tncs_mgr_deinit();
		tn_request_mgr_deinit();
		tn_iap_controller_deinit();
		if (client_) {
			tqc_client_deinit();
			tn_svc_client_list_response_callback_add(NULL, NULL);
			tqc_client_set_playback_event_callback(NULL, NULL);
		}
		tncs_msg_mgr_deinit();
		tns_state_mgr_deinit();
		tncs_util_deinit();
		phone_.reset();
	}

	bool wait_welcomed(int ms = 5000)
	{
		return tntest::run_until([] { return iap_is_welcomed(); }, ms);
	}

	/* The CALLs of that procedure the phone received. */
	std::vector<Record> calls(const std::string &procedure) const
	{
		std::vector<Record> out;
		for (const Record &r : phone_->find("call"))
			if (r.msg.find("\"" + procedure + "\"") != std::string::npos)
				out.push_back(r);
		return out;
	}

	int mode_ = TN_CLIENT_MODE_COMPANION;
	bool client_ = false;
	tntest::TestRoot root_{"com.tunelox.w-tunelox.server"};
	std::unique_ptr<PhonePeer> phone_;
};

/* The engine's list cache with a page in it; its folder. */
[[maybe_unused]] std::string make_list_cache()
{
	char *dir = tn_lib_path_get_xeng_list_cache();
	std::string cache = dir ? dir : "";
	free(dir);
	std::string sub = cache + "/list/tunelox%3Aplaylist%3Ap1";
	tnhost_mkdirs(sub.c_str(), 0755);
	std::string page = sub + "/page_000";
	tnhost_write_file_atomic(page.c_str(), "{}", 2, 0644);
	return cache;
}

/* The request id of a message the phone received, and the message with
 * that id replaced by ID. */
[[maybe_unused]] std::pair<long, std::string> split_id(const std::string &msg)
{
	size_t a = msg.find(',');
	size_t b = msg.find(',', a + 1);
	return {std::stol(msg.substr(a + 1, b - a - 1)), msg.substr(0, a + 1) + "ID" + msg.substr(b)};
}

} // namespace

#if !TN_TEST_ONLY_STANDALONE

/* HELLO as the phone's router reads it, the challenge answered with the
 * HMAC of the provisioned secret, WELCOME making the link available; then
 * a message for the request manager, a second CHALLENGE and GOODBYE. */
TEST_F(Companion, HandshakeWithThePhone)
{
	start(R"({"secret": "0123456789abcdefghijklmnopqrstuvwxyz", "challenge": "nonce-123",
		  "welcome": [2, 77, {"app_version": "8.5.0.1", "date_time": "x"}]})");
	ASSERT_TRUE(wait_welcomed());

	std::vector<Record> hello = phone_->frames("[1,");
	ASSERT_EQ(1u, hello.size());
	EXPECT_EQ(std::string(R"([1,"tunelox",{"roles":{"subscriber":{},"caller":{}},"info":{"protocol_version":1,)"
			      R"("id":")") + kClientId +
			  R"(","name":"Kitchen Watch","model":"TW-R999","category":"wearable","image_type":"jpeg",)"
			  R"("default_image_height":216,"default_image_width":216,"default_thumbnail_image_height":216,)"
			  R"("default_thumbnail_image_width":216},"authmethods":["wampcra"],"authid":")" +
			  kClientId + R"("}])",
		  hello[0].msg);

	gchar *hmac = g_compute_hmac_for_string(G_CHECKSUM_SHA256, (const guchar *)kSecret, strlen(kSecret),
						 "nonce-123", -1);
	std::vector<Record> auth = phone_->frames("[5,");
	ASSERT_EQ(1u, auth.size());
	EXPECT_EQ(std::string("[5,\"") + hmac + "\",{}]", auth[0].msg);
	g_free(hmac);
	ASSERT_EQ(1u, phone_->find("auth").size());
	EXPECT_TRUE(phone_->find("auth")[0].ok);

	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, service_state());
	/* The WELCOME's app version is published for the client library. */
	EXPECT_EQ("8.5.0.1", pref_str(TQC_PREF_MOBILE_VERSION));
	EXPECT_TRUE(root_.log_has("tn_request_mgr_connection_state_changed connected[1]"));
	/* The secret never reaches the log. */
	EXPECT_FALSE(root_.log_has(kSecret));
	EXPECT_FALSE(root_.log_has("ghijklmnopqrstuv"));

	/* Connecting again while welcomed only re-reports; no second HELLO. */
	tn_iap_controller_connect();
	tntest::run_for(100);
	EXPECT_EQ(1u, phone_->frames("[1,").size());
	EXPECT_EQ(2, iap_send_json_data("not json"));

	ASSERT_TRUE(phone_->command(R"({"send": [36, 5, 9, {}, [], {"playback_speed": 1}]})"));
	EXPECT_TRUE(root_.wait_log("EVENT(code:36), subscription_id : 5"));

	ASSERT_TRUE(phone_->command(R"({"send": [4, "wampcra", {"challenge": "again"}]})"));
	ASSERT_TRUE(phone_->wait([&] { return phone_->frames("[5,").size() == 2; }));

	ASSERT_TRUE(phone_->command(R"({"send": [6, {}, "wamp.close.normal"]})"));
	ASSERT_TRUE(tntest::run_until([] { return !iap_is_welcomed(); }));
	EXPECT_TRUE(root_.wait_log("tn_request_mgr_connection_state_changed connected[0]"));
	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, service_state());
}

/* Between the AUTHENTICATE and the WELCOME the session is still being set
 * up: connecting again (the request manager does so whenever it wakes with
 * the link not available) greets the phone no second time. */
TEST_F(Companion, NoSecondHelloWhileTheWelcomeIsPending)
{
	start(R"({"secret": "0123456789abcdefghijklmnopqrstuvwxyz", "challenge": "nonce-9", "welcome": null})");
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("auth").size() == 1; }));
	for (int i = 0; i < 3; i++)
		tn_iap_controller_connect();
	tntest::run_for(200);
	EXPECT_EQ(1u, phone_->frames("[1,").size());
	EXPECT_FALSE(iap_is_welcomed());
}

/* After a GOODBYE the published state stays AVAILABLE, but no request
 * goes to the phone until a new session is welcomed: the worker greets the
 * phone again instead. */
TEST_F(Companion, NoCallAfterGoodbyeUntilANewSession)
{
	start(R"({"secret": "0123456789abcdefghijklmnopqrstuvwxyz", "challenge": "nonce-1",
		  "procedures": {"com.tunelox.get_children_of_item": {"result": {"offset": 0, "limit": 20, "total": 0,
										  "items": []}}}})",
	      true, true);
	ASSERT_TRUE(wait_welcomed());
	ASSERT_TRUE(phone_->command(R"({"welcome": null})"));
	ASSERT_TRUE(phone_->command(R"({"send": [6, {}, "wamp.close.normal"]})"));
	ASSERT_TRUE(tntest::run_until([] { return !iap_is_welcomed(); }));
	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, service_state());

	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_MY_PLAYLISTS, NULL, 0, 20));
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("auth").size() == 2; }));
	tntest::run_for(1000);
	EXPECT_TRUE(calls("com.tunelox.get_children_of_item").empty());
	EXPECT_TRUE(list_replies.empty());
	EXPECT_EQ(2u, phone_->frames("[1,").size());

	/* The new session's WELCOME lets the request out. */
	ASSERT_TRUE(phone_->command(R"({"send": [2, 78, {"app_version": "8.5.0.1", "date_time": "y"}]})"));
	ASSERT_TRUE(wait_welcomed());
	ASSERT_TRUE(tntest::run_until([] { return !list_replies.empty(); }));
	EXPECT_EQ(1u, calls("com.tunelox.get_children_of_item").size());
}

/* A status alert from the phone (code 3) stays published through the next
 * client request: the session is still up, so the request goes out without
 * connecting again, asking for the capabilities or subscribing anew; the
 * phone's own all-clear ends it. */
TEST_F(Companion, StatusAlertOutlivesTheNextRequest)
{
	start(R"({"procedures": {"com.tunelox.get_playback_speed": {"result": {"playback_speed": 0}},
		  "com.tunelox.get_capabilities": {"result": {"can_play_on_demand": true}},
		  "com.tunelox.get_children_of_item": {"result": {"offset": 0, "limit": 20, "total": 0, "items": []}}}})",
	      true, true, true);
	ASSERT_TRUE(wait_welcomed());
	ASSERT_TRUE(root_.wait_log("subscribe init progress done"));
	ASSERT_TRUE(root_.wait_log("premium user? = 1"));
	tntest::run_for(300);
	size_t subscribes = phone_->find("subscribe").size();
	size_t capabilities = calls("com.tunelox.get_capabilities").size();
	size_t link_ups = log_count(root_, "tn_request_mgr_connection_state_changed connected[1]");

	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.status", "payload": {"code": 3, "long_text": "Update the app",)"
				    R"( "short_text": "Update"}})"));
	ASSERT_TRUE(tntest::run_until([] { return service_state() == TN_SVC_STATE_IAP_INVALID_STATUS; }));
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_MY_PLAYLISTS, NULL, 0, 20));
	ASSERT_TRUE(tntest::run_until([] { return !list_replies.empty(); }));
	tntest::run_for(500);
	EXPECT_EQ(TN_SVC_STATE_IAP_INVALID_STATUS, service_state());
	EXPECT_EQ("Update the app", pref_str(TQC_PREF_IAP_STATUS_MESSAGE_LONG));
	EXPECT_EQ(link_ups, log_count(root_, "tn_request_mgr_connection_state_changed connected[1]"));
	EXPECT_EQ(capabilities, calls("com.tunelox.get_capabilities").size());
	EXPECT_EQ(subscribes, phone_->find("subscribe").size());
	EXPECT_EQ(1u, phone_->frames("[1,").size());

	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.status", "payload": {"code": 0}, "publication": 2})"));
	ASSERT_TRUE(tntest::run_until([] { return service_state() == TN_SVC_STATE_AVAILABLE; }));
	EXPECT_EQ("", pref_str(TQC_PREF_IAP_STATUS_MESSAGE_LONG));
}

/* A message whose code does not stand in its second byte counts as an
 * ERROR and goes to the request manager, which reads the message itself:
 * an ERROR answer written with a long integer form still ends its request;
 * a WELCOME written so is no WELCOME. */
TEST_F(Companion, UnreadableCodeGoesToTheRequestManager)
{
	start(R"({"procedures": {}})", true, true);
	ASSERT_TRUE(wait_welcomed());
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_MY_ALBUMS, NULL, 0, 20));
	ASSERT_TRUE(phone_->wait([&] { return calls("com.tunelox.get_children_of_item").size() == 1; }));
	long id = split_id(calls("com.tunelox.get_children_of_item")[0].msg).first;

	/* [8, 48, id, {}, "wamp.error.runtime_error"], the 8 as uint 8 (cc 08). */
	char hex[128];
	snprintf(hex, sizeof(hex), "95cc0830ce%08lx80b8%s", id, "77616d702e6572726f722e72756e74696d655f6572726f72");
	ASSERT_TRUE(phone_->command(std::string("{\"send_msgpack_hex\": \"") + hex + "\"}"));
	EXPECT_TRUE(root_.wait_log("message code [204] cannot be read: handled as ERROR"));
	EXPECT_TRUE(root_.wait_log("ERROR: request_type:48, request_id:" + std::to_string(id) +
				   ", (wamp.error.runtime_error)"));

	/* [2, 1, {}] with the 2 as uint 8. */
	ASSERT_TRUE(phone_->command(R"({"send_msgpack_hex": "93cc020180"})"));
	EXPECT_TRUE(root_.wait_log("received message type is not surport 2"));
	EXPECT_EQ(1u, log_count(root_, "welcome done"));
	EXPECT_TRUE(iap_is_welcomed());
	tntest::run_for(200);
	EXPECT_TRUE(list_replies.empty());
}

/* The phone's volume reaches the published percent as the phone sent it
 * (0.57 is 57, not 56), and 0.999 stays below 100. */
TEST_F(Companion, RemoteVolumeKeepsWhatThePhoneSent)
{
	/* An app version that sets the volume. */
	start(R"({"procedures": {"com.tunelox.get_playback_speed": {"result": {"playback_speed": 0}}},
		  "welcome": [2, 1, {"app_version": "8.6.0.1", "date_time": "x"}]})",
	      true, true, true);
	ASSERT_TRUE(wait_welcomed());
	ASSERT_TRUE(tqc_client_is_remote_volume_available());
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("subscribe").size() == 11; }));
	ASSERT_TRUE(root_.wait_log("subscribe init progress done"));
	struct {
		const char *sent;
		int percent;
	} cases[] = {{"0.57", 57}, {"0.999", 99}, {"0.5", 50}, {"1.0", 100}, {"0.29", 29}, {"0.0", 0}};
	int publication = 1;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.sent);
		events.clear();
		ASSERT_TRUE(phone_->command(std::string(R"({"publish": "com.tunelox.volume.volume_state", "payload": {"volume": )") +
					    c.sent + "}, \"publication\": " + std::to_string(publication++) + "}"));
		ASSERT_TRUE(tntest::run_until([&] { return has_event(TQC_EVENT_REMOTE_VOLUME_CHANGED, c.percent); }));
		EXPECT_EQ(c.percent, pref_int(TQC_PREF_REMOTE_VOLUME));
	}
}

/* The media-controller subscribers keep the phone's player_state topic:
 * the platform's own applications are never listed, one record per
 * application, a burst of changes checked once a second later; with the
 * simple set in force the last subscriber's leaving unsubscribes the topic
 * and a new one subscribes it again. */
TEST_F(Companion, SubscriberListKeepsPlayerState)
{
	start(R"({"procedures": {"com.tunelox.get_playback_speed": {"result": {"playback_speed": 0}}}})", true, true,
	      true);
	ASSERT_TRUE(wait_welcomed());
	size_t full = tqc_client_is_remote_volume_available() ? 11 : 10;
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("subscribe").size() == full; }));
	ASSERT_TRUE(root_.wait_log("subscribe init progress done"));
	struct SubscriberList {
		SubscriberList() { tn_subscribe_mgr_init(); }
		~SubscriberList() { tn_subscribe_mgr_deinit(); }
	} subscribers;
	/* The check's first line, not the lines that name it as their function. */
	auto checks = [&] { return log_count(root_, "_tn_subscribe_mgr_timer\033[0;m"); };
	auto player_state_subscribes = [&] {
		std::vector<Record> out;
		for (const Record &r : phone_->find("subscribe"))
			if (r.line.find("\"com.tunelox.player_state\"") != std::string::npos)
				out.push_back(r);
		return out;
	};

	for (const char *id : {"com.norvale.windicator", "com.norvale.w-home", "com.norvale.watchface"}) {
		EXPECT_EQ(0, tn_subscribe_mgr_add(id));
		EXPECT_EQ(0, tn_subscribe_mgr_remove(id));
	}
	EXPECT_TRUE(root_.log_has("No need to subscribe for indicator and home"));
	EXPECT_TRUE(root_.log_has("No need to unsubscribe for indicator and home"));
	EXPECT_EQ(0, tn_subscribe_mgr_get_count());
	tntest::run_for(1300);
	EXPECT_EQ(0u, checks());

	ASSERT_EQ(0, tn_subscribe_mgr_add("com.example.face"));
	ASSERT_EQ(0, tn_subscribe_mgr_add("com.example.tile"));
	ASSERT_EQ(0, tn_subscribe_mgr_add("com.example.face"));
	ASSERT_EQ(0, tn_subscribe_mgr_remove("com.example.tile"));
	EXPECT_EQ(1, tn_subscribe_mgr_get_count());
	ASSERT_TRUE(tntest::run_until([&] { return checks() == 1; }, 3000));
	tntest::run_for(1300);
	EXPECT_EQ(1u, checks());
	EXPECT_EQ(1u, log_count(root_, "client[com.example.face]"));
	EXPECT_FALSE(root_.log_has("client[com.example.tile]"));

	/* The full set in force: an empty list keeps player_state. */
	ASSERT_EQ(0, tn_subscribe_mgr_remove("com.example.face"));
	ASSERT_TRUE(tntest::run_until([&] { return checks() == 2; }, 3000));
	tntest::run_for(300);
	EXPECT_TRUE(phone_->find("unsubscribe").empty());
	EXPECT_TRUE(tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_PLAYER_STATE));

	/* The simple set keeps it while a subscriber remains... */
	ASSERT_EQ(0, tn_subscribe_mgr_add("com.example.face"));
	tn_svc_client_set_event_subscription(false);
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("unsubscribe").size() == full - 3; }, 4000));
	tntest::run_for(1300);
	EXPECT_EQ(full - 3, phone_->find("unsubscribe").size());
	EXPECT_EQ(1, tn_request_mgr_get_last_subscription_mode());
	ASSERT_TRUE(tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_PLAYER_STATE));

	/* ...and drops it when the last one leaves. */
	std::vector<Record> subscribed = player_state_subscribes();
	ASSERT_EQ(1u, subscribed.size());
	std::string subscription = subscribed[0].line.substr(subscribed[0].line.find("\"subscription\":"));
	ASSERT_EQ(0, tn_subscribe_mgr_remove("com.example.face"));
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("unsubscribe").size() == full - 2; }, 3000));
	EXPECT_NE(std::string::npos, phone_->find("unsubscribe").back().line.find(subscription));
	ASSERT_TRUE(tntest::run_until([] { return !tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_PLAYER_STATE); }));

	ASSERT_EQ(0, tn_subscribe_mgr_add("com.example.face"));
	ASSERT_TRUE(phone_->wait([&] { return player_state_subscribes().size() == 2; }, 3000));
	ASSERT_TRUE(tntest::run_until([] { return tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_PLAYER_STATE) == 1; }));
}

/* A list request end to end: the client library's request, the exact CALL
 * at the phone, the phone's RESULT written as the page file, and the list
 * reply at the client naming it. The capabilities call at link-up sets the
 * user's tier. */
TEST_F(Companion, LibraryListRequest)
{
	start(R"({"procedures": {
		"com.tunelox.get_capabilities": {"result": {"can_play_on_demand": true}},
		"com.tunelox.get_children_of_item": {"result": {"offset": 0, "limit": 20, "total": 2, "items": [
			{"id": "p1", "uri": "content://x/tunelox%3Aplaylist%3Aabc/more", "title": "Mix", "subtitle": "By me",
			 "image_id": "img1", "playable": true, "has_children": true},
			{"id": "p2", "title": "Bare"}]}}}})",
	      true, true);
	ASSERT_TRUE(wait_welcomed());
	/* The link's connect wrote 0 first: wait for the answer itself. */
	ASSERT_TRUE(root_.wait_log("premium user? = 1"));
	EXPECT_EQ(0, pref_int(TQC_PREF_IS_FREE_USER));
	/* Asked at link-up and again when the state became AVAILABLE. */
	ASSERT_FALSE(calls("com.tunelox.get_capabilities").empty());
	EXPECT_EQ("[48,ID,{},\"com.tunelox.get_capabilities\",[],\"\"]",
		  split_id(calls("com.tunelox.get_capabilities")[0].msg).second);

	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_MY_PLAYLISTS, NULL, 0, 20));
	ASSERT_TRUE(tntest::run_until([] { return !list_replies.empty(); }));
	std::vector<Record> call = calls("com.tunelox.get_children_of_item");
	ASSERT_EQ(1u, call.size());
	auto id = split_id(call[0].msg);
	EXPECT_EQ(0x10000, id.first & 0xFF0000);
	EXPECT_EQ("[48,ID,{},\"com.tunelox.get_children_of_item\",[],{\"parent_id\":"
		  "\"content://com.tunelox.mobile.android.media/browse/collection/playlists\",\"limit\":20}]",
		  id.second);

	char *page = tn_lib_path_get_my_playlists(0, 20);
	ASSERT_NE(nullptr, page);
	EXPECT_EQ(root_.file("pkg/com.tunelox.w-tunelox/cache/iap/playlists/playlists000"), std::string(page));
	EXPECT_EQ(R"({"protocol":"iap","offset":0,"limit":20,"total":2,"items":[)"
		  R"({"index":0,"id":"p1","title":"Mix","subtitle":"By me","image_id":"img1","playable":true,)"
		  R"("has_children":true,"href":"content://x/tunelox%3Aplaylist%3Aabc/more","uri":"tunelox:playlist:abc",)"
		  R"("type":"playlist"},)"
		  R"({"index":1,"id":"p2","title":"Bare","subtitle":null,"image_id":null,"playable":false,)"
		  R"("has_children":false}]})",
		  iaptest::normalise(tntest::read_file(page)));

	ASSERT_EQ(1u, list_replies.size());
	EXPECT_EQ(TQC_LIST_TYPE_MY_PLAYLISTS, list_replies[0].type);
	EXPECT_EQ("(null)", list_replies[0].uri);
	EXPECT_EQ(std::string(page), list_replies[0].path);
	EXPECT_EQ(0, list_replies[0].start);
	EXPECT_EQ(20, list_replies[0].count);
	free(page);

	/* genres and moods: the browse root from its third entry, the raised
	 * start echoed. */
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_URI, "browse/genres_and_mooods", 0, 20));
	ASSERT_TRUE(tntest::run_until([] { return list_replies.size() == 2; }));
	call = calls("com.tunelox.get_children_of_item");
	ASSERT_EQ(2u, call.size());
	EXPECT_EQ("[48,ID,{},\"com.tunelox.get_children_of_item\",[],{\"parent_id\":"
		  "\"content://com.tunelox.mobile.android.media/browse/browse\",\"offset\":2,\"limit\":20}]",
		  split_id(call[1].msg).second);
	EXPECT_EQ(2, list_replies[1].start);

	/* The tier follows can_play_on_demand: false or absent is the free
	 * tier. */
	const char *tiers[] = {R"({"can_play_on_demand": false})", "{}"};
	for (const char *tier : tiers) {
		SCOPED_TRACE(tier);
		preference_set_int(TQC_PREF_IS_FREE_USER, 0);
		ASSERT_TRUE(phone_->command(std::string(R"({"procedures": {"com.tunelox.get_capabilities": {"result": )") +
					    tier + "}}}"));
		ASSERT_EQ(0, tn_request_mgr_get_capabilites());
		ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_FREE_USER) == 1; }));
	}
}

/* Playback requests become CALLs whose arguments have the phone's types:
 * the volume a float64, repeat values swapped, no arguments for the speed. */
TEST_F(Companion, PlaybackRequestsAsCalls)
{
	start(R"({"procedures": {}})", true, true);
	ASSERT_TRUE(wait_welcomed());
	struct {
		std::function<int()> request;
		const char *procedure, *json, *msgpack_tail;
	} cases[] = {
		{[] { return tqc_client_request_playback_set_remote_volume(57); }, "com.tunelox.volume.set_volume",
		 /* the double 0.57, as json-glib writes it back */
		 "[48,ID,{},\"com.tunelox.volume.set_volume\",[],{\"volume\":0.56999999999999995}]",
		 /* [], {"volume": float64 0.57} */ "9081a6766f6c756d65cb3fe23d70a3d70a3d"},
		{[] { return tqc_client_request_playback_repeat(1); }, "com.tunelox.set_repeat",
		 "[48,ID,{},\"com.tunelox.set_repeat\",[],{\"repeat\":2}]", "9081a672657065617402"},
		{[] { return tqc_client_request_playback_repeat(2); }, "com.tunelox.set_repeat",
		 "[48,ID,{},\"com.tunelox.set_repeat\",[],{\"repeat\":1}]", "9081a672657065617401"},
		{[] { return tqc_client_request_playback_play(NULL, false); }, "com.tunelox.set_playback_speed",
		 "[48,ID,{},\"com.tunelox.set_playback_speed\",[],{\"playback_speed\":1}]", "9081ae706c61796261636b5f737065656401"},
		/* a seek has no arguments */
		{[] { return tqc_client_request_playback_seek(5000); }, "com.tunelox.set_playback_speed",
		 "[48,ID,{},\"com.tunelox.set_playback_speed\"]",
		 "be636f6d2e74756e656c6f782e7365745f706c61796261636b5f7370656564"},
		{[] { return tqc_client_request_playback_get_play_speed(); }, "com.tunelox.get_playback_speed",
		 "[48,ID,{},\"com.tunelox.get_playback_speed\"]",
		 /* "com.tunelox.get_playback_speed" as the last element */
		 "be636f6d2e74756e656c6f782e6765745f706c61796261636b5f7370656564"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.json);
		size_t before = calls(c.procedure).size();
		ASSERT_EQ(0, c.request());
		ASSERT_TRUE(phone_->wait([&] { return calls(c.procedure).size() > before; }));
		Record last = calls(c.procedure).back();
		EXPECT_EQ(c.json, split_id(last.msg).second);
		/* The bytes on the link: an array of 6 (or 4) starting with CALL,
		 * ending with the arguments as given. */
		std::vector<Record> frames = phone_->frames(std::string("[48,") + std::to_string(split_id(last.msg).first) + ",");
		ASSERT_FALSE(frames.empty());
		const std::string &hex = frames.back().hex;
		EXPECT_EQ(0u, hex.find(strchr(c.json + 1, '[') ? "9630" : "9430")) << hex;
		EXPECT_EQ(hex.size() - strlen(c.msgpack_tail), hex.rfind(c.msgpack_tail)) << hex;
	}
}

/* With a subscribed client the full topic set is asked for at link-up;
 * the phone's EVENTs become published state and the client's events. */
TEST_F(Companion, TopicEventsPublishState)
{
	preference_set_int(TQC_PREF_REPEAT, 0);
	start(R"({"procedures": {"com.tunelox.get_playback_speed": {"result": {"playback_speed": 0}}},
		  "subscribe_error": ["com.tunelox.rating"]})",
	      true, true, true);
	ASSERT_TRUE(wait_welcomed());
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("subscribe").size() >= 9; }));
	std::vector<std::string> topics;
	for (const Record &r : phone_->find("subscribe"))
		topics.push_back(iaptest::normalise(r.line));
	EXPECT_NE(std::string::npos, topics[0].find("\"com.tunelox.playback_speed\""));
	EXPECT_NE(std::string::npos, topics[8].find("\"com.tunelox.status\""));
	/* A topic the phone refuses is forgotten, so a later subscription asks
	 * for it again. */
	ASSERT_TRUE(root_.wait_log("fail to subscribe [2]"));
	EXPECT_FALSE(tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_RATING));
	std::vector<Record> subscribe = phone_->frames("[32,");
	ASSERT_FALSE(subscribe.empty());
	EXPECT_EQ("[32,ID,{},\"com.tunelox.playback_speed\"]", split_id(subscribe[0].msg).second);
	EXPECT_EQ(0x40000, split_id(subscribe[0].msg).first & 0xFF0000);
	/* Let the subscriptions settle (SUBSCRIBED handled). */
	events.clear();
	ASSERT_TRUE(root_.wait_log("subscribe init progress done"));
	/* A second later the service asks for the speed; the phone's answer
	 * (0) is published before the phone's event, which it would undo. */
	ASSERT_TRUE(phone_->wait([&] { return !calls("com.tunelox.get_playback_speed").empty(); }));
	ASSERT_TRUE(tntest::run_until([] { return has_event(TQC_EVENT_PLAYING_STATUS_CHANGED, 0); }));
	EXPECT_EQ(0, pref_int(TQC_PREF_IS_PLAYING));

	events.clear();
	event_texts.clear();
	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.playback_speed", "payload": {"playback_speed": 1}})"));
	ASSERT_TRUE(tntest::run_until([] { return has_event(TQC_EVENT_PLAYING_STATUS_CHANGED, 0); }));
	EXPECT_EQ(1, pref_int(TQC_PREF_IS_PLAYING));

	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.repeat", "payload": {"repeat": 1}})"));
	ASSERT_TRUE(tntest::run_until([] { return has_event(TQC_EVENT_REPEAT_CHANGED, 0); }));
	EXPECT_EQ(2, pref_int(TQC_PREF_REPEAT));

	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.player_state", "payload": {)"
				    R"("track": {"name": "Song", "uri": "tunelox:track:1", "image_id": "im", "duration_ms": 1000, )"
				    R"("artist": {"name": "Band"}, "album": {"name": "LP"}}, )"
				    R"("playback_restrictions": {"can_skip_next": true, "can_skip_prev": false}, "playback_speed": 1.0}})"));
	ASSERT_TRUE(tntest::run_until([] { return has_event(TQC_EVENT_TRACK_CHANGED, 0); }));
	EXPECT_EQ("Song", pref_str(TQC_PREF_META_TRACK));
	EXPECT_EQ("Band", pref_str(TQC_PREF_META_ARTIST));
	EXPECT_EQ("track", pref_str(TQC_PREF_META_TYPE));
	EXPECT_EQ(1, pref_int(TQC_PREF_CAN_NEXT));
	EXPECT_EQ(0, pref_int(TQC_PREF_CAN_PRE));

	/* A state without a track name waits a second: replaced at once by a
	 * complete one, it is never published. */
	events.clear();
	event_texts.clear();
	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.player_state", "payload": {"track": {"name": ""}}})"));
	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.player_state", "payload": {)"
				    R"("track": {"name": "Next", "uri": "tunelox:track:2"}, "playback_speed": 1.0}})"));
	ASSERT_TRUE(tntest::run_until([] { return has_event(TQC_EVENT_TRACK_CHANGED, 0); }));
	tntest::run_for(1300);
	EXPECT_EQ("Next", pref_str(TQC_PREF_META_TRACK));
	size_t changes = 0;
	for (const auto &e : events)
		changes += e.first == TQC_EVENT_TRACK_CHANGED;
	EXPECT_EQ(1u, changes);
	/* Alone, it is published after that second. */
	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.player_state", "payload": {"track": {"name": ""}}})"));
	tntest::run_for(300);
	EXPECT_EQ("Next", pref_str(TQC_PREF_META_TRACK));
	ASSERT_TRUE(tntest::run_until([] { return pref_str(TQC_PREF_META_TRACK).empty(); }, 2000));

	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.alert", "payload": {"code": 7, "long_text": "Long", "short_text": "S"}})"));
	ASSERT_TRUE(tntest::run_until([] { return has_event(TQC_EVENT_ALERT, 7); }));
	for (size_t i = 0; i < events.size(); i++) {
		if (events[i].first == TQC_EVENT_ALERT) {
			EXPECT_EQ("Long", event_texts[i]);
		}
	}
	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.status", "payload": {"code": 3, "long_text": "L3", "short_text": "S3"}})"));
	ASSERT_TRUE(tntest::run_until([] { return service_state() == TN_SVC_STATE_IAP_INVALID_STATUS; }));
	EXPECT_EQ("L3", pref_str(TQC_PREF_IAP_STATUS_MESSAGE_LONG));

	/* An EVENT for a subscription nobody made: logged, dropped. */
	preference_set_int(TQC_PREF_IS_SAVED, 0);
	ASSERT_TRUE(phone_->command(R"({"send": [36, 999, 1, {}, [], {"saved": true}]})"));
	ASSERT_TRUE(root_.wait_log("* Critical * No subItem : [36,999,1,{},[],{\"saved\":true}]"));
	tntest::run_for(100);
	EXPECT_EQ(0, pref_int(TQC_PREF_IS_SAVED));
	EXPECT_TRUE(iap_is_welcomed());
	/* A bare playback-speed report is adopted by that subscription. */
	ASSERT_TRUE(phone_->command(R"({"send": [36, 998, 2, {}, [], {"playback_speed": 0}]})"));
	ASSERT_TRUE(root_.wait_log("No subItem : is_playback_speed"));
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 0; }));
}

/* Bad replies from the phone to list requests: nothing is written; a
 * RESULT still gets the list reply naming the page (which stays absent), an
 * ERROR finishes the request without a reply; the link stays up and
 * carries the next request. */
TEST_F(Companion, BadRepliesWriteNothing)
{
	start(R"({"procedures": {}})", true, true);
	ASSERT_TRUE(wait_welcomed());
	struct {
		const char *tail; /* the phone's answer after [code, id */
		int code;
		bool reply;
	} cases[] = {
		{"]", 50, true},                                                   /* no result element */
		{", {}, \"not an object\"]", 50, true},                            /* wrong type */
		{", {}, [1, 2]]", 50, true},                                       /* an array */
		{", {}, {\"total\": \"2\", \"items\": {\"a\": 1}}]", 50, true},     /* wrong member types */
		{", {}, \"wamp.error.runtime_error\"]", 8, false},                 /* an ERROR */
	};
	char *page = tn_lib_path_get_my_albums(0, 20);
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		const auto &c = cases[i];
		SCOPED_TRACE(c.tail);
		list_replies.clear();
		ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_MY_ALBUMS, NULL, 0, 20));
		ASSERT_TRUE(phone_->wait([&] { return calls("com.tunelox.get_children_of_item").size() == i + 1; }));
		long id = split_id(calls("com.tunelox.get_children_of_item")[i].msg).first;
		std::string answer = c.code == 8 ? "[8, 48, " + std::to_string(id) + c.tail
						 : "[50, " + std::to_string(id) + c.tail;
		ASSERT_TRUE(phone_->command("{\"send\": " + answer + "}"));
		if (c.reply) {
			ASSERT_TRUE(tntest::run_until([] { return !list_replies.empty(); }));
			EXPECT_EQ(std::string(page), list_replies[0].path);
		} else {
			ASSERT_TRUE(root_.wait_log("ERROR: request_type:48, request_id:" + std::to_string(id)));
			tntest::run_for(200);
			EXPECT_TRUE(list_replies.empty());
		}
		EXPECT_NE(0, access(page, F_OK));
		EXPECT_TRUE(iap_is_welcomed());
	}
	free(page);
	EXPECT_TRUE(phone_->find("disconnected").empty());
	ASSERT_EQ(0, tqc_client_request_playback_pause());
	ASSERT_TRUE(phone_->wait([&] { return calls("com.tunelox.set_playback_speed").size() == 1; }));
}

/* The root list: an empty answer is asked for again (up to three times in a
 * row) without a reply; a page with items is saved and broadcast; after
 * four empty answers the cached root stays and is broadcast. */
TEST_F(Companion, EmptyRootListAskedAgain)
{
	const char *empty = R"({"result": {"offset": 0, "limit": 10, "total": 0, "items": []}})";
	std::string root_items = std::string(R"({"procedures": {"com.tunelox.get_recommended_root_items": [)") + empty + ", " +
				 R"({"result": {"offset": 0, "limit": 10, "total": 1, "items": [{"id": "r1", "title": "Home"}]}}]}})";
	start(root_items, true, true);
	ASSERT_TRUE(wait_welcomed());
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_ROOT, NULL, 0, 10));
	ASSERT_TRUE(tntest::run_until([] { return !list_replies.empty(); }));
	std::vector<Record> root_calls = calls("com.tunelox.get_recommended_root_items");
	ASSERT_EQ(2u, root_calls.size());
	EXPECT_EQ("[48,ID,{},\"com.tunelox.get_recommended_root_items\",[],{\"type\":\"wearables\"}]",
		  split_id(root_calls[0].msg).second);
	EXPECT_TRUE(root_.log_has("root total is 0 : 0"));
	char *page = tn_lib_path_get_root_list(0, 10);
	ASSERT_NE(nullptr, page);
	EXPECT_EQ(std::string(page), list_replies[0].path);
	std::string saved = tntest::read_file(page);
	EXPECT_NE(std::string::npos, saved.find("\"Home\""));

	ASSERT_TRUE(phone_->command(std::string(R"({"procedures": {"com.tunelox.get_recommended_root_items": )") + empty + "}}"));
	list_replies.clear();
	ASSERT_EQ(0, tn_svc_client_get_list(TQC_LIST_TYPE_ROOT, NULL, 0, 10));
	ASSERT_TRUE(tntest::run_until([] { return !list_replies.empty(); }));
	EXPECT_EQ(2u + 4u, calls("com.tunelox.get_recommended_root_items").size());
	EXPECT_TRUE(root_.log_has("root total is 0 : 2"));
	EXPECT_TRUE(root_.log_has("total is 0 for 3 times. but, root menu is in cache"));
	tntest::run_for(100);
	ASSERT_EQ(1u, list_replies.size());
	EXPECT_EQ(std::string(page), list_replies[0].path);
	EXPECT_EQ(saved, tntest::read_file(page));
	free(page);
}

/* Images from the phone: the album art stored under its id and published,
 * the folder trimmed to 5 MiB oldest first; a thumbnail written where the
 * client asked (event 1010) or refused by the phone (event 1011, no file);
 * a save path outside the package is never asked for. */
TEST_F(Companion, PhoneImagesAndThumbnails)
{
	start(R"({"images": {"art7": {"size": 200000, "seed": 3}, "th1": {"size": 3000, "seed": 9}}})", true, true);
	ASSERT_TRUE(wait_welcomed());
	char *dir = NULL;
	ASSERT_EQ(0, tqc_common_get_albumart_dir(&dir));
	std::string art_dir = dir;
	free(dir);
	tnhost_mkdirs(art_dir.c_str(), 0755);
	/* Six old images of 1 MiB, old0 the least recently used. */
	std::string mib(1048576, 'x');
	time_t now = time(NULL);
	for (int i = 0; i < 6; i++) {
		std::string path = art_dir + "/old" + std::to_string(i);
		tnhost_write_file_atomic(path.c_str(), mib.data(), mib.size(), 0644);
		struct timeval tv[2] = {{now - 1000 + i * 10, 0}, {now - 1000 + i * 10, 0}};
		ASSERT_EQ(0, utimes(path.c_str(), tv));
	}
	preference_set_string(TQC_PREF_META_ALBUMART_UID, "art7");

	/* No id: the current track's album art. */
	ASSERT_EQ(0, tqc_client_request_playback_get_image(NULL));
	std::string art = art_dir + "/art7";
	ASSERT_TRUE(tntest::run_until([&] { return root_.log_has("cache size is over"); }));
	EXPECT_EQ("[48,ID,{},\"com.tunelox.get_image\",[],{\"id\":\"art7\"}]",
		  split_id(calls("com.tunelox.get_image")[0].msg).second);
	std::string expect(200000, '\0');
	for (size_t i = 0; i < expect.size(); i++)
		expect[i] = (char)((i * 7 + 3) % 256);
	EXPECT_EQ(expect, tntest::read_file(art));
	EXPECT_EQ(art, pref_str(TQC_PREF_META_ALBUMART_URL_LARGE));
	EXPECT_NE(0, access((art_dir + "/old0").c_str(), F_OK));
	EXPECT_NE(0, access((art_dir + "/old1").c_str(), F_OK));
	for (int i = 2; i < 6; i++)
		EXPECT_EQ(0, access((art_dir + "/old" + std::to_string(i)).c_str(), F_OK)) << i;
	EXPECT_LE(tncs_util_get_dir_size(art_dir.c_str()), (uint64_t)5242880);

	std::string cache = root_.file("pkg/com.tunelox.w-tunelox/cache");
	std::string thumb = cache + "/thumbs/th1.jpg";
	events.clear();
	event_texts.clear();
	ASSERT_EQ(0, tqc_client_request_playback_get_thumbnail(thumb.c_str(), "th1"));
	ASSERT_TRUE(tntest::run_until([] { return !events.empty() && events.back().first == TQC_EVENT_IMAGE_RECEIVED; }));
	EXPECT_EQ("th1", event_texts.back());
	EXPECT_EQ("[48,ID,{},\"com.tunelox.get_thumbnail_image\",[],{\"id\":\"th1\"}]",
		  split_id(calls("com.tunelox.get_thumbnail_image")[0].msg).second);
	EXPECT_EQ(3000u, tntest::read_file(thumb).size());

	/* The phone has no such picture: 1011 with the id, no file. */
	std::string missing = cache + "/thumbs/none.jpg";
	ASSERT_EQ(0, tqc_client_request_playback_get_thumbnail(missing.c_str(), "none"));
	ASSERT_TRUE(tntest::run_until([] { return events.back().first == TQC_EVENT_THUMBNAIL_FAILED; }));
	EXPECT_EQ("none", event_texts.back());
	EXPECT_TRUE(root_.log_has("request thumnail result TN_ERROR"));
	EXPECT_NE(0, access(missing.c_str(), F_OK));

	/* Save paths that leave the package's folders are refused before any
	 * CALL. */
	const char *refused[] = {"/tmp/th.jpg", "relative/th.jpg", "(cache)/../../escape.jpg", "(cache)/thumbs/"};
	for (const char *r : refused) {
		std::string path = r;
		if (path.compare(0, 7, "(cache)") == 0)
			path = cache + path.substr(7);
		SCOPED_TRACE(path);
		ASSERT_EQ(0, tqc_client_request_playback_get_thumbnail(path.c_str(), "th1"));
		ASSERT_TRUE(root_.wait_log("refused save path [" + path + "]"));
	}
	EXPECT_EQ(2u, calls("com.tunelox.get_thumbnail_image").size());
	EXPECT_TRUE(iap_is_welcomed());
}

/* Bad image replies: whatever is missing or of the wrong type, nothing is
 * written, no event follows and the link carries the next request. */
TEST_F(Companion, BadImageRepliesWriteNothing)
{
	start(R"({"procedures": {"com.tunelox.get_image": [
		{"result_raw": []},
		{"result_raw": [{}, "not an object"]},
		{"result_raw": [{}, {"image_id": "x"}]},
		{"result_raw": [{}, {"image_data": 12}]},
		{"result_raw": [{}, {"image_data": "***not base64***"}]},
		{"error": "wamp.error.runtime_error"},
		{"result": {"image_data": "aGk="}}]}})",
	      true, true);
	ASSERT_TRUE(wait_welcomed());
	char *dir = NULL;
	ASSERT_EQ(0, tqc_common_get_albumart_dir(&dir));
	std::string art_dir = dir;
	free(dir);
	auto count = [&](const std::string &text) { return log_count(root_, text); };
	for (size_t i = 0; i < 6; i++) {
		std::string id = "bad" + std::to_string(i);
		SCOPED_TRACE(id);
		ASSERT_EQ(0, tqc_client_request_playback_get_image(id.c_str()));
		if (i < 5) {
			ASSERT_TRUE(tntest::run_until([&] { return count("REQUEST_IMAGE result [50]") == i + 1; }));
		} else {
			ASSERT_TRUE(root_.wait_log("ERROR: request_type:48"));
		}
		tntest::run_for(50);
		EXPECT_NE(0, access((art_dir + "/" + id).c_str(), F_OK));
		EXPECT_TRUE(iap_is_welcomed());
	}
	EXPECT_TRUE(events.empty() || events.back().first != TQC_EVENT_IMAGE_RECEIVED);
	EXPECT_TRUE(phone_->find("disconnected").empty());
	/* An id that would leave the folder is never stored. */
	ASSERT_EQ(0, tqc_client_request_playback_get_image(".."));
	ASSERT_TRUE(root_.wait_log("refused path component [..]"));
	/* The link still carries images. */
	ASSERT_EQ(0, tqc_client_request_playback_get_image("good"));
	ASSERT_TRUE(tntest::run_until([&] { return access((art_dir + "/good").c_str(), F_OK) == 0; }));
	EXPECT_EQ("hi", tntest::read_file(art_dir + "/good"));
}

/* When the last subscribed client pauses, the phone's topics
 * shrink to playback speed and status, and player state while a watch
 * application follows the track through the media controller; resuming
 * asks for the full set again. */
TEST_F(Companion, SimpleSubscriptionWhenTheLastClientPauses)
{
	start(R"({"procedures": {"com.tunelox.get_playback_speed": {"result": {"playback_speed": 0}}}})", true, true,
	      true);
	ASSERT_TRUE(wait_welcomed());
	/* Every topic, the volume only where the phone's app can set it. */
	size_t full = tqc_client_is_remote_volume_available() ? 11 : 10;
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("subscribe").size() == full; }))
		<< phone_->find("subscribe").size() << " " << phone_->find("unsubscribe").size() << "\n"
		<< tntest::read_file(root_.file("phone-record.jsonl"));
	ASSERT_TRUE(root_.wait_log("subscribe init progress done"));
	EXPECT_EQ(0, tn_request_mgr_get_last_subscription_mode());
	tn_subscribe_mgr_init();
	tn_subscribe_mgr_add("com.example.face");

	tn_svc_client_set_event_subscription(false);
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("unsubscribe").size() == full - 3; }, 4000));
	tntest::run_for(300);
	EXPECT_EQ(full - 3, phone_->find("unsubscribe").size());
	EXPECT_EQ(1, tn_request_mgr_get_last_subscription_mode());
	EXPECT_TRUE(tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_PLAYBACK_SPEED));
	EXPECT_TRUE(tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_STATUS));
	EXPECT_TRUE(tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_PLAYER_STATE));
	EXPECT_FALSE(tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_REPEAT));
	/* The state still follows the kept topics. */
	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.playback_speed", "payload": {"playback_speed": 1}})"));
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 1; }));
	/* A dropped topic's EVENT finds no subscription. */
	ASSERT_TRUE(phone_->command(R"({"publish": "com.tunelox.repeat", "payload": {"repeat": 1}})"));
	EXPECT_EQ(1u, phone_->find("no_subscription").size());

	tn_svc_client_set_event_subscription(true);
	ASSERT_TRUE(phone_->wait([&] { return phone_->find("subscribe").size() == full + full - 3; }));
	EXPECT_EQ(0, tn_request_mgr_get_last_subscription_mode());
	EXPECT_TRUE(tntest::run_until([] { return tn_req_mgr_playback_is_subscribed(TN_SUBSCRIBE_EVENT_REPEAT) == 1; }));
	tn_subscribe_mgr_deinit();
}

/* The WELCOME's app version, or the default when it carries none. */
TEST_F(Companion, MobileVersionFromWelcome)
{
	start(R"({"welcome": [2, 1, {"date_time": "x"}]})");
	ASSERT_TRUE(wait_welcomed());
	EXPECT_EQ("1.1.11.1111", pref_str(TQC_PREF_MOBILE_VERSION));
}

/* With the switch off: a change to standalone mode pauses the phone and
 * stays pending until the engine's login; a change back connects the link
 * and writes `mode` at WELCOME. Logout forgets the stored login. */
TEST_F(Companion, ModeChangeAndLogout)
{
	/* The engine thread starts and ends at once: the login results below
	 * are the test's own. */
	tnhost_state_set("engine", NULL, "fail.TnInit", "2");
	start(R"({"procedures": {}})", true, true);
	ASSERT_TRUE(wait_welcomed());
	ASSERT_EQ(0, tn_request_mgr_change_mode(0x102));
	ASSERT_TRUE(phone_->wait([&] { return calls("com.tunelox.set_playback_speed").size() == 1; }));
	EXPECT_EQ("[48,ID,{},\"com.tunelox.set_playback_speed\",[],{\"playback_speed\":0}]",
		  split_id(calls("com.tunelox.set_playback_speed")[0].msg).second);
	EXPECT_EQ(TN_CLIENT_MODE_COMPANION, pref_int(TQC_PREF_MODE));
	EXPECT_EQ(TN_SVC_STATE_INITIALIZING, tns_state_mgr_get_sdk_svc_state());
	ASSERT_TRUE(tntest::run_until([] { return has_event(TQC_EVENT_SERVICE_STATE_CHANGED, 0); }));
	EXPECT_TRUE(root_.wait_log("INVALID PARM RETURN NULL"));

	_tn_request_mgr_login_result_cb(2, 0);
	EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref_int(TQC_PREF_MODE));
	EXPECT_EQ(0, pref_int(TQC_PREF_CELLULAR_PLAYING_ALLOWED));
	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, tns_state_mgr_get_sdk_svc_state());
	ASSERT_TRUE(tntest::run_until([] { return !iap_is_welcomed(); }));

	/* A login refused: the clients hear of it, `mode` stays. */
	events.clear();
	event_texts.clear();
	_tn_request_mgr_login_result_cb(4, 22);
	ASSERT_TRUE(tntest::run_until([] { return has_event(TQC_EVENT_LOGIN_FAILED, 1) && has_event(TQC_EVENT_ERROR, 22); }));
	EXPECT_EQ(TN_SVC_STATE_LOGIN_REQUIRED, tns_state_mgr_get_sdk_svc_state());

	/* Back to companion with a stored login: `mode` is written when the
	 * link is welcomed. */
	preference_set_string(TQC_PREF_LOGIN_USER, "listener");
	ASSERT_EQ(0, tqc_common_save_login_blob("stored-blob"));
	ASSERT_EQ(0, tn_request_mgr_change_mode(0));
	EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref_int(TQC_PREF_MODE));
	ASSERT_TRUE(wait_welcomed());
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_MODE) == TN_CLIENT_MODE_COMPANION; }));

	/* A change to standalone cancelled before the engine's login: the
	 * late login leaves `mode` and the link as they are. */
	ASSERT_EQ(0, tn_request_mgr_change_mode(TN_CLIENT_MODE_STANDALONE));
	ASSERT_EQ(0, tn_request_mgr_change_mode_cancel());
	_tn_request_mgr_login_result_cb(2, 0);
	EXPECT_TRUE(root_.log_has("already canceled"));
	EXPECT_EQ(TN_CLIENT_MODE_COMPANION, pref_int(TQC_PREF_MODE));
	tntest::run_for(100);
	EXPECT_TRUE(iap_is_welcomed());

	std::string list_cache = make_list_cache();
	EXPECT_EQ(0, tn_request_mgr_logout());
	EXPECT_FALSE(root_.log_has("fail to loout"));
	/* The engine's list pages went with the account. */
	EXPECT_NE(0, access(list_cache.c_str(), F_OK));
	char *user = NULL;
	ASSERT_EQ(PREFERENCE_ERROR_NONE, preference_get_string(TQC_PREF_LOGIN_USER, &user));
	EXPECT_STREQ("", user);
	free(user);
	EXPECT_TRUE(iap_is_welcomed());
	tncs_mgr_stop();
}

/* Bad input from the phone is logged and dropped; the link stays up. */
TEST_F(Companion, BadInputKeepsTheLink)
{
	start(R"({"secret": "0123456789abcdefghijklmnopqrstuvwxyz"})");
	ASSERT_TRUE(wait_welcomed());
	struct {
		const char *command, *log;
	} cases[] = {
		{R"({"send_oversized": 1100000})", "frame longer than 1024016 bytes"},
		{R"({"send_bad_checksum": [36, 1, 1, {}, [], {}]})", "receivedChecksum != calculatedChecksum"},
		/* MessagePack of the wrong shape: a map, and bytes that are none. */
		{R"({"send_msgpack_hex": "81a161c0"})", "received message type is not surport 0"},
		{R"({"send_msgpack_hex": "9302c1c1"})", "INVALID PARAM RETURN"},
		/* WAMP messages with fields missing. */
		{R"({"send": [4, "wampcra", {}]})", "CHALLENGE without a challenge text: not answered"},
		{R"({"send": [2, 77]})", "not a WAMP message of type 2: dropped"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.command);
		ASSERT_TRUE(phone_->command(c.command));
		EXPECT_TRUE(root_.wait_log(c.log));
	}
	EXPECT_FALSE(root_.log_has("code : 50"));
	EXPECT_EQ(0u, phone_->frames("[5,").size());
	ASSERT_TRUE(phone_->command(R"({"send": [50, 3, {}, ["still here"]]})"));
	EXPECT_TRUE(root_.wait_log("code : 50, request_id : 3"));
	EXPECT_TRUE(iap_is_welcomed());
	EXPECT_TRUE(phone_->find("disconnected").empty());
	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, service_state());
}

/* A reply whose text holds a comma and then brackets: the payload the
 * request manager cuts from the message at its commas starts inside that
 * text, nested deeper than the parser's stack takes. It is refused, and the
 * link carries the next reply. */
TEST_F(Companion, RepliesCutInsideATextAreRefusedWhenTooDeep)
{
	std::string deep = "a," + std::string(200000, '[');
	start(R"({"procedures": {"com.tunelox.get_playback_speed": [)"
	      R"({"result_raw": [{"note": ")" + deep + R"("}, {"playback_speed": 1}]},)"
	      R"({"result": {"playback_speed": 1}}]}})",
	      true, true);
	ASSERT_TRUE(wait_welcomed());
	preference_set_int(TQC_PREF_IS_PLAYING, 0);
	ASSERT_EQ(0, tqc_client_request_playback_get_play_speed());
	ASSERT_TRUE(root_.wait_log("error->message : [nested too deeply]"));
	EXPECT_EQ(0, pref_int(TQC_PREF_IS_PLAYING));
	EXPECT_TRUE(iap_is_welcomed());
	ASSERT_EQ(0, tqc_client_request_playback_get_play_speed());
	ASSERT_TRUE(tntest::run_until([] { return pref_int(TQC_PREF_IS_PLAYING) == 1; }));
	EXPECT_TRUE(phone_->find("disconnected").empty());
}

/* Bluetooth off drops the link with BT_DISCONNECTED; on again, the link
 * reconnects and greets the phone anew. */
TEST_F(Companion, BluetoothOffAndOnAgain)
{
	start(R"({"secret": "0123456789abcdefghijklmnopqrstuvwxyz"})");
	ASSERT_TRUE(wait_welcomed());
	tnhost_state_set("bt", NULL, "adapter", "off");
	ASSERT_TRUE(tntest::run_until([] { return service_state() == TN_SVC_STATE_BT_DISCONNECTED; }));
	EXPECT_FALSE(iap_is_welcomed());
	tnhost_state_set("bt", NULL, "adapter", "on");
	ASSERT_TRUE(wait_welcomed());
	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, service_state());
	EXPECT_EQ(2u, phone_->frames("[1,").size());
}

/* The phone's app is not running: the first failure retries, the second
 * asks the phone to start the app (a client wants the link), and the next
 * retry finds it. */
TEST_F(Companion, PhoneAppLaunchedWhenItDoesNotAnswer)
{
	tqc_common_set_available_status(1);
	start(R"({"secret": "0123456789abcdefghijklmnopqrstuvwxyz", "wait_launch": true})");
	ASSERT_TRUE(wait_welcomed(9000));
	std::vector<std::string> launches = root_.records("remote-launches.jsonl");
	ASSERT_EQ(1u, launches.size());
	EXPECT_NE(std::string::npos, launches[0].find(R"("package": "com.tunelox.music")"));
	EXPECT_NE(std::string::npos, launches[0].find(R"("app_id": "com.tunelox.music.MainActivity")"));
	EXPECT_NE(std::string::npos,
		  launches[0].find(R"("data": "start_app_protocol_server=true&device_address=D0:00:00:00:00:01&device_name=Oberin Watch")"));
	EXPECT_EQ(1u, phone_->find("launch").size());
	EXPECT_TRUE(root_.log_has("request app launching"));
}

/* Nobody answers and nothing asks for the phone's app: six failures, then
 * the link gives up with the reason from the phone's state. */
TEST_F(Companion, GivesUpWithTheReason)
{
	start("", false);
	ASSERT_TRUE(root_.wait_log("fail to connect socket. retry_count[5]", 14000));
	tntest::run_for(50);
	EXPECT_EQ(TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE, service_state());
	EXPECT_TRUE(root_.log_has("no active client || voxla || media control || available"));
	EXPECT_TRUE(root_.records("remote-launches.jsonl").empty());
	EXPECT_EQ(0, tqc_common_get_available_status());
}

#else

/* The standalone-only build ignores a change to companion mode; logout
 * forgets the stored login and leaves `mode` as it was. */
TEST_F(Companion, StandaloneOnlyModeChangeAndLogout)
{
	/* The engine thread starts and ends at once: the login result below is
	 * the test's own. */
	tnhost_state_set("engine", NULL, "fail.TnInit", "2");
	preference_set_int(TQC_PREF_MODE, TN_CLIENT_MODE_STANDALONE);
	EXPECT_EQ(-1, tn_request_mgr_change_mode(0));
	EXPECT_TRUE(root_.log_has("change to companion mode ignored: only standalone support"));
	EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref_int(TQC_PREF_MODE));
	EXPECT_EQ(TN_SVC_STATE_NONE, tns_state_mgr_get_iap_svc_state());
	preference_set_string(TQC_PREF_LOGIN_USER, "listener");
	std::string list_cache = make_list_cache();
	EXPECT_EQ(0, tn_request_mgr_logout());
	EXPECT_FALSE(root_.log_has("fail to loout"));
	/* The engine's list pages went with the account. */
	EXPECT_NE(0, access(list_cache.c_str(), F_OK));
	char *user = NULL;
	ASSERT_EQ(PREFERENCE_ERROR_NONE, preference_get_string(TQC_PREF_LOGIN_USER, &user));
	EXPECT_STREQ("", user);
	free(user);
	EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref_int(TQC_PREF_MODE));
	/* A change between standalone values stays pending on the engine. */
	EXPECT_EQ(0, tn_request_mgr_change_mode(0x102));
	EXPECT_EQ(TN_SVC_STATE_INITIALIZING, tns_state_mgr_get_sdk_svc_state());
	EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref_int(TQC_PREF_MODE));
	_tn_request_mgr_login_result_cb(2, 0);
	EXPECT_EQ(TN_CLIENT_MODE_STANDALONE, pref_int(TQC_PREF_MODE));
	EXPECT_EQ(0, pref_int(TQC_PREF_CELLULAR_PLAYING_ALLOWED));
	tncs_mgr_stop();
}

/* The product refuses the socket: reason 5, no connect, no launch. The
 * start-up's own attempt is refused before the request manager marks the
 * link as initializing; the attempt its thread asks for next leaves the
 * state at no response. */
TEST_F(Companion, StandaloneOnlyBuildRefusesTheSocket)
{
	tqc_common_set_available_status(1);
	start("", false);
	ASSERT_TRUE(root_.wait_log("only standalone support"));
	EXPECT_TRUE(tntest::run_until(
		[] { return tns_state_mgr_get_iap_svc_state() == TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE; }))
		<< tns_state_mgr_get_iap_svc_state();
	EXPECT_FALSE(root_.log_has("ENTER::bt_socket_connect_rfcomm"));
	EXPECT_TRUE(root_.records("remote-launches.jsonl").empty());
}

#endif

/* Whether playing is possible in standalone mode, from the network type:
 * on cellular data only where streaming over it is allowed (else error 6
 * to the clients), never without a network (error 7); companion mode and
 * offline use always play. */
TEST_F(Companion, PlayableByModeAndNetwork)
{
	start("", false, true, false, false);
	tncs_connection_mgr_init();
	struct {
		int mode;
		const char *network;
		int cellular_allowed, offline, playable, reason;
	} cases[] = {
		{TN_CLIENT_MODE_STANDALONE, "cellular", 0, 0, 0, 6},
		{TN_CLIENT_MODE_STANDALONE, "cellular", 1, 0, 1, 0},
		{TN_CLIENT_MODE_STANDALONE, "wifi", 0, 0, 1, 0},
		{TN_CLIENT_MODE_STANDALONE, "none", 1, 0, 0, 7},
		{TN_CLIENT_MODE_STANDALONE, "none", 1, 1, 1, 0},
		{0x102, "none", 1, 0, 1, 0},
		{TN_CLIENT_MODE_COMPANION, "none", 1, 0, 1, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.network) + " mode " + std::to_string(c.mode));
		preference_set_int(TQC_PREF_MODE, c.mode);
		tnhost_state_set("network", NULL, "type", c.network);
		tn_client_set_cellular_playing_allowed(c.cellular_allowed);
		preference_set_int(TQC_PREF_OFFLINE_MODE_STATUS, c.offline);
		ASSERT_TRUE(tntest::run_until([&] {
			int want = strcmp(c.network, "cellular") == 0 ? TN_NETWORK_TYPE_CELLULAR
				   : strcmp(c.network, "wifi") == 0   ? TN_NETWORK_TYPE_WIFI
								      : TN_NETWORK_TYPE_DISCONNECTED;
			return tncs_connection_mgr_get_type() == want;
		}));
		events.clear();
		EXPECT_EQ(c.playable != 0, tn_request_mgr_check_playable_by_mode(1));
		EXPECT_EQ(false, tn_request_mgr_check_playable_by_mode(0) != (c.playable != 0));
		tntest::run_for(100);
		if (c.reason) {
			EXPECT_TRUE(has_event(TQC_EVENT_ERROR, c.reason));
		}
		/* Only the notifying check tells the clients. */
		size_t errors = 0;
		for (const auto &e : events)
			errors += e.first == TQC_EVENT_ERROR;
		EXPECT_EQ(c.reason ? 1u : 0u, errors);
	}
	tncs_connection_mgr_deinit();
}
