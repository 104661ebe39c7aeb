/* The service's provisioned configuration: pkg/<package>/provision/
 * service.ini under the host root, readable only by the service. Values
 * are read from the file at each call, so any thread may call these, and
 * a changed file is seen by the next call. Nothing read here is ever
 * logged.
 *
 * The file is a GLib key file: "[group]" lines, then "key=value" lines;
 * a missing group or key means "not provisioned". Groups and keys:
 *
 * [credentials] the service's client credentials.
 *   client_id=<32 lower-case hex digits>: the Web API client id; the
 *     engine's start-up, the accounts requests and the phone link's
 *     authentication (tn-key-manager, inter-app-protocol).
 *   client_secret_block_1..3=<base64 of one 16-byte AES-128 block>
 *   client_secret_key_1..3=<32 hex digits: that block's key>
 *     Each block deciphers to a piece of the client secret; the bytes
 *     before the piece's first zero byte count, the pieces are joined in
 *     order (tn_provision_get_client_secret: accounts requests, phone
 *     link).
 *   account_client_id=<text>: the maker's account-service client id,
 *     sent in the assertion of the accounts token request made from its
 *     auth code (tn-rest).
 *
 * [webapi] the Web API.
 *   base_url=<https://host[:port][/path]>: the address every Web API path
 *     ("/v1/...") is appended to; trailing "/" ignored; anything but
 *     https refuses the requests (tn-web-request). The list pages take
 *     the path of a reply's "href" under it (tn-json).
 *
 * [accounts] the accounts endpoints (tokens, device codes; tn-rest).
 *   base_url=<https://host[:port][/path]>: trailing "/" ignored; anything
 *     but https refuses the requests.
 *   device_grant_type=<URI>: the grant_type of the device-code token
 *     request of PIN pairing.
 *
 * [images] where standalone thumbnails may come from.
 *   base_urls=<prefix>[;<prefix>...]: https address prefixes, each
 *     reaching at least the "/" after its host; an image address must
 *     start with one of them (tn-request-mgr-playback).
 *
 * [tls] trust for the service's https requests (tn-http: Web API,
 *   accounts, downloads and album art).
 *   ca_file=<path>: a PEM file of the certificate authorities to trust in
 *     place of the system's; missing or empty: the system's.
 *
 * [log] the key that enciphers payloads written to the log
 *   (tn-aes-utils).
 *   key_key=<32 hex digits>: the AES-128 key of key_text.
 *   key_text=<base64>: the log key, AES-128-CBC with a zero IV and
 *     PKCS#7 padding under key_key; a log key under 16 bytes counts as
 *     none, and payloads are then not logged.
 *
 * [test_account] the account the test client's login request uses
 *   (tncs-manager-login); either missing or empty: that login is
 *   refused (logged).
 *   user=<account name>
 *   password=<password> */
#ifndef TN_PROVISION_H
#define TN_PROVISION_H

#ifdef __cplusplus
extern "C" {
#endif

#define TN_PROVISION_FILE "pkg/com.tunelox.w-tunelox/provision/service.ini"

/* A new text (free()) of key in group, or NULL when the file, the group
 * or the key is missing, or the file does not load (logged once per
 * change of the file, with the line that stops it; never its text). */
char *tn_provision_get(const char *group, const char *key);

/* The Web API client id, a new text (free()), or NULL when not
 * provisioned. */
char *tn_provision_get_client_id(void);

/* The Web API client secret joined from its deciphered blocks, a new text
 * the caller wipes and frees with tn_provision_free_secret. NULL when no
 * block is usable. A block whose text or key is missing or malformed adds
 * nothing (logged without the values). */
char *tn_provision_get_client_secret(void);
void tn_provision_free_secret(char *secret);

#ifdef __cplusplus
}
#endif

#endif
