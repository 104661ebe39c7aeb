/* json-glib, GObject and GIO, loaded by their first call instead of with
 * the program (deferred.h).
 *
 * Their loading is most of what the service's start would spend on
 * libraries: GIO brings GModule, libmount, libblkid and libselinux, and all
 * of them bind every symbol they use as they are mapped. A program that
 * starts without reading JSON or reaching the bus never needs them. Each
 * library (libtnhost, libtunelox-common), the service and the user-interface
 * programs' data layer link this archive instead of those libraries and get
 * their own hidden copy of the calls they make. */
#include "deferred.h"

#include <gio/gio.h>
#include <json-glib/json-glib.h>

namespace {

// Defines functions under the names of the GObject, GIO and json-glib calls, so that callers link
// to these and the real libraries are opened at run time. Each forwarder keeps its own resolved
// address and shares one of three library records with the others of its group. A function absent
// from the list is not forwarded; a new one belongs under the record of the library that defines
// it, with the signature of the included header. This record serves the release of objects and the
// instance cast check, also for objects created through the other two libraries.
tn_deferred::library GOBJECT{"libgobject-2.0.so.0", {}};
// The empty braces start the handle at null, which means not opened yet. If g_bus_get_sync is the
// first GIO call, its own slot is null, so the library is opened, the name looked up and the
// address stored; the next such call only loads the slot. A later g_cancellable_new finds the
// handle set and needs just the lookup. GIO itself depends on GObject, but the loader keeps one
// copy per library, so opening it through either record reaches the same type system.
tn_deferred::library GIO{"libgio-2.0.so.0", {}};
// Arguments and results pass through unchanged, so references and ownership are exactly those of
// json-glib: a node from json_builder_get_root is still the caller's to release, and parsers,
// builders and generators are released by g_object_unref, through the GOBJECT record. A library
// that cannot be opened does not show up as a GError or a null result, since the forwarder does
// not return then. The macro passes a fixed argument list, so a function with variable arguments
// cannot be added this way.
tn_deferred::library JSON{"libjson-glib-1.0.so.0", {}};

} // namespace

extern "C" {

/* GObject */
TN_DEFERRED(GOBJECT, void, g_object_unref, (gpointer object), (object))
TN_DEFERRED(GOBJECT, GTypeInstance*, g_type_check_instance_cast, (GTypeInstance *instance, GType iface_type), (instance,
	    iface_type))

/* GIO */
TN_DEFERRED(GIO, GDBusConnection *, g_bus_get_sync, (GBusType bus_type, GCancellable *cancellable, GError **error),
	    (bus_type, cancellable, error))
TN_DEFERRED(GIO, void, g_cancellable_cancel, (GCancellable *cancellable), (cancellable))
TN_DEFERRED(GIO, GCancellable *, g_cancellable_new, (void), ())
TN_DEFERRED(GIO, void, g_dbus_connection_call, (GDBusConnection *connection, const gchar *bus_name,
	    const gchar *object_path, const gchar *interface_name, const gchar *method_name, GVariant *parameters,
	    const GVariantType *reply_type, GDBusCallFlags flags, gint timeout_msec, GCancellable *cancellable,
	    GAsyncReadyCallback callback, gpointer user_data), (connection, bus_name, object_path, interface_name,
	    method_name, parameters, reply_type, flags, timeout_msec, cancellable, callback, user_data))
TN_DEFERRED(GIO, GVariant *, g_dbus_connection_call_finish, (GDBusConnection *connection, GAsyncResult *res,
	    GError **error), (connection, res, error))
TN_DEFERRED(GIO, GType, g_dbus_connection_get_type, (void), ())
TN_DEFERRED(GIO, GDBusMessage *, g_dbus_connection_send_message_with_reply_sync, (GDBusConnection *connection,
	    GDBusMessage *message, GDBusSendMessageFlags flags, gint timeout_msec, volatile guint32 *out_serial,
	    GCancellable *cancellable, GError **error), (connection, message, flags, timeout_msec, out_serial,
	    cancellable, error))
TN_DEFERRED(GIO, guint, g_dbus_connection_signal_subscribe, (GDBusConnection *connection, const gchar *sender,
	    const gchar *interface_name, const gchar *member, const gchar *object_path, const gchar *arg0,
	    GDBusSignalFlags flags, GDBusSignalCallback callback, gpointer user_data,
	    GDestroyNotify user_data_free_func), (connection, sender, interface_name, member, object_path, arg0, flags,
	    callback, user_data, user_data_free_func))
TN_DEFERRED(GIO, void, g_dbus_connection_signal_unsubscribe, (GDBusConnection *connection, guint subscription_id),
	    (connection, subscription_id))
TN_DEFERRED(GIO, GDBusMessage *, g_dbus_message_new_method_call, (const gchar *name, const gchar *path,
	    const gchar *interface_, const gchar *method), (name, path, interface_, method))
TN_DEFERRED(GIO, void, g_dbus_message_set_body, (GDBusMessage *message, GVariant *body), (message, body))
TN_DEFERRED(GIO, gboolean, g_dbus_message_to_gerror, (GDBusMessage *message, GError **error), (message, error))
TN_DEFERRED(GIO, GQuark, g_io_error_quark, (void), ())

/* json-glib */
TN_DEFERRED(JSON, void, json_array_add_array_element, (JsonArray *array, JsonArray *value), (array, value))
TN_DEFERRED(JSON, void, json_array_add_int_element, (JsonArray *array, gint64 value), (array, value))
TN_DEFERRED(JSON, void, json_array_add_object_element, (JsonArray *array, JsonObject *value), (array, value))
TN_DEFERRED(JSON, void, json_array_add_string_element, (JsonArray *array, const gchar *value), (array, value))
TN_DEFERRED(JSON, JsonNode *, json_array_get_element, (JsonArray *array, guint index_), (array, index_))
TN_DEFERRED(JSON, guint, json_array_get_length, (JsonArray *array), (array))
TN_DEFERRED(JSON, JsonObject *, json_array_get_object_element, (JsonArray *array, guint index_), (array, index_))
TN_DEFERRED(JSON, const gchar *, json_array_get_string_element, (JsonArray *array, guint index_), (array, index_))
TN_DEFERRED(JSON, JsonArray *, json_array_new, (void), ())
TN_DEFERRED(JSON, void, json_array_remove_element, (JsonArray *array, guint index_), (array, index_))
TN_DEFERRED(JSON, void, json_array_unref, (JsonArray *array), (array))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_add_boolean_value, (JsonBuilder *builder, gboolean value), (builder,
	    value))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_add_double_value, (JsonBuilder *builder, gdouble value), (builder, value))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_add_int_value, (JsonBuilder *builder, gint64 value), (builder, value))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_add_null_value, (JsonBuilder *builder), (builder))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_add_string_value, (JsonBuilder *builder, const gchar *value), (builder,
	    value))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_begin_array, (JsonBuilder *builder), (builder))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_begin_object, (JsonBuilder *builder), (builder))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_end_array, (JsonBuilder *builder), (builder))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_end_object, (JsonBuilder *builder), (builder))
TN_DEFERRED(JSON, JsonNode *, json_builder_get_root, (JsonBuilder *builder), (builder))
TN_DEFERRED(JSON, JsonBuilder *, json_builder_new, (void), ())
TN_DEFERRED(JSON, JsonBuilder *, json_builder_set_member_name, (JsonBuilder *builder, const gchar *member_name),
	    (builder, member_name))
TN_DEFERRED(JSON, JsonGenerator *, json_generator_new, (void), ())
TN_DEFERRED(JSON, void, json_generator_set_pretty, (JsonGenerator *generator, gboolean is_pretty), (generator,
	    is_pretty))
TN_DEFERRED(JSON, void, json_generator_set_root, (JsonGenerator *generator, JsonNode *node), (generator, node))
TN_DEFERRED(JSON, gchar *, json_generator_to_data, (JsonGenerator *generator, gsize *length), (generator, length))
TN_DEFERRED(JSON, gboolean, json_generator_to_file, (JsonGenerator *generator, const gchar *filename, GError **error),
	    (generator, filename, error))
TN_DEFERRED(JSON, JsonNode *, json_node_alloc, (void), ())
TN_DEFERRED(JSON, JsonNode *, json_node_copy, (JsonNode *node), (node))
TN_DEFERRED(JSON, JsonArray *, json_node_get_array, (JsonNode *node), (node))
TN_DEFERRED(JSON, gboolean, json_node_get_boolean, (JsonNode *node), (node))
TN_DEFERRED(JSON, gdouble, json_node_get_double, (JsonNode *node), (node))
TN_DEFERRED(JSON, gint64, json_node_get_int, (JsonNode *node), (node))
TN_DEFERRED(JSON, JsonNodeType, json_node_get_node_type, (JsonNode *node), (node))
TN_DEFERRED(JSON, JsonObject *, json_node_get_object, (JsonNode *node), (node))
TN_DEFERRED(JSON, const gchar *, json_node_get_string, (JsonNode *node), (node))
TN_DEFERRED(JSON, GType, json_node_get_value_type, (JsonNode *node), (node))
TN_DEFERRED(JSON, JsonNode *, json_node_init_object, (JsonNode *node, JsonObject *object), (node, object))
TN_DEFERRED(JSON, JsonNode *, json_node_init_string, (JsonNode *node, const char *value), (node, value))
TN_DEFERRED(JSON, JsonNode *, json_node_new, (JsonNodeType type), (type))
TN_DEFERRED(JSON, void, json_node_set_object, (JsonNode *node, JsonObject *object), (node, object))
TN_DEFERRED(JSON, void, json_node_take_array, (JsonNode *node, JsonArray *array), (node, array))
TN_DEFERRED(JSON, void, json_node_take_object, (JsonNode *node, JsonObject *object), (node, object))
TN_DEFERRED(JSON, void, json_node_unref, (JsonNode *node), (node))
TN_DEFERRED(JSON, JsonArray *, json_object_get_array_member, (JsonObject *object, const gchar *member_name), (object,
	    member_name))
TN_DEFERRED(JSON, gint64, json_object_get_int_member_with_default, (JsonObject *object, const char *member_name,
	    gint64 default_value), (object, member_name, default_value))
TN_DEFERRED(JSON, JsonNode *, json_object_get_member, (JsonObject *object, const gchar *member_name), (object,
	    member_name))
TN_DEFERRED(JSON, GList *, json_object_get_members, (JsonObject *object), (object))
TN_DEFERRED(JSON, const char *, json_object_get_string_member_with_default, (JsonObject *object,
	    const char *member_name, const char *default_value), (object, member_name, default_value))
TN_DEFERRED(JSON, gboolean, json_object_has_member, (JsonObject *object, const gchar *member_name), (object,
	    member_name))
TN_DEFERRED(JSON, JsonObject *, json_object_new, (void), ())
TN_DEFERRED(JSON, void, json_object_remove_member, (JsonObject *object, const gchar *member_name), (object,
	    member_name))
TN_DEFERRED(JSON, void, json_object_set_array_member, (JsonObject *object, const gchar *member_name, JsonArray *value),
	    (object, member_name, value))
TN_DEFERRED(JSON, void, json_object_set_boolean_member, (JsonObject *object, const gchar *member_name, gboolean value),
	    (object, member_name, value))
TN_DEFERRED(JSON, void, json_object_set_double_member, (JsonObject *object, const gchar *member_name, gdouble value),
	    (object, member_name, value))
TN_DEFERRED(JSON, void, json_object_set_int_member, (JsonObject *object, const gchar *member_name, gint64 value),
	    (object, member_name, value))
TN_DEFERRED(JSON, void, json_object_set_member, (JsonObject *object, const gchar *member_name, JsonNode *node), (object,
	    member_name, node))
TN_DEFERRED(JSON, void, json_object_set_null_member, (JsonObject *object, const gchar *member_name), (object,
	    member_name))
TN_DEFERRED(JSON, void, json_object_set_object_member, (JsonObject *object, const gchar *member_name,
	    JsonObject *value), (object, member_name, value))
TN_DEFERRED(JSON, void, json_object_set_string_member, (JsonObject *object, const gchar *member_name,
	    const gchar *value), (object, member_name, value))
TN_DEFERRED(JSON, void, json_object_unref, (JsonObject *object), (object))
TN_DEFERRED(JSON, JsonNode *, json_parser_get_root, (JsonParser *parser), (parser))
TN_DEFERRED(JSON, gboolean, json_parser_load_from_data, (JsonParser *parser, const gchar *data, gssize length,
	    GError **error), (parser, data, length, error))
TN_DEFERRED(JSON, gboolean, json_parser_load_from_file, (JsonParser *parser, const gchar *filename, GError **error),
	    (parser, filename, error))
TN_DEFERRED(JSON, JsonParser *, json_parser_new, (void), ())
TN_DEFERRED(JSON, char *, json_to_string, (JsonNode *node, gboolean pretty), (node, pretty))
} // extern "C"
