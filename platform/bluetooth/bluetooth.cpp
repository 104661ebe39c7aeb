/* The simulated radio: state/bt.ini for the adapter and the devices, Unix
 * sockets under run/bt/ for RFCOMM. */
#include "bluetooth.h"
#include "bt_internal.h"

#include <dlog.h>
#include <tnhost.h>
#include <wire.h>

#include <Ecore.h>
#include <glib.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Simulates a Bluetooth adapter from a state file, with Unix sockets in place of RFCOMM links.
// While the layer has users, a watch on state/bt.ini calls _bt_state_changed, which compares the
// file with the state last seen and reports the differences. Results of bonding, connecting and
// disconnecting are queued by _bt_post and delivered by _bt_flush_events from a main-loop job,
// after the call that caused them. Open sockets are listed in bt_sockets under bt_sock_lock, so
// that bt_socket_send_data can run on another thread; the user count has a lock of its own.
#define TAG "TNHOST"
#define BT_READ_CHUNK 4096
#define BT_SEND_TIMEOUT_MS 5000

// One open link. The table owns the descriptor, and _bt_socket_close is where it is closed.
struct bt_socket_entry {
	int fd;
	std::string address, uuid;
	// NULL until the connected event is delivered, and again when the handler is about to cancel
	// itself.
	Ecore_Fd_Handler *handler;
};

/* Callbacks posted to the main loop, delivered in order by one job. */
struct bt_event {
	// A bond event uses result and address; its state and fd are only filled in.
	enum { SOCKET, BOND } kind;
	int result;
	bt_socket_connection_state_e state;
	int fd;
	std::string address, uuid;
};

/* Users of the layer (bt_initialize calls not yet undone), any thread. */
static std::mutex bt_users_lock;
// Can be ahead of bt_inited, which follows it on the main loop.
static int bt_users;
/* Following state/bt.ini: set and cleared on the main loop only. */
static std::atomic<bool> bt_inited;
static unsigned bt_watch_id;
static bool bt_adapter_on;
/* Effective connection state of each device as last seen. */
static std::map<std::string, bool> bt_dev_connected;
static std::deque<bt_event> bt_events;
// Set while a delivery is scheduled, so that _bt_post does not add a second one.
static Ecore_Job *bt_job;

/* Guards bt_sockets (send may come from any thread). */
static std::mutex bt_sock_lock;
static std::vector<bt_socket_entry> bt_sockets;
// Addresses with a connect whose event has not been delivered yet.
static std::vector<std::string> bt_connecting;

static bt_adapter_state_changed_cb bt_adapter_cb;
static void *bt_adapter_ud;
static bt_device_connection_state_changed_cb bt_device_cb;
static void *bt_device_ud;
static bt_device_bond_created_cb bt_bond_cb;
static void *bt_bond_ud;
static bt_socket_connection_state_changed_cb bt_socket_cb;
static void *bt_socket_ud;
static bt_socket_data_received_cb bt_data_cb;
static void *bt_data_ud;
static bt_socket_connection_requested_cb bt_request_cb;
static void *bt_request_ud;

/* ---- state/bt.ini ---------------------------------------------------------- */

static GKeyFile *_bt_load(void)
{
	// The file is read afresh on each call. A load error is ignored: without the file the result
	// is empty, which reads as adapter off and no devices. The caller frees the result.
	char *path = tnhost_path("state/bt.ini");
	GKeyFile *kf = g_key_file_new();
	g_key_file_load_from_file(kf, path, G_KEY_FILE_NONE, NULL);
	free(path);
	return kf;
}

// On, true and yes in any letter case, or 1, mean on; anything else and a missing key mean off.
static bool _bt_truthy(const char *v)
{
	return v && (!g_ascii_strcasecmp(v, "on") || !g_ascii_strcasecmp(v, "true") || !strcmp(v, "1") ||
		     !g_ascii_strcasecmp(v, "yes"));
}

static bool _bt_key_truthy(GKeyFile *kf, const char *group, const char *key)
{
	gchar *v = g_key_file_get_value(kf, group, key, NULL);
	bool on = _bt_truthy(v);
	g_free(v);
	return on;
}

static std::string _bt_group(const char *address)
{
	return std::string("device ") + address;
}

static bt_major_device_class_e _bt_class_of(const char *text)
{
	static const struct {
		const char *name;
		bt_major_device_class_e value;
	} names[] = {
		{"misc", BT_MAJOR_DEVICE_CLASS_MISC},
		{"computer", BT_MAJOR_DEVICE_CLASS_COMPUTER},
		{"phone", BT_MAJOR_DEVICE_CLASS_PHONE},
		{"lan", BT_MAJOR_DEVICE_CLASS_LAN_NETWORK_ACCESS_POINT},
		{"audio_video", BT_MAJOR_DEVICE_CLASS_AUDIO_VIDEO},
		{"peripheral", BT_MAJOR_DEVICE_CLASS_PERIPHERAL},
		{"imaging", BT_MAJOR_DEVICE_CLASS_IMAGING},
		{"wearable", BT_MAJOR_DEVICE_CLASS_WEARABLE},
		{"toy", BT_MAJOR_DEVICE_CLASS_TOY},
		{"health", BT_MAJOR_DEVICE_CLASS_HEALTH},
	};
	// An empty value needs this test: strtol would read it as a complete number 0 below.
	if (!text || !*text)
		return BT_MAJOR_DEVICE_CLASS_UNCATEGORIZED;
	for (const auto &n : names)
		if (!g_ascii_strcasecmp(text, n.name))
			return n.value;
	char *end = NULL;
	// Base 0 also takes hexadecimal, so 0x1f gives 31, while 32 and 4x end up uncategorized.
	long v = strtol(text, &end, 0);
	if (*end == '\0' && v >= 0 && v <= 31)
		return (bt_major_device_class_e)v;
	return BT_MAJOR_DEVICE_CLASS_UNCATEGORIZED;
}

/* NULL when the device is not in bt.ini. */
static bt_device_info_s *_bt_device_info(GKeyFile *kf, const char *address, bool adapter_on)
{
	std::string group = _bt_group(address);
	if (!g_key_file_has_group(kf, group.c_str()))
		return NULL;
	// The caller frees the record and its strings with bt_device_free_device_info.
	bt_device_info_s *info = static_cast<bt_device_info_s *>(calloc(1, sizeof(*info)));
	info->remote_address = strdup(address);
	gchar *name = g_key_file_get_value(kf, group.c_str(), "name", NULL);
	info->remote_name = strdup(name ? name : "");
	g_free(name);
	gchar *cls = g_key_file_get_value(kf, group.c_str(), "class", NULL);
	info->bt_class.major_device_class = _bt_class_of(cls);
	g_free(cls);
	gsize n = 0;
	gchar **uuids = g_key_file_get_string_list(kf, group.c_str(), "uuids", &n, NULL);
	// The extra slot keeps a NULL at the end, and a device without uuids still gets an array.
	info->service_uuid = static_cast<char **>(calloc(n + 1, sizeof(char *)));
	for (gsize i = 0; i < n; i++)
		info->service_uuid[info->service_count++] = strdup(g_strstrip(uuids[i]));
	g_strfreev(uuids);
	info->is_bonded = _bt_key_truthy(kf, group.c_str(), "bonded");
	// A device counts as connected only while the adapter is on, whatever its own key says.
	info->is_connected = adapter_on && _bt_key_truthy(kf, group.c_str(), "connected");
	info->is_authorized = info->is_bonded;
	return info;
}

// A device's group is "device " and its address; 7 is the length of that prefix, and a group with
// nothing after it is skipped.
static std::vector<std::string> _bt_device_addresses(GKeyFile *kf)
{
	std::vector<std::string> out;
	gchar **groups = g_key_file_get_groups(kf, NULL);
	for (gchar **g = groups; g && *g; g++)
		if (!strncmp(*g, "device ", 7) && (*g)[7])
			out.push_back(*g + 7);
	g_strfreev(groups);
	return out;
}

/* ---- sockets --------------------------------------------------------------- */

static std::string _bt_socket_path(const char *address, const char *uuid)
{
	// Colons are left out and the uuid is lowercased: A1:B2 with uuid 11AA gives
	// run/bt/A1B2-11aa.sock. The address keeps its letter case, so the listening side must spell
	// it the same way.
	std::string rel = "run/bt/";
	for (const char *p = address; *p; p++)
		if (*p != ':')
			rel += *p;
	rel += '-';
	for (const char *p = uuid; *p; p++)
		rel += (char)g_ascii_tolower(*p);
	rel += ".sock";
	char *path = tnhost_path(rel.c_str());
	std::string s = path;
	free(path);
	return s;
}

static void _bt_socket_report(int result, bt_socket_connection_state_e state, int fd, const std::string &address,
			      const std::string &uuid)
{
	if (!bt_socket_cb)
		return;
	// The strings are borrowed from the caller and last only for the callback.
	bt_socket_connection_s conn;
	memset(&conn, 0, sizeof(conn));
	conn.socket_fd = fd;
	conn.server_fd = -1;
	conn.local_role = BT_SOCKET_CLIENT;
	conn.remote_address = const_cast<char *>(address.c_str());
	conn.service_uuid = const_cast<char *>(uuid.c_str());
	bt_socket_cb(result, state, &conn, bt_socket_ud);
}

/* Removes a socket from the table and closes it; false when unknown. */
static bool _bt_socket_close(int fd, std::string *address, std::string *uuid)
{
	Ecore_Fd_Handler *handler = NULL;
	{
		// The descriptor is closed under the lock. bt_socket_send_data holds the same lock while
		// it writes, so it cannot hit a descriptor that is closed or whose number has been given
		// out again.
		std::lock_guard<std::mutex> lock(bt_sock_lock);
		size_t i = 0;
		while (i < bt_sockets.size() && bt_sockets[i].fd != fd)
			i++;
		if (i == bt_sockets.size())
			return false;
		handler = bt_sockets[i].handler;
		if (address)
			*address = bt_sockets[i].address;
		if (uuid)
			*uuid = bt_sockets[i].uuid;
		bt_sockets.erase(bt_sockets.begin() + (long)i);
		close(fd);
	}
	if (handler)
		ecore_main_fd_handler_del(handler);
	return true;
}

// Closes and reports at once, not through the queue. A second call for the same fd finds no entry
// and reports nothing.
static void _bt_socket_drop(int fd)
{
	std::string address, uuid;
	if (_bt_socket_close(fd, &address, &uuid))
		_bt_socket_report(BT_ERROR_NONE, BT_SOCKET_DISCONNECTED, fd, address, uuid);
}

static Eina_Bool _bt_socket_readable(void *data, Ecore_Fd_Handler *)
{
	int fd = (int)(intptr_t)data;
	char buf[BT_READ_CHUNK];
	// MSG_DONTWAIT keeps the main loop from blocking when there is nothing to read after all. A
	// result of 0 means that the peer has closed.
	ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
	if (n < 0 && (errno == EAGAIN || errno == EINTR))
		return ECORE_CALLBACK_RENEW;
	if (n <= 0) {
		/* Returning CANCEL deletes this handler: the socket's entry
		 * must not delete it again. */
		{
			std::lock_guard<std::mutex> lock(bt_sock_lock);
			for (bt_socket_entry &s : bt_sockets)
				if (s.fd == fd)
					s.handler = NULL;
		}
		_bt_socket_drop(fd);
		return ECORE_CALLBACK_CANCEL;
	}
	if (bt_data_cb) {
		// data points into the buffer on this stack and has no terminating zero, so the program
		// copies what it keeps and goes by data_size.
		bt_socket_received_data_s rd;
		rd.socket_fd = fd;
		rd.data_size = (int)n;
		rd.data = buf;
		bt_data_cb(&rd, bt_data_ud);
	}
	return ECORE_CALLBACK_RENEW;
}

/* ---- posted callbacks ------------------------------------------------------ */

static void _bt_flush_events(void *)
{
	// Cleared first, so that a callback can post an event and get a new job, and so that
	// _bt_teardown does not delete the job that is running.
	bt_job = NULL;
	// bt_inited is tested on each pass because a callback may call bt_deinitialize and so end the
	// layer.
	while (!bt_events.empty() && bt_inited) {
		// A copy, since the queue may change while the callback runs.
		bt_event ev = bt_events.front();
		bt_events.pop_front();
		if (ev.kind == bt_event::BOND) {
			// The device is read again at delivery: if its group has left the file since the call,
			// the result turns into REMOTE_DEVICE_NOT_FOUND with a NULL info.
			GKeyFile *kf = _bt_load();
			bt_device_info_s *info = _bt_device_info(kf, ev.address.c_str(), bt_adapter_on);
			g_key_file_free(kf);
			if (bt_bond_cb)
				bt_bond_cb(info ? ev.result : BT_ERROR_REMOTE_DEVICE_NOT_FOUND, info, bt_bond_ud);
			bt_device_free_device_info(info);
			continue;
		}
		// A failed connect comes here as CONNECTED too, with an error result and fd -1. The
		// address is released before the report, so the callback may connect to it again straight
		// away.
		if (ev.state == BT_SOCKET_CONNECTED) {
			for (size_t i = 0; i < bt_connecting.size(); i++)
				if (bt_connecting[i] == ev.address) {
					bt_connecting.erase(bt_connecting.begin() + (long)i);
					break;
				}
			if (ev.fd >= 0) {
				// Reading starts only now, so that no data callback comes before the connected
				// report. A socket closed in the meantime has no entry and gets no handler.
				std::lock_guard<std::mutex> lock(bt_sock_lock);
				for (bt_socket_entry &s : bt_sockets)
					if (s.fd == ev.fd && !s.handler)
						s.handler = ecore_main_fd_handler_add(ev.fd, ECORE_FD_READ, _bt_socket_readable,
										      (void *)(intptr_t)ev.fd, NULL, NULL);
			}
		}
		_bt_socket_report(ev.result, ev.state, ev.fd, ev.address, ev.uuid);
	}
}

static void _bt_post(const bt_event &ev)
{
	bt_events.push_back(ev);
	if (!bt_job)
		bt_job = ecore_job_add(_bt_flush_events, NULL);
}

/* ---- state changes --------------------------------------------------------- */

static void _bt_device_report(const std::string &address, bool connected)
{
	if (!bt_device_cb)
		return;
	bt_device_connection_info_s info;
	info.remote_address = const_cast<char *>(address.c_str());
	info.link = 0;
	info.disconn_reason = connected ? 0 : 1;
	bt_device_cb(connected, &info, bt_device_ud);
}

// NULL means the sockets of all devices. The descriptors are collected first because
// _bt_socket_drop takes bt_sock_lock itself and its callback may change the table; one that is
// closed by then is passed over.
static void _bt_drop_sockets_of(const std::string *address)
{
	std::vector<int> fds;
	{
		std::lock_guard<std::mutex> lock(bt_sock_lock);
		for (const bt_socket_entry &s : bt_sockets)
			if (!address || s.address == *address)
				fds.push_back(s.fd);
	}
	for (int fd : fds)
		_bt_socket_drop(fd);
}

static void _bt_state_changed(const char *, void *)
{
	if (!bt_inited)
		return;
	GKeyFile *kf = _bt_load();
	bool on = _bt_key_truthy(kf, "bt", "adapter");
	std::map<std::string, bool> now;
	// Switching the adapter off therefore turns each connected device to false here, with its own
	// key unchanged.
	for (const std::string &a : _bt_device_addresses(kf))
		now[a] = on && _bt_key_truthy(kf, _bt_group(a.c_str()).c_str(), "connected");
	g_key_file_free(kf);

	bool was_on = bt_adapter_on;
	std::map<std::string, bool> before = bt_dev_connected;
	// Stored before any callback runs, so a getter called from one sees the new state.
	bt_adapter_on = on;
	bt_dev_connected = now;

	/* Links go down before the adapter reports off; the adapter reports on
	 * before its links come up. */
	std::vector<std::pair<std::string, bool>> changes;
	for (const auto &d : now) {
		// A device not seen before counts as disconnected, so it is a change only if it appears
		// connected.
		auto b = before.find(d.first);
		bool prev = b != before.end() && b->second;
		if (prev != d.second)
			changes.push_back(d);
	}
	// A connected device whose group has been taken out of the file counts as a disconnect.
	for (const auto &b : before)
		if (b.second && !now.count(b.first))
			changes.push_back({b.first, false});

	// Also covers sockets to addresses that have no group in the file, which the list of changes
	// does not name.
	if (was_on && !on)
		_bt_drop_sockets_of(NULL);
	for (const auto &c : changes) {
		if (!c.second) {
			_bt_drop_sockets_of(&c.first);
			_bt_device_report(c.first, false);
		}
	}
	if (was_on != on && bt_adapter_cb)
		bt_adapter_cb(BT_ERROR_NONE, on ? BT_ADAPTER_ENABLED : BT_ADAPTER_DISABLED, bt_adapter_ud);
	for (const auto &c : changes)
		if (c.second)
			_bt_device_report(c.first, true);
}

/* ---- public ---------------------------------------------------------------- */

#define BT_CHECK_INIT()                         \
	do {                                    \
		if (!bt_inited)                 \
			return BT_ERROR_NOT_INITIALIZED; \
	} while (0)

// Counts a bt_initialize from another thread at once, even before the main loop has set the layer
// up.
bool _bt_in_use(void)
{
	std::lock_guard<std::mutex> lock(bt_users_lock);
	return bt_users > 0;
}

static int _bt_setup(void)
{
	char *dir = tnhost_path("state");
	tnhost_mkdirs(dir, 0755);
	free(dir);
	bt_watch_id = tnhost_state_watch("bt", _bt_state_changed, NULL);
	if (!bt_watch_id) {
		dlog_print(DLOG_ERROR, TAG, "bluetooth: cannot watch state/bt.ini");
		return BT_ERROR_OPERATION_FAILED;
	}
	GKeyFile *kf = _bt_load();
	// The starting state is only recorded: devices that are already connected are not reported,
	// and later changes are measured against it.
	bt_adapter_on = _bt_key_truthy(kf, "bt", "adapter");
	bt_dev_connected.clear();
	for (const std::string &a : _bt_device_addresses(kf))
		bt_dev_connected[a] = bt_adapter_on && _bt_key_truthy(kf, _bt_group(a.c_str()).c_str(), "connected");
	g_key_file_free(kf);
	// Set last, once the state that the public calls read is filled in.
	bt_inited = true;
	return BT_ERROR_NONE;
}

static void _bt_teardown(void)
{
	// Cleared first, so that a send which gets the lock from here on is refused and a running
	// _bt_flush_events stops.
	bt_inited = false;
	std::vector<int> fds;
	{
		std::lock_guard<std::mutex> lock(bt_sock_lock);
		for (const bt_socket_entry &s : bt_sockets)
			fds.push_back(s.fd);
	}
	// Closed without a report, unlike in _bt_socket_drop.
	for (int fd : fds)
		_bt_socket_close(fd, NULL, NULL);
	bt_connecting.clear();
	bt_events.clear();
	if (bt_job) {
		ecore_job_del(bt_job);
		bt_job = NULL;
	}
	tnhost_state_unwatch(bt_watch_id);
	bt_watch_id = 0;
	bt_dev_connected.clear();
	bt_adapter_on = false;
	// After a new bt_initialize the program has to set its callbacks again.
	bt_adapter_cb = NULL;
	bt_device_cb = NULL;
	bt_bond_cb = NULL;
	bt_socket_cb = NULL;
	bt_data_cb = NULL;
	bt_request_cb = NULL;
}

/* Main loop: follows bt.ini while the layer has users and forgets
 * everything once the last one has gone. Calls from other threads land
 * here on the main loop's next turn. */
static void _bt_reconcile(void *)
{
	// Goes by the count as it is now, not by the call that scheduled this turn: a bt_initialize
	// and a bt_deinitialize made before it cancel out.
	bool used = _bt_in_use();
	if (used && !bt_inited)
		_bt_setup();
	else if (!used && bt_inited)
		_bt_teardown();
}

int bt_initialize(void)
{
	{
		std::lock_guard<std::mutex> lock(bt_users_lock);
		bt_users++;
	}
	// From another thread the call returns before the setup has run and cannot tell of its
	// failure. Until the main loop's turn, calls that check bt_inited give NOT_INITIALIZED.
	if (!eina_main_loop_is()) {
		ecore_main_loop_thread_safe_call_async(_bt_reconcile, NULL);
		return BT_ERROR_NONE;
	}
	if (bt_inited || _bt_setup() == BT_ERROR_NONE)
		return BT_ERROR_NONE;
	// The failed call gives its use back, so the caller owes no bt_deinitialize.
	std::lock_guard<std::mutex> lock(bt_users_lock);
	bt_users--;
	return BT_ERROR_OPERATION_FAILED;
}

int bt_deinitialize(void)
{
	{
		std::lock_guard<std::mutex> lock(bt_users_lock);
		if (bt_users == 0)
			return BT_ERROR_NOT_INITIALIZED;
		// After two bt_initialize calls the first of these leaves 1 and the layer running; the
		// second reaches 0 and leads to the teardown.
		bt_users--;
	}
	if (eina_main_loop_is())
		_bt_reconcile(NULL);
	else
		ecore_main_loop_thread_safe_call_async(_bt_reconcile, NULL);
	return BT_ERROR_NONE;
}

int bt_adapter_get_state(bt_adapter_state_e *adapter_state)
{
	BT_CHECK_INIT();
	if (!adapter_state)
		return BT_ERROR_INVALID_PARAMETER;
	*adapter_state = bt_adapter_on ? BT_ADAPTER_ENABLED : BT_ADAPTER_DISABLED;
	return BT_ERROR_NONE;
}

int bt_adapter_get_address(char **local_address)
{
	BT_CHECK_INIT();
	if (!local_address)
		return BT_ERROR_INVALID_PARAMETER;
	// Works with the adapter off too. The string passes to the caller, who releases it with free.
	char *v = tnhost_state_get("bt", NULL, "address");
	if (!v || !*v) {
		free(v);
		return BT_ERROR_OPERATION_FAILED;
	}
	*local_address = v;
	return BT_ERROR_NONE;
}

int bt_adapter_set_state_changed_cb(bt_adapter_state_changed_cb callback, void *user_data)
{
	BT_CHECK_INIT();
	if (!callback)
		return BT_ERROR_INVALID_PARAMETER;
	// There is one slot for each kind of callback, so a second set replaces the first.
	bt_adapter_cb = callback;
	bt_adapter_ud = user_data;
	return BT_ERROR_NONE;
}

int bt_adapter_unset_state_changed_cb(void)
{
	BT_CHECK_INIT();
	bt_adapter_cb = NULL;
	return BT_ERROR_NONE;
}

int bt_adapter_foreach_bonded_device(bt_adapter_bonded_device_cb callback, void *user_data)
{
	BT_CHECK_INIT();
	if (!callback)
		return BT_ERROR_INVALID_PARAMETER;
	if (!bt_adapter_on)
		return BT_ERROR_NOT_ENABLED;
	GKeyFile *kf = _bt_load();
	// The list is complete before the first callback, so changes that a callback makes to the file
	// do not affect this walk.
	std::vector<bt_device_info_s *> bonded;
	for (const std::string &a : _bt_device_addresses(kf)) {
		bt_device_info_s *info = _bt_device_info(kf, a.c_str(), bt_adapter_on);
		if (info && info->is_bonded)
			bonded.push_back(info);
		else
			bt_device_free_device_info(info);
	}
	g_key_file_free(kf);
	bool go_on = true;
	// Goes on after the callback has returned false, to free the records that are left. A record
	// is valid only during its callback.
	for (bt_device_info_s *info : bonded) {
		if (go_on)
			go_on = callback(info, user_data);
		bt_device_free_device_info(info);
	}
	return BT_ERROR_NONE;
}

// Does not need the adapter on. *device_info is NULL when the device is not found; otherwise the
// caller frees it.
int bt_device_get_device_info(const char *remote_address, bt_device_info_s **device_info)
{
	BT_CHECK_INIT();
	if (!remote_address || !device_info)
		return BT_ERROR_INVALID_PARAMETER;
	GKeyFile *kf = _bt_load();
	*device_info = _bt_device_info(kf, remote_address, bt_adapter_on);
	g_key_file_free(kf);
	return *device_info ? BT_ERROR_NONE : BT_ERROR_REMOTE_DEVICE_NOT_FOUND;
}

// NULL frees nothing and gives INVALID_PARAMETER; _bt_flush_events relies on this when it found no
// device.
int bt_device_free_device_info(bt_device_info_s *info)
{
	if (!info)
		return BT_ERROR_INVALID_PARAMETER;
	free(info->remote_address);
	free(info->remote_name);
	for (int i = 0; i < info->service_count; i++)
		free(info->service_uuid[i]);
	free(info->service_uuid);
	free(info);
	return BT_ERROR_NONE;
}

int bt_device_set_connection_state_changed_cb(bt_device_connection_state_changed_cb callback, void *user_data)
{
	BT_CHECK_INIT();
	if (!callback)
		return BT_ERROR_INVALID_PARAMETER;
	bt_device_cb = callback;
	bt_device_ud = user_data;
	return BT_ERROR_NONE;
}

int bt_device_unset_connection_state_changed_cb(void)
{
	BT_CHECK_INIT();
	bt_device_cb = NULL;
	return BT_ERROR_NONE;
}

int bt_device_create_bond(const char *remote_address)
{
	BT_CHECK_INIT();
	if (!remote_address || !*remote_address)
		return BT_ERROR_INVALID_PARAMETER;
	if (!bt_adapter_on)
		return BT_ERROR_NOT_ENABLED;
	std::string group = _bt_group(remote_address);
	GKeyFile *kf = _bt_load();
	bool known = g_key_file_has_group(kf, group.c_str());
	g_key_file_free(kf);
	if (!known)
		return BT_ERROR_REMOTE_DEVICE_NOT_FOUND;
	// The bond is written to the file before the event is posted, so the record built at delivery
	// already shows it.
	if (tnhost_state_set("bt", group.c_str(), "bonded", "true") < 0)
		return BT_ERROR_OPERATION_FAILED;
	bt_event ev;
	ev.kind = bt_event::BOND;
	ev.result = BT_ERROR_NONE;
	ev.state = BT_SOCKET_DISCONNECTED;
	ev.fd = -1;
	ev.address = remote_address;
	_bt_post(ev);
	return BT_ERROR_NONE;
}

int bt_device_set_bond_created_cb(bt_device_bond_created_cb callback, void *user_data)
{
	BT_CHECK_INIT();
	if (!callback)
		return BT_ERROR_INVALID_PARAMETER;
	bt_bond_cb = callback;
	bt_bond_ud = user_data;
	return BT_ERROR_NONE;
}

int bt_device_unset_bond_created_cb(void)
{
	BT_CHECK_INIT();
	bt_bond_cb = NULL;
	return BT_ERROR_NONE;
}

int bt_socket_connect_rfcomm(const char *remote_address, const char *remote_port_uuid)
{
	BT_CHECK_INIT();
	// A slash is refused because both strings become part of one file name.
	if (!remote_address || !*remote_address || !remote_port_uuid || !*remote_port_uuid ||
	    strchr(remote_address, '/') || strchr(remote_port_uuid, '/'))
		return BT_ERROR_INVALID_PARAMETER;
	if (!bt_adapter_on)
		return BT_ERROR_NOT_ENABLED;
	// One connect per address at a time, whatever the uuid, until its event has been delivered.
	for (const std::string &a : bt_connecting)
		if (a == remote_address)
			return BT_ERROR_NOW_IN_PROGRESS;
	std::string path = _bt_socket_path(remote_address, remote_port_uuid);
	struct sockaddr_un sa;
	// With >= there is room left for the zero byte that ends the path.
	if (path.size() >= sizeof(sa.sun_path))
		return BT_ERROR_INVALID_PARAMETER;

	bt_event ev;
	ev.kind = bt_event::SOCKET;
	ev.state = BT_SOCKET_CONNECTED;
	ev.address = remote_address;
	ev.uuid = remote_port_uuid;
	ev.fd = -1;
	ev.result = BT_ERROR_NONE;
	/* A peer that stops reading must not hold a sender for ever. */
	int fd = tnhost_wire_connect(path.c_str(), BT_SEND_TIMEOUT_MS);
	// Running out of memory or descriptors fails the call itself. After other errors the call
	// returns NONE, and the failure comes with the event as SERVICE_NOT_FOUND.
	if (fd == -ENOMEM || fd == -EMFILE || fd == -ENFILE)
		return BT_ERROR_OPERATION_FAILED;
	if (fd < 0) {
		dlog_print(DLOG_INFO, TAG, "bluetooth: rfcomm %s %s: %s", remote_address, remote_port_uuid,
			   strerror(-fd));
		ev.result = BT_ERROR_SERVICE_NOT_FOUND;
	} else {
		std::lock_guard<std::mutex> lock(bt_sock_lock);
		bt_sockets.push_back({fd, remote_address, remote_port_uuid, NULL});
		ev.fd = fd;
	}
	bt_connecting.push_back(remote_address);
	_bt_post(ev);
	return BT_ERROR_NONE;
}

int bt_socket_disconnect_rfcomm(int socket_fd)
{
	BT_CHECK_INIT();
	std::string address, uuid;
	// The entry goes at once, so sends to this socket fail from here on; the report follows
	// through the queue.
	if (!_bt_socket_close(socket_fd, &address, &uuid))
		return BT_ERROR_REMOTE_DEVICE_NOT_CONNECTED;
	bt_event ev;
	ev.kind = bt_event::SOCKET;
	ev.result = BT_ERROR_NONE;
	ev.state = BT_SOCKET_DISCONNECTED;
	ev.fd = socket_fd;
	ev.address = address;
	ev.uuid = uuid;
	_bt_post(ev);
	return BT_ERROR_NONE;
}

int bt_socket_send_data(int socket_fd, const char *data, int length)
{
	if (!data || length < 0)
		return BT_ERROR_INVALID_PARAMETER;
	// Held through the whole write, so that the socket cannot be closed during it. Closing a
	// socket therefore waits for a send in progress.
	std::lock_guard<std::mutex> lock(bt_sock_lock);
	if (!bt_inited)
		return BT_ERROR_NOT_INITIALIZED;
	bool known = false;
	for (const bt_socket_entry &s : bt_sockets)
		known = known || s.fd == socket_fd;
	if (!known)
		return BT_ERROR_REMOTE_DEVICE_NOT_CONNECTED;
	int r = tnhost_wire_write_all(socket_fd, data, (size_t)length, 0);
	// The caller gets the full length or an error, not a partial count.
	if (r < 0) {
		dlog_print(DLOG_ERROR, TAG, "bluetooth: send on %d: %s", socket_fd, strerror(-r));
		return BT_ERROR_OPERATION_FAILED;
	}
	return length;
}

int bt_socket_set_connection_state_changed_cb(bt_socket_connection_state_changed_cb callback, void *user_data)
{
	BT_CHECK_INIT();
	if (!callback)
		return BT_ERROR_INVALID_PARAMETER;
	bt_socket_cb = callback;
	bt_socket_ud = user_data;
	return BT_ERROR_NONE;
}

// Links still open and close without the callback; just the reports stop.
int bt_socket_unset_connection_state_changed_cb(void)
{
	BT_CHECK_INIT();
	bt_socket_cb = NULL;
	return BT_ERROR_NONE;
}

int bt_socket_set_data_received_cb(bt_socket_data_received_cb callback, void *user_data)
{
	BT_CHECK_INIT();
	if (!callback)
		return BT_ERROR_INVALID_PARAMETER;
	bt_data_cb = callback;
	bt_data_ud = user_data;
	return BT_ERROR_NONE;
}

// Without a callback the bytes that arrive are still read, and then dropped.
int bt_socket_unset_data_received_cb(void)
{
	BT_CHECK_INIT();
	bt_data_cb = NULL;
	return BT_ERROR_NONE;
}

int bt_socket_set_connection_requested_cb(bt_socket_connection_requested_cb callback, void *user_data)
{
	BT_CHECK_INIT();
	if (!callback)
		return BT_ERROR_INVALID_PARAMETER;
	bt_request_cb = callback;
	bt_request_ud = user_data;
	return BT_ERROR_NONE;
}

int bt_socket_unset_connection_requested_cb(void)
{
	BT_CHECK_INIT();
	bt_request_cb = NULL;
	return BT_ERROR_NONE;
}
