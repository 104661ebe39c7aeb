/* The data connection from state/network.ini. Each handle keeps a snapshot
 * of what it reported last and, while it has a callback, a watch on the
 * state file; a change of the file reports the values that differ. */
#include "connection.h"

#include <dlog.h>
#include <tnhost.h>

#include <stdlib.h>
#include <string.h>

#include <string>

// Answers queries about the data connection and reports its changes, with state/network.ini as the
// only source. The getters read the file afresh and use the handle only as a checked argument. The
// set and unset functions store or clear a callback and then let one helper start or stop the
// handle's single watch. When the file changes, the watch handler compares the new values with the
// handle's snapshot and calls back for those that differ.
#define TAG "TNHOST"

// watch is 0 while nothing is watched. The seen_ values are filled when the watch starts and mean
// something only while it runs.
struct connection_s {
	unsigned watch;
	connection_type_e seen_type;
	std::string seen_ip;
	std::string seen_proxy;
	connection_type_changed_cb type_cb;
	void *type_data;
	connection_address_changed_cb ip_cb;
	void *ip_data;
	connection_address_changed_cb proxy_cb;
	void *proxy_data;
};

// A missing key and an empty value both come back as "", so callers cannot tell them apart.
static std::string _conn_get(const char *key)
{
	char *v = tnhost_state_get("network", NULL, key);
	std::string s = v ? v : "";
	free(v);
	return s;
}

static connection_type_e _conn_type(void)
{
	static const struct {
		const char *name;
		connection_type_e type;
	} types[] = {{"wifi", CONNECTION_TYPE_WIFI},	     {"cellular", CONNECTION_TYPE_CELLULAR},
		     {"ethernet", CONNECTION_TYPE_ETHERNET}, {"bt", CONNECTION_TYPE_BT},
		     {"proxy", CONNECTION_TYPE_NET_PROXY}};
	std::string v = _conn_get("type");
	// The match is exact, so "WiFi" is unknown: it is logged and reported as disconnected. An
	// empty value and "none" give the same result without a log line.
	for (const auto &t : types)
		if (v == t.name)
			return t.type;
	if (!v.empty() && v != "none")
		dlog_print(DLOG_ERROR, TAG, "network.ini: unknown type [%s], taken as none", v.c_str());
	return CONNECTION_TYPE_DISCONNECTED;
}

static void _conn_state_changed(const char *, void *data)
{
	connection_h c = (connection_h)data;
	connection_type_e type = _conn_type();
	std::string ip = _conn_get("ip"), proxy = _conn_get("proxy");
	/* Each report reads the handle afresh: a callback may unset another. */
	if (type != c->seen_type) {
		// The snapshot moves on even without a callback, so one set later does not get this old
		// change reported.
		c->seen_type = type;
		if (c->type_cb)
			c->type_cb(type, c->type_data);
	}
	if (ip != c->seen_ip) {
		c->seen_ip = ip;
		if (c->ip_cb)
			c->ip_cb(ip.c_str(), "", c->ip_data);
	}
	if (proxy != c->seen_proxy) {
		c->seen_proxy = proxy;
		if (c->proxy_cb)
			c->proxy_cb(proxy.c_str(), "", c->proxy_data);
	}
}

/* Watches while any callback is set. */
static void _conn_update_watch(connection_h c)
{
	// Called after each set and unset; it acts only when the first callback arrives or the last
	// one goes.
	bool want = c->type_cb || c->ip_cb || c->proxy_cb;
	if (want && !c->watch) {
		// Taken before the watch starts, so the first report compares with the state at
		// registration. A second callback keeps the running snapshot. After all are unset and one
		// is set again, the snapshot is new and changes made in between are not reported.
		c->seen_type = _conn_type();
		c->seen_ip = _conn_get("ip");
		c->seen_proxy = _conn_get("proxy");
		c->watch = tnhost_state_watch("network", _conn_state_changed, c);
		// The set call still returns NONE here. watch stays 0, so the next set or unset that
		// leaves a callback tries again.
		if (!c->watch)
			dlog_print(DLOG_ERROR, TAG, "connection: cannot watch state/network.ini");
	} else if (!want && c->watch) {
		tnhost_state_unwatch(c->watch);
		c->watch = 0;
	}
}

// The parentheses after the type matter: they zero the plain fields. Without them watch and the
// callbacks would hold random values, and the helper would take them for a running watch.
int connection_create(connection_h *connection)
{
	if (!connection)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	*connection = new (std::nothrow) connection_s();
	return *connection ? CONNECTION_ERROR_NONE : CONNECTION_ERROR_OUT_OF_MEMORY;
}

int connection_destroy(connection_h connection)
{
	if (!connection)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	// The watch holds the handle as its user data, so it must end before the handle is freed.
	if (connection->watch)
		tnhost_state_unwatch(connection->watch);
	delete connection;
	return CONNECTION_ERROR_NONE;
}

// Reads the file rather than seen_type, which is not kept up to date without a watch.
int connection_get_type(connection_h connection, connection_type_e *type)
{
	if (!connection || !type)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	*type = _conn_type();
	return CONNECTION_ERROR_NONE;
}

int connection_get_cellular_state(connection_h connection, connection_cellular_state_e *state)
{
	static const struct {
		const char *name;
		connection_cellular_state_e state;
	} states[] = {{"out_of_service", CONNECTION_CELLULAR_STATE_OUT_OF_SERVICE},
		      {"flight_mode", CONNECTION_CELLULAR_STATE_FLIGHT_MODE},
		      {"roaming_off", CONNECTION_CELLULAR_STATE_ROAMING_OFF},
		      {"call_only", CONNECTION_CELLULAR_STATE_CALL_ONLY_AVAILABLE},
		      {"available", CONNECTION_CELLULAR_STATE_AVAILABLE},
		      {"connected", CONNECTION_CELLULAR_STATE_CONNECTED}};
	if (!connection || !state)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	std::string v = _conn_get("cellular_state");
	// Without a stated value the type decides: type=cellular gives CONNECTED, type=wifi gives
	// OUT_OF_SERVICE.
	if (v.empty()) {
		*state = _conn_type() == CONNECTION_TYPE_CELLULAR ? CONNECTION_CELLULAR_STATE_CONNECTED
								  : CONNECTION_CELLULAR_STATE_OUT_OF_SERVICE;
		return CONNECTION_ERROR_NONE;
	}
	for (const auto &s : states)
		if (v == s.name) {
			*state = s.state;
			return CONNECTION_ERROR_NONE;
		}
	// Unlike an unknown type, an unknown state is an error, and *state is left as it was.
	dlog_print(DLOG_ERROR, TAG, "network.ini: unknown cellular_state [%s]", v.c_str());
	return CONNECTION_ERROR_OPERATION_FAILED;
}

static int _conn_get_address(connection_h connection, connection_address_family_e family, const char *key,
			     char **out)
{
	if (!connection || !out)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	*out = NULL;
	// *out is already NULL at this point, so a refused family leaves nothing to free. A missing
	// key is no error and gives an allocated "".
	if (family != CONNECTION_ADDRESS_FAMILY_IPV4)
		return CONNECTION_ERROR_NOT_SUPPORTED;
	*out = strdup(_conn_get(key).c_str());
	return *out ? CONNECTION_ERROR_NONE : CONNECTION_ERROR_OUT_OF_MEMORY;
}

int connection_get_ip_address(connection_h connection, connection_address_family_e family, char **ip_address)
{
	return _conn_get_address(connection, family, "ip", ip_address);
}

int connection_get_proxy(connection_h connection, connection_address_family_e family, char **proxy)
{
	return _conn_get_address(connection, family, "proxy", proxy);
}

int connection_set_type_changed_cb(connection_h connection, connection_type_changed_cb callback, void *user_data)
{
	if (!connection || !callback)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	// Replacing a callback leaves the watch and snapshot alone; the new one is told of the next
	// change, not of the current type.
	connection->type_cb = callback;
	connection->type_data = user_data;
	_conn_update_watch(connection);
	return CONNECTION_ERROR_NONE;
}

int connection_unset_type_changed_cb(connection_h connection)
{
	if (!connection)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	// The other callbacks keep the watch alive. Unsetting what was not set is harmless and returns
	// NONE.
	connection->type_cb = NULL;
	_conn_update_watch(connection);
	return CONNECTION_ERROR_NONE;
}

int connection_set_ip_address_changed_cb(connection_h connection, connection_address_changed_cb callback,
					 void *user_data)
{
	if (!connection || !callback)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	connection->ip_cb = callback;
	connection->ip_data = user_data;
	_conn_update_watch(connection);
	return CONNECTION_ERROR_NONE;
}

// Ends the watch too when neither a type nor a proxy callback is left.
int connection_unset_ip_address_changed_cb(connection_h connection)
{
	if (!connection)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	connection->ip_cb = NULL;
	_conn_update_watch(connection);
	return CONNECTION_ERROR_NONE;
}

int connection_set_proxy_address_changed_cb(connection_h connection, connection_address_changed_cb callback,
					    void *user_data)
{
	if (!connection || !callback)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	connection->proxy_cb = callback;
	connection->proxy_data = user_data;
	_conn_update_watch(connection);
	return CONNECTION_ERROR_NONE;
}

// While another callback remains, seen_proxy is still kept current.
int connection_unset_proxy_address_changed_cb(connection_h connection)
{
	if (!connection)
		return CONNECTION_ERROR_INVALID_PARAMETER;
	connection->proxy_cb = NULL;
	_conn_update_watch(connection);
	return CONNECTION_ERROR_NONE;
}
