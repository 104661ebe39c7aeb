/* Builds the enciphered pieces of a provisioned secret, as the run scripts
 * write them: each piece zero-padded to one AES-128 block, enciphered with
 * its own key, in base64. */
#ifndef PROVISION_TEST_SUPPORT_H
#define PROVISION_TEST_SUPPORT_H

#include <glib.h>
#include <glib/gstdio.h>
#include <openssl/evp.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace provtest {

inline std::string encipher_block(const std::string &piece, const unsigned char key[16])
{
	unsigned char in[16] = {0}, out[32];
	memcpy(in, piece.data(), piece.size() < 16 ? piece.size() : 16);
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

/* Sets values in the provisioned service.ini under root (made 0600 in a
 * 0700 folder when missing), keeping what is there. */
inline void set_values(const std::string &root, const std::string &group,
		       const std::vector<std::pair<std::string, std::string>> &values)
{
	std::string dir = root + "/pkg/com.tunelox.w-tunelox/provision";
	g_mkdir_with_parents(dir.c_str(), 0700);
	std::string path = dir + "/service.ini";
	GKeyFile *kf = g_key_file_new();
	g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, NULL);
	for (const auto &v : values)
		g_key_file_set_value(kf, group.c_str(), v.first.c_str(), v.second.c_str());
	gsize len = 0;
	gchar *data = g_key_file_to_data(kf, &len, NULL);
	g_file_set_contents_full(path.c_str(), data, (gssize)len, G_FILE_SET_CONTENTS_CONSISTENT, 0600, NULL);
	g_free(data);
	g_key_file_free(kf);
}

/* Test client credentials, fresh per call: never a real credential. */
struct Credentials {
	std::string client_id, client_secret, account_client_id;
};

/* Provisions the three client credentials (the secret as three enciphered
 * blocks, each with its own random key), the accounts base address and
 * the device-code grant type. */
inline Credentials write_credentials(const std::string &root, const std::string &accounts_base)
{
	static const char *hexd = "0123456789abcdef";
	static const char *alnum = "abcdefghijklmnopqrstuvwxyz0123456789";
	Credentials c;
	for (int i = 0; i < 32; i++)
		c.client_id += hexd[g_random_int_range(0, 16)];
	for (int i = 0; i < 10; i++)
		c.account_client_id += alnum[g_random_int_range(0, 36)];
	for (int i = 0; i < 40; i++)
		c.client_secret += alnum[g_random_int_range(0, 36)];
	std::vector<std::pair<std::string, std::string>> values = {
		{"client_id", c.client_id}, {"account_client_id", c.account_client_id}};
	for (int b = 0; b < 3; b++) {
		unsigned char key[16];
		std::string hexkey;
		for (int i = 0; i < 16; i++) {
			key[i] = (unsigned char)g_random_int_range(0, 256);
			hexkey += hexd[key[i] >> 4];
			hexkey += hexd[key[i] & 15];
		}
		std::string n = std::to_string(b + 1);
		values.push_back({"client_secret_block_" + n, encipher_block(c.client_secret.substr(b * 16, 16), key)});
		values.push_back({"client_secret_key_" + n, hexkey});
	}
	set_values(root, "credentials", values);
	set_values(root, "accounts", {{"base_url", accounts_base},
				      {"device_grant_type", "https://accounts.tunelox.test/oauth2/device/1"}});
	return c;
}

/* Appends to the provisioning file at ini_path the Web API base address of
 * the demo backend's HTTPS listener, the place of its images (thumbnails
 * are fetched only from there) and the CA that signed it, as the run
 * scripts provision them. The backend writes both next to its port file:
 * <port_file>.https (the port) and <port_file>.ca.pem. A Web API address
 * provisioned before stays in the file; the one appended is the one read. */
inline bool add_backend_webapi(const std::string &ini_path, const std::string &port_file,
			       const std::string &ca_file = "")
{
	gchar *port = NULL, *ini = NULL;
	if (!g_file_get_contents((port_file + ".https").c_str(), &port, NULL, NULL))
		return false;
	g_file_get_contents(ini_path.c_str(), &ini, NULL, NULL);
	std::string base = std::string("https://127.0.0.1:") + g_strstrip(port);
	std::string text = std::string(ini ? ini : "") + "\n[webapi]\nbase_url=" + base + "\n[images]\nbase_urls=" +
			   base + "/images/\n[tls]\nca_file=" + (ca_file.empty() ? port_file + ".ca.pem" : ca_file) +
			   "\n";
	g_free(port);
	g_free(ini);
	bool ok = g_file_set_contents(ini_path.c_str(), text.data(), (gssize)text.size(), NULL);
	return ok && g_chmod(ini_path.c_str(), 0600) == 0;
}

} // namespace provtest

#endif
