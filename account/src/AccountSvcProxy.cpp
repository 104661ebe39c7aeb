/* The proxy of the account agent's rpc-port interface AccountSvc.
 *
 * Parcels (the host layer's typed layout):
 *   request, main port:  int32 method id, the arguments in order; a
 *                        delegate as int32 id, int32 seq, bool once
 *   answer, main port:   int32 0, the out-arguments, int32 result
 *   event, callback port: int32 1, int32 delegate id, int32 seq, bool once,
 *                        the delegate's arguments
 * Nothing of a parcel's content is ever logged: it carries tokens and
 * secrets. */
#include "AccountSvc_private.h"

#include <dlog.h>
#include <rpc_port.h>

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <list>
#include <string>

// Turns calls on the agent's interface into parcels on the main port and routes the events of the
// callback port to delegates. Calls go through _asvc_invoke, which sends the method id and
// arguments, then blocks until the answer with its out-arguments and result is read. A call that
// takes a delegate gets its real data later: _asvc_on_received finds the delegate by kind and
// number in the proxy's list, and _asvc_deliver unpacks the event and runs the callback. The order
// is create, connect, wait for the connected callback, invoke, destroy; the list is shared between
// invoking and receiving code, so its lock guards it.
#define ASVC_PORT_NAME "AccountSvc"

// First int32 of a parcel coming from the agent. Requests carry no such marker: they begin
// directly with the method id.
enum {
	ASVC_ANSWER = 0,
	ASVC_EVENT = 1,
};

// These numbers go over the wire as the first int32 of a request, so the agent must agree on them;
// renumbering one would call a different method.
enum {
	ASVC_METHOD_GET_DEFAULT_ACCOUNT = 2,
	ASVC_METHOD_SET_DEFAULT_ACCOUNT = 3,
	ASVC_METHOD_IS_SIGNED_IN = 4,
	ASVC_METHOD_GET_ACCOUNT_LIST = 5,
	ASVC_METHOD_GET_LAST_ACCESS_TOKEN = 6,
	ASVC_METHOD_REQUEST_ACCESS_TOKEN = 7,
	ASVC_METHOD_REQUEST_AUTHCODE = 8,
	ASVC_METHOD_REQUEST_AUTHCODE_EFFORTLESS = 9,
	ASVC_METHOD_REQUEST_PLACE_INFO = 10,
	ASVC_METHOD_REQUEST_PROFILE_INFO = 11,
	ASVC_METHOD_UPDATE_PROFILE_INFO = 12,
	ASVC_METHOD_UPDATE_PRIVACY_INFO = 13,
	ASVC_METHOD_COMMON_ACCOUNT = 14,
	ASVC_METHOD_COMMON_PROFILE = 15,
};

// The kind does three jobs: it is the delegate id on the wire, the index into asvc_sequence (five
// slots, since 0 is not a kind), and the key by which _asvc_deliver picks the argument type and
// the callback's signature. A new kind needs the array, the range check in _asvc_on_received and
// the switch extended together.
enum asvc_delegate_kind {
	ASVC_RESPONSE_CB = 1,
	ASVC_RESPONSE_ERROR_CB = 2,
	ASVC_RESPONSE_PLACE_CB = 3,
	ASVC_RESPONSE_PROFILE_CB = 4,
};

// One callback registration. The pair id and seq identifies it: the first ResponseCb is (1, 1) and
// the first ResponseErrorCb (2, 1), so seq alone is not unique. The caller owns it until an invoke
// puts it in a proxy's list; from then on it is freed after its single event, by dispose, or with
// the proxy.
struct AccountSvc_delegate_s {
	int id;
	int seq;
	// Decides the lifetime: true removes and frees the delegate with its first event, false keeps
	// it listed for further events.
	bool once;
	// Stored without its real signature; it must be cast back to the type belonging to id before
	// it is called.
	void (*callback)(void);
	void *user_data;
};

struct AccountSvc_s {
	std::string stub_appid;
	rpc_port_proxy_h proxy = NULL;
	// Main port, set only while connected. NULL makes _asvc_invoke fail at once with -1.
	rpc_port_h port = NULL;
	// Port on which events arrive, fetched when the connection comes up.
	rpc_port_h callback_port = NULL;
	rpc_port_proxy_AccountSvc_callback_s callback = {};
	void *user_data = NULL;
	// Delegates handed over by an invoke and still awaiting events; the proxy owns them.
	std::list<AccountSvc_delegate_s *> delegates;
	// Guards delegates, and is also held while an answer is read from the main port.
	pthread_mutex_t lock;
};

/* One counter per delegate kind, so each kind numbers its own from 1. */
static std::atomic<int> asvc_sequence[5];

// Returns NULL without using up a number when callback is missing or memory runs out. id must be
// one of asvc_delegate_kind, because it indexes the counters.
static AccountSvc_delegate_s *_asvc_delegate_create(int id, void (*callback)(void), bool once, void *user_data)
{
	if (!callback) {
		ASVC_LOG(DLOG_ERROR, "Invalid parameter");
		return NULL;
	}
	AccountSvc_delegate_s *d = (AccountSvc_delegate_s *)calloc(1, sizeof(*d));
	if (!d) {
		ASVC_LOG(DLOG_ERROR, "Out of memory");
		return NULL;
	}
	d->id = id;
	// The counters are shared by every proxy of the process; the atomic increment keeps two
	// threads from getting the same number for one kind.
	d->seq = ++asvc_sequence[id];
	d->once = once;
	d->callback = callback;
	d->user_data = user_data;
	return d;
}

// Frees without looking at any list, so it is meant for a delegate that no invoke has taken. One
// that is in a proxy's list is ended with dispose, or the list would keep a dangling pointer.
static int _asvc_delegate_destroy(AccountSvc_delegate_s *d)
{
	if (!d) {
		ASVC_LOG(DLOG_ERROR, "Invalid parameter");
		return RPC_PORT_ERROR_INVALID_PARAMETER;
	}
	free(d);
	return RPC_PORT_ERROR_NONE;
}

// Takes a delegate out of the proxy's list and frees it, so later events for it are read and
// dropped. When d is not in the list, nothing is freed and the result is -1.
static int _asvc_dispose(rpc_port_proxy_AccountSvc_h h, AccountSvc_delegate_s *d)
{
	if (!h || !d) {
		ASVC_LOG(DLOG_ERROR, "Invalid parameter");
		return -1;
	}
	pthread_mutex_lock(&h->lock);
	for (auto it = h->delegates.begin(); it != h->delegates.end(); ++it) {
		if (*it == d) {
			h->delegates.erase(it);
			pthread_mutex_unlock(&h->lock);
			free(d);
			return 0;
		}
	}
	pthread_mutex_unlock(&h->lock);
	return -1;
}

// Generates create, destroy and dispose for one delegate kind. KIND must belong to the callback
// type of NAME, because create erases that type and _asvc_deliver restores it from KIND alone. The
// handles of the four kinds are the same pointer type, so the compiler does not notice a delegate
// of the wrong kind.
#define ASVC_DELEGATE_FUNCS(NAME, KIND) \
	rpc_port_AccountSvc_##NAME##_h rpc_port_AccountSvc_##NAME##_create(rpc_port_AccountSvc_##NAME##_cb callback, \
									  bool once, void *user_data) \
	{ \
		return _asvc_delegate_create(KIND, (void (*)(void))callback, once, user_data); \
	} \
	int rpc_port_AccountSvc_##NAME##_destroy(rpc_port_AccountSvc_##NAME##_h h) \
	{ \
		return _asvc_delegate_destroy(h); \
	} \
	int rpc_port_proxy_AccountSvc_##NAME##_dispose(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountSvc_##NAME##_h d) \
	{ \
		return _asvc_dispose(h, d); \
	}

extern "C" {
ASVC_DELEGATE_FUNCS(ResponseCb, ASVC_RESPONSE_CB)
ASVC_DELEGATE_FUNCS(ResponseErrorCb, ASVC_RESPONSE_ERROR_CB)
ASVC_DELEGATE_FUNCS(ResponsePlaceCb, ASVC_RESPONSE_PLACE_CB)
ASVC_DELEGATE_FUNCS(ResponseProfileCb, ASVC_RESPONSE_PROFILE_CB)
}

/* ---- events ------------------------------------------------------------------- */

/* Reads the event's arguments and calls d (NULL: read and dropped). */
static void _asvc_deliver(int id, rpc_port_parcel_h p, AccountSvc_delegate_s *d)
{
	// The error code comes first in each kind of event; what follows it depends on the kind.
	int error = 0;
	if (rpc_port_parcel_read_int32(p, &error) != 0) {
		ASVC_LOG(DLOG_ERROR, "Invalid protocol");
		return;
	}
	switch (id) {
	case ASVC_RESPONSE_CB: {
		rpc_port_AccountS_h info = NULL;
		if (_rpc_port_AccountS_read(p, &info) != 0) {
			ASVC_LOG(DLOG_ERROR, "Invalid protocol");
			return;
		}
		if (d)
			((rpc_port_AccountSvc_ResponseCb_cb)d->callback)(d->user_data, error, info);
		// The structure is destroyed as soon as the callback returns, or right away when there was
		// no delegate, so a callback must copy whatever it wants to keep.
		rpc_port_AccountS_destroy(info);
		break;
	}
	case ASVC_RESPONSE_ERROR_CB:
		if (d)
			((rpc_port_AccountSvc_ResponseErrorCb_cb)d->callback)(d->user_data, error);
		break;
	case ASVC_RESPONSE_PLACE_CB: {
		rpc_port_PlaceInfoS_h info = NULL;
		if (_rpc_port_PlaceInfoS_read(p, &info) != 0) {
			ASVC_LOG(DLOG_ERROR, "Invalid protocol");
			return;
		}
		if (d)
			((rpc_port_AccountSvc_ResponsePlaceCb_cb)d->callback)(d->user_data, error, info);
		rpc_port_PlaceInfoS_destroy(info);
		break;
	}
	case ASVC_RESPONSE_PROFILE_CB: {
		rpc_port_ProfileS_h info = NULL;
		if (_rpc_port_ProfileS_read(p, &info) != 0) {
			ASVC_LOG(DLOG_ERROR, "Invalid protocol");
			return;
		}
		if (d)
			((rpc_port_AccountSvc_ResponseProfileCb_cb)d->callback)(d->user_data, error, info);
		rpc_port_ProfileS_destroy(info);
		break;
	}
	}
}

// Handles one event from the callback port: checks the header, looks the delegate up under the
// lock, then delivers outside it.
static void _asvc_on_received(const char *endpoint, const char *port_name, void *data)
{
	rpc_port_proxy_AccountSvc_h h = (rpc_port_proxy_AccountSvc_h)data;
	rpc_port_parcel_h p;
	if (!h->callback_port || rpc_port_parcel_create_from_port(&p, h->callback_port) != 0) {
		ASVC_LOG(DLOG_ERROR, "Failed to create parcel from port(%s)", port_name);
		return;
	}
	(void)endpoint;
	int marker = -1, id = 0, seq = 0;
	bool once = false;
	// The fields are read in wire order and the chain stops at the first failure. The once flag
	// has to be read although its value is ignored, because the delegate's arguments start right
	// behind it.
	if (rpc_port_parcel_read_int32(p, &marker) != 0 || marker != ASVC_EVENT ||
	    rpc_port_parcel_read_int32(p, &id) != 0 || rpc_port_parcel_read_int32(p, &seq) != 0 ||
	    rpc_port_parcel_read_bool(p, &once) != 0) {
		ASVC_LOG(DLOG_ERROR, "Invalid protocol");
		rpc_port_parcel_destroy(p);
		return;
	}
	if (id < ASVC_RESPONSE_CB || id > ASVC_RESPONSE_PROFILE_CB) {
		ASVC_LOG(DLOG_WARN, "Unknown id(%d)", id);
		rpc_port_parcel_destroy(p);
		return;
	}
	/* A once delegate leaves the list before its callback, which may
	 * destroy the proxy; the event's own once flag is not used. */
	AccountSvc_delegate_s *d = NULL;
	pthread_mutex_lock(&h->lock);
	for (auto it = h->delegates.begin(); it != h->delegates.end(); ++it) {
		if ((*it)->id == id && (*it)->seq == seq) {
			d = *it;
			if (d->once)
				h->delegates.erase(it);
			break;
		}
	}
	pthread_mutex_unlock(&h->lock);
	// Runs without the lock, so a slow callback does not hold up other threads that need the list.
	// h is not used after this line.
	_asvc_deliver(id, p, d);
	rpc_port_parcel_destroy(p);
	// A once delegate is already off the list, so this is the only place left to free it; it had
	// to live until now because the delivery reads its callback and user_data.
	if (d && d->once)
		free(d);
}

static void _asvc_on_connected(const char *endpoint, const char *port_name, rpc_port_h port, void *data)
{
	rpc_port_proxy_AccountSvc_h h = (rpc_port_proxy_AccountSvc_h)data;
	ASVC_LOG(DLOG_INFO, "[__RPC_PORT__] endpoint(%s), port_name(%s)", endpoint, port_name);
	// Both ports are stored before the user's connected callback runs, so that callback can
	// already invoke methods.
	h->port = port;
	rpc_port_proxy_get_port(h->proxy, RPC_PORT_PORT_CALLBACK, &h->callback_port);
	if (h->callback.connected)
		h->callback.connected(h, h->user_data);
}

static void _asvc_on_disconnected(const char *endpoint, const char *port_name, void *data)
{
	rpc_port_proxy_AccountSvc_h h = (rpc_port_proxy_AccountSvc_h)data;
	ASVC_LOG(DLOG_INFO, "[__RPC_PORT__] endpoint(%s), port_name(%s)", endpoint, port_name);
	// Cleared before the user's callback, so an invoke made from there returns -1 instead of using
	// the lost port.
	h->port = NULL;
	if (h->callback.disconnected)
		h->callback.disconnected(h, h->user_data);
}

static void _asvc_on_rejected(const char *endpoint, const char *port_name, void *data)
{
	rpc_port_proxy_AccountSvc_h h = (rpc_port_proxy_AccountSvc_h)data;
	ASVC_LOG(DLOG_INFO, "[__RPC_PORT__] endpoint(%s), port_name(%s)", endpoint, port_name);
	h->port = NULL;
	if (h->callback.rejected)
		h->callback.rejected(h, h->user_data);
}

/* ---- proxy -------------------------------------------------------------------- */

extern "C" int rpc_port_proxy_AccountSvc_create(const char *stub_appid, rpc_port_proxy_AccountSvc_callback_s *callback,
						void *user_data, rpc_port_proxy_AccountSvc_h *h)
{
	// Nothing is written to *h on failure. A failed rpc-port call returns that library's code; a
	// bad argument or lack of memory returns -1.
	if (!stub_appid || !callback || !h) {
		ASVC_LOG(DLOG_ERROR, "Invalid parameter");
		return -1;
	}
	AccountSvc_s *s = new (std::nothrow) AccountSvc_s();
	if (!s) {
		ASVC_LOG(DLOG_ERROR, "Out of memory");
		return -1;
	}
	s->stub_appid = stub_appid;
	// The callback table and the application id are copied, so the caller's own need not outlive
	// this call; user_data is kept as a bare pointer.
	s->callback = *callback;
	s->user_data = user_data;
	pthread_mutexattr_t attr;
	pthread_mutexattr_init(&attr);
	// Recursive, so a thread that already holds the lock can take it again without deadlock. It is
	// initialized before the first rpc-port call because the failure path below goes through
	// destroy, which destroys the mutex.
	pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init(&s->lock, &attr);
	pthread_mutexattr_destroy(&attr);
	int r = rpc_port_proxy_create(&s->proxy);
	if (r == 0)
		r = rpc_port_proxy_add_connected_event_cb(s->proxy, _asvc_on_connected, s);
	if (r == 0)
		r = rpc_port_proxy_add_disconnected_event_cb(s->proxy, _asvc_on_disconnected, s);
	if (r == 0)
		r = rpc_port_proxy_add_rejected_event_cb(s->proxy, _asvc_on_rejected, s);
	if (r == 0)
		r = rpc_port_proxy_add_received_event_cb(s->proxy, _asvc_on_received, s);
	if (r != 0) {
		ASVC_LOG(DLOG_ERROR, "Failed to create proxy(%d)", r);
		rpc_port_proxy_AccountSvc_destroy(s);
		return r;
	}
	*h = s;
	return 0;
}

// A result of 0 means only that connecting has begun. Invokes work once _asvc_on_connected has
// stored the port; a refusal arrives through the rejected callback.
extern "C" int rpc_port_proxy_AccountSvc_connect(rpc_port_proxy_AccountSvc_h h)
{
	if (!h) {
		ASVC_LOG(DLOG_ERROR, "Invalid parameter");
		return -1;
	}
	int r = rpc_port_proxy_connect(h->proxy, h->stub_appid.c_str(), ASVC_PORT_NAME);
	if (r != 0) {
		ASVC_LOG(DLOG_ERROR, "Failed to connect AccountSvc(%s)", h->stub_appid.c_str());
		return r;
	}
	return 0;
}

extern "C" int rpc_port_proxy_AccountSvc_destroy(rpc_port_proxy_AccountSvc_h h)
{
	if (!h) {
		ASVC_LOG(DLOG_ERROR, "Invalid parameter");
		return -1;
	}
	// The rpc-port proxy goes first, because its event callbacks were registered with h as their
	// data. It is NULL when create failed before making one.
	if (h->proxy)
		rpc_port_proxy_destroy(h->proxy);
	// Delegates still waiting are freed without being called; the caller's handles to them are
	// invalid afterwards.
	for (AccountSvc_delegate_s *d : h->delegates)
		free(d);
	pthread_mutex_destroy(&h->lock);
	delete h;
	return 0;
}

/* Sends one request and reads its answer. write adds the arguments after
 * the method id; read takes the out-arguments. The delegate joins the
 * proxy's list before the send. A send that fails returns at once: no
 * answer can come for it. */
static int _asvc_invoke(rpc_port_proxy_AccountSvc_h h, int method, AccountSvc_delegate_s *d,
			const std::function<int(rpc_port_parcel_h)> &write,
			const std::function<int(rpc_port_parcel_h)> &read = nullptr)
{
	// Failures on this side return -1, and any other value is the agent's own result. The agent's
	// answer could also be -1, which is why some callers look at their out-argument as well.
	if (!h) {
		ASVC_LOG(DLOG_ERROR, "Invalid parameter");
		return -1;
	}
	if (!h->port) {
		ASVC_LOG(DLOG_ERROR, "Not connected");
		return -1;
	}
	rpc_port_parcel_h p;
	if (rpc_port_parcel_create(&p) != 0)
		return -1;
	int r = rpc_port_parcel_write_int32(p, method);
	if (r == 0 && write)
		r = write(p);
	// The delegate follows the method's own arguments as three values: id, seq and once. The agent
	// sends back id and seq in its events.
	if (r == 0 && d) {
		r = rpc_port_parcel_write_int32(p, d->id);
		if (r == 0)
			r = rpc_port_parcel_write_int32(p, d->seq);
		if (r == 0)
			r = rpc_port_parcel_write_bool(p, d->once);
		// Listed before the send because the agent's event may arrive on the callback port as soon
		// as the request is out, and an event without a listed delegate is dropped.
		pthread_mutex_lock(&h->lock);
		h->delegates.push_back(d);
		pthread_mutex_unlock(&h->lock);
	}
	if (r == 0)
		r = rpc_port_parcel_send(p, h->port);
	rpc_port_parcel_destroy(p);
	if (r != 0) {
		ASVC_LOG(DLOG_ERROR, "Failed to send parcel. result(%d)", r);
		return -1;
	}

	// The lock is held until the answer is read, so an event handled on another thread waits with
	// its delegate lookup until then.
	pthread_mutex_lock(&h->lock);
	int result = -1;
	for (;;) {
		rpc_port_parcel_h answer;
		if (rpc_port_parcel_create_from_port(&answer, h->port) != 0) {
			ASVC_LOG(DLOG_ERROR, "Invalid protocol");
			break;
		}
		int marker = -1;
		// A parcel that is not an answer is discarded and the next one read; the loop ends with an
		// answer or when no parcel can be read from the port.
		if (rpc_port_parcel_read_int32(answer, &marker) != 0 || marker != ASVC_ANSWER) {
			rpc_port_parcel_destroy(answer);
			continue;
		}
		int value = -1;
		// The out-arguments stand before the result, so read must consume exactly those. For
		// GetDefaultAccount the answer is 0, the login id, the result: without the string read,
		// the result would be taken from the string's bytes. If either read fails, result stays
		// -1.
		if ((read && read(answer) != 0) || rpc_port_parcel_read_int32(answer, &value) != 0)
			ASVC_LOG(DLOG_ERROR, "Invalid protocol");
		else
			result = value;
		rpc_port_parcel_destroy(answer);
		break;
	}
	pthread_mutex_unlock(&h->lock);
	return result;
}

// Returns -1 from the enclosing function, so it fits only functions returning an integer code and
// belongs before anything that needs cleaning up.
#define ASVC_NEED(cond) \
	do { \
		if (!(cond)) { \
			ASVC_LOG(DLOG_ERROR, "Invalid parameter"); \
			return -1; \
		} \
	} while (0)

extern "C" {

int rpc_port_proxy_AccountSvc_invoke_GetDefaultAccount(rpc_port_proxy_AccountSvc_h h, char **login_id)
{
	ASVC_NEED(login_id);
	char *out = NULL;
	int r = _asvc_invoke(h, ASVC_METHOD_GET_DEFAULT_ACCOUNT, NULL, nullptr,
			     [&](rpc_port_parcel_h p) { return rpc_port_parcel_read_string(p, &out); });
	// With -1 and no string, *login_id is left untouched. Otherwise it gets what was read, even if
	// the result is -1, and the caller frees it.
	if (r == -1 && !out)
		return r;
	*login_id = out;
	return r;
}

int rpc_port_proxy_AccountSvc_invoke_SetDefaultAccount(rpc_port_proxy_AccountSvc_h h, const char *login_id)
{
	return _asvc_invoke(h, ASVC_METHOD_SET_DEFAULT_ACCOUNT, NULL,
			    [&](rpc_port_parcel_h p) { return rpc_port_parcel_write_string(p, login_id); });
}

int rpc_port_proxy_AccountSvc_invoke_IsSignedIn(rpc_port_proxy_AccountSvc_h h, const char *login_id, bool *signed_in)
{
	ASVC_NEED(signed_in);
	// Starts as false, so a call that fails before the flag is read reports not signed in; the
	// return value tells the two cases apart.
	bool out = false;
	int r = _asvc_invoke(
		h, ASVC_METHOD_IS_SIGNED_IN, NULL,
		[&](rpc_port_parcel_h p) { return rpc_port_parcel_write_string(p, login_id); },
		[&](rpc_port_parcel_h p) { return rpc_port_parcel_read_bool(p, &out); });
	*signed_in = out;
	return r;
}

int rpc_port_proxy_AccountSvc_invoke_GetAccountList(rpc_port_proxy_AccountSvc_h h, char ***ids, int *count)
{
	ASVC_NEED(ids && count);
	char **out = NULL;
	int n = 0;
	int r = _asvc_invoke(h, ASVC_METHOD_GET_ACCOUNT_LIST, NULL, nullptr, [&](rpc_port_parcel_h p) {
		int c = 0;
		int e = rpc_port_parcel_read_array_count(p, &c);
		if (e != 0)
			return e;
		// One slot more than needed, zeroed, so the array ends in NULL and an empty list still
		// gets an array. Two ids give three slots and n ends at 2.
		out = (char **)calloc((size_t)c + 1, sizeof(char *));
		if (!out)
			return (int)RPC_PORT_ERROR_OUT_OF_MEMORY;
		for (; n < c && e == 0; n++)
			e = rpc_port_parcel_read_string(p, &out[n]);
		return e;
	});
	// Any -1 drops the list, including one read in part. n also counts the slot whose read failed,
	// and slots never filled are NULL, which free accepts.
	if (r == -1) {
		for (int i = 0; out && i < n; i++)
			free(out[i]);
		free(out);
		return r;
	}
	*ids = out;
	*count = n;
	return r;
}

int rpc_port_proxy_AccountSvc_invoke_GetLastAccessToken(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
							rpc_port_AccountS_h *result)
{
	ASVC_NEED(info && result);
	rpc_port_AccountS_h out = NULL;
	int r = _asvc_invoke(
		h, ASVC_METHOD_GET_LAST_ACCESS_TOKEN, NULL,
		[&](rpc_port_parcel_h p) { return _rpc_port_AccountS_write(p, info); },
		[&](rpc_port_parcel_h p) { return _rpc_port_AccountS_read(p, &out); });
	// As for the default account: *result is untouched when nothing was read, otherwise the caller
	// receives the structure together with the agent's result.
	if (r == -1 && !out)
		return r;
	*result = out;
	return r;
}

// Shared by the requests whose only arguments are the account and a delegate. The return value is
// just the agent's immediate answer to the call; the requested data comes later through d. h is
// checked in _asvc_invoke.
static int _asvc_invoke_account(rpc_port_proxy_AccountSvc_h h, int method, rpc_port_AccountS_h info,
				AccountSvc_delegate_s *d)
{
	ASVC_NEED(info && d);
	return _asvc_invoke(h, method, d, [&](rpc_port_parcel_h p) { return _rpc_port_AccountS_write(p, info); });
}

int rpc_port_proxy_AccountSvc_invoke_RequestAccessToken(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
							rpc_port_AccountSvc_ResponseCb_h cb)
{
	return _asvc_invoke_account(h, ASVC_METHOD_REQUEST_ACCESS_TOKEN, info, cb);
}

int rpc_port_proxy_AccountSvc_invoke_RequestAuthcode(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						     rpc_port_AccountSvc_ResponseCb_h cb)
{
	return _asvc_invoke_account(h, ASVC_METHOD_REQUEST_AUTHCODE, info, cb);
}

int rpc_port_proxy_AccountSvc_invoke_RequestAuthcodeEffortless(rpc_port_proxy_AccountSvc_h h,
							       rpc_port_AccountS_h info,
							       rpc_port_AccountSvc_ResponseCb_h cb)
{
	return _asvc_invoke_account(h, ASVC_METHOD_REQUEST_AUTHCODE_EFFORTLESS, info, cb);
}

// Same request layout as the token and code requests, but the delegate must be of the place kind,
// since its id tells the receiving side to read a place structure.
int rpc_port_proxy_AccountSvc_invoke_RequestPlaceInfo(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						      rpc_port_AccountSvc_ResponsePlaceCb_h cb)
{
	return _asvc_invoke_account(h, ASVC_METHOD_REQUEST_PLACE_INFO, info, cb);
}

int rpc_port_proxy_AccountSvc_invoke_RequestProfileInfo(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
							const char *category,
							rpc_port_AccountSvc_ResponseProfileCb_h cb)
{
	ASVC_NEED(info && category && cb);
	// The lambda writes account, then category; the first write that fails becomes the result and
	// stops the request from being sent.
	return _asvc_invoke(h, ASVC_METHOD_REQUEST_PROFILE_INFO, cb, [&](rpc_port_parcel_h p) {
		int r = _rpc_port_AccountS_write(p, info);
		return r ? r : rpc_port_parcel_write_string(p, category);
	});
}

int rpc_port_proxy_AccountSvc_invoke_UpdateProfileInfo(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						       int type, rpc_port_ProfileS_h profile,
						       rpc_port_AccountSvc_ResponseErrorCb_h cb)
{
	ASVC_NEED(info && profile && cb);
	// Wire order is account, type, profile, then the delegate. The order is part of the protocol
	// and differs from a plain account request only in the middle two.
	return _asvc_invoke(h, ASVC_METHOD_UPDATE_PROFILE_INFO, cb, [&](rpc_port_parcel_h p) {
		int r = _rpc_port_AccountS_write(p, info);
		if (r == 0)
			r = rpc_port_parcel_write_int32(p, type);
		return r ? r : _rpc_port_ProfileS_write(p, profile);
	});
}

int rpc_port_proxy_AccountSvc_invoke_UpdatePrivacyInfo(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						       rpc_port_ProfileS_h privacy,
						       rpc_port_AccountSvc_ResponseErrorCb_h cb)
{
	ASVC_NEED(info && privacy && cb);
	return _asvc_invoke(h, ASVC_METHOD_UPDATE_PRIVACY_INFO, cb, [&](rpc_port_parcel_h p) {
		int r = _rpc_port_AccountS_write(p, info);
		return r ? r : _rpc_port_ProfileS_write(p, privacy);
	});
}

int rpc_port_proxy_AccountSvc_invoke_CommonAccount(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info, int type,
						   rpc_port_AccountSvc_ResponseCb_h cb)
{
	ASVC_NEED(info && cb);
	return _asvc_invoke(h, ASVC_METHOD_COMMON_ACCOUNT, cb, [&](rpc_port_parcel_h p) {
		int r = _rpc_port_AccountS_write(p, info);
		return r ? r : rpc_port_parcel_write_int32(p, type);
	});
}

int rpc_port_proxy_AccountSvc_invoke_CommonProfile(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info, int type,
						   const char *category, rpc_port_AccountSvc_ResponseProfileCb_h cb)
{
	ASVC_NEED(info && category && cb);
	// Account, type, category: type precedes the string here, while RequestProfileInfo sends the
	// category directly after the account.
	return _asvc_invoke(h, ASVC_METHOD_COMMON_PROFILE, cb, [&](rpc_port_parcel_h p) {
		int r = _rpc_port_AccountS_write(p, info);
		if (r == 0)
			r = rpc_port_parcel_write_int32(p, type);
		return r ? r : rpc_port_parcel_write_string(p, category);
	});
}

} // extern "C"
