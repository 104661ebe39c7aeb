/* A private D-Bus message bus for tests (a real dbus-daemon with a config of
 * our own, open to every peer of this user), and small GIO peers on it: a
 * connection that owns a bus name, emits signals and serves methods. */
#ifndef DBUS_TEST_SUPPORT_H
#define DBUS_TEST_SUPPORT_H

#include <gio/gio.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_root.h"

namespace dbustest {

class PrivateBus {
public:
	/* Starts dbus-daemon with a config under dir; address() is empty when
	 * it could not start. */
	explicit PrivateBus(const std::string &dir)
	{
		std::string conf = dir + "/test-bus.conf";
		FILE *f = fopen(conf.c_str(), "w");
		if (!f)
			return;
		fprintf(f, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
			   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
			   "<busconfig>\n"
			   "  <type>system</type>\n"
			   "  <listen>unix:dir=%s</listen>\n"
			   "  <auth>EXTERNAL</auth>\n"
			   "  <policy context=\"default\">\n"
			   "    <allow user=\"*\"/>\n"
			   "    <allow own=\"*\"/>\n"
			   "    <allow send_type=\"method_call\"/>\n"
			   "    <allow send_type=\"signal\"/>\n"
			   "    <allow send_type=\"method_return\"/>\n"
			   "    <allow send_type=\"error\"/>\n"
			   "    <allow receive_type=\"method_call\"/>\n"
			   "    <allow receive_type=\"signal\"/>\n"
			   "    <allow receive_type=\"method_return\"/>\n"
			   "    <allow receive_type=\"error\"/>\n"
			   "  </policy>\n"
			   "</busconfig>\n",
			dir.c_str());
		fclose(f);
		int out[2];
		if (pipe(out) < 0)
			return;
		/* Built before the fork: no malloc in the child of a threaded
		 * process. */
		std::string conf_arg = "--config-file=" + conf;
		pid_ = fork();
		if (pid_ == 0) {
			dup2(out[1], 1);
			close(out[0]);
			execlp("dbus-daemon", "dbus-daemon", "--nofork", "--print-address=1", conf_arg.c_str(),
			       (char *)NULL);
			_exit(127);
		}
		close(out[1]);
		char buf[512];
		size_t len = 0;
		ssize_t n;
		while (len < sizeof(buf) - 1 && (n = read(out[0], buf + len, sizeof(buf) - 1 - len)) > 0) {
			len += (size_t)n;
			if (memchr(buf, '\n', len))
				break;
		}
		close(out[0]);
		buf[len] = '\0';
		char *nl = strchr(buf, '\n');
		if (nl)
			*nl = '\0';
		address_ = buf;
	}
	~PrivateBus()
	{
		if (pid_ > 0) {
			kill(pid_, SIGTERM);
			waitpid(pid_, NULL, 0);
		}
	}
	const std::string &address() const { return address_; }

private:
	pid_t pid_ = -1;
	std::string address_;
};

/* One connection to the bus; owns name when given. */
class Peer {
public:
	Peer(const std::string &address, const char *name)
	{
		GError *error = NULL;
		conn_ = g_dbus_connection_new_for_address_sync(
			address.c_str(),
			(GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
					       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
			NULL, NULL, &error);
		if (!conn_) {
			g_clear_error(&error);
			return;
		}
		if (name) {
			GVariant *r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
								  "org.freedesktop.DBus", "RequestName",
								  g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
								  G_DBUS_CALL_FLAGS_NONE, 5000, NULL, &error);
			guint32 code = 0;
			if (r) {
				g_variant_get(r, "(u)", &code);
				g_variant_unref(r);
			}
			g_clear_error(&error);
			owns_ = code == 1;
		}
	}
	~Peer()
	{
		if (reg_id_)
			g_dbus_connection_unregister_object(conn_, reg_id_);
		if (info_)
			g_dbus_node_info_unref(info_);
		if (conn_) {
			g_dbus_connection_close_sync(conn_, NULL, NULL);
			g_object_unref(conn_);
		}
	}
	bool ok() const { return conn_ != NULL; }
	bool owns_name() const { return owns_; }
	GDBusConnection *conn() const { return conn_; }

	/* A broadcast signal with one string, flushed to the bus. */
	bool emit_string(const char *path, const char *iface, const char *member, const char *text)
	{
		gboolean sent = g_dbus_connection_emit_signal(conn_, NULL, path, iface, member,
							      g_variant_new("(s)", text), NULL);
		return sent && g_dbus_connection_flush_sync(conn_, NULL, NULL);
	}

	/* Serves the interface described by xml at path; calls go to handler
	 * on this thread's main loop. */
	bool serve(const char *path, const char *xml, GDBusInterfaceMethodCallFunc handler, void *data)
	{
		info_ = g_dbus_node_info_new_for_xml(xml, NULL);
		if (!info_ || !info_->interfaces || !info_->interfaces[0])
			return false;
		/* GDBus keeps a copy of the table. */
		GDBusInterfaceVTable vtable = {};
		vtable.method_call = handler;
		reg_id_ = g_dbus_connection_register_object(conn_, path, info_->interfaces[0], &vtable, data, NULL, NULL);
		return reg_id_ != 0;
	}

private:
	GDBusConnection *conn_ = NULL;
	GDBusNodeInfo *info_ = NULL;
	guint reg_id_ = 0;
	bool owns_ = false;
};

} // namespace dbustest

#endif
