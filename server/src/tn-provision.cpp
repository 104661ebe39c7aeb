/*
 * Reads single values from the provisioned key file and assembles the client secret from its
 * enciphered blocks. Each lookup loads the file afresh, copies the one value out and drops the
 * parsed file, so nothing is cached between calls. The only shared state is the identity of the
 * last damaged file reported, kept under a lock. The secret is built by looking up, deciphering
 * and appending the blocks in index order, wiping key and plain text on the way.
 */
#include "tn-provision.h"

#include "tn-crypto.h"
#include "tn-server-log.h"

#include <tnhost.h>

#include <glib.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#define TN_PROVISION_BLOCKS 3
#define TN_PROVISION_BLOCK_LEN 16

/* The damaged file last reported, so that it is logged once and not at
 * every read; any thread reads the provisioning. */
static GMutex tn_provision_lock;
static struct stat tn_provision_reported;

/* The 1-based line where the text stops loading: the first prefix of
 * whole lines that GLib refuses ends there. 0 when none does. */
static int _tn_provision_bad_line(const char *text, gsize len, GError **line_error)
{
	// Loads ever longer prefixes. For "[a]", "foo", "b=1" the first prefix loads and the second
	// fails, giving 2. A last line without a newline counts too, and line_error is set only by the
	// failing load, which ends the loop.
	int line = 0;
	for (gsize end = 0; end < len; end++) {
		if (text[end] != '\n' && end + 1 < len)
			continue;
		line++;
		GKeyFile *kf = g_key_file_new();
		bool ok = g_key_file_load_from_data(kf, text, end + 1, G_KEY_FILE_NONE, line_error);
		g_key_file_free(kf);
		if (!ok)
			return line;
	}
	return 0;
}

/* Says which file and which line do not load. Never the line itself: it
 * may hold a secret. */
static void _tn_provision_report(const char *path, const GError *error)
{
	struct stat st;
	memset(&st, 0, sizeof(st));
	stat(path, &st);
	g_mutex_lock(&tn_provision_lock);
	// Device, inode, size and modification time together stand for one state of the file; a change
	// in one of them allows a new report.
	bool seen = st.st_ino == tn_provision_reported.st_ino && st.st_dev == tn_provision_reported.st_dev &&
		    st.st_size == tn_provision_reported.st_size &&
		    st.st_mtim.tv_sec == tn_provision_reported.st_mtim.tv_sec &&
		    st.st_mtim.tv_nsec == tn_provision_reported.st_mtim.tv_nsec;
	tn_provision_reported = st;
	g_mutex_unlock(&tn_provision_lock);
	if (seen)
		return;
	if (error->domain != G_KEY_FILE_ERROR) {
		TNS_LOGE("provisioning file %s is unreadable: %s", path, error->message);
		return;
	}
	gchar *text = NULL;
	gsize len = 0;
	GError *line_error = NULL;
	// The file is read a second time to find the line; when that read fails, line stays 0 and the
	// general message is logged.
	int line = g_file_get_contents(path, &text, &len, NULL) ? _tn_provision_bad_line(text, len, &line_error) : 0;
	const GError *why = line_error ? line_error : error;
	const char *what = why->code == G_KEY_FILE_ERROR_UNKNOWN_ENCODING ? "is not UTF-8" :
			   why->code == G_KEY_FILE_ERROR_GROUP_NOT_FOUND ? "is a key before any [group]" :
									 "is not a [group], key=value or # comment line";
	if (line > 0)
		TNS_LOGE("provisioning file %s is unreadable: line %d %s", path, line, what);
	else
		TNS_LOGE("provisioning file %s is unreadable: it does not load as a key file", path);
	if (text) {
		tn_crypto_wipe(text, len);
		g_free(text);
	}
	if (line_error)
		g_error_free(line_error);
}

char *tn_provision_get(const char *group, const char *key)
{
	if (!group || !key)
		return NULL;
	char *path = tnhost_path(TN_PROVISION_FILE);
	GKeyFile *kf = g_key_file_new();
	char *value = NULL;
	GError *error = NULL;
	if (!g_key_file_load_from_file(kf, path, G_KEY_FILE_NONE, &error)) {
		// A missing file just means "not provisioned" and is not logged here.
		if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
			_tn_provision_report(path, error);
		g_error_free(error);
	} else {
		// Fetches the raw value, without the unescaping g_key_file_get_string would do.
		gchar *v = g_key_file_get_value(kf, group, key, NULL);
		if (v) {
			value = strdup(v);
			/* The buffer may have held a secret. */
			memset(v, 0, strlen(v));
			g_free(v);
		}
	}
	g_key_file_free(kf);
	free(path);
	return value;
}

char *tn_provision_get_client_id(void)
{
	return tn_provision_get("credentials", "client_id");
}

static bool _tn_provision_hex_key(const char *text, unsigned char key[TN_PROVISION_BLOCK_LEN])
{
	// Exactly 32 digits are needed for 16 bytes; "0a" becomes hi 0, lo 10, byte 0x0a. A bad digit
	// stops midway with key partly filled, so callers must heed the result.
	if (!text || strlen(text) != 2 * TN_PROVISION_BLOCK_LEN)
		return false;
	for (int i = 0; i < TN_PROVISION_BLOCK_LEN; i++) {
		int hi = g_ascii_xdigit_value(text[2 * i]), lo = g_ascii_xdigit_value(text[2 * i + 1]);
		if (hi < 0 || lo < 0)
			return false;
		key[i] = (unsigned char)(hi << 4 | lo);
	}
	return true;
}

/* One block deciphered and appended up to its first zero byte. */
static void _tn_provision_add_block(int index, std::string *secret)
{
	std::string n = std::to_string(index);
	char *b64 = tn_provision_get("credentials", ("client_secret_block_" + n).c_str());
	char *hexkey = tn_provision_get("credentials", ("client_secret_key_" + n).c_str());
	unsigned char key[TN_PROVISION_BLOCK_LEN];
	bool key_ok = _tn_provision_hex_key(hexkey, key);
	if (hexkey) {
		tn_crypto_wipe(hexkey, strlen(hexkey));
		free(hexkey);
	}
	if (!b64 || !key_ok) {
		TNS_LOGE("client secret block %d: %s", index, !b64 ? "missing" : "key unusable");
		free(b64);
		tn_crypto_wipe(key, sizeof(key));
		return;
	}
	gsize len = 0;
	guchar *block = g_base64_decode(b64, &len);
	free(b64);
	// One byte more than a block, so that a piece using all 16 bytes still ends in a zero for
	// strlen.
	unsigned char plain[TN_PROVISION_BLOCK_LEN + 1];
	memset(plain, 0, sizeof(plain));
	bool ok = block && len >= TN_PROVISION_BLOCK_LEN &&
		  tn_crypto_aes128(TN_CRYPTO_AES_128_ECB, false, key, NULL, block, TN_PROVISION_BLOCK_LEN, plain);
	if (ok)
		secret->append(reinterpret_cast<const char *>(plain), strlen(reinterpret_cast<const char *>(plain)));
	else
		TNS_LOGE("client secret block %d: cannot be deciphered", index);
	tn_crypto_wipe(plain, sizeof(plain));
	tn_crypto_wipe(key, sizeof(key));
	g_free(block);
}

char *tn_provision_get_client_secret(void)
{
	std::string secret;
	for (int i = 1; i <= TN_PROVISION_BLOCKS; i++)
		_tn_provision_add_block(i, &secret);
	// NULL tells the caller that no block gave any text; the wipe must follow this copy, or zeros
	// would be handed out.
	char *out = secret.empty() ? NULL : strdup(secret.c_str());
	tn_crypto_wipe(&secret[0], secret.size());
	return out;
}

void tn_provision_free_secret(char *secret)
{
	if (!secret)
		return;
	tn_crypto_wipe(secret, strlen(secret));
	free(secret);
}
