/*
 * Implements the engine's socket and DNS callbacks on POSIX sockets, with a fixed table of slots
 * behind the handles. The pump waits in select() and caches what it learns as readable and
 * writable flags; receive and send clear a flag when the socket would block, which makes the pump
 * watch it again. On a network with only a proxy, a looked-up name is parked in a table and
 * answered with a placeholder address; connect then dials the proxy, and later pumps send the
 * CONNECT request and read its reply. If the network has changed by the time of the connect, the
 * parked name is resolved on a detached thread while connect answers try-again.
 */
#include "socket_cb_impl.h"

#include "../tn-server-log.h"
#include "tn-aes-utils.h"
#include "tncs-connection-manager.h"
#include "tncs-manager-internal.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

#define SOCKET_CB_ERR_SELECT 9999
#define SOCKET_CB_PROXY_BUF 1024

// open decides whether a slot is in use. readable and writable are cached results of the pump, not
// live state. last_error stays until the slot is handed out again, and destination keeps the real
// target while the socket itself is connected to the proxy.
typedef struct {
	int fd;
	int open;
	int readable;
	int writable;
	int last_error;
	int family;
	int type;
	struct sockaddr_in source;
	int tunnel;     /* 0 none or up, 1 CONNECT to send, 2 reply awaited */
	int name_index; /* -1, or the parked name behind a placeholder */
	struct sockaddr_in destination;
	/* The proxy's reply read so far, short of its blank line. */
	char reply[SOCKET_CB_PROXY_BUF];
	int reply_len;
} socket_cb_slot_s;

// While running is 1 the lookup thread reads host and writes resolved, so the engine thread must
// leave both alone. resolved means something only once resolved_flag is 1.
typedef struct {
	std::atomic<int> running;
	char host[SOCKET_CB_HOST_MAX + 1];
	TnSockAddress resolved;
	std::atomic<int> resolved_flag;
} socket_cb_name_s;

/* Engine thread only, except each name entry's lookup thread. */
static socket_cb_slot_s socket_cb_slots[SOCKET_CB_SLOTS];
static socket_cb_name_s socket_cb_names[SOCKET_CB_NAMES];
// The index given out last. It is advanced before use, so with more than one entry the first name
// after init lands at index 1, and index 0 comes after the wrap.
static unsigned char socket_cb_name_counter;
static struct sockaddr_in socket_cb_address;

static void _socket_cb_sleep_ms(unsigned int ms)
{
	if (!ms)
		return;
	// Splits into whole seconds and nanoseconds: 2500 ms gives 2 s and 500000000 ns. The sleep is
	// not resumed after a signal, so it may end early.
	struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
	nanosleep(&ts, NULL);
}

// True when the proxy is the only way out: the type says proxy and neither Wi-Fi nor cellular is
// connected. Datagram sockets and multicast joins are refused in this state.
static bool _socket_cb_proxy_only(void)
{
	return tncs_connection_mgr_get_type() == TN_NETWORK_TYPE_WPROXY &&
	       !tncs_connection_mgr_is_wifi_connected() && !tncs_connection_mgr_is_cellular_connected();
}

/* Handles are slot index + 1, fixed for the table's life. */
static socket_cb_slot_s *_socket_cb_slot(TnSocketHandle handle)
{
	// Checks the range only. A valid handle may still belong to a closed slot, so callers that
	// touch the descriptor test open themselves.
	if (handle < 1 || handle > SOCKET_CB_SLOTS)
		return NULL;
	return &socket_cb_slots[handle - 1];
}

// Resets the slot it returns, which also drops the error and tunnel state of its last user, but
// does not reserve it. The caller must set open before the next search, or the same slot is
// returned again.
static int _socket_cb_free_slot(void)
{
	for (int i = 0; i < SOCKET_CB_SLOTS; i++)
		if (!socket_cb_slots[i].open) {
			memset(&socket_cb_slots[i], 0, sizeof(socket_cb_slots[i]));
			socket_cb_slots[i].fd = -1;
			socket_cb_slots[i].name_index = -1;
			return i;
		}
	return -1;
}

// Reads errno, so it must come straight after the failing call, before anything that could change
// it.
static int _socket_cb_fail(socket_cb_slot_s *s)
{
	s->last_error = errno;
	return kTnSockFailed;
}

static int _socket_cb_create(int family, int kind, int, TnSocketHandle *handle)
{
	if (!handle)
		return kTnSockFailed;
	int type = kind == kTnSockKindDatagram ? SOCK_DGRAM : SOCK_STREAM;
	// The proxy path is a CONNECT tunnel, which carries a byte stream, so datagrams have no way
	// through it.
	if (type == SOCK_DGRAM && _socket_cb_proxy_only()) {
		TNS_LOGW("datagram socket refused on a proxy-only network");
		return kTnSockUnsupported;
	}
	int pf;
	if (family == kTnSockFamilyIPv4)
		pf = AF_INET;
	else if (family == kTnSockFamilyIPv6)
		pf = AF_INET6;
	else
		return kTnSockUnsupported;
	// The slot is searched before the socket is made, so a full table leaves no descriptor to
	// close. If socket() fails, the slot is simply still free.
	int i = _socket_cb_free_slot();
	if (i < 0) {
		TNS_LOGE("no free socket slot");
		return kTnSockFailed;
	}
	int fd = socket(pf, type, 0);
	if (fd < 0) {
		TNS_LOGE("socket() failed [%d]", errno);
		return kTnSockFailed;
	}
	socket_cb_slots[i].fd = fd;
	socket_cb_slots[i].family = pf;
	socket_cb_slots[i].type = type;
	socket_cb_slots[i].open = 1;
	*handle = i + 1;
	return kTnSockOk;
}

static int _socket_cb_set_option(TnSocketHandle handle, int option, void *value)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s || !s->open)
		return kTnSockFailed;
	// Only options 1 to 4 carry an int, so value is read as one only for them; a NULL there counts
	// as 0. Option 5 passes an address, and option 0 ignores value.
	int v = value && option >= 1 && option <= 4 ? *(int *)value : 0;
	int r = 0;
	switch (option) {
	case 0: {
		// The current flags are read first so that adding O_NONBLOCK keeps the others.
		int flags = fcntl(s->fd, F_GETFL, 0);
		r = flags < 0 ? -1 : fcntl(s->fd, F_SETFL, flags | O_NONBLOCK);
		break;
	}
	case 1:
		r = setsockopt(s->fd, SOL_SOCKET, SO_REUSEADDR, &v, sizeof(v));
		break;
	case 2:
		r = setsockopt(s->fd, SOL_SOCKET, SO_REUSEPORT, &v, sizeof(v));
		break;
	case 3:
		r = setsockopt(s->fd, IPPROTO_IP, IP_MULTICAST_TTL, &v, sizeof(v));
		break;
	case 4:
		r = setsockopt(s->fd, IPPROTO_IP, IP_MULTICAST_LOOP, &v, sizeof(v));
		break;
	case 5: {
		const TnSockAddress *a = (const TnSockAddress *)value;
		// Joins IPv4 groups only, on the interface the system picks. A refusal here leaves
		// last_error as it was.
		if (_socket_cb_proxy_only() || !a || a->kind != 0)
			return kTnSockUnsupported;
		struct ip_mreq mreq;
		memcpy(&mreq.imr_multiaddr, a->address, 4);
		mreq.imr_interface.s_addr = htonl(INADDR_ANY);
		r = setsockopt(s->fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq));
		break;
	}
	default:
		return kTnSockUnsupported;
	}
	return r < 0 ? _socket_cb_fail(s) : kTnSockOk;
}

// Closing an unknown or closed handle is no error, so deinit can call this for the whole table.
// The slot is given up even if close() fails, and its last_error can still be read until the slot
// is used again.
static int _socket_cb_close(TnSocketHandle handle)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s || !s->open)
		return kTnSockOk;
	s->open = 0;
	int r = close(s->fd);
	s->fd = -1;
	return r < 0 ? _socket_cb_fail(s) : kTnSockOk;
}

// port is read and, for stream sockets, written back: with 0 the system picks a free port and the
// caller gets the real number. For datagram sockets it is left unchanged.
static int _socket_cb_bind(TnSocketHandle handle, int *port)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s || !s->open || !port)
		return kTnSockFailed;
	struct sockaddr_storage ss;
	memset(&ss, 0, sizeof(ss));
	socklen_t len;
	if (s->family == AF_INET6) {
		struct sockaddr_in6 *a6 = (struct sockaddr_in6 *)&ss;
		a6->sin6_family = AF_INET6;
		a6->sin6_addr = in6addr_any;
		a6->sin6_port = htons((uint16_t)*port);
		len = sizeof(*a6);
	} else {
		struct sockaddr_in *a4 = (struct sockaddr_in *)&ss;
		a4->sin_family = AF_INET;
		a4->sin_addr.s_addr = htonl(INADDR_ANY);
		a4->sin_port = htons((uint16_t)*port);
		len = sizeof(*a4);
	}
	if (bind(s->fd, (struct sockaddr *)&ss, len) < 0)
		return _socket_cb_fail(s);
	if (s->type == SOCK_STREAM) {
		// len held the size of the bound address; getsockname() needs the size of the whole
		// buffer.
		len = sizeof(ss);
		if (getsockname(s->fd, (struct sockaddr *)&ss, &len) < 0)
			return _socket_cb_fail(s);
		*port = ntohs(s->family == AF_INET6 ? ((struct sockaddr_in6 *)&ss)->sin6_port
						     : ((struct sockaddr_in *)&ss)->sin_port);
	}
	return kTnSockOk;
}

static int _socket_cb_listen(TnSocketHandle handle, int backlog)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s || !s->open)
		return kTnSockFailed;
	return listen(s->fd, backlog) < 0 ? _socket_cb_fail(s) : kTnSockOk;
}

static void _socket_cb_dns_thread_start(int index);

// EINPROGRESS counts as success: on a non-blocking socket the connection is completed later, and
// the pump reports that by setting writable.
static int _socket_cb_connect_to(socket_cb_slot_s *s, const struct sockaddr *a, socklen_t len)
{
	if (connect(s->fd, a, len) < 0 && errno != EINPROGRESS)
		return _socket_cb_fail(s);
	return kTnSockOk;
}

static int _socket_cb_connect(TnSocketHandle handle, const TnSockAddress *address)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s || !s->open || !address)
		return kTnSockFailed;
	// IPv6 targets are dialled directly; the placeholder and proxy steps below apply to the IPv4
	// form only.
	if (address->kind == 1) {
		struct sockaddr_in6 a6;
		memset(&a6, 0, sizeof(a6));
		a6.sin6_family = AF_INET6;
		memcpy(&a6.sin6_addr, address->address, 16);
		a6.sin6_port = htons((uint16_t)address->port);
		return _socket_cb_connect_to(s, (struct sockaddr *)&a6, sizeof(a6));
	}
	struct sockaddr_in dest;
	memset(&dest, 0, sizeof(dest));
	dest.sin_family = AF_INET;
	memcpy(&dest.sin_addr, address->address, 4);
	dest.sin_port = htons((uint16_t)address->port);
	s->name_index = -1;
	const uint8_t *b = address->address;
	bool placeholder = b[0] == 0 && b[1] == 0 && b[2] == 0;
	if (placeholder)
		s->name_index = b[3];

	tn_network_type_e type = tncs_connection_mgr_get_type();
	bool wifi = tncs_connection_mgr_is_wifi_connected();
	/* A parked name on a cellular-only network needs this too: without
	 * it the engine would connect to the placeholder itself. */
	bool cell = tncs_connection_mgr_is_cellular_connected();
	if (type == TN_NETWORK_TYPE_WPROXY && !wifi && !cell) {
		// This is a copy that the code here owns, so it is freed on both paths, and only after the
		// host part has been parsed.
		char *proxy = tncs_connection_mgr_dup_proxy_address();
		if (!proxy || !*proxy) {
			free(proxy);
			return _socket_cb_connect_to(s, (struct sockaddr *)&dest, sizeof(dest));
		}
		/* "host:port"; without ":" the whole text is the host and the
		 * port is the usual proxy port. */
		char *colon = strchr(proxy, ':');
		int port = 8080;
		if (colon) {
			*colon = 0;
			// atoi gives 0 for text that is not a number, and the range check below refuses that.
			port = atoi(colon + 1);
		}
		struct sockaddr_in pa;
		memset(&pa, 0, sizeof(pa));
		pa.sin_family = AF_INET;
		pa.sin_port = htons((uint16_t)port);
		// inet_pton takes a dotted IPv4 address only, so a proxy given by host name ends in
		// EINVAL. The colon was overwritten above so that the port is not part of the text.
		int ok = inet_pton(AF_INET, proxy, &pa.sin_addr);
		free(proxy);
		if (ok != 1 || port <= 0 || port > 65535) {
			TNS_LOGE("proxy address is not usable");
			s->last_error = EINVAL;
			return kTnSockFailed;
		}
		// The socket goes to the proxy, so the real target is kept for the CONNECT line. Clearing
		// writable makes the pump watch for the connection; it sends the request once the proxy is
		// reached.
		s->destination = dest;
		s->tunnel = 1;
		s->writable = 0;
		return _socket_cb_connect_to(s, (struct sockaddr *)&pa, sizeof(pa));
	}
	// The name was parked while only the proxy was available, but now there is a direct network.
	// The placeholder has to become a real address first, and the engine gets try-again until the
	// lookup is done.
	if (placeholder && type != TN_NETWORK_TYPE_WPROXY && (wifi || cell)) {
		int i = s->name_index;
		if (i > SOCKET_CB_NAMES - 1 || socket_cb_names[i].running.load()) {
			s->last_error = kTnSockTryAgain;
			return kTnSockTryAgain;
		}
		// Tested after running was seen as 0: the thread stores the flag before it clears running,
		// so the address is complete here. Only the address is replaced; the port stays the one
		// asked for.
		if (socket_cb_names[i].resolved_flag.load()) {
			memcpy(&dest.sin_addr, socket_cb_names[i].resolved.address, 4);
			return _socket_cb_connect_to(s, (struct sockaddr *)&dest, sizeof(dest));
		}
		_socket_cb_dns_thread_start(i);
		s->last_error = kTnSockTryAgain;
		return kTnSockTryAgain;
	}
	return _socket_cb_connect_to(s, (struct sockaddr *)&dest, sizeof(dest));
}

static int _socket_cb_accept(TnSocketHandle handle, int, TnSocketHandle *accepted)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	// Needs the readable flag from the pump and uses it up below, so one pump allows one accept
	// per listening socket.
	if (!s || !s->open || !accepted || !s->readable)
		return kTnSockFailed;
	// Searched before accept() so that with a full table the connection stays in the system's
	// queue instead of being taken and lost.
	int i = _socket_cb_free_slot();
	if (i < 0)
		return kTnSockFailed;
	int fd = accept(s->fd, NULL, NULL);
	if (fd < 0)
		return _socket_cb_fail(s);
	s->readable = 0;
	socket_cb_slots[i].fd = fd;
	socket_cb_slots[i].family = s->family;
	socket_cb_slots[i].type = s->type;
	socket_cb_slots[i].open = 1;
	*accepted = i + 1;
	return kTnSockOk;
}

// A read that would block is not an error: it gives kTnSockOk with 0 bytes and clears readable, so
// the next pump watches the socket again. After a successful read the flag stays set, and the
// engine can read on until the socket is empty.
static int _socket_cb_recv_common(socket_cb_slot_s *s, void *buffer, int length, bool from, int *received)
{
	socklen_t alen = sizeof(s->source);
	ssize_t n = from ? recvfrom(s->fd, buffer, (size_t)length, 0, (struct sockaddr *)&s->source, &alen)
			 : recv(s->fd, buffer, (size_t)length, 0);
	if (n < 0) {
		*received = 0;
		if (errno == EAGAIN || errno == EWOULDBLOCK) {
			s->readable = 0;
			return kTnSockOk;
		}
		return _socket_cb_fail(s);
	}
	*received = (int)n;
	return n == 0 ? kTnSockClosed : kTnSockOk;
}

static int _socket_cb_recv(TnSocketHandle handle, void *buffer, int length, int *received)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s || !s->open || !buffer || length < 0 || !received)
		return kTnSockFailed;
	return _socket_cb_recv_common(s, buffer, length, false, received);
}

// source is set only when bytes arrived, and points into the slot: the next receive of this kind
// on the same socket overwrites it.
static int _socket_cb_recv_from(TnSocketHandle handle, void *buffer, int length, void **source, int *received)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s || !s->open || !buffer || length < 0 || !received)
		return kTnSockFailed;
	int r = _socket_cb_recv_common(s, buffer, length, true, received);
	if (r == kTnSockOk && *received > 0 && source)
		*source = &s->source;
	return r;
}

// to, when given, must be an IPv4 sockaddr such as _socket_cb_address returns, since its size is
// fixed here. A send may take fewer bytes than asked; sent tells how many. MSG_NOSIGNAL turns a
// send to a closed peer into an error instead of a SIGPIPE that would end the process.
static int _socket_cb_send_common(socket_cb_slot_s *s, const void *buffer, int length, const void *to, int *sent)
{
	ssize_t n = to ? sendto(s->fd, buffer, (size_t)length, MSG_NOSIGNAL, (const struct sockaddr *)to,
				sizeof(struct sockaddr_in))
		       : send(s->fd, buffer, (size_t)length, MSG_NOSIGNAL);
	if (n < 0) {
		*sent = 0;
		if (errno == EAGAIN || errno == EWOULDBLOCK) {
			// A full send buffer is reported as 0 bytes sent, not as a failure; the pump sets the
			// flag again when there is room.
			s->writable = 0;
			return kTnSockOk;
		}
		return _socket_cb_fail(s);
	}
	*sent = (int)n;
	return kTnSockOk;
}

static int _socket_cb_send(TnSocketHandle handle, const void *buffer, int length, int *sent)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s || !s->open || !buffer || length < 0 || !sent)
		return kTnSockFailed;
	return _socket_cb_send_common(s, buffer, length, NULL, sent);
}

static int _socket_cb_send_to(TnSocketHandle handle, const void *buffer, int length, const void *address, int *sent)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s || !s->open || !buffer || length < 0 || !address || !sent)
		return kTnSockFailed;
	return _socket_cb_send_common(s, buffer, length, address, sent);
}

// Reading the error does not clear it, and open is not tested, so a failed close can still be
// queried.
static int _socket_cb_error(TnSocketHandle handle)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	if (!s)
		return kTnSockFailed;
	if (s->last_error)
		TNS_LOGW("socket [%d] error [%d]", handle, s->last_error);
	return s->last_error;
}

static int _socket_cb_readable(TnSocketHandle handle)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	return s ? s->readable : 0;
}

// Answers from the cached flag without a system call. While a tunnel is being set up the pump puts
// it back to 0, so the engine does not send before the proxy has agreed.
static int _socket_cb_writable(TnSocketHandle handle)
{
	socket_cb_slot_s *s = _socket_cb_slot(handle);
	return s ? s->writable : 0;
}

// count is the capacity on entry and the number of addresses filled on return. An interface with
// several addresses gives several entries.
static int _socket_cb_local_addresses(TnSockAddress *addresses, int *count)
{
	if (!addresses || !count)
		return kTnSockFailed;
	int capacity = *count;
	*count = 0;
	struct ifaddrs *list = NULL;
	if (getifaddrs(&list) < 0)
		return kTnSockFailed;
	for (struct ifaddrs *i = list; i && *count < capacity; i = i->ifa_next) {
		// An interface may have no address at all, so the pointer is tested before its family is
		// read.
		if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING) ||
		    (i->ifa_flags & IFF_LOOPBACK))
			continue;
		TnSockAddress *a = &addresses[*count];
		memset(a, 0, sizeof(*a));
		if (i->ifa_addr->sa_family == AF_INET) {
			struct sockaddr_in *in = (struct sockaddr_in *)i->ifa_addr;
			a->kind = 0;
			memcpy(a->address, &in->sin_addr, 4);
			a->port = ntohs(in->sin_port);
		} else if (i->ifa_addr->sa_family == AF_INET6) {
			struct sockaddr_in6 *in6 = (struct sockaddr_in6 *)i->ifa_addr;
			a->kind = 1;
			memcpy(a->address, &in6->sin6_addr, 16);
			a->port = ntohs(in6->sin6_port);
		} else {
			// count is not advanced, so the entry just zeroed is used for the next address.
			continue;
		}
		(*count)++;
	}
	freeifaddrs(list);
	return kTnSockOk;
}

/* IPv6 has no platform address here: NULL. */
static const void *_socket_cb_address(const TnSockAddress *address)
{
	if (!address || address->kind != 0)
		return NULL;
	// One static record serves all calls, so the result is good only until the next one; it is
	// meant to be passed on to send_to at once.
	memset(&socket_cb_address, 0, sizeof(socket_cb_address));
	socket_cb_address.sin_family = AF_INET;
	socket_cb_address.sin_port = htons((uint16_t)address->port);
	memcpy(&socket_cb_address.sin_addr, address->address, 4);
	return &socket_cb_address;
}

/* A host text fit for a CONNECT line (decision: at most 1023 characters,
 * no space, CR or LF). */
static bool _socket_cb_host_ok(const char *host)
{
	size_t n = strlen(host);
	return n > 0 && n <= SOCKET_CB_HOST_MAX && !strpbrk(host, " \r\n");
}

// Sends the CONNECT request for the slot's real target. Without a parked name the host is the
// dotted address; with one it is the name itself, so the proxy does the lookup. An index outside
// the table leaves host NULL and fails.
static int _socket_cb_establish_proxy_connection(socket_cb_slot_s *s)
{
	char ip[INET_ADDRSTRLEN] = "";
	const char *host = NULL;
	if (s->name_index == -1) {
		inet_ntop(AF_INET, &s->destination.sin_addr, ip, sizeof(ip));
		host = ip;
	} else if (s->name_index >= 0 && s->name_index < SOCKET_CB_NAMES) {
		host = socket_cb_names[s->name_index].host;
	}
	if (!host || s->fd < 0 || !_socket_cb_host_ok(host))
		return -1;
	char request[SOCKET_CB_PROXY_BUF + SOCKET_CB_HOST_MAX];
	int len = snprintf(request, sizeof(request), "CONNECT %s:%d HTTP/1.1\r\n\r\n", host,
			   ntohs(s->destination.sin_port));
	if (len < 0 || (size_t)len >= sizeof(request))
		return -1;
	// Only the encrypted form goes to the log. If encryption gives nothing, the log line is left
	// out and the request is still sent.
	char *enc = tn_aes_encrypt_message(request);
	if (enc) {
		TNS_LOGI("proxy request : %s", enc);
		free(enc);
	}
	ssize_t n = send(s->fd, request, (size_t)len, MSG_NOSIGNAL);
	// A partial send counts as failure too, because nothing records how much of the request went
	// out.
	if (n != len) {
		TNS_LOGE("failed to write to proxy: %s", strerror(n < 0 ? errno : EIO));
		return -1;
	}
	s->tunnel = 2;
	s->writable = 0;
	return 0;
}

/* Empties the command wake descriptor; true when it was signalled. */
static bool _socket_cb_drain_wake(int wake)
{
	// A read that does not give the full eight bytes counts as not signalled. The pump calls this
	// before it waits, often with nothing to read, so the descriptor has to be non-blocking.
	uint64_t n;
	return wake >= 0 && read(wake, &n, sizeof(n)) == (ssize_t)sizeof(n);
}

/* With no socket open: waits for a queued command, the engine's own wake
 * (left for the engine to drain) or the time-out. */
static void _socket_cb_idle_wait(int wake, int engine_wake, unsigned int timeout_ms)
{
	if (wake < 0 && engine_wake < 0) {
		_socket_cb_sleep_ms(timeout_ms);
		return;
	}
	if (!timeout_ms)
		return;
	// poll() skips entries with a negative descriptor, so one of the two may be missing.
	struct pollfd p[2] = {{wake, POLLIN, 0}, {engine_wake, POLLIN, 0}};
	// poll() takes an int, and a larger value would turn negative, which means waiting without
	// end.
	if (poll(p, 2, timeout_ms > INT32_MAX ? INT32_MAX : (int)timeout_ms) > 0 && (p[0].revents & POLLIN))
		_socket_cb_drain_wake(wake);
}

/* Reads the proxy's reply to CONNECT up to its blank line, over as many
 * pumps as it takes. Bytes are only peeked before they are taken, so what
 * follows the blank line stays in the socket for the engine: it is the far
 * end's data. A refused or unusable reply leaves the slot waiting with its
 * error, and nothing more is read. 1 the reply is complete, 0 not yet, -1
 * nothing read. */
static int _socket_cb_read_proxy_reply(socket_cb_slot_s *s)
{
	// These two errors are final for the tunnel. Returning -1 makes the pump sleep, since unread
	// data would otherwise end each select() at once.
	if (s->last_error == ECONNREFUSED || s->last_error == EPROTO)
		return -1;
	int room = SOCKET_CB_PROXY_BUF - s->reply_len;
	ssize_t n = room > 0 ? recv(s->fd, s->reply + s->reply_len, (size_t)room, MSG_PEEK) : 0;
	if (n <= 0)
		return -1;
	// The blank line may be split between two reads, so the search goes back three bytes. With 40
	// bytes held that end in CR LF CR, it starts at 37; a new LF completes the match there, end is
	// 41 and one byte is taken.
	int start = s->reply_len > 3 ? s->reply_len - 3 : 0;
	int end = -1;
	for (int i = start; i + 4 <= s->reply_len + (int)n; i++)
		if (memcmp(s->reply + i, "\r\n\r\n", 4) == 0) {
			end = i + 4;
			break;
		}
	/* take what belongs to the reply, no more */
	int take = end < 0 ? (int)n : end - s->reply_len;
	if (recv(s->fd, s->reply + s->reply_len, (size_t)take, 0) != take) {
		s->last_error = errno ? errno : EIO;
		return -1;
	}
	s->reply_len += take;
	// Without a blank line the peeked bytes were all taken, and the next pump goes on behind them
	// until the buffer is full.
	if (end < 0) {
		if (s->reply_len < SOCKET_CB_PROXY_BUF)
			return 0;
		/* no blank line within the bound: not a reply we can use */
		TNS_LOGE("proxy reply too long");
		s->last_error = EPROTO;
		s->reply_len = 0;
		return 1;
	}
	/* The status word: the text between the first two single spaces of
	 * the status line. */
	char *line_end = (char *)memchr(s->reply, '\r', (size_t)s->reply_len);
	// line_end cannot be NULL, because the blank line just found contains a CR.
	char *sp = (char *)memchr(s->reply, ' ', (size_t)(line_end - s->reply));
	// The reply has no terminating NUL; the CR that ends the status line stops the scan. For
	// "HTTP/1.1 200 OK" the space is at offset 8 and the word is 3 long, so it is compared with
	// 200. Other codes count as a refusal.
	size_t wl = sp ? strcspn(sp + 1, " \r") : 0;
	if (wl == 3 && strncmp(sp + 1, "200", 3) == 0) {
		// From here on the slot behaves like a directly connected socket; writable tells the
		// engine that its connection is up.
		s->tunnel = 0;
		s->writable = 1;
		/* the engine's readable data now comes from its peer */
		s->readable = 0;
	} else {
		/* The proxy refused: the engine learns it from the socket's
		 * error instead of waiting for ever. */
		TNS_LOGE("proxy refused the tunnel");
		s->last_error = ECONNREFUSED;
	}
	s->reply_len = 0;
	return 1;
}

// One round of the engine's event loop: wait for sockets, a queued command or the time-out, then
// update the flags of each open slot and move its proxy handshake one step on.
static int _socket_cb_pump(unsigned int timeout_ms)
{
	/* The wait also ends when the engine thread has a command to run, so
	 * the engine may ask for a long time-out while it has nothing to do. */
	int wake = _tncs_mgr_pump_wake_fd();
	// Drains old signals before the bound is read and the wait begins, so a signal that comes
	// later still ends the wait.
	_socket_cb_drain_wake(wake);
	int engine_wake = TnHostWakeFd();
	int bound = _tncs_mgr_pump_wait_bound_ms();
	// The bound can only shorten the wait: 50 with a time-out of 200 waits 50 ms, and a negative
	// bound changes nothing.
	if (bound >= 0 && (unsigned int)bound < timeout_ms)
		timeout_ms = (unsigned int)bound;
	fd_set rd, wr, ex;
	FD_ZERO(&rd);
	FD_ZERO(&wr);
	FD_ZERO(&ex);
	int maxfd = -1;
	for (int i = 0; i < SOCKET_CB_SLOTS; i++) {
		socket_cb_slot_s *s = &socket_cb_slots[i];
		// An fd_set has room only for descriptors below FD_SETSIZE; setting a higher one would
		// write outside it. The loop after select() has to skip the same slots.
		if (!s->open || s->fd < 0 || s->fd >= FD_SETSIZE)
			continue;
		// A flag that is already set is not watched again; the ready socket would make select()
		// return at once, again and again, until the engine used it.
		if (!s->readable)
			FD_SET(s->fd, &rd);
		if (!s->writable)
			FD_SET(s->fd, &wr);
		FD_SET(s->fd, &ex);
		if (s->fd > maxfd)
			maxfd = s->fd;
	}
	if (maxfd < 0) {
		_socket_cb_idle_wait(wake, engine_wake, timeout_ms);
		return kTnSockOk;
	}
	// Both wake descriptors are watched, but only the command one is drained below; the engine
	// reads its own.
	for (int fd : {wake, engine_wake}) {
		if (fd >= 0 && fd < FD_SETSIZE) {
			FD_SET(fd, &rd);
			if (fd > maxfd)
				maxfd = fd;
		}
	}
	// 1500 ms gives 1 s and 500000 microseconds.
	struct timeval tv = {(time_t)(timeout_ms / 1000), (suseconds_t)(timeout_ms % 1000) * 1000};
	if (select(maxfd + 1, &rd, &wr, &ex, &tv) < 0) {
		TNS_LOGE("select() failed [%d]", errno);
		// Sleeps so that an error which repeats does not make the engine thread spin. The sets are
		// not valid after a failure, so no flags are updated.
		_socket_cb_sleep_ms(timeout_ms);
		return kTnSockFailed;
	}
	if (wake >= 0 && wake < FD_SETSIZE && FD_ISSET(wake, &rd))
		_socket_cb_drain_wake(wake);
	for (int i = 0; i < SOCKET_CB_SLOTS; i++) {
		socket_cb_slot_s *s = &socket_cb_slots[i];
		if (!s->open || s->fd < 0 || s->fd >= FD_SETSIZE)
			continue;
		if (FD_ISSET(s->fd, &ex))
			s->last_error = SOCKET_CB_ERR_SELECT;
		if (FD_ISSET(s->fd, &rd))
			s->readable = 1;
		if (FD_ISSET(s->fd, &wr))
			s->writable = 1;
		// writable is cleared before the reply is read, because a complete reply with status 200
		// sets it again. Clearing it also keeps the socket in the write set, where it is normally
		// ready at once; the sleep when nothing was read keeps that from becoming a busy loop.
		if (s->tunnel == 2) {
			s->writable = 0;
			if (_socket_cb_read_proxy_reply(s) < 0)
				_socket_cb_sleep_ms(timeout_ms);
		} else if (s->tunnel == 1 && s->writable) {
			// Writable in this state means the proxy has been reached, not the target, so the
			// engine must not see it. If the request fails, the round ends here and the slots
			// behind this one wait for the next pump.
			s->writable = 0;
			if (_socket_cb_establish_proxy_connection(s) < 0) {
				_socket_cb_sleep_ms(timeout_ms);
				return kTnSockFailed;
			}
		}
	}
	return kTnSockOk;
}

// Resolves one parked name with the library's default lookup. A failure leaves resolved_flag at 0,
// so the next connect to the placeholder starts a new attempt.
static void *_socket_cb_dns_thread(void *data)
{
	int i = (int)(intptr_t)data;
	socket_cb_name_s *e = &socket_cb_names[i];
	TnDnsHALCallbacks def;
	if (TnGetDefaultDnsHALCallbacks(&def) == 0 && def.CallbackPerformDNSLookup &&
	    def.CallbackPerformDNSLookup(e->host, &e->resolved, 0) == 0)
		e->resolved_flag.store(1);
	// Must be the last access to the entry: once running is 0 the engine thread may read the
	// result or reuse the entry.
	e->running.store(0);
	return NULL;
}

static void _socket_cb_dns_thread_start(int index)
{
	socket_cb_name_s *e = &socket_cb_names[index];
	if (!e->host[0])
		return;
	// Set before the thread exists, so a connect that comes right after sees the lookup as running
	// and starts no second one. It is taken back if the thread cannot be created.
	e->running.store(1);
	pthread_t t;
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	// Nobody joins these threads; deinit watches the running flags instead.
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	if (pthread_create(&t, &attr, _socket_cb_dns_thread, (void *)(intptr_t)index) != 0) {
		TNS_LOGE("lookup thread not started");
		e->running.store(0);
	}
	pthread_attr_destroy(&attr);
}

// On a proxy-only network the name is not resolved here: it is parked, and the caller gets a
// placeholder that _socket_cb_connect recognises. Otherwise the library's default lookup answers,
// and its result is passed on unchanged.
static int _socket_cb_dns_lookup(const char *host, TnSockAddress *address, int flags)
{
	if (!host || !address)
		return kTnSockFailed;
	tn_network_type_e type = tncs_connection_mgr_get_type();
	bool wifi = tncs_connection_mgr_is_wifi_connected();
	/* Read only for a proxy network: the manager is set up there already. */
	bool cell = type == TN_NETWORK_TYPE_WPROXY && tncs_connection_mgr_is_cellular_connected();
	TNS_LOGI("network type [%d] wifi [%d] cellular [%d]", type, wifi, cell);
	if (type == TN_NETWORK_TYPE_WPROXY && !wifi && !cell) {
		if (!_socket_cb_host_ok(host)) {
			TNS_LOGE("host name refused [%zu]", strlen(host));
			return kTnSockFailed;
		}
		int index = -1;
		// A name that is already parked keeps its index, so repeated lookups give the same
		// placeholder and use no new entry. Free entries hold an empty text, which the check above
		// has ruled out for host.
		for (int i = 0; i < SOCKET_CB_NAMES; i++)
			if (strcmp(socket_cb_names[i].host, host) == 0) {
				index = i;
				break;
			}
		if (index < 0) {
			// New names take the entries in turn, wrapping to 0 at the end and replacing what was
			// there. The counter moves even when the entry turns out to be busy, so a repeated
			// lookup tries the next one.
			socket_cb_name_counter = (unsigned char)((socket_cb_name_counter + 1) % SOCKET_CB_NAMES);
			index = socket_cb_name_counter;
			socket_cb_name_s *e = &socket_cb_names[index];
			if (e->running.load()) {
				/* its lookup thread still writes there */
				return kTnSockTryAgain;
			}
			memset(e->host, 0, sizeof(e->host));
			memset(&e->resolved, 0, sizeof(e->resolved));
			e->resolved_flag.store(0);
			snprintf(e->host, sizeof(e->host), "%s", host);
		}
		memset(address, 0, sizeof(*address));
		address->kind = 0;
		// The index travels in the last byte with the first three at 0, so the table must not have
		// more than 256 entries.
		address->address[3] = (uint8_t)index;
		address->port = 0;
		return kTnSockOk;
	}
	TnDnsHALCallbacks def;
	if (TnGetDefaultDnsHALCallbacks(&def) != 0 || !def.CallbackPerformDNSLookup)
		return kTnSockFailed;
	int r = def.CallbackPerformDNSLookup(host, address, flags);
	if (r == 0 && address->kind == 0)
		TNS_LOGI("resolved [%u.%u.%u.%u]", address->address[0], address->address[1], address->address[2],
			 address->address[3]);
	return r;
}

// The entries are matched by position, so their order must follow the fields of
// TnSocketHALCallbacks; receive-from and send-to have their places after plain send.
static const TnSocketHALCallbacks socket_cb_callbacks = {
	_socket_cb_create,     _socket_cb_set_option, _socket_cb_close,        _socket_cb_bind,
	_socket_cb_listen,     _socket_cb_connect,    _socket_cb_accept,       _socket_cb_recv,
	_socket_cb_send,       _socket_cb_recv_from,  _socket_cb_send_to,      _socket_cb_error,
	_socket_cb_readable,   _socket_cb_writable,   _socket_cb_local_addresses, _socket_cb_address,
	_socket_cb_pump,
};

static const TnDnsHALCallbacks socket_cb_dns_callbacks = {_socket_cb_dns_lookup};

const TnSocketHALCallbacks *socket_cb_impl_get_socket_callbacks(void)
{
	return &socket_cb_callbacks;
}

const TnDnsHALCallbacks *socket_cb_impl_get_dns_callbacks(void)
{
	return &socket_cb_dns_callbacks;
}

// Only resets the tables and closes nothing, so open sockets must be closed first, as deinit does.
void socket_cb_impl_init(void)
{
	for (int i = 0; i < SOCKET_CB_SLOTS; i++) {
		memset(&socket_cb_slots[i], 0, sizeof(socket_cb_slots[i]));
		socket_cb_slots[i].fd = -1;
		socket_cb_slots[i].name_index = -1;
	}
	for (int i = 0; i < SOCKET_CB_NAMES; i++) {
		// A lookup thread may still be using this entry's host and address; it is left as it is.
		if (socket_cb_names[i].running.load())
			continue;
		memset(socket_cb_names[i].host, 0, sizeof(socket_cb_names[i].host));
		memset(&socket_cb_names[i].resolved, 0, sizeof(socket_cb_names[i].resolved));
		socket_cb_names[i].resolved_flag.store(0);
	}
	socket_cb_name_counter = 0;
}

void socket_cb_impl_deinit(void)
{
	// Handles are index + 1, and closing an unused slot does nothing.
	for (int i = 0; i < SOCKET_CB_SLOTS; i++)
		_socket_cb_close(i + 1);
	/* Lookup threads are detached; wait a bounded time so none writes
	 * into a table that the next start clears. */
	for (int waited = 0; waited < 2000; waited += 10) {
		bool running = false;
		for (int i = 0; i < SOCKET_CB_NAMES; i++)
			running = running || socket_cb_names[i].running.load();
		if (!running)
			break;
		_socket_cb_sleep_ms(10);
	}
	socket_cb_impl_init();
}
