/* Helpers of the accounts tests: the demo backend with its accounts
 * endpoints over HTTPS (its run-time test CA provisioned as the trusted
 * CA), fresh test client credentials, and the backend's control and
 * record over plain HTTP. */
#ifndef ACCOUNTS_TEST_SUPPORT_H
#define ACCOUNTS_TEST_SUPPORT_H

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <glib.h>
#include <json-glib/json-glib.h>

#include <string>
#include <vector>

#include "engine_test_support.h"
#include "provision_test_support.h"

namespace accttest {

inline size_t collect(char *data, size_t size, size_t n, void *user)
{
	static_cast<std::string *>(user)->append(data, size * n);
	return size * n;
}

/* A plain HTTP request to the backend's control port; the body. */
inline std::string http(int port, const std::string &path, const std::string &post = "", bool is_post = false)
{
	std::string out;
	CURL *c = curl_easy_init();
	std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
	curl_easy_setopt(c, CURLOPT_URL, url.c_str());
	curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
	curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
	curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
	if (is_post || !post.empty())
		curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, post.c_str());
	curl_easy_perform(c);
	curl_easy_cleanup(c);
	return out;
}

/* One request the accounts endpoints saw. */
struct Seen {
	std::string path, form, authorization, content_type;
};

struct Accounts {
	enginetest::Backend backend;
	provtest::Credentials creds;
	int https_port = 0;

	/* Starts the backend and provisions the service for it. */
	bool start(const tntest::TestRoot &root)
	{
		enginetest::write_provision(root);
		if (!enginetest::start_backend(root, &backend))
			return false;
		std::string port_file = root.file("run/backend.port");
		https_port = atoi(tntest::read_file(port_file + ".https").c_str());
		if (https_port <= 0)
			return false;
		creds = provtest::write_credentials(root.path(), "https://127.0.0.1:" + std::to_string(https_port));
		provtest::set_values(root.path(), "tls", {{"ca_file", port_file + ".ca.pem"}});
		provtest::set_values(root.path(), "webapi",
				     {{"base_url", "https://127.0.0.1:" + std::to_string(https_port)}});
		script("{\"client_id\": \"" + creds.client_id + "\", \"client_secret\": \"" + creds.client_secret +
		       "\"}");
		return true;
	}
	void script(const std::string &json) { http(backend.port, "/_accounts/script", json, true); }
	void fault(const std::string &json) { http(backend.port, "/_control/fault", json, true); }

	std::vector<Seen> seen() const
	{
		std::vector<Seen> out;
		std::string body = http(backend.port, "/_accounts/requests");
		JsonParser *p = json_parser_new();
		if (json_parser_load_from_data(p, body.c_str(), -1, NULL) &&
		    JSON_NODE_HOLDS_ARRAY(json_parser_get_root(p))) {
			JsonArray *a = json_node_get_array(json_parser_get_root(p));
			for (guint i = 0; i < json_array_get_length(a); i++) {
				JsonObject *o = json_array_get_object_element(a, i);
				auto str = [o](const char *m) {
					const char *v = json_object_get_string_member_with_default(o, m, "");
					return std::string(v ? v : "");
				};
				out.push_back({str("path"), str("form"), str("authorization"), str("content_type")});
			}
		}
		g_object_unref(p);
		return out;
	}
	/* Every token the accounts endpoints handed out. */
	std::vector<std::string> issued() const
	{
		std::vector<std::string> out;
		std::string body = http(backend.port, "/_accounts/issued");
		JsonParser *p = json_parser_new();
		if (json_parser_load_from_data(p, body.c_str(), -1, NULL)) {
			JsonObject *o = json_node_get_object(json_parser_get_root(p));
			for (const char *m : {"access", "refresh"}) {
				JsonArray *a = json_object_get_array_member(o, m);
				for (guint i = 0; a && i < json_array_get_length(a); i++)
					out.push_back(json_array_get_string_element(a, i));
			}
		}
		g_object_unref(p);
		return out;
	}
	/* The requests whose form contains text. */
	int forms_with(const std::string &text) const
	{
		int n = 0;
		for (const Seen &s : seen())
			n += s.form.find(text) != std::string::npos;
		return n;
	}
	/* Neither the client secret, a token handed out, nor any of secrets
	 * appears in log. */
	void expect_no_secret_in(const std::string &log, std::vector<std::string> secrets) const
	{
		std::vector<std::string> all = issued();
		all.push_back(creds.client_secret);
		all.insert(all.end(), secrets.begin(), secrets.end());
		for (const std::string &s : all)
			EXPECT_EQ(std::string::npos, log.find(s)) << s;
	}
	std::string basic() const
	{
		std::string pair = creds.client_id + ":" + creds.client_secret;
		gchar *b64 = g_base64_encode((const guchar *)pair.data(), pair.size());
		std::string s = std::string("Basic ") + b64;
		g_free(b64);
		return s;
	}
};

/* The device scope as the form writes it. */
inline std::string encoded_device_scope()
{
	return "streaming%2cclient-authorization-universal%2cplaylist-read-private%2cplaylist-read-collaborative"
	       "%2cuser-follow-modify%2cuser-follow-read%2cuser-library-read%2cuser-top-read%2cuser-library-modify"
	       "%2cplaylist-modify-public%2cplaylist-modify-private%2cuser-read-currently-playing"
	       "%2cuser-read-playback-state";
}

} // namespace accttest

#endif
