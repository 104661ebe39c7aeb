/* The companion stack end to end: the controller, the WAMP session, the
 * RFCOMM link over the host layer's Bluetooth, and the simulated phone.
 * Built with the standalone-only switch off; with it on, only the refusal
 * at the bottom is built. */
#include <tn-iap-controller.h>
#include <tn-provision.h>
#include <tns-state-manager.h>

#include <app_preference.h>
#include <tnhost.h>
#include <tqc-client-state.h>
#include <tqc-client-wire.h>
#include <tqc-common-utils.h>

#include <glib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "iap_phone_peer.h"
#include "test_root.h"

using iaptest::PhonePeer;
using iaptest::Record;

/* The request managers' entry points as the link reaches them: the
 * request manager's companion processing is not part of this build, so the
 * test stands in for it and records what arrives. */
static std::vector<std::string> responses;
static std::vector<int> link_states;
static std::vector<std::string> welcomes;

extern "C" void tn_request_mgr_process_response(const char *json)
{
	responses.push_back(json ? json : "(null)");
}

extern "C" void tn_request_mgr_connection_state_changed(bool connected)
{
	link_states.push_back(connected);
}

extern "C" int tn_req_mgr_playback_get_welcome_info(const char *json, int type)
{
	welcomes.push_back(std::string(json) + " @" + std::to_string(type));
	return 0;
}

namespace {

const char *kClientId = "5e0d7a3b9f2c46e8a1d4c7b03f6e9a25";
/* Three pieces: two full blocks and a short one. */
const char *kSecretPieces[] = {"0123456789abcdef", "ghijklmnopqrstuv", "wxyz"};
[[maybe_unused]] const char *kSecret = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string encipher_block(const std::string &piece, const unsigned char key[16])
{
	unsigned char in[16] = {0}, out[32];
	memcpy(in, piece.data(), piece.size());
	EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
	int n = 0;
	EVP_EncryptInit_ex(c, EVP_aes_128_ecb(), NULL, key, NULL);
	EVP_CIPHER_CTX_set_padding(c, 0);
	EVP_EncryptUpdate(c, out, &n, in, 16);
	EVP_CIPHER_CTX_free(c);
	gchar *b64 = g_base64_encode(out, 16);
	std::string s = b64;
	g_free(b64);
	return s;
}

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
		ini += "client_secret_block_" + std::to_string(i + 1) + "=" + encipher_block(kSecretPieces[i], key) + "\n";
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

[[maybe_unused]] int service_state()
{
	int v = -1;
	preference_get_int(TQC_PREF_SERVICE_STATE, &v);
	return v;
}

class Companion : public ::testing::Test {
protected:
	void SetUp() override
	{
		responses.clear();
		link_states.clear();
		welcomes.clear();
		tqc_common_set_available_status(0);
		write_provisioning(root_);
		write_bluetooth(PhonePeer::kAddress);
		tnhost_state_set("system", NULL, "settings/device_name", "Kitchen Watch");
		tnhost_state_set("system", NULL, "http://tizen.org/system/model_name", "TW-R999");
		preference_set_int(TQC_PREF_MODE, 0);
		tns_state_mgr_init();
	}

	void start(const std::string &script, bool with_phone = true)
	{
		if (with_phone)
			phone_.reset(new PhonePeer(root_, script));
		tn_iap_controller_init();
		tn_iap_controller_connect();
	}

	void TearDown() override
	{
		tn_iap_controller_deinit();
		tns_state_mgr_deinit();
		phone_.reset();
	}

	bool wait_welcomed(int ms = 5000)
	{
		return tntest::run_until([] { return iap_is_welcomed(); }, ms);
	}

	tntest::TestRoot root_{"com.tunelox.w-tunelox.server"};
	std::unique_ptr<PhonePeer> phone_;
};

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
	ASSERT_EQ(1u, welcomes.size());
	EXPECT_EQ(R"([2,77,{"app_version":"8.5.0.1","date_time":"x"}] @2)", welcomes[0]);
	ASSERT_FALSE(link_states.empty());
	EXPECT_EQ(1, link_states.back());
	/* The secret never reaches the log. */
	EXPECT_FALSE(root_.log_has(kSecret));
	EXPECT_FALSE(root_.log_has("ghijklmnopqrstuv"));

	/* Connecting again while welcomed only re-reports; no second HELLO. */
	tn_iap_controller_connect();
	tntest::run_for(100);
	EXPECT_EQ(1u, phone_->frames("[1,").size());
	EXPECT_EQ(2, iap_send_json_data("not json"));

	ASSERT_TRUE(phone_->command(R"({"send": [36, 5, 9, {}, [], {"playback_speed": 1}]})"));
	ASSERT_TRUE(tntest::run_until([] { return !responses.empty(); }));
	EXPECT_EQ(R"([36,5,9,{},[],{"playback_speed":1}])", responses[0]);

	ASSERT_TRUE(phone_->command(R"({"send": [4, "wampcra", {"challenge": "again"}]})"));
	ASSERT_TRUE(phone_->wait([&] { return phone_->frames("[5,").size() == 2; }));

	ASSERT_TRUE(phone_->command(R"({"send": [6, {}, "wamp.close.normal"]})"));
	ASSERT_TRUE(tntest::run_until([] { return !iap_is_welcomed(); }));
	EXPECT_EQ(0, link_states.back());
	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, service_state());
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
		{R"({"send_msgpack_hex": "81a161c0"})", "not a WAMP message of type 161: dropped"},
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
	EXPECT_TRUE(responses.empty());
	EXPECT_EQ(0u, phone_->frames("[5,").size());
	ASSERT_TRUE(phone_->command(R"({"send": [50, 3, {}, ["still here"]]})"));
	ASSERT_TRUE(tntest::run_until([] { return !responses.empty(); }));
	EXPECT_EQ(R"([50,3,{},["still here"]])", responses[0]);
	EXPECT_TRUE(iap_is_welcomed());
	EXPECT_TRUE(phone_->find("disconnected").empty());
	EXPECT_EQ(TN_SVC_STATE_AVAILABLE, service_state());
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

/* The product refuses the socket: reason 5, no connect, no launch. */
TEST_F(Companion, StandaloneOnlyBuildRefusesTheSocket)
{
	tqc_common_set_available_status(1);
	start("", false);
	ASSERT_TRUE(root_.wait_log("only standalone support"));
	tntest::run_for(50);
	EXPECT_EQ(TN_SVC_STATE_IAP_SERVICE_NO_RESPONSE, tns_state_mgr_get_iap_svc_state());
	EXPECT_FALSE(root_.log_has("ENTER::bt_socket_connect_rfcomm"));
	EXPECT_TRUE(root_.records("remote-launches.jsonl").empty());
}

#endif
